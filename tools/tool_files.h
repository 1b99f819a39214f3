// A tool's files: its input (a file, standard input or a pipe) and its
// output, written as careful tools write one (dos::files::OutputFile), or
// standard output; and the command-line manners the two tools share.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dos/output_file.h"

namespace tools {

// `name` without its extension (the last "." after the last "/" and what
// follows), for the name of a file made from it.
std::string StemOf(const std::string& name);

// Bytes written out as they are made. An old regular file keeps its
// contents until Finish and keeps its mode, owner, ACLs and attributes; a
// symlink is written through, a device or a FIFO into; "-" is standard
// output. Every failure gives false with `why` in words.
class ToolOutput {
 public:
  // With `existing` kRefuse, a file already under the name is left alone
  // and the open refused in words: for a name the tool chose itself.
  bool Open(const std::string& name, std::string& why,
            dos::files::Existing existing = dos::files::Existing::kReplace);
  bool Write(std::span<const std::uint8_t> bytes, std::string& why);
  // Makes what was written the file's contents (an old file is replaced
  // only now); after a failure, or without Finish, an old file stays as it
  // was.
  bool Finish(std::string& why);

 private:
  dos::files::OutputFile file_;
  int descriptor_ = -1;
};

// A whole output at once.
bool WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, std::string& why,
                 dos::files::Existing existing = dos::files::Existing::kReplace);

// Where an input lies (a pipe's copy lies nowhere a name leads).
struct FileId {
  std::uint64_t device = 0, inode = 0;
  bool named = false;
};
// True when writing `output` would write over the input `input`: the same
// file, under this name, a link or another hard link.
bool IsInput(const FileId& input, const std::string& output);

// Opens `name` to be read ("-": standard input) as a regular file: a pipe,
// a FIFO or a socket is first copied into an unnamed temporary file, so that
// it can be measured and read twice; a folder or a device is refused. The
// descriptor and its size, or -1 with `why`.
// A pipe is copied only up to `limit` bytes: `limit` + 1 ends the copy, and
// the input (a file too) is then refused as too large. Before anything is copied, its
// first `judged` bytes (fewer if it ends first) are shown to `judge`, which
// may refuse it with `why` in words.
struct InputRules {
  std::uint64_t limit = UINT64_MAX;
  // Past the limit a pipe's copy is cut and a file read only so far: all
  // that the tool reads of any input.
  bool cut_at_limit = false;
  std::size_t judged = 0;
  std::function<bool(std::span<const std::uint8_t>, std::string&)> judge;
};
int OpenInput(const std::string& name, std::uint64_t& size, std::string& why,
              const InputRules& rules = {}, FileId* id = nullptr);
// The whole input, refused when it holds more than `rules.limit` bytes.
bool ReadInput(const std::string& name, const InputRules& rules, std::vector<std::uint8_t>& bytes,
               std::string& why, FileId* id = nullptr);

// A size given as "WxH" or "N" (N x N), each 1 to 65535.
bool ParseSize(const std::string& text, int& width, int& height);
// A wrong command line: `message` (if any) and where to read more, on
// standard error, as GNU tools say it; gives the exit code, 2.
int UsageError(const char* program, const std::string& message);

}  // namespace tools
