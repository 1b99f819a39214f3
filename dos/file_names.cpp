// Names as DOS programs give them, found on the real file system: a name
// that is not there as given is looked for in its folder with its case
// ignored, as DOS ignores it.
#include "dos/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {
namespace {

std::string FolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool Exists(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

}  // namespace

namespace detail {

// The DOS code for a refused open: a missing folder is "path not found".
int OpenFailureCode(int error, const std::string& name) {
  switch (error) {
    case ENOENT: {
      const std::string folder = FolderOf(name);
      return folder.empty() || Exists(folder) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    default:
      return kAccessDenied;
  }
}

}  // namespace detail

std::string ProgramFolder() {
  // The kernel's own record of the running program, not a link followed here.
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const auto slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return program.substr(0, slash + 1);
}

std::string InstalledDataFolder() {
  const std::string folder = ProgramFolder();
  return folder.empty() ? folder : folder + "../share/" + kPackageName + "/";
}

bool FileExists(std::string_view name) {
  struct stat info {};
  return stat(ResolveName(name).c_str(), &info) == 0;
}

bool SameExistingFile(std::string_view first, std::string_view second) {
  struct stat one {
  }, other{};
  if (stat(ResolveName(first).c_str(), &one) != 0) return false;
  if (stat(ResolveName(second).c_str(), &other) != 0) return false;
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::optional<std::vector<std::uint8_t>> ReadSmallFile(std::string_view name, std::size_t limit,
                                                       bool& too_long) {
  too_long = false;
  // Non-blocking, so that a FIFO of that name cannot hold the program up.
  const int descriptor = open(ResolveName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(descriptor);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(limit + 1);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(descriptor);
  too_long = done > limit;
  bytes.resize(std::min(done, limit));
  return bytes;
}

std::string ResolveName(std::string_view name) {
  std::string exact(name);
  if (exact.empty() || Exists(exact)) return exact;
  const std::string folder = FolderOf(exact);
  const std::string base = exact.substr(folder.size());
  if (base.empty()) return exact;
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return exact;
  std::string match;
  int matches = 0;
  while (const dirent* entry = readdir(directory)) {
    if (strcasecmp(entry->d_name, base.c_str()) == 0) {
      match = entry->d_name;
      ++matches;
    }
  }
  closedir(directory);
  return matches == 1 ? folder + match : exact;
}

}  // namespace dos
