// Fuzzing ConReadNumber with arbitrary typed keys.
#include <string>

#include "dos/dos.h"
#include "host/scripted/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::ScriptedHost host;
  host.Type(std::string(reinterpret_cast<const char*>(data), size) + "\r");
  const int code = dos::RunProgram(host, "FUZZ", {"FUZZ"}, [] {
    for (;;) {
      dos::ConReadNumber();
      dos::IoCheck();
    }
  });
  // Typed keys run out (as after Ctrl-Break), or a word is no number.
  if (code != dos::kBreakExitCode && code != dos::kInvalidNumber) __builtin_trap();
  return 0;
}
