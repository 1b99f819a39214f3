// A tool's files: see tool_files.h.
#include "tools/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/spool.h"

namespace tools {

// Turns names into descriptors and moves bytes through them, putting the reason for a failed open,
// read or write into `why`. Output goes through Open, then Write as often as needed, then Finish,
// which share one descriptor; WriteOutput chains the three and stops at the first that fails.
// Input goes through OpenInput, which swaps a pipe for a copy that has a size, and ReadInput loads
// that into memory. The FileId that OpenInput fills in lets IsInput tell whether an output name
// leads back to the input.
std::string StemOf(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash)
             ? name.substr(0, dot)
             : name;
}

bool ToolOutput::Open(const std::string& name, std::string& why, dos::files::Existing existing) {
  if (name == "-") {
    descriptor_ = STDOUT_FILENO;
    return true;
  }
  // Write-only: a FIFO's writer waits for its reader, as with the shell's ">".
  if (const int error = file_.Open(name, O_WRONLY, {}, existing)) {
    // EACCES has many causes, so the sticky folder is looked at only after that error, to tell a
    // refused link from plain missing permission.
    why = error == EEXIST && existing == dos::files::Existing::kRefuse
              ? "already exists, and its name was not given: --force (-f) replaces it, "
                "--output (-o) writes another"
          : error == EACCES && dos::files::CheckLinkInStickyFolder(name) == EACCES
              ? "another user's link in a folder open to all, which is not written through"
              : std::strerror(error);
    return false;
  }
  descriptor_ = file_.descriptor();
  return true;
}

bool ToolOutput::Write(std::span<const std::uint8_t> bytes, std::string& why) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take only part: of 10 bytes it may take 6, and the next turn then starts at
    // byte 6 and asks for 4.
    const ssize_t put = write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so a full disk is reported for it; going on instead
      // could loop for ever.
      why = std::strerror(put < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool ToolOutput::Finish(std::string& why) {
  // The number alone does not prove standard output: a file opened while standard output was
  // closed can be given descriptor 1 too. Only with no file open is there nothing to commit.
  if (descriptor_ == STDOUT_FILENO && file_.kind() == dos::files::OutputKind::kNone) return true;
  // Forgotten before the commit, so that a Write after Finish fails instead of reaching a
  // descriptor that no longer belongs to this output.
  descriptor_ = -1;
  if (const int error = file_.Commit()) {
    why = std::strerror(error);
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, std::string& why,
                 dos::files::Existing existing) {
  ToolOutput output;
  // After a failed Write the commit is never reached, so half an output does not replace an old
  // file.
  return output.Open(name, why, existing) && output.Write(bytes, why) && output.Finish(why);
}

bool IsInput(const FileId& input, const std::string& output) {
  struct stat info {};
  // stat follows symlinks, so a link to the input matches as well. Inode numbers repeat between
  // file systems, hence the device too. An output that does not exist yet fails stat and gives
  // false.
  return input.named && output != "-" && stat(output.c_str(), &info) == 0 &&
         info.st_dev == input.device && info.st_ino == input.inode;
}

namespace {

// Up to `count` bytes from the start of a pipe, fewer where it ends first.
std::vector<std::uint8_t> FirstBytes(int pipe, std::size_t count, int& error) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = read(pipe, bytes.data() + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    // The end of the pipe leaves `error` alone, so a short result with `error` still 0 means the
    // input was short, not broken.
    if (got < 0) error = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

int OpenInput(const std::string& name, std::uint64_t& size, std::string& why,
              const InputRules& rules, FileId* id) {
  // Standard input is duplicated so that closing the result leaves the real one open. O_NONBLOCK
  // lets a FIFO with no writer open at once instead of hanging.
  int descriptor =
      name == "-" ? dup(STDIN_FILENO) : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  // A terminal is a character device, so "-" typed at one is refused here too.
  if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode) ||
      S_ISBLK(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a file (a device)";
    close(descriptor);
    return -1;
  }
  // Must come before the pipe's copy is made, since `info` is then overwritten with the copy's own
  // numbers.
  if (id != nullptr) *id = {info.st_dev, info.st_ino, S_ISREG(info.st_mode)};
  if (!S_ISREG(info.st_mode)) {
    // Opened without waiting for a writer; the copy waits for its bytes.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // Judged by its first bytes before anything is kept.
    int error = 0;
    // These bytes are now gone from the pipe, so they are handed to SpoolPipe below to begin the
    // copy; without that it would lack its start.
    const std::vector<std::uint8_t> first = FirstBytes(descriptor, rules.judged, error);
    if (error != 0 || (rules.judge && !rules.judge(first, why))) {
      if (error != 0) why = std::strerror(error);
      close(descriptor);
      return -1;
    }
    descriptor = dos::files::SpoolPipe(descriptor, {}, {rules.limit, rules.cut_at_limit}, first);
    // The second fstat puts the copy's size into `info`, which the common code below reads for
    // pipes and files alike.
    if (descriptor < 0 || fstat(descriptor, &info) != 0) {
      why = errno == EFBIG
                ? "too large: more than the " + std::to_string(rules.limit) + " bytes it reads"
                : std::strerror(errno);
      if (descriptor >= 0) close(descriptor);
      return -1;
    }
  }
  size = static_cast<std::uint64_t>(info.st_size);
  // An input of exactly `limit` bytes passes; one byte more is refused.
  if (size > rules.limit && !rules.cut_at_limit) {
    why = "too large: " + std::to_string(size) + " bytes, more than the " +
          std::to_string(rules.limit) + " it reads";
    close(descriptor);
    return -1;
  }
  return descriptor;
}

bool ReadInput(const std::string& name, const InputRules& rules, std::vector<std::uint8_t>& bytes,
               std::string& why, FileId* id) {
  std::uint64_t size = 0;
  const int descriptor = OpenInput(name, size, why, rules, id);
  if (descriptor < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Reads at explicit offsets, so the whole input is loaded even when standard input was already
    // partly read by another program that shares its position.
    const ssize_t got =
        pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  const int error = errno;
  close(descriptor);
  if (done != bytes.size()) {
    why = done < bytes.size() && error != 0 ? std::strerror(error) : "it changed while read";
    return false;
  }
  return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const auto number = [](const std::string& part, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(part.c_str(), &end, 10);
    // "12a" stops at the "a", "-3" is below 1, and a number too long for a long comes back as its
    // extreme value and fails the range. strtol would take "+5", so the sign is refused
    // separately.
    if (part.empty() || *end != '\0' || parsed < 1 || parsed > 65535 || part[0] == '+')
      return false;
    value = static_cast<int>(parsed);
    return true;
  };
  // "640x480" splits at 3 into 640 and 480, and "32" gives 32 twice. "x480" has an empty part, and
  // "1x2x3" leaves "2x3", so both fail. `width` may already be set when the height is refused.
  const auto by = text.find_first_of("xX");
  if (by == std::string::npos) return number(text, width) && number(text, height);
  return number(text.substr(0, by), width) && number(text.substr(by + 1), height);
}

int UsageError(const char* program, const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
  return 2;
}

}  // namespace tools
