// An image file's bytes: see image_source.h.
#include "tools/image_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tools {

// Gives a range of the image, clipped to its size, as a view of the bytes in memory or of the
// caller's buffer filled by pread, valid until that buffer next changes.
std::span<const std::uint8_t> ImageSource::Read(std::uint64_t at, std::size_t count,
                                                std::vector<std::uint8_t>& buffer) const {
  if (at >= size_) return {};
  // With size 100, at 90 and count 64 give 10; the check above keeps the subtraction from
  // wrapping.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - at));
  if (descriptor_ < 0) return bytes_.subspan(static_cast<std::size_t>(at), count);
  buffer.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(descriptor_, buffer.data() + done, count - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Only the first failure is kept; zero bytes means the file ended before its size.
      if (failure_.empty()) failure_ = got < 0 ? std::strerror(errno) : "it changed while read";
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return std::span<const std::uint8_t>(buffer).first(done);
}

}  // namespace tools
