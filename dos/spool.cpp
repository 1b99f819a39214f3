// A pipe copied into an unnamed temporary file: see spool.h.
#include "dos/spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dos/background_io.h"

namespace dos::files {

int SpoolPipe(int pipe, const std::function<void()>& interrupted, SpoolLimit limit,
              std::span<const std::uint8_t> first) {
  const char* folder = std::getenv("TMPDIR");
  int copy = open(folder != nullptr && *folder != '\0' ? folder : "/tmp",
                  O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) copy = memfd_create("pipe", MFD_CLOEXEC);
  const auto fail = [&](int error) {
    close(pipe);
    if (copy >= 0) close(copy);
    errno = error;
    return -1;
  };
  if (copy < 0) return fail(errno);
  std::vector<std::uint8_t> block(256 * 1024);
  std::uint64_t copied = 0;
  // Keeps what came, up to the limit: 0 while more may come, kFull once the
  // limit is reached and the rest is not wanted, else the errno that ends it.
  constexpr int kFull = -1;
  const auto keep = [&](std::span<const std::uint8_t> bytes) {
    const auto kept = bytes.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(limit.bytes - copied, bytes.size())));
    if (!kept.empty() && !dos::detail::WriteAt(copy, kept, copied)) {
      return errno != 0 ? errno : ENOSPC;
    }
    copied += kept.size();
    if (kept.size() == bytes.size()) return 0;
    return limit.cut ? kFull : EFBIG;
  };
  for (int status = keep(first); status != kFull;) {
    if (status != 0) return fail(status);
    // One byte past the limit is as far as the pipe is read.
    const std::uint64_t room = limit.bytes - copied;
    const std::size_t wanted =
        room >= block.size() ? block.size() : static_cast<std::size_t>(room) + 1;
    const ssize_t got = read(pipe, block.data(), wanted);
    if (got < 0 && errno == EINTR) {
      try {
        if (interrupted) interrupted();
      } catch (...) {
        fail(EINTR);
        throw;
      }
      continue;
    }
    if (got < 0) return fail(errno);
    if (got == 0) break;
    status = keep(std::span(block).first(static_cast<std::size_t>(got)));
  }
  close(pipe);
  return copy;
}

}  // namespace dos::files
