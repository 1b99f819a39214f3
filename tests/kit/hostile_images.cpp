// Image files that lie about what they hold: see hostile_images.h.
#include "tests/kit/hostile_images.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace kit {
namespace {

// Builds image files in memory, byte by byte, whose headers, data or numbers of scans and frames
// disagree or run to extremes. The PNG, GIF and BMP makers append their fields with the big-endian
// and little-endian writers and pack the pixels with zlib, LZW codes or runs. Two of the JPEG
// makers start from a real encoding by libjpeg, find where its scans lie, and then cut or repeat
// those bytes; the third writes its headers by hand. Everything is appended in file order, so a
// length or checksum is worked out only once the bytes it covers exist.
void Big32(ImageBytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Little(ImageBytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length counts the data alone, but the checksum covers the type's four letters as well, so
// `start` is taken after the length has been written. An empty IEND gets length 0 and a checksum
// of its letters only.
void PngChunk(ImageBytes& out, const char* type, const ImageBytes& data) {
  Big32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Big32(out, static_cast<std::uint32_t>(
                 crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A baseline or progressive JPEG of noise over a gradient (or of gradients
// alone), written by libjpeg. With `scans` above libjpeg's own ten, a grey
// one of as many scans (up to 128): the DC, then each AC coefficient on its
// own, a bit short, then each refined.
ImageBytes Jpeg(int width, int height, bool progressive, bool noisy = true, int scans = 0) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  // The standard error manager prints a message and exits the process on a fatal error, so no
  // failure comes back to the caller.
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &buffer, &size);
  // The long script below names component 0 alone, so the picture must have just that one
  // component for the scans to cover it.
  const bool grey = scans > 10;
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = grey ? 1 : 3;
  jpeg.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 90, TRUE);
  // Declared outside the branch because libjpeg keeps only a pointer to the script and reads it
  // until the compression ends.
  std::vector<jpeg_scan_info> script;
  if (grey) {
    // The last two numbers of an entry are the bit positions before and after the scan: 0, 1 sends
    // a coefficient without its lowest bit, and 1, 0 sends that bit later.
    script.push_back({1, {0}, 0, 0, 0, 1});
    for (int k = 1; k < 64; ++k) script.push_back({1, {0}, k, k, 0, 1});
    script.push_back({1, {0}, 0, 0, 1, 0});
    for (int k = 1; k < 64; ++k) script.push_back({1, {0}, k, k, 1, 0});
    // The full script has 1 + 63 + 1 + 63 = 128 entries. Cutting it at the end keeps a legal
    // order, as each refinement follows its first pass: 20 scans keep the DC and AC coefficients 1
    // to 19. A larger request stays at 128.
    script.resize(std::min<std::size_t>(script.size(), static_cast<std::size_t>(scans)));
    jpeg.scan_info = script.data();
    jpeg.num_scans = static_cast<int>(script.size());
  } else if (progressive) {
    jpeg_simple_progression(&jpeg);
  }
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<JSAMPLE> row(std::size_t(width) * jpeg.input_components);
  // A fixed seed, so the same arguments give the same noise in each run.
  std::uint32_t noise = 12345;
  while (jpeg.next_scanline < jpeg.image_height) {
    for (std::size_t x = 0; x < row.size(); ++x) {
      noise = noise * 1103515245 + 12345;
      // The index is divided by the components first, so the samples of one pixel share a gradient
      // value: in an RGB row 100 wide, sample 150 is column 50 and gives 50 * 255 / 100 = 127.
      const int across = static_cast<int>(x / jpeg.input_components * 255 / width);
      row[x] = static_cast<JSAMPLE>(noisy ? (across + (noise >> 24)) / 2
                                          : (across + x % 3 * 60 + jpeg.next_scanline / 8) % 256);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  // libjpeg sets `buffer` and `size` for good when it finishes, and the memory is the caller's to
  // free, so the bytes are copied out first.
  ImageBytes file(buffer, buffer + size);
  jpeg_destroy_compress(&jpeg);
  std::free(buffer);
  return file;
}

// Where each scan of a JPEG starts (its SOS marker) and ends (the next marker).
struct Scan {
  std::size_t start, end;
};

std::vector<Scan> ScansOf(const ImageBytes& file) {
  std::vector<Scan> scans;
  // Starts after the two-byte start-of-image marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= file.size()) {
    const std::uint8_t marker = file[at + 1];
    if (marker == 0xD9) break;
    const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
    // A segment's length counts its own two bytes but not the marker: one at offset 100 with
    // length 8 ends at 110.
    std::size_t next = at + 2 + length;
    if (marker == 0xDA) {
      // Entropy-coded data has no length, so its end is searched for. 0xFF 0x00 is an escaped data
      // byte and 0xFFD0 to 0xFFD7 are restart markers; both belong to the scan, and another marker
      // ends it.
      while (next + 1 < file.size() && !(file[next] == 0xFF && file[next + 1] != 0 &&
                                         (file[next + 1] < 0xD0 || file[next + 1] > 0xD7))) {
        ++next;
      }
      scans.push_back({at, next});
    }
    at = next;
  }
  return scans;
}

// Codes of `size` bits, least significant first, in sub-blocks of 255.
class LzwWriter {
 public:
  // New codes go above the bits still held. Codes 4, 1 and 2 of 3 bits make 4 + (1 << 3) + (2 <<
  // 6) = 140, so byte 0x8C goes out and one bit is kept.
  void Put(std::uint32_t code, int size) {
    bits_ |= code << held_;
    held_ += size;
    while (held_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      held_ -= 8;
    }
  }
  // The last bits are padded with zeros to a byte. 300 bytes become blocks of 255 and 45, and the
  // zero length ends the list. The bytes are not cleared, so each image needs a writer of its own.
  void CloseInto(ImageBytes& out) {
    if (held_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
    for (std::size_t at = 0; at < bytes_.size(); at += 255) {
      const std::size_t length = std::min<std::size_t>(255, bytes_.size() - at);
      out.push_back(static_cast<std::uint8_t>(length));
      out.insert(out.end(), bytes_.begin() + at, bytes_.begin() + at + length);
    }
    out.push_back(0);
  }

 private:
  ImageBytes bytes_;
  std::uint32_t bits_ = 0;
  int held_ = 0;
};

}  // namespace

ImageBytes PngWithRows(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  ImageBytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ImageBytes header;
  Big32(header, width);
  Big32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
  PngChunk(file, "IHDR", header);
  ImageBytes raw;
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Each row starts with its filter type, here 0 for none, so the data has `width` + 1 bytes a
    // row.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) raw.push_back(static_cast<std::uint8_t>(x ^ y));
  }
  // The buffer is made for the worst case; compress2 then puts the real length in `packed_size`,
  // to which the vector is cut.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  ImageBytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);
  PngChunk(file, "IDAT", packed);
  PngChunk(file, "IEND", {});
  return file;
}

ImageBytes JpegCutInsideItsScan(int width, int height, double kept) {
  ImageBytes file = Jpeg(width, height, false);
  const Scan scan = ScansOf(file).front();
  // Steps over the scan's marker and header, so that `kept` measures entropy-coded data alone: 0.5
  // of 1000 bytes leaves the header and 500.
  const std::size_t data =
      scan.start + 2 + (std::size_t{file[scan.start + 2]} << 8 | file[scan.start + 3]);
  std::size_t cut = data + static_cast<std::size_t>((scan.end - data) * kept);
  if (cut > data && file[cut - 1] == 0xFF) --cut;  // not inside an escaped 0xFF
  file.resize(cut);
  file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

ImageBytes JpegOfScans(int width, int height, int scans, bool noisy) {
  const ImageBytes file = Jpeg(width, height, true, noisy, scans);
  const std::vector<Scan> own = ScansOf(file);
  // The smallest scan is the one repeated, which keeps a file of very many scans short.
  const Scan smallest = *std::min_element(own.begin(), own.end(), [](const Scan& a, const Scan& b) {
    return a.end - a.start < b.end - b.start;
  });
  // Copies up to the end of the last scan, leaving out the end-of-image marker, so that the
  // repeats still lie inside the image. For 1000 scans the encoder gives 128 and the loop adds
  // 872.
  ImageBytes made(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(own.back().end));
  for (int i = static_cast<int>(own.size()); i < scans; ++i) {
    made.insert(made.end(), file.begin() + static_cast<std::ptrdiff_t>(smallest.start),
                file.begin() + static_cast<std::ptrdiff_t>(smallest.end));
  }
  made.insert(made.end(), {0xFF, 0xD9});
  return made;
}

ImageBytes ProgressiveJpegClaiming(std::uint16_t width, std::uint16_t height, std::size_t bytes) {
  const auto high = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  const auto low = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
  ImageBytes file = {0xFF, 0xD8,
                     // SOF2: 8 bits, the size, one component sampled 1 x 1
                     0xFF, 0xC2, 0, 11, 8, high(height), low(height), high(width), low(width), 1, 1,
                     0x11, 0,
                     // SOS: that component, its DC coefficients alone
                     0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0};
  // The filler has no 0xFF byte, so no marker can appear in it before the real end.
  file.insert(file.end(), bytes, 0x5A);
  file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

ImageBytes GifOf(int screen_width, int screen_height, int frames, int width, int height, int delay,
                 double given) {
  ImageBytes file = {'G', 'I', 'F', '8', '9', 'a'};
  Little(file, static_cast<std::uint32_t>(screen_width), 2);
  Little(file, static_cast<std::uint32_t>(screen_height), 2);
  file.insert(file.end(), {0x81, 0, 0});  // a global table of four colours
  file.insert(file.end(), {0, 0, 0, 255, 255, 255, 200, 40, 40, 40, 40, 200});
  for (int frame = 0; frame < frames; ++frame) {
    file.insert(file.end(), {0x21, 0xF9, 4, 0});
    Little(file, static_cast<std::uint32_t>(delay), 2);
    file.insert(file.end(), {0, 0});
    file.push_back(0x2C);
    Little(file, 0, 4);
    Little(file, static_cast<std::uint32_t>(width), 2);
    Little(file, static_cast<std::uint32_t>(height), 2);
    file.push_back(0);
    file.push_back(2);  // the LZW code size: codes of 3 bits
    // Two pixels after each clear code: the table never grows past 3 bits.
    LzwWriter codes;
    // With `given` at 0.5, a 10 x 10 image gets 50 pixels, yet its end code and closing block
    // still follow.
    const auto pixels = static_cast<std::int64_t>(std::int64_t{width} * height * given);
    for (std::int64_t i = 0; i < pixels; ++i) {
      // With a code size of 2, code 4 clears the table, 5 ends the data and 6 is the first free
      // entry. Clearing every two pixels keeps the decoder from reaching entry 8, where codes
      // would widen to 4 bits.
      if (i % 2 == 0) codes.Put(4, 3);
      // The pattern moves by one colour with each row and each frame, so successive frames differ:
      // at width 4, frame 0 starts with rows 0 1 2 3 and 1 2 3 0.
      codes.Put(static_cast<std::uint32_t>((i + i / width + frame) % 4), 3);
    }
    codes.Put(5, 3);
    codes.CloseInto(file);
  }
  file.push_back(0x3B);
  return file;
}

ImageBytes RleBmpWithRows(std::int32_t width, std::int32_t height, std::int32_t rows) {
  ImageBytes runs;
  for (std::int32_t y = 0; y < rows; ++y) {
    for (std::int32_t x = 0; x < width; x += 255) {
      // A run's count is one byte, so a row 600 wide takes runs of 255, 255 and 90.
      runs.push_back(static_cast<std::uint8_t>(std::min(255, width - x)));
      runs.push_back(static_cast<std::uint8_t>(y % 16));
    }
    // A zero count is an escape: 0, 0 ends the row, and the 0, 1 after the loop ends the picture,
    // however many rows the header claims.
    runs.insert(runs.end(), {0, 0});
  }
  runs.insert(runs.end(), {0, 1});
  ImageBytes file = {'B', 'M'};
  // The file header, the info header and a palette of 256 four-byte entries come first, so the
  // runs start at byte 1078.
  const std::uint32_t pixels_at = 14 + 40 + 256 * 4;
  Little(file, pixels_at + static_cast<std::uint32_t>(runs.size()), 4);
  Little(file, 0, 4);
  Little(file, pixels_at, 4);
  Little(file, 40, 4);
  Little(file, static_cast<std::uint32_t>(width), 4);
  Little(file, static_cast<std::uint32_t>(height), 4);
  Little(file, 1, 2);
  Little(file, 8, 2);
  Little(file, 1, 4);  // run-length, 8 bits
  Little(file, static_cast<std::uint32_t>(runs.size()), 4);
  Little(file, 2835, 4);
  Little(file, 2835, 4);
  Little(file, 256, 4);
  Little(file, 0, 4);
  for (int i = 0; i < 256; ++i)
    file.insert(file.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
  file.insert(file.end(), runs.begin(), runs.end());
  return file;
}

}  // namespace kit
