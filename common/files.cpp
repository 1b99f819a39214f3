// Byte files on the real file system, with DOS failure codes.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos.h"
#include "runtime.h"

namespace dos {
namespace {

// Nothing is thrown: the code stays in the current runtime's io_error, so callers must return by
// themselves after calling this. Success does not clear it here.
void Fail(int code) {
  detail::Current().io_error = code;
}

// The slash stays on the folder, so folder plus base name rebuilds the path: "a/b.txt" gives "a/",
// "b.txt" gives an empty string.
std::string FolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool Exists(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

// The DOS code for a refused open: a missing folder is "path not found".
int OpenFailureCode(int error, const std::string& name) {
  switch (error) {
    case ENOENT: {
      const std::string folder = FolderOf(name);
      // An empty folder means the current directory, so only a named folder that is absent gives
      // kPathNotFound.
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

bool IsOpen(const BinFile& file) {
  return file.descriptor >= 0;
}

// A file already open is closed first, and the descriptor is stored only after every check passes,
// so a failed open leaves `file` closed.
void Open(BinFile& file, std::string_view name, int flags) {
  if (IsOpen(file)) BinClose(file);
  const std::string resolved = ResolveName(name);
  const int descriptor = open(resolved.c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    // errno is copied into the argument before Exists runs lstat, which could overwrite it.
    Fail(OpenFailureCode(errno, resolved));
    return;
  }
  struct stat info {};
  if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(descriptor);
    Fail(kAccessDenied);
    return;
  }
  file.descriptor = descriptor;
}

}  // namespace

BinFile::~BinFile() {
  if (IsOpen(*this)) close(descriptor);
}

// An exact match wins; otherwise the last path component is compared without regard to case.
// "data/LEVEL.DAT" finds "data/level.dat", but if "data/Level.dat" is there too, the choice is
// ambiguous and the name comes back unchanged. The folder part must already have the right case.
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

void BinOpen(BinFile& file, std::string_view name) {
  Open(file, name, O_RDWR);
}

void BinCreate(BinFile& file, std::string_view name) {
  Open(file, name, O_RDWR | O_CREAT | O_TRUNC);
}

void BinSeek(BinFile& file, std::uint32_t position) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  if (lseek(file.descriptor, static_cast<off_t>(position), SEEK_SET) < 0) Fail(kDiskReadError);
}

// Fills the whole buffer or fails: end of file before that is kDiskReadError too, with the bytes
// read so far left in the buffer and the file position moved past them.
void BinRead(BinFile& file, std::span<std::uint8_t> buffer) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = read(file.descriptor, buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Fail(kDiskReadError);
    done += static_cast<std::size_t>(got);
  }
}

void BinWrite(BinFile& file, std::span<const std::uint8_t> bytes) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(file.descriptor, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // Zero counts as failure as well, since retrying without progress could loop forever.
    if (put <= 0) return Fail(kDiskWriteError);
    done += static_cast<std::size_t>(put);
  }
}

std::uint32_t BinSize(BinFile& file) {
  if (!IsOpen(file)) {
    Fail(kFileNotOpen);
    return 0;
  }
  struct stat info {};
  if (fstat(file.descriptor, &info) != 0) {
    Fail(kDiskReadError);
    return 0;
  }
  return static_cast<std::uint32_t>(info.st_size);
}

void BinClose(BinFile& file) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  close(file.descriptor);
  // IsOpen tests for this value; a stale number could later belong to another file.
  file.descriptor = -1;
}

}  // namespace dos
