// What both decoders stand on (GdkPixbuf's natively, the browser's on the
// page): the scale a picture is decoded at, whether a JPEG's or a lossy
// WebP's picture data reaches its end (told by libjpeg-turbo and libwebp,
// which a decoder that fills the rest in grey would not say), and a GIF
// frame's background where none of its images draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/box.h"
#include "tools/image_check.h"
#include "tools/image_source.h"

namespace tools {

// What a decoder is to do with a file, told before it is given any of it.
struct DecodePlan {
  ImageFacts facts;
  int scale = 1;                       // see DecoderScale
  std::uint64_t across = 0, down = 0;  // the pixels decoded at that scale
};

// The file checked whole (its container, and a JPEG's or lossy WebP's
// picture data), of some pixels, within the decoding budget, and within a
// row-RLE picture's sides where it is not fitted; false with `why` in words.
bool PlanDecoding(const ImageSource& file, const Box* fit, DecodePlan& plan, std::string& why);

// A piece of what a decoder is given: `count` of the file's bytes from
// `at`, or bytes of its own.
struct GivenPiece {
  std::uint64_t at = 0, count = 0;
  std::vector<std::uint8_t> own;
};
// What a decoder is given of a file of `size` bytes: a GIF's first frame
// alone, on a screen that holds all its images, closed by a trailer; an
// animated WebP up to its first frame, its RIFF size mended to end there
// (the frames after them are never decoded); any other file whole.
std::vector<GivenPiece> GivenToDecoder(const ImageFacts& facts, std::uint64_t size);

// The scale a decoder is asked to decode at (1, 2, 4 or 8: a JPEG decoder's
// own, libwebp's rescaling as it decodes) that still leaves at least twice
// the pixels of `fit` each way, whichever way up the picture turns; 1
// without `fit`.
int DecoderScale(const ImageFacts& facts, const Box* fit);

// Whether a JPEG's picture data reaches its last block; false with `why` in
// words.
bool JpegDataIsWhole(const ImageSource& file, std::string& why);
// Whether a lossy WebP's bitstream (`facts` tells where) reaches its last
// macroblock; false with `why` in words.
bool WebpDataIsWhole(const ImageSource& file, const ImageFacts& facts, std::string& why);

// Where none of a GIF's first frame's images draws, the logical screen's
// background (where it has one), painted into RGBA rows.
void PaintUndrawn(const ImageFacts& facts, std::uint8_t* pixels, int width, int height, int stride);

}  // namespace tools
