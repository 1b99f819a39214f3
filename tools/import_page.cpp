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

bool DecodeImage(const ImageSource& file, const Box* fit, Rgba& image, std::string& why) {
  DecodePlan plan;
  if (!PlanDecoding(file, fit, plan, why)) return false;
  const ImageFacts& facts = plan.facts;
  const char* name = FormatName(facts.format);
  const std::uint64_t across = plan.across, down = plan.down;
  // The browser is given the bytes GdkPixbuf would be.
  std::vector<std::uint8_t> given;
  for (const GivenPiece& piece : GivenToDecoder(facts, file.size())) {
    Append(given, piece.own);
    if (!AppendFile(given, file, piece.at, piece.count)) {
      why = file.failed() ? file.failure() : "it changed while read";
      return false;
    }
  }
  // An animation's frame is the last image of its first frame.
  const int frame = facts.format == ImageFormat::kGif
                        ? std::max(static_cast<int>(facts.gif_first_frame_images) - 1, 0)
                        : 0;

  // The size the header told, upright or turned; a GIF's is its decoder's
  // screen, cut to the file's own. Checked before the pixels are taken.
  const host::SizeCheck size_told = [&](int decoded_width, int decoded_height) {
    const auto w = static_cast<std::uint64_t>(decoded_width);
    const auto h = static_cast<std::uint64_t>(decoded_height);
    const bool upright = w == across && h == down;
    const bool turned = w == down && h == across;
    const bool gif_screen = facts.format == ImageFormat::kGif && w == facts.gif_decoder_width &&
                            h == facts.gif_decoder_height;
    return upright || turned || gif_screen;
  };
  host::BrowserPicture decoded;
  if (!host::DecodeInBrowser(given, (std::string("image/") + FormatSubtype(facts.format)).c_str(),
                             frame, plan.scale, size_told, decoded, why)) {
    why = why.empty()
              ? std::string("the ") + name + " was decoded at a size its header does not tell"
              : std::string("the ") + name + " cannot be decoded: " + why;
    return false;
  }
  given = {};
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
