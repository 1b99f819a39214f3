// Running a program on the real host: the terminal it was started in, plus an
// SDL2 window and sound when it asks for them.
#pragma once

#include <functional>
#include <memory>

#include "host.h"

namespace host {

// The terminal and SDL host itself, for tools that watch a program run on it.
std::unique_ptr<Host> MakeRealHost();

int RunOnRealHost(const char* name, int argc, char** argv, const std::function<void()>& program);

}  // namespace host
