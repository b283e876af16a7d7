// Win32 implementation of the platform seam, with the ANSI file functions so
// that names stay single-byte as the index stores them.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <bcrypt.h>
#include <shellapi.h>

// No C runtime expands wildcards in the arguments: the mask is the tools' own.
extern "C" {
// The MinGW start-up code looks this variable up by its C name, hence the C linkage around it.
int _dowildcard = 0;
}

namespace {

HANDLE Win(TOsHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Has to be called before any other system call, CloseHandle included, since that call may
// overwrite the thread's error number.
TOsError LastError() {
  return static_cast<TOsError>(GetLastError());
}

// ReadFile and WriteFile take a 32-bit count, so longer transfers are split: 2.5 GiB goes as 1
// GiB, 1 GiB and 0.5 GiB. A plain cast of the full count would drop its upper bits.
constexpr DWORD kLargestTransfer = 1u << 30;

// Two handles name the same file when both the volume serial number and the 64-bit file index
// agree. The index comes in two halves: high 1 and low 2 give 0x100000002. On failure identity is
// left as it was.
bool HandleIdentity(HANDLE h, TOsIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  identity = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

// The seam's own error for a file that is no disk file (a device, a pipe),
// beside the system's numbers.
constexpr TOsError kErrorNotRegular = -3;
// And for a file that someone else owns.
constexpr TOsError kErrorNotOwned = -4;

// The handle belongs to the process and is looked up at each call; callers here do not close it.
HANDLE StreamHandle(TOsStream stream) {
  return GetStdHandle(stream == TOsStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

// The colon counts too, because in a name such as C:a.txt it alone parts the drive from the file.
const char kOsPathSeparators[] = ":\\";
const TOsPathStyle kOsPathStyle = TOsPathStyle::Windows;
const char kOsDirectorySeparator = '\\';
const char kOsLineEnd[] = "\r\n";
// What SetFilePointerEx reports for a target before the start of the file, and so what OsSeek
// returns for a negative position.
const TOsError kOsInvalidPosition = ERROR_NEGATIVE_SEEK;

void OsInitProcess() {
  // Binary mode, so that nothing written to standard output through the C
  // runtime turns CR LF into CR CR LF; the console lines themselves go
  // straight to the handle.
  _setmode(_fileno(stdout), _O_BINARY);
}

TOsError OsOpenRead(const std::string& path, TOsHandle& handle, TOsIdentity& identity) {
  // Shared for reading only: a file another process writes cannot be opened,
  // and no other process can open this one for writing while it is open.
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  // Names such as NUL open without an error but are no disk files, so the type is checked on the
  // open handle. The handle is closed here because the caller receives none on failure.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return kErrorNotRegular;
  }
  if (!HandleIdentity(h, identity)) identity = {};  // only POSIX needs it
  handle = reinterpret_cast<TOsHandle>(h);
  return 0;
}

// The sharing modes of the inputs refuse their replacement; keep is for POSIX.
TOsError OsCreate(const std::string& path, std::span<const TOsIdentity> /*keep*/, TOsHandle& handle) {
  // CREATE_ALWAYS empties a file that already exists, where OsCreateNew refuses it. Read access is
  // asked for as well, so what was written can be read back through the same handle.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle = reinterpret_cast<TOsHandle>(h);
  return 0;
}

// Reads on until count bytes are in or the file ends. A short file is no error: the result is 0
// and got is below count, so callers must check both. After a failure got still tells how many
// bytes arrived before it.
TOsError OsRead(TOsHandle handle, void* buffer, std::size_t count, std::size_t& got) {
  auto* out = static_cast<char*>(buffer);
  got = 0;
  while (got < count) {
    const std::size_t left = count - got;
    const DWORD want = left < kLargestTransfer ? static_cast<DWORD>(left) : kLargestTransfer;
    DWORD n = 0;
    if (!ReadFile(Win(handle), out + got, want, &n, nullptr)) return LastError();
    // A successful read of no bytes is the end of the file; without this the loop would not
    // finish.
    if (n == 0) break;
    got += n;
  }
  return 0;
}

// Like OsRead, but from a given offset. The handle is synchronous, so the system still moves the
// file pointer; a caller that mixes this with OsRead has to call OsSeek in between.
TOsError OsReadAt(TOsHandle handle, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got) {
  auto* out = static_cast<char*>(buffer);
  got = 0;
  while (got < count) {
    const std::size_t left = count - got;
    const DWORD want = left < kLargestTransfer ? static_cast<DWORD>(left) : kLargestTransfer;
    const std::uint64_t at = position + got;
    // The offset travels in two 32-bit halves: position 2^32 + 5 becomes OffsetHigh 1 and Offset
    // 5.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!ReadFile(Win(handle), out + got, want, &n, &where)) {
      // With an explicit offset, a read that starts at or past the end fails with this error
      // instead of returning zero bytes. It is turned into the same short result that OsRead
      // gives.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (n == 0) break;
    got += n;
  }
  return 0;
}

namespace {

// Writes all of count or returns an error; one WriteFile call may take less than it was offered,
// so the loop goes on with the rest. Files and the standard streams share it.
TOsError WriteHandle(HANDLE h, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const DWORD want = count < kLargestTransfer ? static_cast<DWORD>(count) : kLargestTransfer;
    DWORD n = 0;
    if (!WriteFile(h, in, want, &n, nullptr)) return LastError();
    // A write that succeeds without taking a byte would repeat for ever, so it is reported as a
    // full disk.
    if (n == 0) return ERROR_DISK_FULL;
    in += n;
    count -= n;
  }
  return 0;
}

}  // namespace

TOsError OsWrite(TOsHandle handle, const void* buffer, std::size_t count) {
  return WriteHandle(Win(handle), buffer, count);
}

// The positioned twin of WriteHandle: position moves on with each piece, so a split write stays
// contiguous. A position past the end makes the file longer, and the file pointer moves as in
// OsReadAt.
TOsError OsWriteAt(TOsHandle handle, std::uint64_t position, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const DWORD want = count < kLargestTransfer ? static_cast<DWORD>(count) : kLargestTransfer;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(position);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    if (!WriteFile(Win(handle), in, want, &n, &where)) return LastError();
    if (n == 0) return ERROR_DISK_FULL;
    in += n;
    position += n;
    count -= n;
  }
  return 0;
}

// A position past the end is accepted and does not change the size; the file grows when something
// is written there.
TOsError OsSeek(TOsHandle handle, std::int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (!SetFilePointerEx(Win(handle), to, nullptr, FILE_BEGIN)) return LastError();
  return 0;
}

TOsError OsFileSize(TOsHandle handle, std::uint64_t& size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(Win(handle), &value)) return LastError();
  size = static_cast<std::uint64_t>(value.QuadPart);
  return 0;
}

// Shortens or lengthens the file. With the pointer at 500 and a size of 100, the file is cut to
// 100 bytes and the pointer returns to 500, now past the end, so a caller that writes next may
// need OsSeek first.
TOsError OsSetSize(TOsHandle handle, std::uint64_t size) {
  LARGE_INTEGER to;
  LARGE_INTEGER at;
  to.QuadPart = static_cast<LONGLONG>(size);
  LARGE_INTEGER here;
  here.QuadPart = 0;
  // SetEndOfFile cuts at the file pointer; the pointer goes back where it was.
  if (!SetFilePointerEx(Win(handle), here, &at, FILE_CURRENT)) return LastError();
  if (!SetFilePointerEx(Win(handle), to, nullptr, FILE_BEGIN) || !SetEndOfFile(Win(handle))) return LastError();
  if (!SetFilePointerEx(Win(handle), at, nullptr, FILE_BEGIN)) return LastError();
  return 0;
}

// No call copies between two open handles inside the system.
TOsError OsCopy(TOsHandle /*from*/, TOsHandle /*to*/, std::uint64_t /*count*/, std::uint64_t& copied) {
  // Nothing has been moved, so a caller that copies by reading and writing instead has the whole
  // count before it.
  copied = 0;
  return kOsCopyUnsupported;
}

TOsError OsCopyAt(TOsHandle /*from*/, std::uint64_t /*offset*/, TOsHandle /*to*/, std::uint64_t /*position*/,
                  std::uint64_t /*count*/, std::uint64_t& copied) {
  copied = 0;
  return kOsCopyUnsupported;
}

// TransmitFile would do it, but only as an overlapped operation of the
// socket's completion port, which the network library owns: the caller
// writes the bytes itself.
TOsError OsSendFileRange(TOsHandle /*socket*/, TOsHandle /*file*/, std::uint64_t /*offset*/, std::size_t /*count*/,
                         std::size_t& sent) {
  sent = 0;
  return kOsSendUnsupported;
}

bool OsWouldBlock(TOsError /*error*/) {
  return false;
}

TOsError OsClose(TOsHandle handle) {
  if (!CloseHandle(Win(handle))) return LastError();
  return 0;
}

// Gives bare file names, without the directory part of the mask. NotStarted, which also covers a
// mask that matches nothing, leaves error unset; only Failed sets it. A mask that matches nothing
// but directories is Complete with an empty list.
TOsSearch OsFindFiles(const std::string& mask, std::vector<std::string>& names, TOsError& error) {
  names.clear();
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(mask.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return TOsSearch::NotStarted;
  // Directories never match; read-only, hidden, system and archive files do.
  try {
    // FindFirstFileA has already delivered the first match, so the test comes after the body.
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
  } catch (...) {
    // Adding a name may throw when memory runs out, and the search handle has no owner that would
    // close it.
    FindClose(search);
    throw;
  }
  const DWORD failure = GetLastError();  // ERROR_NO_MORE_FILES at the end of the directory
  FindClose(search);
  if (failure != ERROR_NO_MORE_FILES) {
    error = static_cast<TOsError>(failure);
    return TOsSearch::Failed;
  }
  return TOsSearch::Complete;
}

namespace {

// Opens a file or a directory to be looked at only, links followed.
HANDLE OpenToLookAt(const std::string& path) {
  // Asking for no access right lets this succeed while another handle denies reading or writing.
  // FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileA to open a directory.
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

TOsError OsIdentity(const std::string& path, TOsIdentity& identity) {
  const HANDLE h = OpenToLookAt(path);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const TOsError error = HandleIdentity(h, identity) ? 0 : LastError();
  CloseHandle(h);
  return error;
}

// Resolves links first and then cuts the name, so the answer is the directory where the file
// really lies, not the one that holds a link to it. For \\?\C:\data\a.txt it is the identity of
// \\?\C:\data\.
TOsError OsHoldingDirectory(const std::string& path, TOsIdentity& identity) {
  const HANDLE h = OpenToLookAt(path);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  char final[MAX_PATH * 2];
  // On success the length excludes the ending zero; if the buffer is too small it is the size
  // needed. A length of sizeof final or more therefore means that the name did not fit.
  const DWORD length = GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
  // Taken before CloseHandle can disturb the error number, though it is used only if one of the
  // two failures applies.
  const TOsError error = length == 0 ? LastError() : ERROR_FILENAME_EXCED_RANGE;
  CloseHandle(h);
  if (length == 0 || length >= sizeof final) return error;
  std::string full(final, length);
  const std::size_t slash = full.find_last_of('\\');
  if (slash == std::string::npos) return ERROR_BAD_PATHNAME;
  full.resize(slash + 1);  // a root keeps its backslash
  return OsIdentity(full, identity);
}

TOsError OsListDirectory(const std::string& directory, std::vector<TOsEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAA found;
  std::string mask = directory;
  // C:\data becomes C:\data\*, but C: becomes C:* because a backslash there would turn the drive's
  // current directory into its root. An empty name lists the current directory.
  if (!mask.empty() && mask.back() != '\\' && mask.back() != ':') mask += '\\';
  mask += '*';
  const HANDLE search = FindFirstFileA(mask.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  TOsError failure = 0;
  try {
    do {
      const std::string_view name = found.cFileName;
      if (name == "." || name == "..") continue;
      const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entries.push_back({std::string(name), isDirectory ? TOsEntryKind::Directory : TOsEntryKind::File, true});
    } while (FindNextFileA(search, &found));
    // The normal end of a listing also arrives as an error number. After any other one, the
    // entries found so far stay in the list beside the returned failure.
    if (GetLastError() != ERROR_NO_MORE_FILES) failure = LastError();
  } catch (...) {
    FindClose(search);
    throw;
  }
  FindClose(search);
  return failure;
}

// Looks at the attributes of the name itself, so a link to a directory counts as a directory here;
// OsEntryKindAt tells links apart.
TOsError OsPathKind(const std::string& path, TOsEntryKind& kind) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TOsEntryKind::Directory
         : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? TOsEntryKind::Other
                                                      : TOsEntryKind::File;
  return 0;
}

// Fails with an error that OsNameTaken accepts if the name exists, so test and creation are one
// step. FILE_SHARE_DELETE lets the file be renamed or removed while this handle is open.
TOsError OsCreateNew(const std::string& path, TOsHandle& handle) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle = reinterpret_cast<TOsHandle>(h);
  return 0;
}

// The second number means that a directory on the way to the file is missing.
bool OsNoSuchFile(TOsError error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Creates a file that vanishes with its handle and tells the folder it lies in. folder is already
// set when creating the file fails, so a message can name it.
TOsError OsCreateScratch(std::string& folder, TOsHandle& handle) {
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof path, path);
  if (length == 0) return LastError();
  // Too small a buffer is told by returning the size needed, with no usable text in it.
  if (length > sizeof path) return ERROR_BUFFER_OVERFLOW;
  folder.assign(path, length);
  const std::string base = folder + "clustertool-" + std::to_string(GetCurrentProcessId());
  // The folder as messages name it, without the separator it ends in.
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + "-" + std::to_string(attempt) + ".tmp";
    // FILE_FLAG_DELETE_ON_CLOSE removes the file even if the program ends without closing it.
    // Others may not open it for reading or writing meanwhile.
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<TOsHandle>(h);
      return 0;
    }
    const TOsError error = LastError();
    // Another number helps only against a taken name; a missing folder or a refused right would
    // fail all 100 times.
    if (!OsNameTaken(error)) return error;
  }
  return ERROR_FILE_EXISTS;
}

bool OsNameTaken(TOsError error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Replaces an existing target. Copying is not allowed for, so a move to another volume fails
// instead of becoming a slow copy.
TOsError OsRename(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return LastError();
  return 0;
}

TOsError OsRemove(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return LastError();
  return 0;
}

namespace {

TOsInterruptHandler gInterruptHandler = nullptr;
void* gInterruptContext = nullptr;

// The gate that OsBlockInterrupts holds and the console handler waits at;
// the handler keeps it once it has run, so that the program, which the
// system then ends, makes no step more.
struct TInterruptGate {
  CRITICAL_SECTION Section;
  TInterruptGate() { InitializeCriticalSection(&Section); }
};

// Built at the first call, so it does not depend on the order in which globals are set up.
TInterruptGate& Gate() {
  static TInterruptGate gate;
  return gate;
}

// Each thread's own: the console handler runs on a thread of its own, where
// the section it already holds is entered again.
thread_local int gBlockDepth = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  EnterCriticalSection(&Gate().Section);  // waits for a commit or roll-back under way
  static bool handled = false;
  if (!handled) {
    handled = true;
    gInterruptHandler(gInterruptContext);
  }
  return FALSE;  // the system's own handler then ends the program
}

}  // namespace

void OsOnInterrupt(TOsInterruptHandler handler, void* context) {
  (void)Gate();
  gInterruptHandler = handler;
  gInterruptContext = context;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::vector<int> OsEndSignals() {
  return {SIGINT, SIGTERM};
}

// Calls nest, and only the outermost enters the section. After two blocks, the first unblock
// lowers the depth to 1 and keeps the gate shut; the second opens it. An interrupt in between
// waits and is not lost.
void OsBlockInterrupts() {
  if (gBlockDepth++ == 0) EnterCriticalSection(&Gate().Section);
}

void OsUnblockInterrupts() {
  // A call without a matching block does nothing, as leaving a section that the thread does not
  // hold would corrupt it.
  if (gBlockDepth == 0 || --gBlockDepth > 0) return;
  LeaveCriticalSection(&Gate().Section);
}

std::thread OsStartThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

TOsError OsMakeDirectory(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) return LastError();
  return 0;
}

TOsError OsRemoveDirectory(const std::string& path) {
  if (!RemoveDirectoryA(path.c_str())) return LastError();
  return 0;
}

namespace {

// folder.Path comes from GetFinalPathNameByHandleA and starts with \\?\, which switches off the
// usual parsing. name must therefore be one plain component: a forward slash or .. would not be
// resolved.
std::string JoinedPath(const TOsFolder& folder, const std::string& name) {
  std::string path = folder.Path;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + name;
}

// A folder's handle: it may be read and looked at, and others may read and
// write in it, but neither rename nor remove it while it is held.
HANDLE OpenFolderHandle(const std::string& path, bool follow) {
  // Without follow, the link itself is opened rather than its target, so OpenFolderPath can see
  // the reparse attribute and refuse it.
  return CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                     nullptr);
}

constexpr TOsError kErrorIsLink = ERROR_CANT_ACCESS_FILE;

// Fills folder only on success, after which it owns the handle until OsCloseFolder; every failure
// past the opening closes the handle. The attributes are read from the handle, not by name, so
// they describe the very object that was opened.
TOsError OpenFolderPath(const std::string& path, bool follow, TOsFolder& folder) {
  const HANDLE h = OpenFolderHandle(path, follow);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    const TOsError error = LastError();
    CloseHandle(h);
    return error;
  }
  TOsError error = 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    error = ERROR_DIRECTORY;
  else if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    error = kErrorIsLink;
  char final[MAX_PATH * 2];
  // Asked for only if the checks passed; otherwise the zero length must not replace the error
  // already found.
  const DWORD length = error != 0 ? 0 : GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
  if (error == 0 && (length == 0 || length >= sizeof final))
    error = length == 0 ? LastError() : ERROR_FILENAME_EXCED_RANGE;
  if (error != 0) {
    CloseHandle(h);
    return error;
  }
  folder.Handle = reinterpret_cast<TOsHandle>(h);
  folder.Path.assign(final, length);
  return 0;
}

}  // namespace

TOsError OsOpenFolder(const std::string& path, TOsFolder& folder) {
  return OpenFolderPath(path, true, folder);
}

// follow concerns the last component alone, since the parent's path was resolved when it was
// opened.
TOsError OsOpenFolderAt(const TOsFolder& parent, const std::string& name, bool follow, TOsFolder& folder) {
  return OpenFolderPath(JoinedPath(parent, name), follow, folder);
}

bool OsIsLink(TOsError error) {
  return error == kErrorIsLink;
}

void OsCloseFolder(TOsFolder& folder) {
  if (folder.Handle != kNoHandle) CloseHandle(Win(folder.Handle));
  // Marks the folder as closed, so a second call does not close the same number again.
  folder.Handle = kNoHandle;
}

TOsError OsFolderIdentity(const TOsFolder& folder, TOsIdentity& identity) {
  return HandleIdentity(Win(folder.Handle), identity) ? 0 : LastError();
}

// Compares the directory held open with the one its path names now. If another has taken its
// place, the result is ERROR_PATH_NOT_FOUND, which OsNoSuchFile treats like a missing folder.
TOsError OsVerifyFolder(const TOsFolder& folder) {
  TOsIdentity held;
  TOsIdentity named;
  if (!HandleIdentity(Win(folder.Handle), held)) return LastError();
  if (const TOsError error = OsIdentity(folder.Path, named); error != 0) return error;
  return held == named ? 0 : ERROR_PATH_NOT_FOUND;
}

TOsError OsListFolder(const TOsFolder& folder, std::vector<TOsEntry>& entries) {
  return OsListDirectory(folder.Path, entries);
}

TOsError OsEntryKindAt(const TOsFolder& folder, const std::string& name, TOsEntryKind& kind) {
  const DWORD attributes = GetFileAttributesA(JoinedPath(folder, name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  // The link test comes first because a link to a directory carries the directory attribute too.
  kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? TOsEntryKind::Other
         : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? TOsEntryKind::Directory
                                                          : TOsEntryKind::File;
  return 0;
}

// This and the other functions on a folder and a name work by the joined path, not relative to the
// handle. They count on the folder being held open, which keeps it from being renamed away.
TOsError OsOpenReadAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle, TOsIdentity& identity) {
  return OsOpenRead(JoinedPath(folder, name), handle, identity);
}

TOsError OsOpenListedFileAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle, TOsIdentity& identity,
                            std::uint64_t& size) {
  // A Windows listing gives every entry as a possible link, so a file is
  // opened as any other, and sized through its handle.
  if (const TOsError error = OsOpenReadAt(folder, name, handle, identity); error != 0) return error;
  if (const TOsError error = OsFileSize(handle, size); error != 0) {
    (void)OsClose(handle);
    handle = kNoHandle;
    return error;
  }
  return 0;
}

namespace {

// Whether the process's user owns the file: its owner is the token's user,
// or the owner the token gives the files it makes (the Administrators group
// for an elevated administrator).
TOsError CheckOwner(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got =
      GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor);
  if (got != ERROR_SUCCESS) return static_cast<TOsError>(got);
  HANDLE token = nullptr;
  TOsError error = kErrorNotOwned;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    error = LastError();
  } else {
    // Room for a token's user or owner: a SID and the structure around it.
    alignas(8) unsigned char room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    if (GetTokenInformation(token, TokenUser, room, sizeof room, &length) &&
        EqualSid(owner, reinterpret_cast<TOKEN_USER*>(room)->User.Sid))
      error = 0;
    if (error != 0 && GetTokenInformation(token, TokenOwner, room, sizeof room, &length) &&
        EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(room)->Owner))
      error = 0;
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return error;
}

}  // namespace

TOsError OsOpenOwnFileAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle) {
  // Shared for reading only, as OsOpenRead; a link is opened as itself and refused.
  const HANDLE h = CreateFileA(JoinedPath(folder, name).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  TOsError error = 0;
  if (!GetFileInformationByHandle(h, &info))
    error = LastError();
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    error = kErrorIsLink;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(h) != FILE_TYPE_DISK)
    error = kErrorNotRegular;
  else
    error = CheckOwner(h);
  if (error != 0) {
    CloseHandle(h);
    return error;
  }
  handle = reinterpret_cast<TOsHandle>(h);
  return 0;
}

bool OsNotOwned(TOsError error) {
  return error == kErrorNotOwned;
}

TOsError OsIdentityAt(const TOsFolder& folder, const std::string& name, TOsIdentity& identity) {
  const HANDLE h =
      CreateFileA(JoinedPath(folder, name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const TOsError error = HandleIdentity(h, identity) ? 0 : LastError();
  CloseHandle(h);
  return error;
}

TOsError OsFileIdentity(TOsHandle handle, TOsIdentity& identity) {
  return HandleIdentity(Win(handle), identity) ? 0 : LastError();
}

TOsError OsCreateNewAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle) {
  return OsCreateNew(JoinedPath(folder, name), handle);
}

// Windows makes no file without a name that could take one later: the caller makes a named file.
TOsError OsCreateUnnamedAt(const TOsFolder& /*folder*/, TOsHandle& /*handle*/) {
  return ERROR_NOT_SUPPORTED;
}

TOsError OsNameUnnamedAt(TOsHandle /*handle*/, const TOsFolder& /*folder*/, const std::string& /*name*/) {
  return ERROR_NOT_SUPPORTED;
}

TOsError OsRenameAt(const TOsFolder& fromFolder, const std::string& from, const TOsFolder& toFolder,
                    const std::string& to, bool replace) {
  // With write-through the call returns after the move has reached the disk. Without replace, an
  // existing target makes it fail with an error that OsNameTaken knows.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExA(JoinedPath(fromFolder, from).c_str(), JoinedPath(toFolder, to).c_str(), flags)) return LastError();
  return 0;
}

TOsError OsRemoveAt(const TOsFolder& folder, const std::string& name) {
  return OsRemove(JoinedPath(folder, name));
}

TOsError OsMakeFolderAt(const TOsFolder& folder, const std::string& name) {
  return OsMakeDirectory(JoinedPath(folder, name));
}

TOsError OsRemoveFolderAt(const TOsFolder& folder, const std::string& name) {
  return OsRemoveDirectory(JoinedPath(folder, name));
}

// The handle needs write access, so one from OsOpenRead is refused.
TOsError OsFlush(TOsHandle handle) {
  if (!FlushFileBuffers(Win(handle))) return LastError();
  return 0;
}

TOsError OsFlushFileAt(const TOsFolder& folder, const std::string& name) {
  // FlushFileBuffers needs a handle that may write.
  const HANDLE h = CreateFileA(JoinedPath(folder, name).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  // The error is fetched before CloseHandle can change it.
  const TOsError error = FlushFileBuffers(h) ? 0 : LastError();
  CloseHandle(h);
  return error;
}

// No directory is flushed here, and 0 says just that; OsRenameAt asks for write-through on its own
// moves.
TOsError OsFlushFolder(const TOsFolder& /*folder*/) {
  return 0;
}

void OsStartWriteback(TOsHandle /*handle*/, std::uint64_t /*position*/, std::uint64_t /*count*/) {}

const bool kOsStartsWriteback = false;

TOsError OsDuplicate(TOsHandle handle, TOsHandle& copy) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), Win(handle), GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return LastError();
  copy = reinterpret_cast<TOsHandle>(duplicate);
  return 0;
}

// Locks one byte at offset 0, which works on an empty file too, and returns at once if another
// handle holds it. The lock lasts until the handle is closed. It is mandatory, so other handles
// cannot read or write that byte meanwhile.
TOsError OsTryLock(TOsHandle handle) {
  OVERLAPPED at{};
  if (!LockFileEx(Win(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return LastError();
  return 0;
}

// A sharing violation comes from opening the file, a lock violation from OsTryLock or from
// touching the locked byte.
bool OsLockedElsewhere(TOsError error) {
  return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION;
}

// Works on the text of the name, so the file need not exist. In C:\data, a.txt first asks for 14
// bytes, the ending zero included, and then yields a length of 13. absolute changes only on
// success.
TOsError OsAbsolutePath(const std::string& path, std::string& absolute) {
  // The size asked for first, then the name; the current directory may
  // change in between only if another thread changes it.
  const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return LastError();
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  if (length == 0) return LastError();
  if (length >= size) return ERROR_FILENAME_EXCED_RANGE;
  full.resize(length);
  absolute = std::move(full);
  return 0;
}

// Expanding the name first turns forward slashes into backslashes and resolves C:a.txt, so one
// search for a backslash is enough. If expansion fails or does not fit, the path is searched as
// given. A path that ends in a separator gives an empty name.
std::string OsFileName(const std::string& path) {
  char full[MAX_PATH];
  char* part = nullptr;
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, &part);
  std::string name = length > 0 && length < MAX_PATH ? std::string(full, length) : path;
  const std::size_t slash = name.find_last_of('\\');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Converts in place by the system's ANSI rules, byte count unchanged; an empty text has nothing to
// convert.
void OsUpperCase(std::string& text) {
  if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
}

bool OsIsConsole(TOsStream stream) {
  // The NUL device passes _isatty; only a real console has a console mode.
  DWORD mode = 0;
  const int fd = stream == TOsStream::Output ? 1 : 2;
  return _isatty(fd) != 0 && GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

// Goes past the buffers of the C runtime, so text still waiting in stdout would come out later
// than this. Line ends are not translated either: the caller writes CR LF itself.
TOsError OsWriteStream(TOsStream stream, const void* buffer, std::size_t count) {
  return WriteHandle(StreamHandle(stream), buffer, count);
}

bool OsIsClosedPipe(TOsError error) {
  // Windows says "the pipe is being closed", "has been ended" or (wine, for
  // a pipe of the host) "not connected".
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

void OsEndByClosedPipe() {
  // Skips exit handlers, destructors and the flushing of stdio buffers, which could write to the
  // closed pipe again.
  std::_Exit(1);
}

std::string_view OsErrorText(TOsError error, char* buffer, std::size_t size) {
  if (error == kErrorNotRegular) return "not a regular file";
  if (error == kErrorNotOwned) return "owned by another user";
  const DWORD room = size < 0xFFFF ? static_cast<DWORD>(size) : 0xFFFF;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, buffer, room, nullptr);
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
    --length;
  if (length == 0) {
    const int written = std::snprintf(buffer, size, "system error %lu", static_cast<unsigned long>(error));
    length = written > 0 ? static_cast<DWORD>(written) : 0;
  }
  return std::string_view(buffer, length < size ? length : size - 1);
}

std::uint64_t OsRaiseOpenFileLimit() {
  return std::uint64_t{1} << 24;
}

// Fills the bytes in pieces because the system call takes a 32-bit count. After a failure the
// buffer may be partly filled and must not be used.
TOsError OsRandomBytes(void* bytes, std::size_t count) {
  auto* at = static_cast<unsigned char*>(bytes);
  while (count > 0) {
    const ULONG piece = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
    // The null algorithm handle is valid only together with this flag.
    const NTSTATUS status = ::BCryptGenRandom(nullptr, at, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // The status is an NTSTATUS, not a Win32 error number, so one general error that OsErrorText
    // can look up stands for it.
    if (status != 0) return static_cast<TOsError>(ERROR_GEN_FAILURE);
    at += piece;
    count -= piece;
  }
  return 0;
}

TOsError OsOpenBrowser(const std::string& path) {
  // The path is in the ANSI code page, as every path of these calls.
  const auto result =
      reinterpret_cast<INT_PTR>(::ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values above 32 tell success; the others are old error codes.
  return result > 32 ? 0 : static_cast<TOsError>(ERROR_FILE_NOT_FOUND);
}

std::string OsRuntimeFolder() {
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof path, path);
  if (length == 0 || length > MAX_PATH) return ".";
  std::string folder(path, length);
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

TOsError OsCreatePrivate(const std::string& path, TOsHandle& handle) {
  // The temporary folder is the user's own; the file takes its rights.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle = reinterpret_cast<TOsHandle>(h);
  return 0;
}
