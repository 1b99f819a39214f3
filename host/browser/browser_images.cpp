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
// The kept picture's pixels into `out`, and let go of.
EM_JS(void, page_take_decoded_image, (std::uint8_t* out), {
  HEAPU8.set(Module.decodedPicture.pixels, out);
  Module.decodedPicture = null;
});
// clang-format on

}  // namespace

namespace host {

bool DecodeInBrowser(std::span<const std::uint8_t> file, const char* type, int frame, int scale,
                     BrowserPicture& picture, std::string& why) {
  int size[2] = {0, 0};
  char words[512] = "";
  if (page_decode_image(file.data(), static_cast<int>(file.size()), type, frame, scale, size, words,
                        sizeof words) == 0) {
    why = words;
    return false;
  }
  picture.width = size[0];
  picture.height = size[1];
  picture.rgba.resize(std::size_t(picture.width) * picture.height * 4);
  page_take_decoded_image(picture.rgba.data());
  return true;
}

}  // namespace host
