// Writes handed on to a thread of their own, so that a program goes on
// making the next stretch of a file while the system copies the last one.
// Part of the file services; nothing else uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dos::detail {

// One write of bytes at a place in a file. The bytes must stay put until
// the write has been waited for.
struct BackgroundWrite {
  int descriptor = -1;
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  bool complete = true;  // the file took all the bytes
  // Kept by the writing thread, under its lock.
  bool pending = false;
  // Kept by the thread that starts and finishes the write.
  bool handed = false;
};

// Starts `write` (written at once, in this thread, where no thread can be
// started); the writes of all files are made one after another, in the
// order they were started.
void StartWrite(BackgroundWrite& write);

// Waits until `write` is done; true when the file took all its bytes (and
// for a write never started, or finished before).
bool FinishWrite(BackgroundWrite& write);

// Writes all of `bytes` at `position`; false when the file took less.
bool WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t position);

}  // namespace dos::detail
