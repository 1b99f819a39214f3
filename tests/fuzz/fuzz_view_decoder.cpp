// Fuzzing the viewer's decoder with arbitrary picture files.
#include <cstring>

#include "dos.h"
#include "scripted_host.h"
#include "view_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::ScriptedHost host;
  dos::RunProgram(host, "FUZZ", {"FUZZ"}, [&] {
    std::size_t offset = 0;
    viewer::DrawImage(static_cast<std::uint32_t>(size), [&](std::span<std::uint8_t> chunk) {
      if (offset + chunk.size() > size) __builtin_trap();  // never asks past the end
      std::memcpy(chunk.data(), data + offset, chunk.size());
      offset += chunk.size();
    });
  });
  return 0;
}
