// The buffer behind each open BinFile: bytes read ahead, or bytes waiting
// to be written and the stretches before them being written in the
// background. Only the file services (files.cpp) use it; its state is kept
// here, apart from the calls that drive it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "dos/background_io.h"
#include "dos/dos.h"
#include "dos/output_file.h"

namespace dos {

namespace detail {

// An allocator whose resize leaves the new bytes as they are: a write made
// in place (BinWriteRoom) fills them itself.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

}  // namespace detail

// Either bytes read ahead from the file or bytes waiting to be written, both
// for the stretch of the file that starts at `start`. A full buffer of
// writes is handed on to be written in the background while the next one
// fills; everything that waits is written, and waited for, before the file
// is read, measured or closed and before the program waits for the user.
struct BinFile::Buffer {
  static constexpr std::size_t kCapacity = kBinBufferBytes;
  detail::ByteBuffer bytes;
  std::uint64_t start = 0;
  bool writing = false;
  // A write that failed when handed on early is reported at the file's next
  // write, size or close.
  bool failed = false;
  // The stretches before `start` while they are written in the background,
  // taken in turn: the program goes on filling while a few wait for the
  // writing thread, so that it waits only when all of them do.
  static constexpr std::size_t kInFlight = 4;
  std::array<detail::ByteBuffer, kInFlight> handed;
  std::array<detail::BackgroundWrite, kInFlight> background;
  std::size_t next_handed = 0;
  std::size_t room_at = 0;            // where the room given by BinWriteRoom begins
  detail::BackgroundRead ahead_read;  // its `into` is empty when none is on the way
  int reads_before_reading_ahead = 0;
  // What BinCreate opened, for BinClose to make the file's contents; the
  // other opens leave it without a kind.
  files::OutputFile output;

  Buffer() { bytes.reserve(kCapacity); }
  ~Buffer() {
    FinishWrites();
    StopReadingAhead();
  }

  bool Holds(std::uint64_t position) const {
    return !writing && position >= start && position < start + bytes.size();
  }
  // Starts writing what waits in the background; false when a write handed
  // on before this one failed.
  bool HandOn(int descriptor) {
    detail::BackgroundWrite& write = background[next_handed];
    detail::ByteBuffer& stretch = handed[next_handed];
    const bool settled = detail::FinishWrite(write);
    if (!writing || bytes.empty()) return settled;
    stretch.swap(bytes);
    bytes.clear();
    bytes.reserve(kCapacity);
    write.descriptor = descriptor;
    write.bytes = stretch;
    write.position = start;
    write.to_disk_soon = output.kind() == files::OutputKind::kReplacement;
    detail::StartWrite(write);
    start += stretch.size();
    next_handed = (next_handed + 1) % kInFlight;
    return settled;
  }
  // A read started early (BinReadAhead) into the program's own memory.
  void ReadAhead(int descriptor, std::uint64_t from, std::span<std::uint8_t> into) {
    StopReadingAhead();
    ahead_read.descriptor = descriptor;
    ahead_read.into = into;
    ahead_read.position = from;
    detail::StartRead(ahead_read);
  }
  // True when a read started early was this very read and got all of it;
  // any other read waits for it first, since it writes into the program's
  // memory.
  bool TakeReadAhead(std::uint64_t position, std::span<std::uint8_t> out) {
    if (ahead_read.into.empty()) return false;
    const bool same = ahead_read.position == position && ahead_read.into.data() == out.data() &&
                      ahead_read.into.size() == out.size();
    // A program that has to wait for the read gains nothing by it (and
    // loses the bytes being in its own core's cache): it reads for itself
    // for a while.
    if (ahead_read.pending.load(std::memory_order_acquire)) reads_before_reading_ahead = 16;
    const std::size_t got = detail::FinishRead(ahead_read);
    ahead_read.into = {};  // only now: the reading thread takes it from there
    return same && got == out.size();
  }
  // Waits for a read started early, before anything else is read or the
  // file is closed.
  void StopReadingAhead() {
    if (ahead_read.into.empty()) return;
    detail::FinishRead(ahead_read);
    ahead_read.into = {};
  }
  // Waits for every write handed on; false when one failed.
  bool FinishWrites() {
    bool settled = true;
    for (detail::BackgroundWrite& write : background) settled &= detail::FinishWrite(write);
    return settled;
  }
  // Writes what waits, after what was handed on; false when the file took
  // less than all of it.
  bool Flush(int descriptor) {
    const bool settled = FinishWrites();
    if (!writing) return settled;
    const bool complete = detail::WriteAt(descriptor, bytes, start);
    bytes.clear();
    writing = false;
    return settled && complete;
  }
};

}  // namespace dos
