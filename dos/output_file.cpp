// An output file written afresh without losing the old one: see output_file.h.
#include "dos/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include "dos/background_io.h"

namespace dos::files {
namespace {

// Enough tries at a fresh temporary name, or at a name that keeps coming
// and going under another writer, before giving up.
constexpr int kAttempts = 100;

int OpenRetrying(int folder, const char* name, int flags,
                 const std::function<void()>& interrupted) {
  for (;;) {
    const int descriptor = openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
    // Ctrl-C or a termination while a FIFO waits for its reader.
    if (interrupted) interrupted();
  }
}

// ".NAME.x7Qk2a", beside NAME: hidden, and within the longest name a folder takes.
std::string TemporaryName(const std::string& name) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
  std::string temporary = "." + name.substr(0, 200) + ".";
  for (int i = 0; i < 6; ++i) temporary += kLetters[letter(random)];
  return temporary;
}

// The names of a file's extended attributes (its ACL among them); none
// where the file system keeps none. Nothing when they cannot be listed.
std::optional<std::vector<std::string>> AttributeNames(int descriptor) {
  std::vector<char> list;
  for (;;) {
    const ssize_t length = flistxattr(descriptor, nullptr, 0);
    if (length < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>{};
      return std::nullopt;
    }
    list.resize(static_cast<std::size_t>(length));
    const ssize_t got = flistxattr(descriptor, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: one was added meanwhile
  }
  std::vector<std::string> names;
  for (auto at = list.begin(); at != list.end();) {
    const auto end = std::find(at, list.end(), '\0');
    names.emplace_back(at, end);
    at = end == list.end() ? end : end + 1;
  }
  return names;
}

std::optional<std::vector<char>> AttributeValue(int descriptor, const std::string& name) {
  std::vector<char> value;
  for (;;) {
    const ssize_t length = fgetxattr(descriptor, name.c_str(), nullptr, 0);
    if (length < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t got = fgetxattr(descriptor, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// Gives `to` exactly the extended attributes of `from`: those it lacks are
// set, those `from` lacks (a folder's default ACL, inherited) removed. False
// when that cannot be done.
bool CopyAttributes(int from, int to) {
  const auto names = AttributeNames(from);
  if (!names) return false;
  for (const std::string& name : *names) {
    const auto value = AttributeValue(from, name);
    if (!value) return false;
    if (fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
      // One the system sets itself (a security label) may already be right.
      const auto made = AttributeValue(to, name);
      if (!made || *made != *value) return false;
    }
  }
  const auto made_names = AttributeNames(to);
  if (!made_names) return false;
  for (const std::string& name : *made_names) {
    if (std::find(names->begin(), names->end(), name) == names->end() &&
        fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  return true;
}

// Gives the new file what the old one carries: owner and group first (a
// change of owner clears the set-user-ID bits), then the attributes, then
// the mode. False when any of it cannot be had exactly.
bool Carry(int old_file, int new_file, const struct stat& old) {
  struct stat made {};
  if (fstat(new_file, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(new_file, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (!CopyAttributes(old_file, new_file)) return false;
  if (fchmod(new_file, old.st_mode & 07777) != 0 || fstat(new_file, &made) != 0) return false;
  return made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
         (made.st_mode & 07777) == (old.st_mode & 07777);
}

// Whether an unnamed file can later be given a name by an ordinary user:
// through its entry in /proc.
bool CanNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

int CheckLinkInStickyFolder(int folder, const char* name) {
  struct stat link {
  }, place{};
  if (fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(link.st_mode)) return 0;
  if (fstat(folder, &place) != 0) return errno;
  const bool open_to_all = (place.st_mode & S_ISVTX) != 0 && (place.st_mode & S_IWOTH) != 0;
  const uid_t user = geteuid();
  return open_to_all && link.st_uid != user && link.st_uid != place.st_uid ? EACCES : 0;
}

int CheckLinkInStickyFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int place = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (place < 0) return errno;
  const int error = CheckLinkInStickyFolder(
      place, slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
  close(place);
  return error;
}

int OutputFile::Open(const std::string& name, int access, const std::function<void()>& interrupted,
                     Existing existing) {
  Abandon();
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : name.substr(0, slash);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return EISDIR;
  folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return errno;
  name_ = base;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat old {};
    int error = 0;
    if (fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        error = errno;
      } else if ((error = OpenNew(access, interrupted)) == EEXIST &&
                 existing == Existing::kReplace) {
        continue;  // another writer made it first: it is an old file now
      }
    } else if (existing == Existing::kRefuse) {
      error = EEXIST;
    } else if (S_ISLNK(old.st_mode)) {
      error = CheckLinkInStickyFolder(folder_, name_.c_str());
      if (error == 0) error = OpenInPlace(access, interrupted);
    } else {
      error = S_ISREG(old.st_mode) ? OpenReplacement(old, access) : -1;
      if (error < 0) error = OpenInPlace(access, interrupted);
    }
    if (error == EAGAIN) {  // the name changed while it was opened: look again
      close(descriptor_);
      descriptor_ = -1;
      continue;
    }
    if (error != 0) Abandon();
    return error;
  }
  Abandon();
  return EEXIST;
}

int OutputFile::OpenNew(int access, const std::function<void()>& interrupted) {
  const int descriptor =
      OpenRetrying(folder_, name_.c_str(), access | O_CREAT | O_EXCL, interrupted);
  if (descriptor < 0) return errno;
  descriptor_ = descriptor;
  kind_ = OutputKind::kNew;
  return 0;
}

int OutputFile::OpenInPlace(int access, const std::function<void()>& interrupted) {
  const int descriptor = OpenRetrying(folder_, name_.c_str(), access | O_CREAT, interrupted);
  if (descriptor < 0) return errno;
  descriptor_ = descriptor;
  kind_ = OutputKind::kInPlace;
  // The name may have been swapped for another user's link between the look
  // and the open: nothing is emptied until what was opened is known.
  if (const int error = CheckOpened(descriptor)) return error;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return 0;  // a device or a FIFO is written into as it is
  old_mode_ = info.st_mode & 07777;
  restore_mode_ = info.st_uid == geteuid() && (old_mode_ & (S_ISUID | S_ISGID)) != 0;
  // Two writers of one file take turns, each emptying it first; a file
  // system without locks is written all the same.
  while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    if (interrupted) interrupted();
  }
  return ftruncate(descriptor, 0) == 0 ? 0 : errno;
}

int OutputFile::CheckOpened(int descriptor) const {
  struct stat named {
  }, opened{};
  if (fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? EAGAIN : errno;
  }
  if (S_ISLNK(named.st_mode)) return CheckLinkInStickyFolder(folder_, name_.c_str());
  if (fstat(descriptor, &opened) != 0) return errno;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino ? 0 : EAGAIN;
}

int OutputFile::OpenReplacement(const struct stat& old, int access) {
  struct stat folder {};
  if (old.st_nlink != 1 || fstat(folder_, &folder) != 0) return -1;
  // In a sticky folder (/tmp) another user's file is not renamed over: the
  // system's own rules for such files apply to writing it in place.
  if ((folder.st_mode & S_ISVTX) != 0 && old.st_uid != geteuid()) return -1;
  // Held open as it would be written in place: a file that may not be
  // written fails there as it always has. O_NONBLOCK: it may have become a
  // FIFO since.
  const int held =
      openat(folder_, name_.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (held < 0) return -1;
  struct stat now {};
  if (fstat(held, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev ||
      now.st_ino != old.st_ino) {
    close(held);
    return -1;
  }
  old_file_ = held;
  const int made = MakeTemporary();
  if (made == 0 && Carry(old_file_, descriptor_, now)) {
    kind_ = OutputKind::kReplacement;
    old_mode_ = now.st_mode & 07777;
    restore_mode_ = (old_mode_ & (S_ISUID | S_ISGID)) != 0;
    return 0;
  }
  if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
  if (descriptor_ >= 0) close(descriptor_);
  close(old_file_);
  descriptor_ = old_file_ = -1;
  temporary_.clear();
  // A full disk fails here as it would at the first write; anything else
  // (a folder the user cannot change) leaves the file to be written in place.
  return made == ENOSPC || made == EDQUOT ? made : -1;
}

int OutputFile::MakeTemporary() {
  if (CanNameUnnamedFiles()) {
    const int descriptor = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      descriptor_ = descriptor;
      return 0;
    }
    // File systems without unnamed files say so in several ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return errno;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string temporary = TemporaryName(name_);
    const int descriptor = openat(folder_, temporary.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      descriptor_ = descriptor;
      temporary_ = temporary;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int OutputFile::Commit() {
  if (descriptor_ < 0) return EBADF;
  int error = 0;
  // Written bytes cleared the set-ID bits of a file of an ordinary user's.
  if (restore_mode_ && fchmod(descriptor_, old_mode_) != 0 && kind_ == OutputKind::kReplacement) {
    error = errno;
  }
  if (error == 0 && kind_ == OutputKind::kReplacement) {
    dos::detail::FinishStartsToDisk();
    // No signal may end the program between naming the new file and
    // renaming it over the old one: that would leave a stray.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::string named = temporary_;
    if (named.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
      error = EEXIST;
      for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
        named = TemporaryName(name_);
        error = linkat(AT_FDCWD, self.c_str(), folder_, named.c_str(), AT_SYMLINK_FOLLOW) == 0
                    ? 0
                    : errno;
      }
    }
    if (error == 0 && renameat(folder_, named.c_str(), folder_, name_.c_str()) != 0) {
      error = errno;
      unlinkat(folder_, named.c_str(), 0);
    }
    temporary_.clear();  // renamed, or removed
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Letting go of a large old file's blocks takes a while: not here.
    if (error == 0) {
      dos::detail::CloseInBackground(old_file_);
      old_file_ = -1;
    }
  }
  if (close(descriptor_) != 0 && error == 0) error = errno;
  descriptor_ = -1;
  Abandon();
  return error;
}

void OutputFile::Abandon() {
  // The descriptor may still be on its way to the disk (see StartToDisk).
  if (kind_ == OutputKind::kReplacement) dos::detail::FinishStartsToDisk();
  if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
  for (const int descriptor : {descriptor_, old_file_, folder_}) {
    if (descriptor >= 0) close(descriptor);
  }
  Reset();
}

void OutputFile::Reset() {
  folder_ = descriptor_ = old_file_ = -1;
  kind_ = OutputKind::kNone;
  old_mode_ = 0;
  restore_mode_ = false;
  name_.clear();
  temporary_.clear();
}

}  // namespace dos::files
