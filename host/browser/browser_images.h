// Pictures decoded by the browser's own image decoder, for a tool on the
// page: the page's half (web/page_images.js) decodes, the tool waits
// (Asyncify) and takes the pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace host {

// A picture as the browser decodes it: RGBA rows from the top, 8 bits a
// channel, not premultiplied, its colours as the file gives them.
struct BrowserPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// `file` (of MIME type `type`) decoded, turned upright as the browser turns
// pictures (by their EXIF orientation), its frame `frame` as it is shown
// (the frames before it drawn beneath), at a `scale`th of its size each way
// (rounded up). `size_allowed` is asked about the size the browser tells
// before anything is made for its pixels: false lets the picture go (and
// leaves `why` empty). False with the browser's words in `why`.
using SizeCheck = std::function<bool(int width, int height)>;
bool DecodeInBrowser(std::span<const std::uint8_t> file, const char* type, int frame, int scale,
                     const SizeCheck& size_allowed, BrowserPicture& picture, std::string& why);

}  // namespace host
