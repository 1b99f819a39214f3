// Running a program in a web page: the page's console, canvas, speaker and
// keys stand in for the terminal, the window and the sound card.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

// Runs `program` on the page's host and tells the page its exit code. The
// page's own half of the host (web/host.js) is `Module.page`.
int RunInBrowser(const char* name, std::vector<std::string> args,
                 const std::function<void()>& program);

}  // namespace host
