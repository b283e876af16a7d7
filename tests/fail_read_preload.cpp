// Loaded into a program under test with LD_PRELOAD, makes the system fail as
// a failing disk or a signal would, while every other call goes through to
// the system unchanged.
//
// One read of a named file fails with EIO, as a bad place on a disk would:
//   FAIL_READ_NAME       the last component of the file's path (as the system
//                        resolves it, so links are followed)
//   FAIL_READ_NUMBER     which read of that file fails, counting from 1 over
//                        every descriptor open on it
// A pread or a copy_file_range from the file counts as a read of it. The place where
// that read began keeps failing: every later read or copy of the file that
// covers it fails too.
//   FAIL_READ_SIGNAL     instead of failing, that read sends the program this
//                        signal (2 for SIGINT, ...), as a user pressing
//                        Ctrl+C at that moment would
//   FAIL_READ_END        set: instead of failing, that read and every later
//                        one that covers its place find the end of the file
//                        (they give no bytes), as if the file had been cut
//                        short there while it was read
//   FAIL_READ_RESIZE     instead of failing, the file is cut or grown (with
//                        zeros) to this size just before that read, as
//                        another program writing it at that moment would
//
// Every copy_file_range fails, as on a file system that cannot copy:
//   FAIL_COPY_ERRNO      the error number it fails with (18 for EXDEV, ...);
//                        each failure is marked as below, as "copy_file_range"
//
// Every linkat fails, as where a file without a name cannot be given one:
//   FAIL_LINK_ERRNO      the error number it fails with (18 for EXDEV, ...);
//                        each failure is marked as below, as "linkat"
//
// One rename fails with EIO, as on a failing disk:
//   FAIL_RENAME_NUMBER   which rename of the run fails, counting from 1
//                        (rename, renameat and renameat2 alike)
//
// One fsync fails with EIO, as on a failing disk:
//   FAIL_FSYNC_NUMBER    which fsync of the run fails, counting from 1 over
//                        every thread
//
// One call of a step of a repack's commit sends the program a signal before
// it is made, as a user pressing Ctrl+C, or the system killing the program,
// at that moment would:
//   FAIL_SIGNAL_CALL     openat, renameat (renameat2 too), linkat, unlinkat,
//                        mkdirat, fsync or write (a record of the journal,
//                        bytes of a file, a line); or "any", every one of
//                        them counted together
//   FAIL_SIGNAL_NUMBER   which call, counting from 1
//   FAIL_SIGNAL          the signal (2 for SIGINT, 9 for SIGKILL, ...)
//   FAIL_SIGNAL_AGAIN    when set, the next call of those after it sends the
//                        signal once more, as a second Ctrl+C during the
//                        clean-up would
//   FAIL_SIGNAL_SWAP     instead of a signal, the folder of that name (a
//                        path) is moved aside (to the path with ".moved"
//                        appended) and a link to FAIL_SIGNAL_SWAP_TARGET
//                        takes its name, as someone with write access to
//                        its parent could do at that moment
// Each signal or swap is marked in FAIL_EINTR_MARKS as "signal FUNCTION"
// or "swap FUNCTION".
//   FAIL_STEP_LOG        a file that gets a line with the function's name for
//                        every call of those functions, so that a test can
//                        count the steps of a run and find its commit
//
// One readdir of a named directory fails with EIO:
//   FAIL_READDIR_NAME    the last component of the directory's path (as the
//                        system resolves it), or "." for the working directory
//   FAIL_READDIR_NUMBER  which readdir of that directory fails, counting from
//                        1 over every stream open on it
//
// Calls of one function fail with EINTR, as if a signal had come:
//   FAIL_EINTR_CALL      open, read, pread, write, lseek, stat, fstat, lstat,
//                        fstatat, ftruncate, unlink, opendir, readdir or
//                        copy_file_range (each
//                        with its 64-bit and fortified forms)
//   FAIL_EINTR_NUMBER    which call of it fails, counting from 1; without it
//                        every call fails once and its next call goes through
//   FAIL_EINTR_MARKS     a file that gets a line with the function's name for
//                        every call failed, so that a test can tell it happened
//
// Without a name nothing fails. Every signal goes to the process, as a
// user's Ctrl+C does, and the thread that takes it is the system's choice:
// the program's own, when its others keep the signals away. The steps of a
// commit are counted from any thread (new files are flushed on several);
// the other counters are plain, for calls that the programs make on one
// thread. Only the calls the program makes itself are seen; the C
// library's own (readdir's getdents64, say) do not go through here.

// The fortified headers define read and open as inline wrappers of their own.
#undef _FORTIFY_SOURCE

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The last component of what the descriptor is open on, into path; false
// when it cannot be told.
bool ResolvedName(int fd, char (&path)[4096], const char*& name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  name = slash != nullptr ? slash + 1 : path;
  return true;
}

bool IsTheNamedFile(int fd, const char* name) {
  char path[4096];
  const char* last = nullptr;
  return ResolvedName(fd, path, last) && std::strcmp(last, name) == 0;
}

bool IsTheNamedDirectory(int fd, const char* name) {
  char path[4096];
  const char* last = nullptr;
  if (!ResolvedName(fd, path, last)) return false;
  if (std::strcmp(name, ".") != 0) return std::strcmp(last, name) == 0;
  char work[4096];
  return ::getcwd(work, sizeof work) != nullptr && std::strcmp(path, work) == 0;
}

// Cuts or grows the file open on fd (for reading) to size, through a
// descriptor of its own, straight through the system; a file that cannot be
// resized would make a vacuous test.
void Resize(int fd, long long size) {
  char path[4096];
  const char* name = nullptr;
  if (!ResolvedName(fd, path, name)) std::abort();
  const long writer = ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
  if (writer < 0 || ::syscall(SYS_ftruncate, writer, size) != 0) std::abort();
  ::syscall(SYS_close, writer);
}

// Sends the process the signal, as a user's Ctrl+C or the system sends it:
// to the process, not to the thread that makes the call, so that a worker
// thread that takes no interruption leaves it to the program's own thread.
// Where the calling thread takes it, it is taken before the call returns,
// as a raise() would be.
void SendSignal(int signal) {
  ::kill(::getpid(), signal);
}

unsigned long gReadsOfTheFile = 0;
off_t gFailedPlace = -1;  // where the failed read began, once it has failed

// Whether this read of count bytes from position of fd fails.
bool ThisReadFailsAt(int fd, off_t position, size_t count) {
  const char* name = std::getenv("FAIL_READ_NAME");
  const char* number = std::getenv("FAIL_READ_NUMBER");
  if (name == nullptr || number == nullptr || !IsTheNamedFile(fd, name)) return false;
  if (gFailedPlace >= 0) return position <= gFailedPlace && gFailedPlace < position + static_cast<off_t>(count);
  if (++gReadsOfTheFile != std::strtoul(number, nullptr, 10)) return false;
  if (const char* signal = std::getenv("FAIL_READ_SIGNAL")) {
    SendSignal(static_cast<int>(std::strtol(signal, nullptr, 10)));
    return false;  // a program that lives on reads on
  }
  if (const char* size = std::getenv("FAIL_READ_RESIZE")) {
    Resize(fd, std::strtoll(size, nullptr, 10));
    return false;
  }
  gFailedPlace = position;
  return true;
}

// Whether this read of count bytes from fd's position fails.
bool ThisReadFails(int fd, size_t count) {
  return ThisReadFailsAt(fd, static_cast<off_t>(::syscall(SYS_lseek, fd, 0, SEEK_CUR)), count);
}

unsigned long gReaddirsOfTheDirectory = 0;

bool ThisReaddirFails(DIR* dir) {
  const char* name = std::getenv("FAIL_READDIR_NAME");
  const char* number = std::getenv("FAIL_READDIR_NUMBER");
  if (name == nullptr || number == nullptr || !IsTheNamedDirectory(::dirfd(dir), name)) return false;
  return ++gReaddirsOfTheDirectory == std::strtoul(number, nullptr, 10);
}

// Appends a line to the file named by the variable, straight through the
// system so that nothing of this library is called again.
void MarkIn(const char* variable, const char* function) {
  const char* marks = std::getenv(variable);
  if (marks == nullptr) return;
  const long fd = ::syscall(SYS_openat, AT_FDCWD, marks, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();  // an interruption that cannot be told would make a vacuous test
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%s\n", function);
  if (::syscall(SYS_write, fd, line, static_cast<size_t>(length)) != length) std::abort();
  ::syscall(SYS_close, fd);
}

void Mark(const char* function) {
  MarkIn("FAIL_EINTR_MARKS", function);
}

unsigned long gCallsOfTheFunction = 0;
bool gLastCallInterrupted = false;

// Whether this call of function is to fail with EINTR; if so, errno is set
// and the interruption marked.
bool Interrupted(const char* function) {
  const char* name = std::getenv("FAIL_EINTR_CALL");
  if (name == nullptr || std::strcmp(name, function) != 0) return false;
  const char* number = std::getenv("FAIL_EINTR_NUMBER");
  bool interrupt;
  if (number != nullptr) {
    interrupt = ++gCallsOfTheFunction == std::strtoul(number, nullptr, 10);
  } else {
    interrupt = !gLastCallInterrupted;
    gLastCallInterrupted = interrupt;
  }
  if (!interrupt) return false;
  Mark(function);
  errno = EINTR;
  return true;
}

mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

// Functions that the system headers declare __THROW (noexcept in C++) are
// defined so here too.

extern "C" int open(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  if (Interrupted("open")) return -1;
  return next(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  if (Interrupted("open")) return -1;
  return next(path, flags, mode);
}

// A program built with fortified headers calls these for an open without a mode.
extern "C" int __open_2(const char* path, int flags) {
  return open(path, flags);
}

extern "C" int __open64_2(const char* path, int flags) {
  return open64(path, flags);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Interrupted("read")) return -1;
  if (ThisReadFails(fd, count)) {
    if (std::getenv("FAIL_READ_END") != nullptr) return 0;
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

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t position) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Interrupted("pread")) return -1;
  if (ThisReadFailsAt(fd, position, count)) {
    if (std::getenv("FAIL_READ_END") != nullptr) return 0;
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, count, position);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t position) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  if (Interrupted("pread")) return -1;
  if (ThisReadFailsAt(fd, static_cast<off_t>(position), count)) {
    if (std::getenv("FAIL_READ_END") != nullptr) return 0;
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, count, position);
}

extern "C" ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t position, size_t bufferSize) {
  if (count > bufferSize) std::abort();
  return pread(fd, buffer, count, position);
}

extern "C" ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t position, size_t bufferSize) {
  if (count > bufferSize) std::abort();
  return pread64(fd, buffer, count, position);
}

static void BeforeStep(const char* function);

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  BeforeStep("write");
  if (Interrupted("write")) return -1;
  return next(fd, buffer, count);
}

extern "C" off_t lseek(int fd, off_t offset, int whence) __THROW {
  static const auto next = Next<off_t (*)(int, off_t, int)>("lseek");
  if (Interrupted("lseek")) return -1;
  return next(fd, offset, whence);
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) __THROW {
  static const auto next = Next<off64_t (*)(int, off64_t, int)>("lseek64");
  if (Interrupted("lseek")) return -1;
  return next(fd, offset, whence);
}

extern "C" int stat(const char* path, struct stat* buffer) __THROW {
  static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
  if (Interrupted("stat")) return -1;
  return next(path, buffer);
}

extern "C" int stat64(const char* path, struct stat64* buffer) __THROW {
  static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
  if (Interrupted("stat")) return -1;
  return next(path, buffer);
}

extern "C" int fstat(int fd, struct stat* buffer) __THROW {
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  if (Interrupted("fstat")) return -1;
  return next(fd, buffer);
}

extern "C" int fstat64(int fd, struct stat64* buffer) __THROW {
  static const auto next = Next<int (*)(int, struct stat64*)>("fstat64");
  if (Interrupted("fstat")) return -1;
  return next(fd, buffer);
}

extern "C" int lstat(const char* path, struct stat* buffer) __THROW {
  static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
  if (Interrupted("lstat")) return -1;
  return next(path, buffer);
}

extern "C" int lstat64(const char* path, struct stat64* buffer) __THROW {
  static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
  if (Interrupted("lstat")) return -1;
  return next(path, buffer);
}

extern "C" int fstatat(int directory, const char* path, struct stat* buffer, int flags) __THROW {
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (Interrupted("fstatat")) return -1;
  return next(directory, path, buffer, flags);
}

extern "C" int fstatat64(int directory, const char* path, struct stat64* buffer, int flags) __THROW {
  static const auto next = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  if (Interrupted("fstatat")) return -1;
  return next(directory, path, buffer, flags);
}

extern "C" int ftruncate(int fd, off_t length) __THROW {
  static const auto next = Next<int (*)(int, off_t)>("ftruncate");
  if (Interrupted("ftruncate")) return -1;
  return next(fd, length);
}

extern "C" int ftruncate64(int fd, off64_t length) __THROW {
  static const auto next = Next<int (*)(int, off64_t)>("ftruncate64");
  if (Interrupted("ftruncate")) return -1;
  return next(fd, length);
}

extern "C" int unlink(const char* path) __THROW {
  static const auto next = Next<int (*)(const char*)>("unlink");
  if (Interrupted("unlink")) return -1;
  return next(path);
}

static unsigned long gRenames = 0;

static bool ThisRenameFails() {
  const char* number = std::getenv("FAIL_RENAME_NUMBER");
  if (number == nullptr || ++gRenames != std::strtoul(number, nullptr, 10)) return false;
  errno = EIO;
  return true;
}

static std::atomic<unsigned long> gStepCalls = 0;
static std::atomic<bool> gSignalSent = false;
static std::atomic<bool> gSentAgain = false;

// Before a step of the commit is made: sends the signal, or swaps the
// folder, when this is the call that FAIL_SIGNAL_* names.
static void BeforeStep(const char* function) {
  MarkIn("FAIL_STEP_LOG", function);
  const char* call = std::getenv("FAIL_SIGNAL_CALL");
  const char* number = std::getenv("FAIL_SIGNAL_NUMBER");
  if (call == nullptr || number == nullptr) return;
  if (std::strcmp(call, "any") != 0 && std::strcmp(call, function) != 0) return;
  const char* given = std::getenv("FAIL_SIGNAL");
  const int signal = static_cast<int>(std::strtol(given != nullptr ? given : "2", nullptr, 10));
  if (gSignalSent) {
    if (std::getenv("FAIL_SIGNAL_AGAIN") != nullptr && !gSentAgain.exchange(true)) {
      char line[64];
      std::snprintf(line, sizeof line, "signal %s", function);
      Mark(line);
      SendSignal(signal);
    }
    return;
  }
  if (++gStepCalls != std::strtoul(number, nullptr, 10)) return;
  gSignalSent = true;
  char line[64];
  if (const char* folder = std::getenv("FAIL_SIGNAL_SWAP")) {
    std::snprintf(line, sizeof line, "swap %s", function);
    Mark(line);
    char moved[4096];
    std::snprintf(moved, sizeof moved, "%s.moved", folder);
    const char* target = std::getenv("FAIL_SIGNAL_SWAP_TARGET");
    if (::syscall(SYS_renameat, AT_FDCWD, folder, AT_FDCWD, moved) != 0 || target == nullptr ||
        ::syscall(SYS_symlinkat, target, AT_FDCWD, folder) != 0)
      std::abort();  // a swap that did not happen would make a vacuous test
    return;
  }
  std::snprintf(line, sizeof line, "signal %s", function);
  Mark(line);
  SendSignal(signal);
}

extern "C" int rename(const char* from, const char* to) __THROW {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (ThisRenameFails()) return -1;
  return next(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) __THROW {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  BeforeStep("renameat");
  if (ThisRenameFails()) return -1;
  return next(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) __THROW {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  BeforeStep("renameat");
  if (ThisRenameFails()) return -1;
  return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) __THROW {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  BeforeStep("linkat");
  if (const char* error = std::getenv("FAIL_LINK_ERRNO")) {
    Mark("linkat");
    errno = static_cast<int>(std::strtol(error, nullptr, 10));
    return -1;
  }
  return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat(int folder, const char* path, int flags) __THROW {
  static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  BeforeStep("unlinkat");
  return next(folder, path, flags);
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode) __THROW {
  static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  BeforeStep("mkdirat");
  return next(folder, path, mode);
}

static std::atomic<unsigned long> gFsyncs = 0;

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  BeforeStep("fsync");
  const char* failing = std::getenv("FAIL_FSYNC_NUMBER");
  if (failing != nullptr && ++gFsyncs == std::strtoul(failing, nullptr, 10)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  BeforeStep("openat");
  return next(folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  BeforeStep("openat");
  return next(folder, path, flags, mode);
}

extern "C" int __openat_2(int folder, const char* path, int flags) {
  return openat(folder, path, flags);
}

extern "C" int __openat64_2(int folder, const char* path, int flags) {
  return openat64(folder, path, flags);
}

extern "C" DIR* opendir(const char* path) {
  static const auto next = Next<DIR* (*)(const char*)>("opendir");
  if (Interrupted("opendir")) return nullptr;
  return next(path);
}

// readdir and readdir64 fail alike; both count as "readdir".
template <typename TEntry>
TEntry* Readdir(const char* name, DIR* dir) {
  static const auto next = Next<TEntry* (*)(DIR*)>(name);
  if (Interrupted("readdir")) return nullptr;
  if (ThisReaddirFails(dir)) {
    errno = EIO;
    return nullptr;
  }
  return next(dir);
}

extern "C" dirent* readdir(DIR* dir) {
  return Readdir<dirent>("readdir", dir);
}

extern "C" dirent64* readdir64(DIR* dir) {
  return Readdir<dirent64>("readdir64", dir);
}

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
                                   unsigned int flags) __THROW {
  static const auto next = Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
  if (Interrupted("copy_file_range")) return -1;
  if (const char* error = std::getenv("FAIL_COPY_ERRNO")) {
    Mark("copy_file_range");
    errno = static_cast<int>(std::strtol(error, nullptr, 10));
    return -1;
  }
  if (ThisReadFails(in, count)) {
    if (std::getenv("FAIL_READ_END") != nullptr) return 0;
    errno = EIO;
    return -1;
  }
  return next(in, inOffset, out, outOffset, count, flags);
}
