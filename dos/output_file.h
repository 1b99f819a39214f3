// An output file written afresh, the way careful tools replace one: the old
// file keeps its name and its contents until the new bytes are complete.
//
// What a name stands for decides how it is written:
// - no file: a new file under that name, written from the first byte (what
//   was written stays whatever happens next);
// - a regular file of the user's own with one name, in a folder the user
//   may change: the new bytes go to an unnamed file in the same folder that
//   carries the old file's mode, owner and group, ACLs and extended
//   attributes, and takes the old file's name by a rename once complete;
//   until then, and on any failure, the old file stays as it was;
// - anything else is written where it is, as a shell's ">" writes it: a
//   symlink is opened through the kernel and stays a link, unless it lies in
//   a sticky folder that everyone may write and belongs neither to the user
//   nor to the folder's owner: such a link is refused (EACCES) as the
//   kernel's guard on sticky folders refuses it, whether or not the machine
//   has that guard on; a device or a FIFO is written
//   into; a regular file whose replacement could not carry what it carries
//   (another owner, other hard links, a folder the user cannot write) is
//   emptied and written anew, under an exclusive lock so that two writers
//   take turns.
// Nothing here resolves a symlink or removes a name other than its own
// temporary ones.
#pragma once

#include <functional>
#include <string>

struct stat;

namespace dos::files {

enum class OutputKind { kNone, kNew, kReplacement, kInPlace };

// What becomes of a file already under the output's name: replaced as above,
// or left alone with the open refused (EEXIST), for an output whose name
// the user did not give.
enum class Existing { kReplace, kRefuse };

// 0 when a write through the symlink `name` in `folder` (both as fstatat
// takes them) may go ahead, EACCES when the link is another user's in a
// sticky folder that everyone may write (the kernel's rule for such links),
// or the errno of a failed look.
int CheckLinkInStickyFolder(int folder, const char* name);
// The same for a path.
int CheckLinkInStickyFolder(const std::string& path);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  // Opens `name` to be written, for reading and writing (O_RDWR) or for
  // writing only (O_WRONLY, what a FIFO needs to wait for its reader). 0, or
  // the errno of the refusal. `interrupted` is called when a wait (a FIFO
  // with no reader, a lock held by another writer) is interrupted by a
  // signal; it may throw to end the wait.
  int Open(const std::string& name, int access, const std::function<void()>& interrupted = {},
           Existing existing = Existing::kReplace);

  int descriptor() const { return descriptor_; }
  OutputKind kind() const { return kind_; }

  // Makes what was written the file's contents (a replacement takes the old
  // file's name) and closes it. 0, or the errno of the failure, after which
  // the old file is as it was.
  int Commit();
  // Closes without committing: a replacement is dropped and the old file
  // stays as it was; a new file or one written in place keeps what it got.
  void Abandon();

 private:
  int OpenNew(int access, const std::function<void()>& interrupted);
  int OpenInPlace(int access, const std::function<void()>& interrupted);
  // 0 when the name still leads to what was opened (or through a link that
  // may be followed), EAGAIN when it changed meanwhile, EACCES for a link
  // that may not be followed.
  int CheckOpened(int descriptor) const;
  // 0 with a replacement set up; -1 when the file is to be written in
  // place; else the errno that ends the open.
  int OpenReplacement(const struct stat& old, int access);
  int MakeTemporary();
  void Reset();

  int folder_ = -1;      // the output's folder, as opened when the output was
  int descriptor_ = -1;  // where the bytes go
  int old_file_ = -1;    // a replaced file, held until its name is taken
  OutputKind kind_ = OutputKind::kNone;
  // The old file's mode, given again once the bytes are written: a write by
  // an ordinary user clears the set-user-ID and set-group-ID bits.
  unsigned old_mode_ = 0;
  bool restore_mode_ = false;
  std::string name_;       // within the folder
  std::string temporary_;  // a named temporary file, where no unnamed one can be made
};

}  // namespace dos::files
