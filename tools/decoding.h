// What both decoders stand on (GdkPixbuf's natively, the browser's on the
// page): the scale a picture is decoded at, whether a JPEG's or a lossy
// WebP's picture data reaches its end (told by libjpeg-turbo and libwebp,
// which a decoder that fills the rest in grey would not say), and a GIF
// frame's background where none of its images draws.
#pragma once

#include <cstdint>
#include <string>

#include "tools/box.h"
#include "tools/image_check.h"
#include "tools/image_source.h"

namespace tools {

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
