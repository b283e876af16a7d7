// POSIX implementation of the platform seam.
#include "platform.h"

#include "codepage.h"
#include "wildcard.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// POSIX has no sharing modes. To keep the guarantee they give elsewhere, that
// no input is replaced while it is read, the files open for reading are
// remembered and creating an output over one of them is refused.
struct TOpenInput {
  int Fd;
  dev_t Device;
  ino_t Inode;
};
// Never destroyed, so that files still open when the process ends (closed by
// their destructors during static destruction) find it intact.
std::vector<TOpenInput>& gOpenInputs = *new std::vector<TOpenInput>;

constexpr TOsError kErrorIsOpenInput = -1;
constexpr TOsError kErrorNotRegular = -2;

int Fd(TOsHandle handle) {
  return static_cast<int>(handle);
}

bool IsOpenInput(const struct stat& st) {
  for (const TOpenInput& input : gOpenInputs)
    if (input.Device == st.st_dev && input.Inode == st.st_ino) return true;
  return false;
}

}  // namespace

const char kOsPathSeparators[] = "/";

void OsInitProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool OsOpenRead(const std::string& path, TOsHandle& handle) {
  struct stat st {};
  // Look before opening, so that devices and FIFOs are never opened at all.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  try {
    gOpenInputs.push_back({fd, st.st_dev, st.st_ino});
  } catch (...) {
    ::close(fd);
    return false;
  }
  handle = fd;
  return true;
}

TOsError OsCreate(const std::string& path, TOsHandle& handle) {
  // No O_TRUNC: the file is truncated only once it is known to be a regular
  // file that is not an input. O_NONBLOCK keeps a FIFO of that name from
  // blocking the open; it is then refused like any other special file.
  constexpr int kFlags = O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd;
  // A file that this open makes anew can be neither an input nor special:
  // the checks below are only needed when the name is taken.
  do fd = ::open(path.c_str(), kFlags | O_EXCL, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    handle = fd;
    return 0;
  }
  if (errno != EEXIST) return errno;
  do fd = ::open(path.c_str(), kFlags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode) || IsOpenInput(st)) {
    ::close(fd);
    return S_ISREG(st.st_mode) ? kErrorIsOpenInput : kErrorNotRegular;
  }
  if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

TOsError OsRead(TOsHandle handle, void* buffer, std::size_t count, std::size_t& got) {
  auto* out = static_cast<char*>(buffer);
  got = 0;
  while (got < count) {
    const ssize_t n = ::read(Fd(handle), out + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

TOsError WriteFd(int fd, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::write(fd, in, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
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

TOsError OsSeek(TOsHandle handle, std::int64_t position) {
  if (::lseek(Fd(handle), static_cast<off_t>(position), SEEK_SET) < 0) return errno;
  return 0;
}

TOsError OsFileSize(TOsHandle handle, std::uint64_t& size) {
  struct stat st {};
  if (::fstat(Fd(handle), &st) != 0) return errno;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

TOsError OsClose(TOsHandle handle) {
  const int fd = Fd(handle);
  for (std::size_t i = 0; i < gOpenInputs.size(); ++i) {
    if (gOpenInputs[i].Fd == fd) {
      gOpenInputs.erase(gOpenInputs.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // After a failed close the descriptor is gone all the same; never retry.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

bool OsFindFiles(const std::string& mask, std::vector<std::string>& names) {
  names.clear();
  const std::size_t slash = mask.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : mask.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  if (pattern.empty()) return false;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  const int dirFd = ::dirfd(dir);
  try {
    while (const dirent* entry = ::readdir(dir)) {
      if (!MatchWildcard(pattern, entry->d_name)) continue;
      bool match = entry->d_type == DT_REG;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, 0) == 0)
          match = S_ISREG(st.st_mode);
        else  // a dangling link, or an entry that cannot be looked at: opening it will tell
          match = ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode);
      }
      if (match) names.emplace_back(entry->d_name);
    }
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
  return true;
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

std::string OsErrorText(TOsError error) {
  if (error == kErrorIsOpenInput) return "the file is open as an input of this run";
  if (error == kErrorNotRegular) return "not a regular file";
  return std::strerror(error);
}
