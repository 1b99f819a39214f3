// Image containers walked, not decoded: see image_check.h.
#include "tools/image_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tools {
namespace {

// The file's bytes through a window of a megabyte, read again where a walk
// steps outside it: a walk forward reads the file once, and a file of any
// size costs the window alone.
class Bytes {
 public:
  explicit Bytes(const ImageSource& source) : source_(source) {}
  std::size_t size() const { return static_cast<std::size_t>(source_.size()); }
  bool Has(std::size_t at, std::size_t count) const { return at <= size() && count <= size() - at; }
  std::uint8_t At(std::size_t at) const {
    if (at - start_ < window_.size()) return window_[at - start_];
    window_ = source_.Read(at, kWindow, buffer_);
    start_ = at;
    return window_.empty() ? 0 : window_[0];
  }
  std::uint32_t Big16(std::size_t at) const { return std::uint32_t{At(at)} << 8 | At(at + 1); }
  std::uint32_t Big32(std::size_t at) const { return Big16(at) << 16 | Big16(at + 2); }
  std::uint32_t Little16(std::size_t at) const { return std::uint32_t{At(at + 1)} << 8 | At(at); }
  std::uint32_t Little32(std::size_t at) const { return Little16(at + 2) << 16 | Little16(at); }
  bool Starts(std::string_view signature, std::size_t at = 0) const {
    if (!Has(at, signature.size())) return false;
    for (std::size_t i = 0; i < signature.size(); ++i) {
      if (At(at + i) != static_cast<std::uint8_t>(signature[i])) return false;
    }
    return true;
  }
  // The `count` bytes from `at`, a piece at a time, each given to `take`
  // until it says stop.
  template <typename Take>
  void Walk(std::size_t at, std::size_t count, Take take) const {
    std::vector<std::uint8_t> buffer;
    while (count > 0) {
      const auto piece = source_.Read(at, std::min(count, kWindow), buffer);
      if (piece.empty() || !take(piece)) return;
      at += piece.size();
      count -= piece.size();
    }
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{1} << 20;
  const ImageSource& source_;
  mutable std::vector<std::uint8_t> buffer_;
  mutable std::span<const std::uint8_t> window_;
  mutable std::size_t start_ = 0;
};

bool Refuse(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

bool Truncated(std::string& why, const char* what) {
  return Refuse(why, std::string("truncated: ") + what);
}

// The pixels a decoder would make for the picture (a GIF's logical screen)
// held against the file's size, before anything costly is done.
bool WithinBudget(const ImageFacts& facts, std::size_t file_bytes, std::string& why) {
  return WithinDecodeBudget(facts.width, facts.height, std::uint64_t{facts.width} * facts.height,
                            file_bytes, why);
}

// The bytes a PNG's image data inflates to: each row of each interlace
// pass, with its filter byte.
std::uint64_t PngRawBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel,
                          bool interlaced) {
  const auto rows = [&](std::uint64_t across, std::uint64_t down) {
    return across == 0 || down == 0 ? 0 : down * ((across * bits_per_pixel + 7) / 8 + 1);
  };
  if (!interlaced) return rows(width, height);
  // Adam7: each pass's first column and row, and its steps.
  struct Pass {
    int x, y, dx, dy;
  };
  static constexpr Pass kPasses[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t total = 0;
  for (const Pass& pass : kPasses) {
    const std::uint64_t across =
        width > std::uint32_t(pass.x) ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
    const std::uint64_t down =
        height > std::uint32_t(pass.y) ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
    total += rows(across, down);
  }
  return total;
}

// zlib gives at most about 1032 bytes for one.
constexpr std::uint64_t kMostInflation = 1032;

// PNG: the IHDR chunk first, then chunks (length, type, data, CRC) up to
// IEND; the image data (IDAT chunks) must inflate to every row the header
// promises.
bool CheckPng(const Bytes& file, ImageFacts& facts, std::string& why) {
  std::size_t at = 8;
  bool header = false;
  std::uint32_t bits_per_pixel = 0;
  bool interlaced = false;
  std::size_t first_data = 0;  // where the first IDAT chunk starts
  std::uint64_t data_bytes = 0;
  for (;;) {
    if (!file.Has(at, 8)) return Truncated(why, "its last PNG chunk is cut off");
    const std::uint32_t length = file.Big32(at);
    const std::size_t type = at + 4;
    if (length > 0x7FFFFFFF || !file.Has(at + 8, std::size_t{length} + 4)) {
      return Truncated(why, "its last PNG chunk is cut off");
    }
    if (!header) {
      if (!file.Starts("IHDR", type) || length != 13) {
        return Refuse(why, "a PNG whose first chunk is not its header");
      }
      facts.width = file.Big32(at + 8);
      facts.height = file.Big32(at + 12);
      const std::uint32_t depth = file.At(at + 16), colour = file.At(at + 17);
      static constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
      if (colour > 6 || kChannels[colour] == 0 || depth == 0 || depth > 16 ||
          (depth & (depth - 1)) != 0) {
        return Refuse(why, "a PNG with a damaged header");
      }
      bits_per_pixel = kChannels[colour] * depth;
      interlaced = file.At(at + 20) != 0;
      header = true;
    } else if (file.Starts("IDAT", type)) {
      if (first_data == 0) first_data = at;
      data_bytes += length;
    } else if (file.Starts("IEND", type)) {
      break;
    }
    at += 12 + std::size_t{length};
  }
  if (facts.width == 0 || facts.height == 0) return true;  // refused as no pixels
  const std::uint64_t raw = PngRawBytes(facts.width, facts.height, bits_per_pixel, interlaced);
  if (raw / kMostInflation > data_bytes) {
    return Refuse(why, "a PNG whose picture data is far too short for its " +
                           std::to_string(facts.width) + " x " + std::to_string(facts.height) +
                           " pixels");
  }
  if (!WithinBudget(facts, file.size(), why)) return false;
  // Inflated without being kept: only how far it reaches counts.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Refuse(why, "no memory to check the PNG");
  std::vector<std::uint8_t> sink(1 << 16);
  std::uint64_t inflated = 0;
  int status = Z_OK;
  // The chunks again, whole as the walk found them, from the first IDAT.
  for (at = first_data; first_data != 0 && status == Z_OK && inflated < raw;) {
    const std::uint32_t length = file.Big32(at);
    if (file.Starts("IEND", at + 4)) break;
    if (file.Starts("IDAT", at + 4)) {
      file.Walk(at + 8, length, [&](std::span<const std::uint8_t> data) {
        stream.next_in = const_cast<Bytef*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        while (stream.avail_in > 0 && status == Z_OK && inflated < raw) {
          stream.next_out = sink.data();
          stream.avail_out = static_cast<uInt>(sink.size());
          status = inflate(&stream, Z_NO_FLUSH);
          inflated += sink.size() - stream.avail_out;
          if (status == Z_BUF_ERROR) status = Z_OK;  // no progress this round: more input
        }
        return status == Z_OK && inflated < raw;
      });
    }
    stream.avail_in = 0;
    at += 12 + std::size_t{length};
  }
  inflateEnd(&stream);
  if (inflated >= raw) return true;
  if (status != Z_OK && status != Z_STREAM_END) {
    return Refuse(why, "a PNG with damaged picture data");
  }
  return Truncated(why, "the PNG's picture data ends before its last row");
}

// JPEG: markers with their segments; after a start of scan, the entropy-
// coded data runs to the next marker other than a restart. Whole when the
// end of image is reached.
bool CheckJpeg(const Bytes& file, ImageFacts& facts, std::string& why) {
  std::size_t at = 2;
  bool frame = false;
  // Huffman-coded data takes at least one bit for each 8 x 8 block of each
  // component (its DC coefficient), however plain the picture: far less
  // means a header that claims a size its data does not hold.
  bool huffman = true, progressive = false;
  std::uint64_t blocks = 0, coded_bytes = 0;
  std::uint32_t scans = 0, components = 0;
  bool one_scan_holds_all = false;
  for (;;) {
    if (!file.Has(at, 2)) return Truncated(why, "the JPEG ends before its end-of-image marker");
    if (file.At(at) != 0xFF) return Refuse(why, "a JPEG with damaged data between its markers");
    const std::uint8_t marker = file.At(at + 1);
    if (marker == 0xFF) {  // fill bytes before a marker
      ++at;
      continue;
    }
    if (marker == 0xD9) {
      if (!frame) return Refuse(why, "a JPEG without a frame header");
      if (huffman && coded_bytes < blocks / 8) {
        return Refuse(why, "a JPEG whose picture data is far too short for its " +
                               std::to_string(facts.width) + " x " + std::to_string(facts.height) +
                               " pixels");
      }
      const std::string kind = (progressive ? "a progressive JPEG of " : "a JPEG of ") +
                               std::to_string(facts.width) + " x " + std::to_string(facts.height) +
                               " pixels in " + std::to_string(scans) +
                               (scans == 1 ? " scan" : " scans");
      // Decoded scan by scan, every coefficient is kept, two bytes each,
      // before a pixel can be made or scaled.
      const std::uint64_t kept = progressive || !one_scan_holds_all ? blocks * 64 * 2 : 0;
      if (kept > kMostJpegCoefficientBytes) {
        return Refuse(why, "too large: " + kind + " is held whole while it is decoded (" +
                               std::to_string(kept >> 20) + " MiB), and img2bmn holds at most " +
                               std::to_string(kMostJpegCoefficientBytes >> 20) +
                               " MiB (a JPEG in one scan is fitted at any size)");
      }
      // A progressive JPEG is drawn again after each of its scans, each time
      // over every block.
      if (progressive && blocks * scans > kMostJpegBlockPasses) {
        return Refuse(why, "too large: " + kind + " is drawn again after each scan, more than " +
                               "img2bmn decodes (at most " +
                               std::to_string(kMostJpegBlockPasses / blocks) +
                               " scans at that size)");
      }
      return true;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (!file.Has(at + 2, 2)) return Truncated(why, "a JPEG segment is cut off");
    const std::uint32_t length = file.Big16(at + 2);
    if (length < 2 || !file.Has(at + 2, length)) return Truncated(why, "a JPEG segment is cut off");
    const bool start_of_frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (length < 8) return Refuse(why, "a JPEG with a damaged frame header");
      facts.height = file.Big16(at + 5);
      facts.width = file.Big16(at + 7);
      frame = true;
      huffman = marker < 0xC9;  // arithmetic coding can be far terser
      progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      components = file.At(at + 9);
      if (length < 8 + 3 * components) return Refuse(why, "a JPEG with a damaged frame header");
      std::uint32_t most_across = 1, most_down = 1;
      for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint8_t sampling = file.At(at + 11 + 3 * c);
        most_across = std::max<std::uint32_t>(most_across, sampling >> 4);
        most_down = std::max<std::uint32_t>(most_down, sampling & 15);
      }
      blocks = 0;
      for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint8_t sampling = file.At(at + 11 + 3 * c);
        const std::uint64_t across =
            (std::uint64_t{facts.width} * (sampling >> 4) + most_across - 1) / most_across;
        const std::uint64_t down =
            (std::uint64_t{facts.height} * (sampling & 15) + most_down - 1) / most_down;
        blocks += (across + 7) / 8 * ((down + 7) / 8);
      }
    }
    at += 2 + length;
    if (marker == 0xDA) {
      if (++scans > kMostJpegScans) {
        return Refuse(why, "a JPEG of more than " + std::to_string(kMostJpegScans) +
                               " scans, more than img2bmn decodes");
      }
      if (scans == 1) one_scan_holds_all = length >= 3 && file.At(at - length + 2) >= components;
      // The scan's data: a 0xFF in it is followed by 0 or a restart marker.
      const std::size_t start = at;
      for (;;) {
        if (!file.Has(at, 2)) return Truncated(why, "the JPEG ends inside its picture data");
        if (file.At(at) == 0xFF) {
          const std::uint8_t next = file.At(at + 1);
          if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
        }
        ++at;
      }
      coded_bytes += at - start;
    }
  }
}

// How many pixels a GIF image's LZW data gives, walked from its code size
// byte through its sub-blocks without keeping a pixel: each code's string
// is as long as the one it grew from, plus one. Stops at the end code, at
// a code the decoder would refuse, or once `wanted` pixels are reached.
std::uint64_t LzwPixels(const Bytes& file, std::size_t at, std::uint64_t wanted) {
  const std::uint32_t minimum = file.At(at++);
  if (minimum < 1 || minimum > 11) return 0;
  const std::uint32_t clear = 1u << minimum, end = clear + 1;
  std::array<std::uint16_t, 4096> length{};
  std::uint32_t next = clear + 2, size = minimum + 1, previous = 4096;
  std::uint64_t pixels = 0;
  std::uint32_t bits = 0, held = 0;
  std::size_t left = 0;  // in the current sub-block
  for (;;) {
    while (held < size) {
      if (left == 0) {
        if (!file.Has(at, 1) || (left = file.At(at++)) == 0 || !file.Has(at, left)) {
          return pixels;
        }
      }
      bits |= std::uint32_t{file.At(at++)} << held;
      held += 8;
      --left;
    }
    const std::uint32_t code = bits & ((1u << size) - 1);
    bits >>= size;
    held -= size;
    if (code == clear) {
      next = clear + 2;
      size = minimum + 1;
      previous = 4096;
      continue;
    }
    if (code == end) return pixels;
    std::uint32_t produced;
    if (code < clear) {
      produced = 1;
    } else if (code < next && previous != 4096) {
      produced = length[code];
    } else if (code == next && previous != 4096) {
      produced = length[previous] + 1u;
    } else {
      return pixels;  // a code not yet made
    }
    if (code < clear) length[code] = 1;
    if (previous != 4096 && next < 4096) {
      length[next++] =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(length[previous] + 1u, 4096));
      if (next == (1u << size) && size < 12) ++size;
    }
    previous = code;
    pixels += produced;
    if (pixels >= wanted) return pixels;
  }
}

// GIF: the logical screen and its colour table, then blocks (extensions
// and images, each of sub-blocks) up to the trailer; each image's data must
// give every one of its pixels.
bool CheckGif(const Bytes& file, ImageFacts& facts, std::string& why) {
  if (!file.Has(6, 7)) return Truncated(why, "the GIF ends inside its header");
  facts.width = file.Little16(6);
  facts.height = file.Little16(8);
  const std::uint8_t flags = file.At(10);
  std::size_t at = 13;
  if (flags & 0x80) {
    const std::size_t table = 3 * (std::size_t{2} << (flags & 7));
    if (!file.Has(at, table)) return Truncated(why, "the GIF ends inside its colour table");
    const std::size_t background = at + 3 * std::size_t{file.At(11)};
    if (background + 3 <= at + table) {
      facts.has_background = true;
      facts.background = {file.At(background), file.At(background + 1), file.At(background + 2)};
    }
    at += table;
  }
  const auto skip_sub_blocks = [&]() {
    for (;;) {
      if (!file.Has(at, 1)) return false;
      const std::size_t length = file.At(at);
      ++at;
      if (length == 0) return true;
      if (!file.Has(at, length)) return false;
      at += length;
    }
  };
  std::uint32_t delay = 0;
  std::size_t images = 0;
  for (;;) {
    if (!file.Has(at, 1)) return Truncated(why, "the GIF ends before its trailer");
    const std::uint8_t block = file.At(at++);
    if (block == 0x3B) break;
    if (block == 0x21) {
      if (!file.Has(at, 1)) return Truncated(why, "the GIF ends inside an extension");
      const std::uint8_t label = file.At(at++);
      if (label == 0xF9 && file.Has(at, 5) && file.At(at) >= 4) delay = file.Little16(at + 2);
      if (!skip_sub_blocks()) return Truncated(why, "the GIF ends inside an extension");
    } else if (block == 0x2C) {
      if (!file.Has(at, 9)) return Truncated(why, "the GIF ends inside an image descriptor");
      const ImageFacts::GifImage image{file.Little16(at), file.Little16(at + 2),
                                       file.Little16(at + 4), file.Little16(at + 6), delay};
      ++images;
      // Only the first frame's images are kept: a file may hold millions.
      if (facts.gif_first_frame_end == 0) facts.gif_images.push_back(image);
      delay = 0;
      const std::uint8_t image_flags = file.At(at + 8);
      at += 9;
      if (image_flags & 0x80) {
        const std::size_t table = 3 * (std::size_t{2} << (image_flags & 7));
        if (!file.Has(at, table)) return Truncated(why, "the GIF ends inside a colour table");
        at += table;
      }
      if (!file.Has(at, 1)) return Truncated(why, "the GIF ends inside an image");
      const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
      if (LzwPixels(file, at, pixels) < pixels) {
        return Truncated(why, "a GIF image's picture data ends before its last pixel");
      }
      ++at;  // the LZW code size
      if (!skip_sub_blocks()) return Truncated(why, "the GIF ends inside an image");
      if (facts.gif_first_frame_end == 0 &&
          (image.delay != 0 || facts.gif_images.size() > kMostGifImagesAtOnce)) {
        facts.gif_first_frame_images = facts.gif_images.size();
        facts.gif_first_frame_end = at;
      }
    } else {
      return Refuse(why, "a GIF with a damaged block");
    }
  }
  if (images == 0) return Refuse(why, "a GIF without an image");
  if (facts.gif_first_frame_end == 0) {
    facts.gif_first_frame_images = facts.gif_images.size();
    facts.gif_first_frame_end = at - 1;  // before the trailer
  }
  if (facts.gif_first_frame_images > kMostGifImagesAtOnce) {
    return Refuse(why, "a GIF that draws more than " + std::to_string(kMostGifImagesAtOnce) +
                           " images before it shows one for a while, more than img2bmn takes");
  }
  // The decoder is given a screen that holds every image of the first
  // frame: GdkPixbuf's GIF loader mishandles an image that reaches past its
  // screen (clearing it for the next image with a negative length).
  facts.gif_decoder_width = facts.width;
  facts.gif_decoder_height = facts.height;
  std::uint64_t decoded = 0;
  for (std::size_t i = 0; i < facts.gif_first_frame_images; ++i) {
    const ImageFacts::GifImage& image = facts.gif_images[i];
    if (image.left + image.width > 0xFFFF || image.top + image.height > 0xFFFF) {
      return Refuse(why, "a GIF with an image past the largest screen a GIF has");
    }
    facts.gif_decoder_width = std::max(facts.gif_decoder_width, image.left + image.width);
    facts.gif_decoder_height = std::max(facts.gif_decoder_height, image.top + image.height);
    decoded += std::uint64_t{image.width} * image.height;
  }
  // It draws that screen and each image of the first frame.
  decoded += std::uint64_t{facts.gif_decoder_width} * facts.gif_decoder_height;
  return WithinDecodeBudget(facts.gif_decoder_width, facts.gif_decoder_height, decoded, file.size(),
                            why);
}

// BMP: the file header, the information header and the rows it promises:
// uncompressed rows all there, run-length rows up to their end marker.
bool CheckBmp(const Bytes& file, ImageFacts& facts, std::string& why) {
  if (!file.Has(0, 18)) return Truncated(why, "the BMP ends inside its header");
  const std::uint32_t pixels_at = file.Little32(10);
  const std::uint32_t header = file.Little32(14);
  std::uint32_t bits = 0, compression = 0, colours = 0;
  std::int64_t height = 0;
  if (header == 12) {
    if (!file.Has(14, 12)) return Truncated(why, "the BMP ends inside its header");
    facts.width = file.Little16(18);
    height = file.Little16(20);
    bits = file.Little16(24);
  } else if (header >= 40 && header <= 124) {
    if (!file.Has(14, header)) return Truncated(why, "the BMP ends inside its header");
    const auto width = static_cast<std::int32_t>(file.Little32(18));
    height = static_cast<std::int32_t>(file.Little32(22));
    if (width <= 0) return Refuse(why, "a BMP whose width is not positive");
    facts.width = static_cast<std::uint32_t>(width);
    bits = file.Little16(28);
    compression = file.Little32(30);
    colours = file.Little32(46);
  } else {
    return Refuse(why, "a BMP with a header of a kind it does not read");
  }
  const std::int64_t rows = height < 0 ? -height : height;
  facts.height = static_cast<std::uint32_t>(std::min<std::int64_t>(rows, UINT32_MAX));
  constexpr std::array<std::uint32_t, 6> kBits = {1, 4, 8, 16, 24, 32};
  if (std::find(kBits.begin(), kBits.end(), bits) == kBits.end()) {
    return Refuse(why, "a BMP of " + std::to_string(bits) + " bits a pixel");
  }
  if (facts.width == 0 || rows == 0) return Refuse(why, "a BMP of no pixels");
  // A palette of more colours than its pixels can name is a lie a decoder
  // would make room for.
  if (colours > 256 || (bits <= 8 && colours > (1u << bits))) {
    return Refuse(why, "a BMP whose palette claims " + std::to_string(colours) + " colours");
  }
  if (compression == 0 || compression == 3 || compression == 6) {
    const std::uint64_t row_bytes = (std::uint64_t{facts.width} * bits + 31) / 32 * 4;
    const std::uint64_t needed = pixels_at + row_bytes * static_cast<std::uint64_t>(rows);
    if (needed > file.size()) return Truncated(why, "the BMP ends before its last row");
    return true;
  }
  if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
    if (!WithinBudget(facts, file.size(), why)) return false;
    // Runs of two bytes; an escape (0) then 0 ends a line, 1 the picture,
    // 2 moves by the next two bytes, and more than 2 is that many literal
    // pixels. Every pixel must be drawn by a run: a skip or an early end
    // leaves pixels no decoder has.
    const std::uint64_t width = facts.width, height = facts.height;
    std::uint64_t x = 0, y = 0, drawn = 0;
    const auto draw = [&](std::uint64_t count) {
      if (y < height && x < width) drawn += std::min(count, width - x);
      x += count;
    };
    std::size_t at = pixels_at;
    for (;;) {
      if (!file.Has(at, 2)) return Truncated(why, "the BMP ends before its last run");
      const std::uint8_t count = file.At(at), code = file.At(at + 1);
      at += 2;
      if (count != 0) {
        draw(count);
        continue;
      }
      if (code == 0) {
        x = 0;
        ++y;
        continue;
      }
      if (code == 1) break;
      if (code == 2) {
        if (!file.Has(at, 2)) return Truncated(why, "the BMP ends before its last run");
        x += file.At(at);
        y += file.At(at + 1);
        at += 2;
        continue;
      }
      draw(code);
      const std::size_t literal = compression == 1 ? code : (std::size_t{code} + 1) / 2;
      at += (literal + 1) / 2 * 2;  // padded to a 16-bit boundary
    }
    if (drawn < width * height) {
      return Truncated(why, "the BMP's runs end before its last pixel");
    }
    return true;
  }
  return Refuse(why, "a BMP compressed in a way it does not read");
}

// A WebP bitstream's own size: lossy (VP8, a key frame's header) or
// lossless (VP8L, its 14-bit sizes), in the chunk at `at`; false when it is
// neither or is damaged, with `why` in words.
bool WebpBitstreamSize(const Bytes& file, std::size_t at, ImageFacts& facts, std::uint32_t& width,
                       std::uint32_t& height, std::string& why) {
  const std::uint32_t length = file.Little32(at + 4);
  const std::size_t data = at + 8;
  if (file.Starts("VP8 ", at)) {
    facts.webp_lossy_at = data;
    facts.webp_lossy_length = length;
    // The frame tag (a key frame, its first partition's length), the start
    // code, then the sizes.
    if (length < 10) return Refuse(why, "a WebP with a damaged frame header");
    const std::uint32_t tag = file.At(data) | file.At(data + 1) << 8 | file.At(data + 2) << 16;
    if ((tag & 1) != 0 || ((tag >> 1) & 7) > 3 || !file.Starts("\x9D\x01\x2A", data + 3)) {
      return Refuse(why, "a WebP with a damaged frame header");
    }
    if ((tag >> 5) > length - 10) {
      return Truncated(why, "the WebP's first partition is longer than its chunk");
    }
    width = file.Little16(data + 6) & 0x3FFF;
    height = file.Little16(data + 8) & 0x3FFF;
    return true;
  }
  if (file.Starts("VP8L", at)) {
    if (length < 5 || file.At(data) != 0x2F) {
      return Refuse(why, "a WebP with a damaged lossless header");
    }
    const std::uint32_t bits = file.Little32(data + 1);
    if ((bits >> 29) != 0) return Refuse(why, "a WebP with a damaged lossless header");
    width = (bits & 0x3FFF) + 1;
    height = ((bits >> 14) & 0x3FFF) + 1;
    return true;
  }
  return Refuse(why, "a WebP without picture data where it belongs");
}

// WebP: a RIFF file of chunks (four-letter type, little-endian length, data
// padded to an even length). A still picture is one bitstream (VP8 or
// VP8L); an extended one (VP8X) gives the canvas, then its bitstream with
// an alpha chunk, or an animation's frames (ANMF), each a place, a size and
// a bitstream of its own. Every chunk must lie within the RIFF size and the
// file; the bitstream's size must be the canvas's, a frame within it.
bool CheckWebp(const Bytes& file, ImageFacts& facts, std::string& why) {
  if (!file.Has(0, 12)) return Truncated(why, "the WebP ends inside its header");
  const std::uint64_t riff = file.Little32(4);
  if (riff < 4 || !file.Has(8, riff)) return Truncated(why, "the WebP ends before its RIFF size");
  const std::size_t end = 8 + static_cast<std::size_t>(riff);
  bool extended = false, animated = false, have_picture = false;
  std::uint32_t frames = 0;
  for (std::size_t at = 12; at < end;) {
    if (at + 8 > end) return Truncated(why, "its last WebP chunk is cut off");
    const std::uint64_t length = file.Little32(at + 4);
    if (length > end - at - 8) return Truncated(why, "its last WebP chunk is cut off");
    const std::size_t data = at + 8;
    if (at == 12) {
      if (file.Starts("VP8X", at)) {
        if (length < 10) return Refuse(why, "a WebP with a damaged header");
        extended = true;
        animated = (file.At(data) & 0x02) != 0;
        facts.width = (file.Little32(data + 4) & 0xFFFFFF) + 1;
        facts.height = (file.Little32(data + 7) & 0xFFFFFF) + 1;
      } else {
        if (!WebpBitstreamSize(file, at, facts, facts.width, facts.height, why)) return false;
        have_picture = true;
      }
    } else if (extended && !animated && (file.Starts("VP8 ", at) || file.Starts("VP8L", at))) {
      std::uint32_t width = 0, height = 0;
      if (!WebpBitstreamSize(file, at, facts, width, height, why)) return false;
      if (width != facts.width || height != facts.height) {
        return Refuse(why, "a WebP whose picture is not the size of its canvas");
      }
      have_picture = true;
    } else if (animated && file.Starts("ANMF", at)) {
      // The frame's place (in twos) and size, its duration and manners, then
      // its own chunks: an alpha chunk perhaps, and its bitstream.
      if (length < 16 + 8) return Refuse(why, "a WebP with a damaged frame");
      const std::uint64_t left = std::uint64_t{file.Little32(data) & 0xFFFFFF} * 2;
      const std::uint64_t top = std::uint64_t{file.Little32(data + 3) & 0xFFFFFF} * 2;
      const std::uint32_t width = (file.Little32(data + 6) & 0xFFFFFF) + 1;
      const std::uint32_t height = (file.Little32(data + 9) & 0xFFFFFF) + 1;
      if (left + width > facts.width || top + height > facts.height) {
        return Refuse(why, "a WebP frame that lies past its canvas");
      }
      if (frames++ == 0) {
        std::size_t inner = data + 16;
        const std::size_t inner_end = data + static_cast<std::size_t>(length);
        bool found = false;
        while (!found && inner + 8 <= inner_end) {
          const std::uint64_t inner_length = file.Little32(inner + 4);
          if (inner_length > inner_end - inner - 8) {
            return Truncated(why, "a WebP frame's chunk is cut off");
          }
          if (file.Starts("VP8 ", inner) || file.Starts("VP8L", inner)) {
            std::uint32_t own_width = 0, own_height = 0;
            if (!WebpBitstreamSize(file, inner, facts, own_width, own_height, why)) return false;
            if (own_width != width || own_height != height) {
              return Refuse(why, "a WebP frame whose picture is not its size");
            }
            found = true;
          }
          inner += 8 + static_cast<std::size_t>(inner_length + (inner_length & 1));
        }
        if (!found) return Refuse(why, "a WebP frame without picture data");
        facts.webp_first_frame_end =
            std::min(end, data + static_cast<std::size_t>(length + (length & 1)));
        facts.webp_frame_pixels = std::uint64_t{width} * height;
      }
      have_picture = true;
    }
    at = data + static_cast<std::size_t>(length + (length & 1));
  }
  if (!have_picture) return Refuse(why, "a WebP without picture data");
  // The canvas, and the first frame drawn onto it.
  return WithinDecodeBudget(facts.width, facts.height,
                            std::uint64_t{facts.width} * facts.height + facts.webp_frame_pixels,
                            file.size(), why);
}

// Formats told by their signature but not read, for a message in words.
struct Other {
  std::size_t at;
  std::string_view signature;
  const char* name;
};
using namespace std::string_view_literals;  // signatures hold zero bytes
constexpr Other kOthers[] = {
    {0, "II*\0"sv, "TIFF"},     {0, "MM\0*"sv, "TIFF"},    {0, "8BPS"sv, "Photoshop"},
    {0, "#?RADIANCE"sv, "HDR"}, {0, "#?RGBE"sv, "HDR"},    {0, "S\x80\xF6\x34"sv, "PIC"},
    {0, "%PDF"sv, "PDF"},       {4, "ftypheic"sv, "HEIC"}, {4, "ftypavif"sv, "AVIF"},
    {0, "<svg"sv, "SVG"},       {0, "<?xml"sv, "SVG"},     {0, "\0\0\1\0"sv, "Windows icon"},
    {0, "qoif"sv, "QOI"},
};

}  // namespace

std::uint64_t MostPixelsToDecode(std::uint64_t file_bytes) {
  // 2^25 (a scanned page at 600 dpi) whatever the file, and 8 pixels more
  // for each of its bytes: a photograph or a screenshot holds far more than
  // a byte for 8 pixels.
  constexpr std::uint64_t kFloor = std::uint64_t{1} << 25;
  constexpr std::uint64_t kPerByte = 8;
  return std::min<std::uint64_t>(kMaxPixels, kFloor + kPerByte * file_bytes);
}

bool WithinDecodeBudget(std::uint64_t width, std::uint64_t height, std::uint64_t decoded,
                        std::uint64_t file_bytes, std::string& why) {
  const std::uint64_t most = MostPixelsToDecode(file_bytes);
  if (decoded <= most) return true;
  why =
      "too large: " + std::to_string(width) + " x " + std::to_string(height) +
      " pixels, more than the " + std::to_string(most) + " it decodes" +
      (most < std::uint64_t{kMaxPixels} ? " from a file of " + std::to_string(file_bytes) + " bytes"
                                        : "");
  return false;
}

namespace {

// Each format's names: as a user knows it, and as MIME types and
// GdkPixbuf's loaders know it.
struct FormatNames {
  ImageFormat format;
  const char* name;
  const char* subtype;
};
constexpr FormatNames kFormatNames[] = {
    {ImageFormat::kPng, "PNG", "png"},    {ImageFormat::kJpeg, "JPEG", "jpeg"},
    {ImageFormat::kGif, "GIF", "gif"},    {ImageFormat::kBmp, "BMP", "bmp"},
    {ImageFormat::kWebp, "WebP", "webp"},
};

const FormatNames* NamesOf(ImageFormat format) {
  for (const FormatNames& names : kFormatNames) {
    if (names.format == format) return &names;
  }
  return nullptr;
}

}  // namespace

const char* FormatName(ImageFormat format) {
  const FormatNames* names = NamesOf(format);
  return names != nullptr ? names->name : "image";
}

const char* FormatSubtype(ImageFormat format) {
  const FormatNames* names = NamesOf(format);
  return names != nullptr ? names->subtype : "";
}

bool RecogniseImage(std::span<const std::uint8_t> data, ImageFormat& format, std::string& why) {
  const ImageSource source(data);
  const Bytes file(source);
  if (file.size() == 0) return Refuse(why, "an empty file");
  struct Read {
    std::string_view signature;
    ImageFormat format;
  };
  static constexpr Read kRead[] = {
      {"\x89PNG\r\n\x1A\n", ImageFormat::kPng},
      {"\xFF\xD8\xFF", ImageFormat::kJpeg},
      {"GIF87a", ImageFormat::kGif},
      {"GIF89a", ImageFormat::kGif},
      {"BM", ImageFormat::kBmp},
  };
  if (file.Starts("RIFF") && file.Starts("WEBP", 8)) {
    format = ImageFormat::kWebp;
    return true;
  }
  for (const Read& read : kRead) {
    if (file.Starts(read.signature)) {
      format = read.format;
      return true;
    }
  }
  const auto not_read = [&](const char* name) {
    return Refuse(why, std::string("a picture in ") + name +
                           ", which img2bmn does not read (it reads " + kImageFormats + ")");
  };
  for (const Other& other : kOthers) {
    if (file.Starts(other.signature, other.at)) {
      return not_read(other.name);
    }
  }
  if (file.Starts("P") && file.Has(1, 1) && file.At(1) >= '1' && file.At(1) <= '7') {
    return not_read("PNM");
  }
  return Refuse(why, std::string("not a picture img2bmn reads (") + kImageFormats + ")");
}

bool CheckImage(const ImageSource& source, ImageFacts& facts, std::string& why) {
  const Bytes file(source);
  facts = {};
  std::vector<std::uint8_t> buffer;
  if (!RecogniseImage(source.Read(0, kSignatureBytes, buffer), facts.format, why)) return false;
  bool whole = false;
  switch (facts.format) {
    case ImageFormat::kPng:
      whole = CheckPng(file, facts, why);
      break;
    case ImageFormat::kJpeg:
      whole = CheckJpeg(file, facts, why);
      break;
    case ImageFormat::kGif:
      whole = CheckGif(file, facts, why);
      break;
    case ImageFormat::kBmp:
      whole = CheckBmp(file, facts, why);
      break;
    case ImageFormat::kWebp:
      whole = CheckWebp(file, facts, why);
      break;
  }
  if (source.failed()) return Refuse(why, source.failure());
  return whole;
}

bool CheckImage(std::span<const std::uint8_t> data, ImageFacts& facts, std::string& why) {
  return CheckImage(ImageSource(data), facts, why);
}

}  // namespace tools
