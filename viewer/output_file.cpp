// Writing a tool's output file: see output_file.h.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace viewer {
namespace {

bool WriteAll(int descriptor, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes: if 4096 of 10000 go out, the next call starts at
    // offset 4096.
    const ssize_t put = write(descriptor, bytes.data() + done, bytes.size() - done);
    // A signal that interrupts the call before anything is written is no failure, so the same
    // bytes are tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Straight into what the name opens: a device, a FIFO, standard output.
bool WriteInto(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& why,
               int flags) {
  const int descriptor = open(name.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666);
  if (descriptor < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(descriptor, bytes);
  // close can change errno, so the reason for a failed write is kept first.
  const int saved = errno;
  if (close(descriptor) != 0 || !written) {
    why = std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace

// A dot in a folder name doesn't count: "a.b/c" stays whole, while "a.b/c.bmn" gives "a.b/c".
std::string StemOf(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash)
             ? name.substr(0, dot)
             : name;
}

bool WriteOutput(const std::string& name, const std::vector<std::uint8_t>& bytes,
                 std::string& why) {
  if (name == "-") {
    // The flush brings out errors that buffering would otherwise hide until after success was
    // reported.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout)) {
      why = std::strerror(errno);
      return false;
    }
    return true;
  }
  struct stat target {};
  // stat follows symlinks, so `exists` and `target` describe the file behind a link; lstat below
  // looks at the link itself.
  const bool exists = stat(name.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) return WriteInto(name, bytes, why, 0);
  if (name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0) {
    return WriteInto(name, bytes, why, O_CREAT | O_TRUNC);
  }
  struct stat link {};
  std::string path = name;
  if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = exists ? realpath(name.c_str(), nullptr) : nullptr;
    if (real == nullptr) return WriteInto(name, bytes, why, O_CREAT | O_TRUNC);  // dangling
    path = real;
    std::free(real);
  }
  // The temporary file stands beside the final one because rename can't cross file systems.
  std::string temporary = path + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(descriptor, bytes);
  const int saved = errno;
  // A replaced file keeps its permission bits; a new one gets those a new
  // file would have had.
  mode_t mode = 0;
  if (exists) {
    mode = target.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file for its owner alone, so the mode has to be set before the rename.
  fchmod(descriptor, mode);
  // The order matters: close always runs, and rename is reached only when both the write and the
  // close succeeded.
  if (close(descriptor) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    why = std::strerror(written ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace viewer
