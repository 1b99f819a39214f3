// A pipe copied into an unnamed temporary file: see spool.h.
#include "dos/spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "dos/background_io.h"

namespace files {

int SpoolPipe(int pipe, const std::function<void()>& interrupted) {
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
  for (;;) {
    const ssize_t got = read(pipe, block.data(), block.size());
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
    const auto bytes = std::span(block).first(static_cast<std::size_t>(got));
    if (!dos::detail::WriteAt(copy, bytes, copied)) return fail(errno != 0 ? errno : ENOSPC);
    copied += bytes.size();
  }
  close(pipe);
  return copy;
}

}  // namespace files
