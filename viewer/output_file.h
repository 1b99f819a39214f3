// Writing a tool's output file (bmn2png's pictures, img2bmn's row-RLE files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// `name` without its extension (the last "." after the last "/" and what
// follows), for the name of a file made from it.
std::string StemOf(const std::string& name);

// Writes `bytes` as the file `name` ("-": standard output). A regular file
// (or a name that does not exist yet) is written under a temporary name in
// its folder, then renamed: no partial file ever stands under the final
// name, and a replaced file keeps its permission bits. A symlink is
// followed: its target is replaced and the link stays. A device, a FIFO or
// a socket is written into as it is, and so are the names of the program's
// own descriptors (/dev/stdout, /dev/fd/N), which stand for whatever the
// shell opened there. False with `why` on a failure.
bool WriteOutput(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& why);

}  // namespace viewer
