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

namespace files {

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
  // Keeps what came, up to the limit; false when the limit is passed or the
  // copy cannot be written.
  const auto keep = [&](std::span<const std::uint8_t> bytes, int& error) {
    const std::uint64_t room = limit.bytes - copied;
    const auto kept =
        bytes.first(static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size())));
    if (!kept.empty() && !dos::detail::WriteAt(copy, kept, copied)) {
      error = errno != 0 ? errno : ENOSPC;
      return false;
    }
    copied += kept.size();
    if (kept.size() == bytes.size()) return true;
    error = limit.cut != nullptr ? 0 : EFBIG;
    if (limit.cut != nullptr) *limit.cut = true;
    return false;
  };
  int error = 0;
  if (!keep(first, error)) {
    if (error != 0) return fail(error);
    close(pipe);
    return copy;
  }
  for (;;) {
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
    if (!keep(std::span(block).first(static_cast<std::size_t>(got)), error)) {
      if (error != 0) return fail(error);
      break;
    }
  }
  close(pipe);
  return copy;
}

}  // namespace files
