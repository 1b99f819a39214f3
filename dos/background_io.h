// Writes handed on to a thread of their own, so that a program goes on
// making the next stretch of a file while the system copies the last one,
// and reads made ahead of the program on another. Part of the file
// services; nothing else uses it.
#pragma once

#include <atomic>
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
  bool to_disk_soon = false;  // and then handed to StartToDisk
  bool complete = true;       // the file took all the bytes
  // Kept by the writing thread, under its lock.
  std::atomic<bool> pending = false;
  // Kept by the thread that starts and finishes the write.
  bool handed = false;
};

// Has the system start writing a stretch of a file to the disk, on a
// thread of its own (at once where none can be started), never waiting for
// the disk: what a file that is to replace another needs before its rename,
// done while the program goes on, so that the rename finds little left.
void StartToDisk(int descriptor, std::uint64_t position, std::size_t length);
// Waits until every stretch handed to StartToDisk has been started.
void FinishStartsToDisk();

// Starts `write` (written at once, in this thread, where no thread can be
// started); the writes of all files are made one after another, in the
// order they were started.
void StartWrite(BackgroundWrite& write);

// Waits until `write` is done; true when the file took all its bytes (and
// for a write never started, or finished before).
bool FinishWrite(BackgroundWrite& write);

// One read of the bytes at a place in a file into `into`, which must stay
// put until the read has been waited for.
struct BackgroundRead {
  int descriptor = -1;
  std::span<std::uint8_t> into;
  std::uint64_t position = 0;
  std::size_t got = 0;                // how many bytes the file gave (fewer at its end)
  std::atomic<bool> pending = false;  // kept by the reading thread, under its lock
  bool handed = false;
};

// Starts `read` (read at once where no thread can be started).
void StartRead(BackgroundRead& read);

// Waits until `read` is done; how many bytes it got (0 for a read never
// started).
std::size_t FinishRead(BackgroundRead& read);

// Reads `into` from `position` on; how many bytes the file gave (fewer at
// its end or on a failure).
std::size_t ReadAt(int descriptor, std::span<std::uint8_t> into, std::uint64_t position);

// Closes `descriptor` on a thread of its own (at once where none can be
// started), for a close that may take long.
void CloseInBackground(int descriptor);

// Writes all of `bytes` at `position`; false when the file took less.
bool WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t position);

}  // namespace dos::detail
