// Decoding on the page: the file is checked whole as natively (its
// container walked, a JPEG's and a lossy WebP's picture data by
// libjpeg-turbo and libwebp), then decoded by the browser's own image
// decoder where the native tool has GdkPixbuf's, given the same bytes (a
// GIF's first frame alone, an animated WebP up to its first frame), and
// fitted in fit.cpp. See import.h.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/browser/browser_images.h"
#include "tools/decoding.h"
#include "tools/fit.h"
#include "tools/image_check.h"
#include "tools/import.h"

namespace tools {
namespace {

const char* MimeType(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "image/png";
    case ImageFormat::kJpeg:
      return "image/jpeg";
    case ImageFormat::kGif:
      return "image/gif";
    case ImageFormat::kBmp:
      return "image/bmp";
    case ImageFormat::kWebp:
      return "image/webp";
  }
  return "";
}

void Append(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// The bytes from `at`, `count` of them, onto `to`; false where the file
// gives fewer.
bool AppendFile(std::vector<std::uint8_t>& to, const ImageSource& file, std::uint64_t at,
                std::uint64_t count) {
  std::vector<std::uint8_t> buffer;
  for (std::uint64_t done = 0; done < count;) {
    const auto part = file.Read(at + done, std::min<std::uint64_t>(1 << 16, count - done), buffer);
    if (part.empty()) return false;
    Append(to, part);
    done += part.size();
  }
  return true;
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> file, const Box* fit, Rgba& image,
                 std::string& why) {
  return DecodeImage(ImageSource(file), fit, image, why);
}

bool DecodeImage(const ImageSource& file, const Box* fit, Rgba& image, std::string& why) {
  ImageFacts facts;
  if (!CheckImage(file, facts, why)) return false;
  const char* name = FormatName(facts.format);
  if (facts.width == 0 || facts.height == 0) {
    why = std::string("a ") + name + " of no pixels";
    return false;
  }
  const bool scales = facts.format == ImageFormat::kJpeg || facts.format == ImageFormat::kWebp;
  const int scale = scales ? DecoderScale(facts, fit) : 1;
  const std::uint64_t across = (std::uint64_t{facts.width} + scale - 1) / scale;
  const std::uint64_t down = (std::uint64_t{facts.height} + scale - 1) / scale;
  if (!WithinDecodeBudget(facts.width, facts.height, across * down, file.size(), why)) return false;
  if (fit == nullptr && (facts.width > kMaxSide || facts.height > kMaxSide)) {
    why = "too large: " + std::to_string(facts.width) + " x " + std::to_string(facts.height) +
          " pixels, and a row-RLE picture has at most " + std::to_string(kMaxSide) +
          " on a side (let it be fitted)";
    return false;
  }
  if ((facts.format == ImageFormat::kJpeg && !JpegDataIsWhole(file, why)) ||
      (facts.webp_lossy_length != 0 && !WebpDataIsWhole(file, facts, why))) {
    if (file.failed()) why = file.failure();
    return false;
  }

  // The browser is given the bytes GdkPixbuf would be: a GIF's first frame
  // on a screen that holds all its images, closed by a trailer; an animated
  // WebP up to its first frame, its RIFF size mended.
  std::vector<std::uint8_t> given;
  bool read = true;
  int frame = 0;
  if (facts.format == ImageFormat::kGif) {
    const std::uint8_t screen[] = {static_cast<std::uint8_t>(facts.gif_decoder_width),
                                   static_cast<std::uint8_t>(facts.gif_decoder_width >> 8),
                                   static_cast<std::uint8_t>(facts.gif_decoder_height),
                                   static_cast<std::uint8_t>(facts.gif_decoder_height >> 8)};
    static constexpr std::uint8_t kTrailer[] = {0x3B};
    read = AppendFile(given, file, 0, 6);
    Append(given, screen);
    read = read && AppendFile(given, file, 10, facts.gif_first_frame_end - 10);
    Append(given, kTrailer);
    frame = static_cast<int>(facts.gif_first_frame_images) - 1;
  } else if (facts.format == ImageFormat::kWebp && facts.webp_first_frame_end != 0) {
    const std::uint32_t riff_size = static_cast<std::uint32_t>(facts.webp_first_frame_end - 8);
    const std::uint8_t riff[] = {'R',
                                 'I',
                                 'F',
                                 'F',
                                 static_cast<std::uint8_t>(riff_size),
                                 static_cast<std::uint8_t>(riff_size >> 8),
                                 static_cast<std::uint8_t>(riff_size >> 16),
                                 static_cast<std::uint8_t>(riff_size >> 24)};
    Append(given, riff);
    read = AppendFile(given, file, 8, facts.webp_first_frame_end - 8);
  } else {
    read = AppendFile(given, file, 0, file.size());
  }
  if (!read || file.failed()) {
    why = file.failed() ? file.failure() : "it changed while read";
    return false;
  }

  host::BrowserPicture decoded;
  if (!host::DecodeInBrowser(given, MimeType(facts.format), std::max(frame, 0), scale, decoded,
                             why)) {
    why = std::string("the ") + name + " cannot be decoded: " + why;
    return false;
  }
  given = {};
  // The size the header told, upright or turned; a GIF's is its decoder's
  // screen, cut to the file's own.
  const bool upright =
      decoded.width == static_cast<int>(across) && decoded.height == static_cast<int>(down);
  const bool turned =
      decoded.width == static_cast<int>(down) && decoded.height == static_cast<int>(across);
  const bool gif_screen = facts.format == ImageFormat::kGif &&
                          decoded.width == static_cast<int>(facts.gif_decoder_width) &&
                          decoded.height == static_cast<int>(facts.gif_decoder_height);
  if ((!upright && !turned && !gif_screen) ||
      decoded.rgba.size() != std::size_t(decoded.width) * decoded.height * 4) {
    why = std::string("the ") + name + " was decoded at a size its header does not tell";
    return false;
  }
  int width = decoded.width, height = decoded.height;
  if (facts.format == ImageFormat::kGif) {
    width = static_cast<int>(facts.width);
    height = static_cast<int>(facts.height);
    PaintUndrawn(facts, decoded.rgba.data(), width, height, decoded.width * 4);
  }
  const PixelView pixels{decoded.rgba.data(), width, height, decoded.width * 4, 4};
  const Box fitted = fit != nullptr ? FittedSize(width, height, *fit) : Box{width, height};
  if (fitted.width == width && fitted.height == height) {
    image.width = width;
    image.height = height;
    if (width == decoded.width) {
      image.bytes = std::move(decoded.rgba);
    } else {
      image.bytes.resize(std::size_t(width) * height * 4);
      for (int y = 0; y < height; ++y) {
        std::copy_n(decoded.rgba.data() + std::size_t(y) * decoded.width * 4,
                    std::size_t(width) * 4, image.bytes.data() + std::size_t(y) * width * 4);
      }
    }
  } else {
    image = Fit(pixels, *fit);
  }
  return true;
}

}  // namespace tools
