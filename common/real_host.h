// Running a program on the real host: the terminal it was started in, plus an
// SDL2 window and sound when it asks for them.
#pragma once

#include <functional>

namespace host {

int RunOnRealHost(const char* name, int argc, char** argv, const std::function<void()>& program);

}  // namespace host
