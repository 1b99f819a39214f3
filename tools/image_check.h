// What an image file is, told by its signature, and whether it is whole,
// told by walking its container (PNG chunks, JPEG markers, GIF blocks, BMP
// rows, WebP chunks) before any decoder sees it: a truncated file is refused, never drawn
// half black, and a header's size is known before anything is decoded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/palette.h"
#include "tools/image_source.h"

namespace tools {

enum class ImageFormat { kPng, kJpeg, kGif, kBmp, kWebp };

// The most pixels ever decoded for a picture.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
// The most scans a JPEG may have: a progressive photograph has about ten,
// and each scan costs the decoder a pass over the whole picture.
inline constexpr std::uint32_t kMostJpegScans = 100;
// The most blocks a progressive JPEG may make its decoder draw, its blocks
// times its scans: it is drawn again after each scan (a progressive photo of
// 100 million pixels in 10 scans is drawn in about a second).
inline constexpr std::uint64_t kMostJpegBlockPasses = std::uint64_t{1} << 25;
// The most a JPEG that is decoded scan by scan (progressive, or one scan for
// each component) may need to keep every coefficient.
inline constexpr std::uint64_t kMostJpegCoefficientBytes = std::uint64_t{256} << 20;
// The most images a GIF may draw before its first is shown for a while.
inline constexpr std::size_t kMostGifImagesAtOnce = 256;

// The most pixels decoded for a file of `file_bytes`: a floor that any
// ordinary picture fits, then more as the file holds more, up to 2^28. A
// small file that claims a huge picture (a compression bomb, a lying
// header) is refused before a decoder is given it.
std::uint64_t MostPixelsToDecode(std::uint64_t file_bytes);
// Whether `decoded` pixels of a `width` x `height` picture may be decoded
// from a file of `file_bytes`; false with `why` in words.
bool WithinDecodeBudget(std::uint64_t width, std::uint64_t height, std::uint64_t decoded,
                        std::uint64_t file_bytes, std::string& why);

// The formats img2bmn reads, as --help names them.
inline constexpr char kImageFormats[] = "PNG, JPEG, GIF, BMP or WebP";

struct ImageFacts {
  ImageFormat format = ImageFormat::kPng;
  std::uint32_t width = 0, height = 0;  // as the header says
  // A GIF's images in order up to the first shown for a while (their place
  // on the logical screen and their delay in hundredths of a second), and
  // the logical screen's background colour where it has one.
  struct GifImage {
    std::uint32_t left, top, width, height;
    std::uint32_t delay;
  };
  std::vector<GifImage> gif_images;
  bool has_background = false;
  formats::palette::Rgb background{};
  // How many images that first frame draws, and where in the file the last
  // of them ends: all a decoder needs to be given.
  std::size_t gif_first_frame_images = 0;
  std::size_t gif_first_frame_end = 0;
  // The logical screen a decoder is given: the file's own, grown to hold
  // every image of the first frame.
  std::uint32_t gif_decoder_width = 0, gif_decoder_height = 0;
  // An animated WebP: where its first frame's chunk ends (a decoder is
  // given the file up to there, its RIFF size mended), 0 for a still one.
  std::size_t webp_first_frame_end = 0;
  std::uint64_t webp_frame_pixels = 0;  // that frame's
  // The lossy bitstream decoded (a still picture's or the first frame's),
  // where it has one: its data's place and length.
  std::size_t webp_lossy_at = 0, webp_lossy_length = 0;
};

// The format's name as a user knows it ("JPEG").
const char* FormatName(ImageFormat format);
// Its name as MIME types and GdkPixbuf's loaders know it ("jpeg").
const char* FormatSubtype(ImageFormat format);

// The longest signature RecogniseImage looks at, from the file's start.
inline constexpr std::size_t kSignatureBytes = 16;

// Tells a format img2bmn reads by its signature, from the file's first bytes
// (kSignatureBytes are enough); false with `why` naming what it is instead.
bool RecogniseImage(std::span<const std::uint8_t> first, ImageFormat& format, std::string& why);

// Recognises `file` by its signature and checks that everything its header
// promises is there; false with `why` in words ("truncated: its last PNG
// chunk is cut off", "a TGA picture, which img2bmn does not read").
// A file that cannot be read whole is refused with why.
bool CheckImage(const ImageSource& file, ImageFacts& facts, std::string& why);
bool CheckImage(std::span<const std::uint8_t> file, ImageFacts& facts, std::string& why);

}  // namespace tools
