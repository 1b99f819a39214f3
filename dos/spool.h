// A pipe read as the file it stands for: its bytes copied into an unnamed
// temporary file, which can be read, measured and sought in. For the file
// services (a FIFO or a process substitution given as a picture) and the
// tools (standard input).
#pragma once

#include <functional>

namespace files {

// Copies everything `pipe` gives into an unnamed temporary file (in TMPDIR,
// or in memory) and closes `pipe`; the copy's descriptor, at its start, or
// -1 with errno set. `interrupted` is called when a signal comes while the
// writer takes its time; it may throw, and the copy is dropped.
int SpoolPipe(int pipe, const std::function<void()>& interrupted = {});

}  // namespace files
