// What Emscripten's C library lacks, as the page's in-memory file system
// has it: no extended attributes (so none to carry over to a replaced
// file), no disk to start writing a file to, and no memory file: the page
// has no FIFOs or sockets, so the file services never spool one, and their
// fallback for a system without O_TMPFILE is answered here.
#include <errno.h>
#include <sys/types.h>

extern "C" {

ssize_t flistxattr(int, char*, size_t) {
  errno = ENOTSUP;
  return -1;
}

ssize_t fgetxattr(int, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

int fsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}

int fremovexattr(int, const char*) {
  errno = ENOTSUP;
  return -1;
}

int sync_file_range(int, off_t, off_t, unsigned) {
  return 0;
}

int memfd_create(const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

}  // extern "C"
