// Libraries loaded when first needed: see runtime_library.h.
#include "host/runtime_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace host {

RuntimeLibrary::RuntimeLibrary(const char* file, bool only_if_loaded)
    : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL | (only_if_loaded ? RTLD_NOLOAD : 0))),
      close_(only_if_loaded) {}

// A library loaded for the program stays until it ends: its threads may
// outlive whatever asked for it. One found already loaded is only let go of.
RuntimeLibrary::~RuntimeLibrary() {
  if (close_ && handle_ != nullptr) dlclose(handle_);
}

void* RuntimeLibrary::Symbol(const char* name) {
  void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
  if (symbol == nullptr) complete_ = false;
  return symbol;
}

QuietStandardError::QuietStandardError() : saved_(dup(STDERR_FILENO)) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
}

QuietStandardError::~QuietStandardError() {
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
}

}  // namespace host
