// Libraries the back ends load only when they first need them: a program
// that never opens a window or sounds does not pay for loading SDL2 and its
// dozens of libraries, and runs where they are not installed.
#pragma once

namespace host {

// One shared library and the functions taken from it.
class RuntimeLibrary {
 public:
  // Loads `file`; with `only_if_loaded`, finds it only where the process
  // has it already, and loads nothing.
  explicit RuntimeLibrary(const char* file, bool only_if_loaded = false);
  ~RuntimeLibrary();
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // True when the library was found with every function asked of it.
  bool loaded() const { return handle_ != nullptr && complete_; }

  // The library's function `name`, as the pointer type `Function`; a
  // missing one makes the library count as not loaded.
  template <typename Function>
  Function Get(const char* name) {
    return reinterpret_cast<Function>(Symbol(name));
  }

 private:
  void* Symbol(const char* name);
  void* handle_ = nullptr;
  bool close_ = false;
  bool complete_ = true;
};

// Opening a window or a sound may make the libraries complain on standard
// error about missing devices or a home folder they cannot write; no
// display or sound device is no error here, so that stays quiet meanwhile.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace host
