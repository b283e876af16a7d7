// POSIX implementation of the platform seam.
#include "codepage.h"
#include "platform.h"
#include "wildcard.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

extern char** environ;

namespace {

// Makes a system call again for as long as a signal interrupts it: while it
// fails (-1 from a call that returns a number, null from one that returns a
// pointer) with EINTR. errno is cleared before each try, so that a null from
// readdir tells the end of the directory (errno still 0) from a failure.
// Not for close(): after a failed close the descriptor is gone.
template <class F>
auto RetryOnInterrupt(F call) {
  for (;;) {
    errno = 0;
    auto result = call();
    bool failed;
    if constexpr (std::is_pointer_v<decltype(result)>)
      failed = result == nullptr;
    else
      failed = result == -1;
    if (!failed || errno != EINTR) return result;
  }
}

// The seam's own errors, beside errno's numbers: a name that is an input the
// caller holds open, and a file that is no regular one (a FIFO, a device).
constexpr TOsError kErrorIsOpenInput = -1;
constexpr TOsError kErrorNotRegular = -3;
constexpr TOsError kErrorNotOwned = -4;

int Fd(TOsHandle handle) {
  return static_cast<int>(handle);
}

bool IsKept(std::span<const TOsIdentity> keep, const struct stat& st) {
  const TOsIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  for (const TOsIdentity& kept : keep)
    if (kept == identity) return true;
  return false;
}

TOsError NotRegular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegular;
}

TOsEntryKind KindOf(const struct stat& st) {
  return S_ISREG(st.st_mode) ? TOsEntryKind::File : S_ISDIR(st.st_mode) ? TOsEntryKind::Directory : TOsEntryKind::Other;
}

// What name in the folder at is, with the flags of fstatat; Other when it cannot be looked at.
TOsEntryKind KindAt(int at, const char* name, int flags) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstatat(at, name, &st, flags); }) != 0) return TOsEntryKind::Other;
  return KindOf(st);
}

std::string PathJoin(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.ends_with('/')) return folder + name;
  return folder + '/' + name;
}

// The descriptor just opened must still be a regular file; gives it and its
// identity, and its size where size is given.
TOsError CheckOpened(int fd, TOsHandle& handle, TOsIdentity& identity, std::uint64_t* size = nullptr) {
  struct stat st {};
  TOsError error = 0;
  if (RetryOnInterrupt([&] { return ::fstat(fd, &st); }) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = NotRegular(st);
  if (error != 0) {
    ::close(fd);
    return error;
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  handle = fd;
  return 0;
}

// Opens the regular file path (relative to the folder at) for reading.
TOsError OpenReadIn(int at, const char* path, TOsHandle& handle, TOsIdentity& identity) {
  struct stat st {};
  // Look before opening, so that devices and FIFOs are never opened at all.
  if (RetryOnInterrupt([&] { return ::fstatat(at, path, &st, 0); }) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return NotRegular(st);
  const int fd = RetryOnInterrupt([&] { return ::openat(at, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return errno;
  return CheckOpened(fd, handle, identity);
}

}  // namespace

const char kOsPathSeparators[] = "/";
const TOsPathStyle kOsPathStyle = TOsPathStyle::Posix;
const char kOsDirectorySeparator = '/';
const char kOsLineEnd[] = "\n";
const TOsError kOsInvalidPosition = EINVAL;

void OsInitProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

TOsError OsOpenRead(const std::string& path, TOsHandle& handle, TOsIdentity& identity) {
  struct stat st {};
  // Look before opening, so that devices and FIFOs are never opened at all.
  if (RetryOnInterrupt([&] { return ::stat(path.c_str(), &st); }) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return NotRegular(st);
  const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return errno;
  return CheckOpened(fd, handle, identity);
}

TOsError OsCreate(const std::string& path, std::span<const TOsIdentity> keep, TOsHandle& handle) {
  // An output always becomes a new regular file of the runner's, never a
  // write through whatever holds the name: a link (to a file elsewhere, to an
  // input, dangling), a FIFO or a device, or a file with another owner or
  // mode. A name that is taken is removed first and made anew; another
  // process may take it in between, so this is tried a few times.
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  constexpr int kTries = 8;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags, 0666); });
    if (fd >= 0) {
      handle = fd;
      return 0;
    }
    if (errno != EEXIST) return errno;
    // The entry itself is looked at, never opened.
    struct stat st {};
    if (RetryOnInterrupt([&] { return ::lstat(path.c_str(), &st); }) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      return errno;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // The name itself (or a hard link) is an input of this run: replacing
    // it would lose the file while it is read. A symbolic link to an input
    // is only a link, and is replaced like any other.
    if (IsKept(keep, st)) return kErrorIsOpenInput;
    if (RetryOnInterrupt([&] { return ::unlink(path.c_str()); }) != 0 && errno != ENOENT) return errno;
  }
  return EEXIST;
}

TOsError OsRead(TOsHandle handle, void* buffer, std::size_t count, std::size_t& got) {
  auto* out = static_cast<char*>(buffer);
  got = 0;
  while (got < count) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(Fd(handle), out + got, count - got); });
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

TOsError OsReadAt(TOsHandle handle, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got) {
  auto* out = static_cast<char*>(buffer);
  got = 0;
  while (got < count) {
    const auto at = static_cast<off_t>(position + got);
    const ssize_t n = RetryOnInterrupt([&] { return ::pread(Fd(handle), out + got, count - got, at); });
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

TOsError WriteFd(int fd, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, in, count); });
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    in += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

TOsError OsWrite(TOsHandle handle, const void* buffer, std::size_t count) {
  return WriteFd(Fd(handle), buffer, count);
}

TOsError OsWriteAt(TOsHandle handle, std::uint64_t position, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const auto at = static_cast<off_t>(position);
    const ssize_t n = RetryOnInterrupt([&] { return ::pwrite(Fd(handle), in, count, at); });
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    in += n;
    position += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

TOsError OsSeek(TOsHandle handle, std::int64_t position) {
  if (RetryOnInterrupt([&] { return ::lseek(Fd(handle), static_cast<off_t>(position), SEEK_SET); }) < 0) return errno;
  return 0;
}

TOsError OsFileSize(TOsHandle handle, std::uint64_t& size) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstat(Fd(handle), &st); }) != 0) return errno;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

TOsError OsSetSize(TOsHandle handle, std::uint64_t size) {
  if (RetryOnInterrupt([&] { return ::ftruncate(Fd(handle), static_cast<off_t>(size)); }) != 0) return errno;
  return 0;
}

namespace {

// copy_file_range from the stream positions (null offsets) or from and to
// the offsets given, which it moves on.
TOsError CopyRange(TOsHandle from, off_t* offset, TOsHandle to, off_t* position, std::uint64_t count,
                   std::uint64_t& copied) {
  copied = 0;
  while (copied < count) {
    const std::uint64_t left = count - copied;
    const std::size_t want = left < (std::size_t{1} << 30) ? static_cast<std::size_t>(left) : std::size_t{1} << 30;
    const ssize_t n = RetryOnInterrupt([&] { return ::copy_file_range(Fd(from), offset, Fd(to), position, want, 0); });
    if (n < 0) {
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOTSUP)
        return kOsCopyUnsupported;
      return errno;
    }
    if (n == 0) break;  // the end of the input
    copied += static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace

TOsError OsCopy(TOsHandle from, TOsHandle to, std::uint64_t count, std::uint64_t& copied) {
  return CopyRange(from, nullptr, to, nullptr, count, copied);
}

TOsError OsCopyAt(TOsHandle from, std::uint64_t offset, TOsHandle to, std::uint64_t position, std::uint64_t count,
                  std::uint64_t& copied) {
  auto in = static_cast<off_t>(offset);
  auto out = static_cast<off_t>(position);
  return CopyRange(from, &in, to, &out, count, copied);
}

TOsError OsSendFileRange(TOsHandle socket, TOsHandle file, std::uint64_t offset, std::size_t count, std::size_t& sent) {
  sent = 0;
  auto at = static_cast<off_t>(offset);
  // sendfile moves at most a little under 2 GiB a call.
  const std::size_t want = count < (std::size_t{1} << 30) ? count : std::size_t{1} << 30;
  const ssize_t n = RetryOnInterrupt([&] { return ::sendfile(Fd(socket), Fd(file), &at, want); });
  if (n < 0) return errno;
  sent = static_cast<std::size_t>(n);
  return 0;
}

bool OsWouldBlock(TOsError error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

TOsError OsClose(TOsHandle handle) {
  // After a failed close the descriptor is gone all the same; never retry.
  if (::close(Fd(handle)) != 0 && errno != EINTR) return errno;
  return 0;
}

namespace {

// An entry of a folder being read, what it is once links are followed and
// whether it is a link: as the listing gives its type, looked at only for a
// link or where the file system gives no type.
TOsEntry EntryOf(int dirFd, const dirent& entry) {
  TOsEntry listed{entry.d_name, TOsEntryKind::Other, false};
  switch (entry.d_type) {
    case DT_REG:
      listed.Kind = TOsEntryKind::File;
      break;
    case DT_DIR:
      listed.Kind = TOsEntryKind::Directory;
      break;
    case DT_LNK:
      listed.Link = true;
      listed.Kind = KindAt(dirFd, entry.d_name, 0);
      break;
    case DT_UNKNOWN: {
      struct stat st {};
      if (RetryOnInterrupt([&] { return ::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW); }) != 0) break;
      listed.Link = S_ISLNK(st.st_mode);
      listed.Kind = listed.Link ? KindAt(dirFd, entry.d_name, 0) : KindOf(st);
      break;
    }
    default:  // a FIFO, a device, a socket
      break;
  }
  return listed;
}

// Calls visit(dirFd, entry) for every entry of an open directory, then closes
// it; gives 0 at the end of the directory, or the error that ended the reading.
template <typename TVisit>
TOsError ReadDirectory(DIR* dir, TVisit visit) {
  const int dirFd = ::dirfd(dir);
  TOsError failure = 0;
  try {
    for (;;) {
      const dirent* entry = RetryOnInterrupt([dir] { return ::readdir(dir); });
      if (entry == nullptr) {
        failure = errno;  // still 0 at the end of the directory
        break;
      }
      visit(dirFd, *entry);
    }
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
  return failure;
}

}  // namespace

TOsSearch OsFindFiles(const std::string& mask, std::vector<std::string>& names, TOsError& error) {
  names.clear();
  const std::size_t slash = mask.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : mask.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  if (pattern.empty()) return TOsSearch::NotStarted;
  DIR* dir = RetryOnInterrupt([&] { return ::opendir(directory.c_str()); });
  if (dir == nullptr) return TOsSearch::NotStarted;
  const TOsError failure = ReadDirectory(dir, [&](int dirFd, const dirent& entry) {
    if (!MatchWildcard(pattern, entry.d_name)) return;
    bool match = entry.d_type == DT_REG;
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
      struct stat st {};
      const auto look = [&](int flags) {
        return RetryOnInterrupt([&] { return ::fstatat(dirFd, entry.d_name, &st, flags); });
      };
      if (look(0) == 0)
        match = S_ISREG(st.st_mode);
      else  // a dangling link, or an entry that cannot be looked at: opening it will tell
        match = look(AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode);
    }
    if (match) names.emplace_back(entry.d_name);
  });
  if (failure != 0) {
    error = failure;
    return TOsSearch::Failed;
  }
  return TOsSearch::Complete;
}

TOsError OsIdentity(const std::string& path, TOsIdentity& identity) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::stat(path.c_str(), &st); }) != 0) return errno;
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

TOsError OsHoldingDirectory(const std::string& path, TOsIdentity& identity) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  std::string full(resolved);
  std::free(resolved);
  const std::size_t slash = full.rfind('/');
  return OsIdentity(slash == 0 ? "/" : full.substr(0, slash), identity);
}

TOsError OsListDirectory(const std::string& directory, std::vector<TOsEntry>& entries) {
  entries.clear();
  DIR* dir = RetryOnInterrupt([&] { return ::opendir(directory.c_str()); });
  if (dir == nullptr) return errno;
  return ReadDirectory(dir, [&](int dirFd, const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name == "." || name == "..") return;
    entries.push_back(EntryOf(dirFd, entry));
  });
}

TOsError OsPathKind(const std::string& path, TOsEntryKind& kind) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::stat(path.c_str(), &st); }) != 0) return errno;
  kind = S_ISREG(st.st_mode) ? TOsEntryKind::File : S_ISDIR(st.st_mode) ? TOsEntryKind::Directory : TOsEntryKind::Other;
  return 0;
}

TOsError OsCreateNew(const std::string& path, TOsHandle& handle) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666); });
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

bool OsNoSuchFile(TOsError error) {
  return error == ENOENT;
}

TOsError OsCreateScratch(std::string& folder, TOsHandle& handle) {
  const char* temporary = std::getenv("TMPDIR");
  folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
#ifdef O_TMPFILE
  // A file without a name, where the file system can make one.
  const int unnamed =
      RetryOnInterrupt([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600); });
  if (unnamed >= 0) {
    handle = unnamed;
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
  // Else a name of its own, removed as soon as the file is open.
  const std::string base = folder + (folder.back() == '/' ? "" : "/") + "clustertool-" + std::to_string(::getpid());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + "-" + std::to_string(attempt) + ".tmp";
    const int fd = RetryOnInterrupt(
        [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600); });
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    if (RetryOnInterrupt([&] { return ::unlink(name.c_str()); }) != 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    handle = fd;
    return 0;
  }
  return EEXIST;
}

bool OsNameTaken(TOsError error) {
  return error == EEXIST;
}

TOsError OsRename(const std::string& from, const std::string& to) {
  if (RetryOnInterrupt([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return errno;
  return 0;
}

namespace {

TOsInterruptHandler gInterruptHandler = nullptr;
void* gInterruptContext = nullptr;
const int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t gInstalled;                 // the signals whose handler is OnInterrupt
volatile sig_atomic_t gHandled = 0;  // the handler has run
int gBlockDepth = 0;                 // of OsBlockInterrupts; the handler runs on the program's thread

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterruptSignals) sigaddset(&set, signal);
  return set;
}

// Runs with every interruption signal blocked (the action's mask), so that
// a second one waits. Once the handler is done, each signal takes its
// default action again and this one is raised and let through: it ends the
// program as it would have, and any other waiting one would too.
extern "C" void OnInterrupt(int signal) {
  const int saved = errno;
  // The handler's own blocking and unblocking leave the mask alone: the
  // signals stay blocked until the end here.
  ++gBlockDepth;
  if (gHandled == 0) {
    gHandled = 1;
    gInterruptHandler(gInterruptContext);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int each : kInterruptSignals)
    if (sigismember(&gInstalled, each) == 1) ::sigaction(each, &fallback, nullptr);
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  errno = saved;
}

}  // namespace

void OsOnInterrupt(TOsInterruptHandler handler, void* context) {
  gInterruptHandler = handler;
  gInterruptContext = context;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = 0;
  action.sa_mask = InterruptSignals();
  sigemptyset(&gInstalled);
  for (const int signal : kInterruptSignals) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&gInstalled, signal);
    ::sigaction(signal, &action, nullptr);
  }
}

std::vector<int> OsEndSignals() {
  std::vector<int> signals;
  for (const int signal : kInterruptSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    signals.push_back(signal);
  }
  return signals;
}

void OsBlockInterrupts() {
  if (gBlockDepth++ > 0) return;
  const sigset_t set = InterruptSignals();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void OsUnblockInterrupts() {
  if (gBlockDepth == 0 || --gBlockDepth > 0) return;
  const sigset_t set = InterruptSignals();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

std::thread OsStartThread(std::function<void()> body) {
  // A new thread begins with its maker's mask: blocked here around its
  // start, the signals are blocked on it before it runs a step.
  const sigset_t set = InterruptSignals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &set, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

TOsError OsRemove(const std::string& path) {
  if (RetryOnInterrupt([&] { return ::unlink(path.c_str()); }) != 0) return errno;
  return 0;
}

TOsError OsMakeDirectory(const std::string& path) {
  if (RetryOnInterrupt([&] { return ::mkdir(path.c_str(), 0777); }) != 0) return errno;
  return 0;
}

TOsError OsRemoveDirectory(const std::string& path) {
  if (RetryOnInterrupt([&] { return ::rmdir(path.c_str()); }) != 0) return errno;
  return 0;
}

namespace {

TOsError OpenFolderFd(int at, const char* path, bool follow, TOsFolder& folder) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  const int fd = RetryOnInterrupt([&] { return ::openat(at, path, flags); });
  if (fd < 0) return errno;
  folder.Handle = fd;
  return 0;
}

}  // namespace

TOsError OsOpenFolder(const std::string& path, TOsFolder& folder) {
  const TOsError error = OpenFolderFd(AT_FDCWD, path.c_str(), true, folder);
  if (error == 0) folder.Path = path;
  return error;
}

TOsError OsOpenFolderAt(const TOsFolder& parent, const std::string& name, bool follow, TOsFolder& folder) {
  const TOsError error = OpenFolderFd(Fd(parent.Handle), name.c_str(), follow, folder);
  if (error == 0) folder.Path = PathJoin(parent.Path, name);
  return error;
}

bool OsIsLink(TOsError error) {
  return error == ELOOP;
}

void OsCloseFolder(TOsFolder& folder) {
  if (folder.Handle != kNoHandle) ::close(Fd(folder.Handle));
  folder.Handle = kNoHandle;
}

TOsError OsFolderIdentity(const TOsFolder& folder, TOsIdentity& identity) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstat(Fd(folder.Handle), &st); }) != 0) return errno;
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

TOsError OsVerifyFolder(const TOsFolder& /*folder*/) {
  return 0;
}

TOsError OsListFolder(const TOsFolder& folder, std::vector<TOsEntry>& entries) {
  entries.clear();
  // The stream takes a descriptor of its own, so that the folder stays held.
  const int fd = RetryOnInterrupt([&] { return ::openat(Fd(folder.Handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const TOsError error = errno;
    ::close(fd);
    return error;
  }
  return ReadDirectory(dir, [&](int dirFd, const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name == "." || name == "..") return;
    entries.push_back(EntryOf(dirFd, entry));
  });
}

TOsError OsEntryKindAt(const TOsFolder& folder, const std::string& name, TOsEntryKind& kind) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstatat(Fd(folder.Handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0)
    return errno;
  kind = KindOf(st);
  return 0;
}

TOsError OsOpenReadAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle, TOsIdentity& identity) {
  return OpenReadIn(Fd(folder.Handle), name.c_str(), handle, identity);
}

TOsError OsOpenListedFileAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle, TOsIdentity& identity,
                            std::uint64_t& size) {
  const int fd = RetryOnInterrupt([&] {
    return ::openat(Fd(folder.Handle), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return errno;
  return CheckOpened(fd, handle, identity, &size);
}

TOsError OsOpenOwnFileAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle) {
  // Looked at before opening, so that devices and FIFOs are never opened;
  // opened without following a link, then looked at again through the
  // descriptor, so that what is checked is what is read.
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstatat(Fd(folder.Handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0)
    return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return NotRegular(st);
  const int fd = RetryOnInterrupt([&] {
    return ::openat(Fd(folder.Handle), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return errno;
  TOsError error = 0;
  if (RetryOnInterrupt([&] { return ::fstat(fd, &st); }) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = NotRegular(st);
  else if (st.st_uid != ::geteuid())
    error = kErrorNotOwned;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

bool OsNotOwned(TOsError error) {
  return error == kErrorNotOwned;
}

TOsError OsIdentityAt(const TOsFolder& folder, const std::string& name, TOsIdentity& identity) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstatat(Fd(folder.Handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0)
    return errno;
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

TOsError OsFileIdentity(TOsHandle handle, TOsIdentity& identity) {
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstat(Fd(handle), &st); }) != 0) return errno;
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

TOsError OsCreateNewAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle) {
  const int fd = RetryOnInterrupt([&] {
    return ::openat(Fd(folder.Handle), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0666);
  });
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

TOsError OsCreateUnnamedAt(const TOsFolder& folder, TOsHandle& handle) {
#ifdef O_TMPFILE
  const int fd = RetryOnInterrupt(
      [&] { return ::openat(Fd(folder.Handle), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, 0666); });
  if (fd < 0) return errno;
  handle = fd;
  return 0;
#else
  (void)folder;
  (void)handle;
  return EOPNOTSUPP;
#endif
}

TOsError OsNameUnnamedAt(TOsHandle handle, const TOsFolder& folder, const std::string& name) {
  const int at = Fd(folder.Handle);
  // The descriptor itself names the file for a process that may reach any
  // file (CAP_DAC_READ_SEARCH); else its entry in /proc does.
  if (RetryOnInterrupt([&] { return ::linkat(Fd(handle), "", at, name.c_str(), AT_EMPTY_PATH); }) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(handle));
  if (RetryOnInterrupt([&] { return ::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW); }) != 0)
    return errno;
  return 0;
}

TOsError OsRenameAt(const TOsFolder& fromFolder, const std::string& from, const TOsFolder& toFolder,
                    const std::string& to, bool replace) {
  const int fromFd = Fd(fromFolder.Handle);
  const int toFd = Fd(toFolder.Handle);
  if (replace) {
    if (RetryOnInterrupt([&] { return ::renameat(fromFd, from.c_str(), toFd, to.c_str()); }) != 0) return errno;
    return 0;
  }
  if (RetryOnInterrupt([&] { return ::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE); }) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse a taken name itself: looked at first.
  struct stat st {};
  if (RetryOnInterrupt([&] { return ::fstatat(toFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (RetryOnInterrupt([&] { return ::renameat(fromFd, from.c_str(), toFd, to.c_str()); }) != 0) return errno;
  return 0;
}

TOsError OsRemoveAt(const TOsFolder& folder, const std::string& name) {
  if (RetryOnInterrupt([&] { return ::unlinkat(Fd(folder.Handle), name.c_str(), 0); }) != 0) return errno;
  return 0;
}

TOsError OsMakeFolderAt(const TOsFolder& folder, const std::string& name) {
  if (RetryOnInterrupt([&] { return ::mkdirat(Fd(folder.Handle), name.c_str(), 0777); }) != 0) return errno;
  return 0;
}

TOsError OsRemoveFolderAt(const TOsFolder& folder, const std::string& name) {
  if (RetryOnInterrupt([&] { return ::unlinkat(Fd(folder.Handle), name.c_str(), AT_REMOVEDIR); }) != 0) return errno;
  return 0;
}

TOsError OsFlush(TOsHandle handle) {
  if (RetryOnInterrupt([&] { return ::fsync(Fd(handle)); }) != 0) return errno;
  return 0;
}

TOsError OsFlushFileAt(const TOsFolder& folder, const std::string& name) {
  const int fd = RetryOnInterrupt(
      [&] { return ::openat(Fd(folder.Handle), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return errno;
  const TOsError error = OsFlush(fd);
  ::close(fd);
  return error;
}

TOsError OsFlushFolder(const TOsFolder& folder) {
  // Some file systems cannot flush a folder and say so; nothing is lost then.
  if (RetryOnInterrupt([&] { return ::fsync(Fd(folder.Handle)); }) != 0 && errno != EINVAL && errno != EROFS)
    return errno;
  return 0;
}

void OsStartWriteback(TOsHandle handle, std::uint64_t position, std::uint64_t count) {
#ifdef __linux__
  (void)::sync_file_range(Fd(handle), static_cast<off_t>(position), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
  (void)position;
  (void)count;
#endif
}

#ifdef __linux__
const bool kOsStartsWriteback = true;
#else
const bool kOsStartsWriteback = false;
#endif

TOsError OsDuplicate(TOsHandle handle, TOsHandle& copy) {
  const int fd = ::fcntl(Fd(handle), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  copy = fd;
  return 0;
}

TOsError OsTryLock(TOsHandle handle) {
  if (RetryOnInterrupt([&] { return ::flock(Fd(handle), LOCK_EX | LOCK_NB); }) != 0) return errno;
  return 0;
}

bool OsLockedElsewhere(TOsError error) {
  return error == EWOULDBLOCK;
}

TOsError OsAbsolutePath(const std::string& path, std::string& absolute) {
  if (path.starts_with('/')) {
    absolute = path;
    return 0;
  }
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) return errno;
  absolute = current;
  std::free(current);
  if (!absolute.ends_with('/')) absolute += '/';
  absolute += path;
  return 0;
}

std::string OsFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void OsUpperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(UpperCase1252(static_cast<unsigned char>(c)));
}

bool OsIsConsole(TOsStream stream) {
  return ::isatty(stream == TOsStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

TOsError OsWriteStream(TOsStream stream, const void* buffer, std::size_t count) {
  return WriteFd(stream == TOsStream::Output ? STDOUT_FILENO : STDERR_FILENO, buffer, count);
}

bool OsIsClosedPipe(TOsError error) {
  return error == EPIPE;
}

void OsEndByClosedPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
  std::_Exit(1);  // not reached: the signal ends the process
}

std::string_view OsErrorText(TOsError error, char* /*buffer*/, std::size_t /*size*/) {
  if (error == kErrorIsOpenInput) return "the file is open as an input of this run";
  if (error == kErrorNotRegular) return "not a regular file";
  if (error == kErrorNotOwned) return "owned by another user";
  return std::strerror(error);  // a text of the C library's own, never freed
}

std::uint64_t OsRaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return limit.rlim_cur == RLIM_INFINITY ? ~std::uint64_t{0} : static_cast<std::uint64_t>(limit.rlim_cur);
}

TOsError OsRandomBytes(void* bytes, std::size_t count) {
  auto* at = static_cast<unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t got = RetryOnInterrupt([&] { return ::getrandom(at, count, 0); });
    if (got < 0) return errno;
    at += got;
    count -= static_cast<std::size_t>(got);
  }
  return 0;
}

TOsError OsOpenBrowser(const std::string& path) {
  std::string program = "xdg-open";
  char* arguments[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn gives its error as the result, not in errno.
  if (const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ); error != 0)
    return error;
  // Reaped when it ends, however long the browser it starts stays.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

std::string OsRuntimeFolder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* folder = std::getenv(name); folder != nullptr && *folder != '\0') return folder;
  return "/tmp";
}

TOsError OsCreatePrivate(const std::string& path, TOsHandle& handle) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600); });
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}
