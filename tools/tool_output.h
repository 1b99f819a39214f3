// A tool's output file (bmn2png's pictures, img2bmn's row-RLE files),
// written as careful tools write one (files::OutputFile), or standard output.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dos/output_file.h"

namespace viewer {

// `name` without its extension (the last "." after the last "/" and what
// follows), for the name of a file made from it.
std::string StemOf(const std::string& name);

// Bytes written out as they are made. An old regular file keeps its
// contents until Finish and keeps its mode, owner, ACLs and attributes; a
// symlink is written through, a device or a FIFO into; "-" is standard
// output. Every failure gives false with `why` in words.
class ToolOutput {
 public:
  bool Open(const std::string& name, std::string& why);
  bool Write(std::span<const std::uint8_t> bytes, std::string& why);
  // Makes what was written the file's contents (an old file is replaced
  // only now); after a failure, or without Finish, an old file stays as it
  // was.
  bool Finish(std::string& why);

 private:
  files::OutputFile file_;
  int descriptor_ = -1;
};

// A whole output at once.
bool WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, std::string& why);

}  // namespace viewer
