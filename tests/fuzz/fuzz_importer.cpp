// Fuzzing img2bmn's decoding path with arbitrary files, started from real
// files of every format it reads: the container check, GdkPixbuf's decoding,
// the orientation, a GIF's first frame, the fitting and the colours, without
// a fault; what comes out fits the screen and has a colour for each pixel.
#include <cstdint>
#include <span>
#include <string>

#include "tools/image_check.h"
#include "tools/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A picture of hundreds of millions of pixels is decoded and fitted in
  // seconds, but far slower under the sanitizers: the fuzzer keeps to
  // pictures of a few million, and the bounds are measured in import_bench.
  tools::ImageFacts facts;
  std::string why;
  if (tools::CheckImage(std::span(data, size), facts, why) &&
      std::uint64_t{facts.width} * facts.height > (std::uint64_t{1} << 22)) {
    return 0;
  }
  tools::Rgba image;
  if (!tools::DecodeImage(std::span(data, size), &tools::kScreenBox, image, why)) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (image.width < 1 || image.width > 640 || image.height < 1 || image.height > 480 ||
      image.bytes.size() != std::size_t(image.width) * image.height * 4) {
    __builtin_trap();
  }
  for (const bool dither : {false, true}) {
    for (const std::uint8_t colour : tools::ScreenColours(image, dither)) {
      if (colour > 15) __builtin_trap();
    }
  }
  return 0;
}
