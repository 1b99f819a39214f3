// The tool's side of the page's image decoder: see browser_images.h.
#include "host/browser/browser_images.h"

#include <emscripten.h>

namespace {

// clang-format off
// Decodes and keeps the picture on the page's side; its size into `size`,
// or 0 with the browser's words into `why`.
EM_ASYNC_JS(int, page_decode_image, (const std::uint8_t* bytes, int length, const char* type, int frame,
                                     int scale, int* size, char* why, int why_capacity), {
  // The run's main is suspended here: the page waits for its end so.
  Module.suspendedMain = function() { return Asyncify.whenDone(); };
  try {
    Module.decodedPicture = await Module.decodePicture(HEAPU8.slice(bytes, bytes + length),
                                                       UTF8ToString(type), frame, scale);
  } catch (error) {
    stringToUTF8(String((error && error.message) || error), why, why_capacity);
    return 0;
  }
  HEAP32[size >> 2] = Module.decodedPicture.width;
  HEAP32[(size >> 2) + 1] = Module.decodedPicture.height;
  return 1;
});
// The kept picture's pixels into `out` (`length` bytes; 0 if it has not
// as many), or only let go of with no `out`.
EM_JS(int, page_take_decoded_image, (std::uint8_t* out, double length), {
  const pixels = Module.decodedPicture.pixels;
  Module.decodedPicture = null;
  if (!out || pixels.length !== length) return 0;
  HEAPU8.set(pixels, out);
  return 1;
});
// clang-format on

}  // namespace

namespace host {

bool DecodeInBrowser(std::span<const std::uint8_t> file, const char* type, int frame, int scale,
                     const SizeCheck& size_allowed, BrowserPicture& picture, std::string& why) {
  int size[2] = {0, 0};
  char words[512] = "";
  if (page_decode_image(file.data(), static_cast<int>(file.size()), type, frame, scale, size, words,
                        sizeof words) == 0) {
    why = words[0] != 0 ? words : "the browser gave no reason";
    return false;
  }
  const bool sized = size[0] > 0 && size[1] > 0;
  if (!sized || !size_allowed(size[0], size[1])) {
    why = sized ? "" : "the browser gave a picture of no size";
    page_take_decoded_image(nullptr, 0);
    return false;
  }
  picture.width = size[0];
  picture.height = size[1];
  picture.rgba.resize(std::size_t(picture.width) * picture.height * 4);
  if (page_take_decoded_image(picture.rgba.data(), static_cast<double>(picture.rgba.size())) == 0) {
    why = "the browser gave fewer or more pixels than its picture's size";
    return false;
  }
  return true;
}

}  // namespace host
