// A pipe read as the file it stands for: its bytes copied into an unnamed
// temporary file, which can be read, measured and sought in. For the file
// services (a FIFO or a process substitution given as a picture) and the
// tools (standard input).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace dos::files {

struct SpoolLimit {
  // The most bytes kept; the copy stops at the byte after them.
  std::uint64_t bytes = UINT64_MAX;
  // What that byte means: the pipe is refused (EFBIG), or with `cut` the
  // copy keeps its first `bytes`.
  bool cut = false;
};

// Copies everything `pipe` gives (after `first`, bytes already taken from
// it) into an unnamed temporary file (in TMPDIR, or in memory) and closes
// `pipe`; the copy's descriptor, at its start, or -1 with errno set.
// `interrupted` is called when a signal comes while the writer takes its
// time; it may throw, and the copy is dropped.
int SpoolPipe(int pipe, const std::function<void()>& interrupted = {}, SpoolLimit limit = {},
              std::span<const std::uint8_t> first = {});

}  // namespace dos::files
