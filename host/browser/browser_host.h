// The programs' side of the web page: the host whose console, canvas, keys
// and speaker are the page's (web/host.js).
#pragma once

#include <memory>

#include "host/host.h"

namespace host {

std::unique_ptr<Host> MakeBrowserHost();

// Tells the page that the run has ended with `code`, once its host is gone.
void TellPageExited(int code);

}  // namespace host
