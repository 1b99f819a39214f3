// What the file services share with the name lookup (file_names.cpp).
#pragma once

#include <string>

namespace dos::detail {

// The DOS code for a refused open of `name`: a missing folder is "path not
// found", a missing file in a folder that is there "file not found".
int OpenFailureCode(int error, const std::string& name);

}  // namespace dos::detail
