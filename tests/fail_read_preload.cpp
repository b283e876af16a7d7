// Loaded into a program under test with LD_PRELOAD, makes one read of a named
// file fail with EIO, as a failing disk would, while every other read goes
// through to the system unchanged.
//
//   FAIL_READ_NAME    the last component of the file's path (as the system
//                     resolves it, so links are followed)
//   FAIL_READ_NUMBER  which read of that file fails, counting from 1 over
//                     every descriptor open on it
//
// Without both variables nothing fails. The programs are single-threaded, so
// a plain counter does.

// The fortified headers define read as an inline wrapper of their own.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using TReadFunction = ssize_t (*)(int, void*, size_t);

unsigned long gReadsOfTheFile = 0;

bool IsTheNamedFile(int fd, const char* name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

bool ThisReadFails(int fd) {
  const char* name = std::getenv("FAIL_READ_NAME");
  const char* number = std::getenv("FAIL_READ_NUMBER");
  if (name == nullptr || number == nullptr || !IsTheNamedFile(fd, name)) return false;
  return ++gReadsOfTheFile == std::strtoul(number, nullptr, 10);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = reinterpret_cast<TReadFunction>(::dlsym(RTLD_NEXT, "read"));
  if (ThisReadFails(fd)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, count);
}

// A program built with fortified headers calls this instead where it knows
// the size of the buffer.
extern "C" ssize_t __read_chk(int fd, void* buffer, size_t count, size_t bufferSize) {
  if (count > bufferSize) std::abort();
  return read(fd, buffer, count);
}
