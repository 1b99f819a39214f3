// The native host: the terminal the program was started in, plus a window
// and sound when it asks for them.
#pragma once

#include <memory>

#include "host/host.h"

namespace host {

// A new native host; the terminal is restored when it goes.
std::unique_ptr<Host> MakeNativeHost();

// Makes the process ready to be a program: standard input, output or error
// that were closed are opened on /dev/null, so that the program's own files
// never get those numbers.
void PrepareProcess();

// Ends the process by `signal_number`, as the signal itself would have, so
// that its parent is told so.
[[noreturn]] void EndBySignal(int signal_number);

}  // namespace host
