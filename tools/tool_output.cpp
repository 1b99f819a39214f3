// A tool's output file: see tool_output.h.
#include "tools/tool_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace viewer {

// Sends a tool's bytes to a named file or to standard output: Open picks the descriptor, Write may
// follow many times, and Finish commits. WriteOutput runs all three, and a failure on the way
// skips the commit.
std::string StemOf(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash)
             ? name.substr(0, dot)
             : name;
}

bool ToolOutput::Open(const std::string& name, std::string& why) {
  if (name == "-") {
    descriptor_ = STDOUT_FILENO;
    return true;
  }
  // Write-only: a FIFO's writer waits for its reader, as with the shell's ">".
  if (const int error = file_.Open(name, O_WRONLY)) {
    why = std::strerror(error);
    return false;
  }
  descriptor_ = file_.descriptor();
  return true;
}

bool ToolOutput::Write(std::span<const std::uint8_t> bytes, std::string& why) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A short write is normal on a pipe; `done` marks where the next one resumes.
    const ssize_t put = write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A result of 0 carries no errno, so it is reported as a full disk.
      why = std::strerror(put < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool ToolOutput::Finish(std::string& why) {
  // Both tests are needed, since a real file can get descriptor 1 when standard output was closed
  // at the start.
  if (descriptor_ == STDOUT_FILENO && file_.kind() == files::OutputKind::kNone) return true;
  descriptor_ = -1;
  if (const int error = file_.Commit()) {
    why = std::strerror(error);
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, std::string& why) {
  ToolOutput output;
  return output.Open(name, why) && output.Write(bytes, why) && output.Finish(why);
}

}  // namespace viewer
