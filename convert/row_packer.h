// The row packer's kernels: the plain one that runs anywhere, and a vector
// one where the processor has the instructions for it. Both give the same
// bytes for every row; PackRow picks one when the program starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace convert::packing {

// Pixels are the nibbles of `bytes` from nibble `first` on (0: the high
// nibble of bytes[0], 1: its low nibble); `bytes` holds exactly the bytes
// they touch, and no byte after them is read.
//
// RunPacker writes the row's run bytes (no header) at `runs`, which has
// room for `count` + kRunSlack bytes, and returns how many runs it wrote.
// Bytes past the last run may be overwritten. `count` is at least 1.
using RunPacker = std::size_t (*)(const std::uint8_t* bytes, std::size_t first, std::size_t count,
                                  std::uint8_t* runs);
// IndexFinder returns how many of the `count` pixels come before the first
// one whose palette index is `index` (`count` when none is).
using IndexFinder = std::size_t (*)(const std::uint8_t* bytes, std::size_t first, std::size_t count,
                                    std::uint8_t index);

inline constexpr std::size_t kRunSlack = 32;

struct Kernels {
  const char* name;
  RunPacker pack;
  IndexFinder find;
};

// One pixel at a time, in portable code.
const Kernels& PlainKernels();

// The vector kernels this build has and this processor can run, fastest
// last; none on some.
std::span<const Kernels* const> VectorKernels();

// The fastest of them, else the plain ones.
const Kernels& ChosenKernels();

}  // namespace convert::packing
