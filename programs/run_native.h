// A program of the table as a process of its own on the native host.
#pragma once

#include "programs/table.h"

namespace programs {

// Runs `program` with the process's command line: --help and --version as
// the only word are answered as a modern tool answers them; anything else
// is the program's own. Gives the exit code; a termination signal that
// ended the program ends the process by that signal.
int RunNative(const Program& program, int argc, char** argv);

}  // namespace programs
