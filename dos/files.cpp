// Byte files on the real file system, with DOS failure codes: the Bin*
// calls, over each file's buffer (file_buffer.h) and the name lookup
// (file_names.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos/background_io.h"
#include "dos/dos.h"
#include "dos/file_buffer.h"
#include "dos/file_names.h"
#include "dos/output_file.h"
#include "dos/runtime.h"
#include "dos/spool.h"

namespace dos {
namespace {

void Fail(int code) {
  detail::Current().io_error = code;
}

bool IsOpen(const BinFile& file) {
  return file.descriptor >= 0;
}

void Register(BinFile& file) {
  auto& open_files = detail::Current().open_files;
  open_files.push_back(&file);
  file.open_files = &open_files;
}

void Unregister(BinFile& file) {
  if (file.open_files == nullptr) return;
  std::erase(*file.open_files, &file);
  file.open_files = nullptr;
}

}  // namespace

namespace {

// Makes `file` the open file `descriptor`, at its start, with nothing buffered.
void Attach(BinFile& file, int descriptor, bool read_only) {
  file.descriptor = descriptor;
  file.read_only = read_only;
  file.position = 0;
  file.buffer->bytes.clear();
  file.buffer->writing = false;
  file.buffer->failed = false;
  file.buffer->reads_before_reading_ahead = 0;
  Register(file);
}

// Opens `resolved`, a name as the file system has it.
void OpenResolved(BinFile& file, const std::string& resolved, int flags) {
  if (IsOpen(file)) BinClose(file);
  file.read_only = false;
  // A file patched in place is written as an output is: not through another
  // user's link in a sticky folder.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    const int error = files::CheckLinkInStickyFolder(resolved);
    if (error != 0 && error != ENOENT) {
      Fail(detail::OpenFailureCode(error, resolved));
      return;
    }
  }
  int descriptor = -1;
  for (;;) {
    descriptor = open(resolved.c_str(), flags | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EINTR) break;
    // Ctrl-C or a termination while a FIFO waits for its writer.
    detail::CheckBreak();
  }
  if (descriptor < 0) {
    Fail(detail::OpenFailureCode(errno, resolved));
    return;
  }
  struct stat info {};
  if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(descriptor);
    Fail(kAccessDenied);
    return;
  }
  if ((flags & O_ACCMODE) == O_RDONLY && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    // A FIFO or a process substitution is read as the file it stands for;
    // Ctrl-C or a termination while its writer takes its time ends the
    // program as at any other wait.
    descriptor = files::SpoolPipe(descriptor, [] { detail::CheckBreak(); });
    if (descriptor < 0) return Fail(kDiskReadError);
  }
  Attach(file, descriptor, (flags & O_ACCMODE) == O_RDONLY);
}

void Open(BinFile& file, std::string_view name, int flags) {
  OpenResolved(file, ResolveName(name), flags);
}

// Hands waiting bytes on; false when they failed now or earlier.
bool FlushWaiting(BinFile& file) {
  BinFile::Buffer& buffer = *file.buffer;
  if (!buffer.Flush(file.descriptor)) buffer.failed = true;
  const bool failed = buffer.failed;
  buffer.failed = false;
  return !failed;
}

// Lets go of the file's descriptor; an output that BinCreate opened is
// dropped (a replacement leaves the old file as it was).
void CloseDescriptor(BinFile& file) {
  if (file.buffer->output.kind() != files::OutputKind::kNone) {
    file.buffer->output.Abandon();
  } else {
    close(file.descriptor);
  }
  file.descriptor = -1;
}

}  // namespace

BinFile::BinFile() : buffer(std::make_unique<Buffer>()) {}

BinFile::~BinFile() {
  if (!IsOpen(*this)) return;
  Unregister(*this);
  // A program that ended early keeps what it wrote into a new file or one
  // written in place; an old file being replaced stays as it was.
  buffer->Flush(descriptor);
  buffer->StopReadingAhead();
  CloseDescriptor(*this);
}

namespace detail {

void FlushFiles() {
  for (BinFile* file : Current().open_files) {
    if (!file->buffer->Flush(file->descriptor)) file->buffer->failed = true;
  }
}

Runtime::~Runtime() {
  for (BinFile* file : open_files) file->open_files = nullptr;
}

}  // namespace detail

void BinOpen(BinFile& file, std::string_view name) {
  Open(file, name, O_RDWR);
}

void BinOpenForReading(BinFile& file, std::string_view name) {
  Open(file, name, O_RDONLY);
}

void BinCreate(BinFile& file, std::string_view name) {
  if (IsOpen(file)) BinClose(file);
  // Made afresh as careful tools make a file (see output_file.h): an old
  // file of that name keeps its contents until BinClose, and keeps its
  // mode, owner, ACLs and attributes; a symlink is written through.
  const std::string resolved = ResolveName(name);
  files::OutputFile& output = file.buffer->output;
  const int error = output.Open(resolved, O_RDWR, [] { detail::CheckBreak(); });
  if (error != 0) {
    Fail(error == ENOSPC || error == EDQUOT ? kDiskWriteError
                                            : detail::OpenFailureCode(error, resolved));
    return;
  }
  Attach(file, output.descriptor(), false);
}

void BinSeek(BinFile& file, std::uint64_t position) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  file.position = position;
}

void BinReadAhead(BinFile& file, std::uint64_t position, std::span<std::uint8_t> into) {
  if (!IsOpen(file) || into.size() < BinFile::Buffer::kCapacity || !FlushWaiting(file)) return;
  BinFile::Buffer& buffer = *file.buffer;
  if (buffer.reads_before_reading_ahead > 0) {
    --buffer.reads_before_reading_ahead;
    return;
  }
  buffer.ReadAhead(file.descriptor, position, into);
}

void BinRead(BinFile& file, std::span<std::uint8_t> out) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  BinFile::Buffer& buffer = *file.buffer;
  if (!FlushWaiting(file)) return Fail(kDiskWriteError);
  // A read started early is either this one, taken below, or done with.
  if (out.size() < BinFile::Buffer::kCapacity || buffer.Holds(file.position)) {
    buffer.StopReadingAhead();
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = file.position + done;
    if (!buffer.Holds(at)) {
      if (out.size() - done >= BinFile::Buffer::kCapacity) {
        // Big reads go straight to the caller's memory, perhaps already
        // started there by BinReadAhead.
        const std::span<std::uint8_t> rest = out.subspan(done);
        if (!buffer.TakeReadAhead(at, rest) &&
            detail::ReadAt(file.descriptor, rest, at) != rest.size()) {
          return Fail(kDiskReadError);
        }
        done = out.size();
        break;
      }
      buffer.bytes.resize(BinFile::Buffer::kCapacity);
      const ssize_t got =
          pread(file.descriptor, buffer.bytes.data(), buffer.bytes.size(), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      buffer.bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      buffer.start = at;
      if (got <= 0) {
        // What could be read was taken; the position stays where the file ended.
        file.position = at;
        return Fail(kDiskReadError);
      }
    }
    const std::size_t offset = static_cast<std::size_t>(at - buffer.start);
    const std::size_t count = std::min(out.size() - done, buffer.bytes.size() - offset);
    std::memcpy(out.data() + done, buffer.bytes.data() + offset, count);
    done += count;
  }
  file.position += done;
}

namespace {

// Makes the buffer ready to take `length` more bytes at the file's
// position; false, with the failure code set, when the write cannot be.
bool PrepareWrite(BinFile& file, std::size_t length) {
  if (!IsOpen(file)) {
    Fail(kFileNotOpen);
    return false;
  }
  if (file.read_only) {
    Fail(kAccessDenied);
    return false;
  }
  BinFile::Buffer& buffer = *file.buffer;
  if (buffer.failed) {
    buffer.failed = false;
    Fail(kDiskWriteError);
    return false;
  }
  const std::uint64_t at = file.position;
  const bool continues = buffer.writing && buffer.start + buffer.bytes.size() == at;
  if (!continues) {
    if (!buffer.Flush(file.descriptor)) {
      Fail(kDiskWriteError);
      return false;
    }
  } else if (buffer.bytes.size() + length > BinFile::Buffer::kCapacity) {
    if (!buffer.HandOn(file.descriptor)) {
      Fail(kDiskWriteError);
      return false;
    }
  }
  if (!buffer.writing) {
    buffer.bytes.clear();  // bytes read ahead may be stale now
    buffer.writing = true;
    buffer.start = at;
  }
  return true;
}

// The file's position moves past `length` bytes just put in the buffer; a
// full buffer is handed on.
void Wrote(BinFile& file, std::size_t length) {
  file.position += length;
  BinFile::Buffer& buffer = *file.buffer;
  if (buffer.bytes.size() >= BinFile::Buffer::kCapacity && !buffer.HandOn(file.descriptor)) {
    Fail(kDiskWriteError);
  }
}

}  // namespace

void BinWrite(BinFile& file, std::span<const std::uint8_t> bytes) {
  if (!PrepareWrite(file, bytes.size())) return;
  file.buffer->bytes.insert(file.buffer->bytes.end(), bytes.begin(), bytes.end());
  Wrote(file, bytes.size());
}

std::span<std::uint8_t> BinWriteRoom(BinFile& file, std::size_t length) {
  if (!PrepareWrite(file, length)) return {};
  detail::ByteBuffer& bytes = file.buffer->bytes;
  const std::size_t filled = bytes.size();
  bytes.resize(filled + length);
  file.buffer->room_at = filled;
  return std::span(bytes.data() + filled, length);
}

void BinWriteFilled(BinFile& file, std::size_t length) {
  file.buffer->bytes.resize(file.buffer->room_at + length);
  Wrote(file, length);
}

std::uint64_t BinSize(BinFile& file) {
  if (!IsOpen(file)) {
    Fail(kFileNotOpen);
    return 0;
  }
  if (!FlushWaiting(file)) {
    Fail(kDiskWriteError);
    return 0;
  }
  struct stat info {};
  if (fstat(file.descriptor, &info) != 0) {
    Fail(kDiskReadError);
    return 0;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

void BinClose(BinFile& file) {
  if (!IsOpen(file)) return Fail(kFileNotOpen);
  Unregister(file);
  bool written = FlushWaiting(file);
  file.buffer->StopReadingAhead();
  // Only a whole output takes an old file's place.
  if (written && file.buffer->output.kind() != files::OutputKind::kNone) {
    written = file.buffer->output.Commit() == 0;
    file.descriptor = -1;
  } else {
    CloseDescriptor(file);
  }
  if (!written) Fail(kDiskWriteError);
}

}  // namespace dos
