// Fuzzing the display driver file parser: arbitrary bytes never break it,
// and whatever it accepts is exactly the file written for that palette.
#include <algorithm>

#include "formats/driver_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto palette = formats::driver::ParseDriverFile(bytes);
  if (!palette) return 0;
  const auto written = formats::driver::MakeDriverFile(*palette);
  // The two reserved bytes are not checked when reading.
  if (written.size() != size || !std::equal(written.begin(), written.end() - 2, data)) {
    __builtin_trap();
  }
  return 0;
}
