// The one seam between the programs and the operating system: files,
// directory search, console and process set-up. Implemented once per platform
// (platform_posix.cpp, platform_win32.cpp); nothing else includes an OS
// header. Nothing here keeps state of its own but the interruption handler,
// which is the process's by nature. Calls that can fail in a way worth reporting return a TOsError, 0
// on success or a platform error code that OsErrorText turns into the
// system's own text; the few whose failure is an expected outcome say so
// with a bool or an enum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using TOsHandle = std::intptr_t;
using TOsError = int;

inline constexpr TOsHandle kNoHandle = -1;

// Two paths name the same file or directory when their identities are equal.
struct TOsIdentity {
  std::uint64_t Volume = 0;
  std::uint64_t File = 0;
  bool operator==(const TOsIdentity&) const = default;
};

// Ignores the signals that would otherwise end the process on a closed pipe
// or an exceeded file size limit, so those failures come back as errors.
void OsInitProcess();

// Opens an existing regular file for reading only, denying other writers
// where the platform can; never blocks. Gives the system's error, or one of
// the seam's own for a file that is not a regular one, and the identity of
// the file opened.
TOsError OsOpenRead(const std::string& path, TOsHandle& handle, TOsIdentity& identity);

// Creates a file for reading and writing, shared for reading and writing,
// replacing whatever holds the name. On POSIX a taken name is removed and a
// new regular file made in its place, so nothing is written through a link
// and no FIFO or device is opened; a directory, or an entry that is one of
// keep (the inputs the caller holds open, which POSIX has no sharing modes
// to protect), is refused. On Windows the system replaces an existing file
// in place, and its sharing modes refuse an open input without keep.
TOsError OsCreate(const std::string& path, std::span<const TOsIdentity> keep, TOsHandle& handle);

// Reads up to count bytes, stopping early only at the end of the file.
TOsError OsRead(TOsHandle handle, void* buffer, std::size_t count, std::size_t& got);

// Reads up to count bytes at position, stopping early only at the end of the
// file. Safe from several threads at once on one handle; on POSIX it leaves
// the stream position alone, on Windows it moves it, so a handle is read
// either at positions or as a stream.
TOsError OsReadAt(TOsHandle handle, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got);

// What the system answers to a position it cannot take (a negative one), for
// readers that position themselves without asking it.
extern const TOsError kOsInvalidPosition;

// Writes all count bytes or fails.
TOsError OsWrite(TOsHandle handle, const void* buffer, std::size_t count);

// Writes all count bytes at position or fails. Safe from several threads at
// once on one handle, each at places of its own; as OsReadAt, it leaves the
// stream position alone on POSIX and moves it on Windows.
TOsError OsWriteAt(TOsHandle handle, std::uint64_t position, const void* buffer, std::size_t count);

// Moves to an absolute position; a negative position is refused by the system.
TOsError OsSeek(TOsHandle handle, std::int64_t position);

TOsError OsFileSize(TOsHandle handle, std::uint64_t& size);

// Sets the size of a file open for writing, cutting it or extending it with zeros.
TOsError OsSetSize(TOsHandle handle, std::uint64_t size);

// The answer of OsCopy when the system cannot copy between the two files
// (another file system, a kind of file it cannot copy, no such call): the
// caller reads and writes instead.
inline constexpr TOsError kOsCopyUnsupported = -2;

// Copies count bytes from the position of from to the position of to inside
// the system (sharing the blocks where the file system can), advancing both
// positions as a read and a write would; copied tells how many went. Fewer
// than count with 0 returned means the input ended first.
TOsError OsCopy(TOsHandle from, TOsHandle to, std::uint64_t count, std::uint64_t& copied);

// As OsCopy, from offset of from to position of to, leaving both streams
// alone. Safe from several threads at once on one output, each at places of
// its own, beside OsWriteAt.
TOsError OsCopyAt(TOsHandle from, std::uint64_t offset, TOsHandle to, std::uint64_t position, std::uint64_t count,
                  std::uint64_t& copied);

// The answer of OsSendFileRange where the system has no call for it: the
// caller reads the file and writes its bytes to the socket itself.
inline constexpr TOsError kOsSendUnsupported = -5;

// Sends up to count bytes of file from offset to a connected stream socket
// (its native handle) inside the system, without their passing through the
// process (Linux: sendfile); one call, which does not wait when the socket
// does not (the server's never do). sent tells how many went: on 0 returned
// fewer than count means the socket took no more for now, and none at all
// the end of the file. OsWouldBlock tells the error of a socket that takes
// nothing now.
TOsError OsSendFileRange(TOsHandle socket, TOsHandle file, std::uint64_t offset, std::size_t count, std::size_t& sent);
bool OsWouldBlock(TOsError error);

TOsError OsClose(TOsHandle handle);

enum class TOsSearch {
  Complete,    // the directory was read to its end
  NotStarted,  // it cannot be searched: it cannot be opened, the pattern is
               // empty, or (where the system searches by pattern) nothing matches
  Failed,      // reading it failed midway; error holds why, names is incomplete
};

// The names of the plain files (and dangling links) in the directory of mask
// whose name matches the mask's last component, in directory order. Reports
// nothing itself.
TOsSearch OsFindFiles(const std::string& mask, std::vector<std::string>& names, TOsError& error);

// The identity of what path names, links followed; the error when it cannot be looked at.
TOsError OsIdentity(const std::string& path, TOsIdentity& identity);

// The identity of the directory that holds the file path names, after every
// link on the way has been followed; the error when it cannot be looked at.
TOsError OsHoldingDirectory(const std::string& path, TOsIdentity& identity);

enum class TOsEntryKind { File, Directory, Other };

struct TOsEntry {
  std::string Name;
  TOsEntryKind Kind = TOsEntryKind::Other;  // what it is once links are followed
  // The name holds a link, or may: a Windows listing does not tell every
  // kind of link from a file, so there it is true for every entry.
  bool Link = false;
};

// Every entry of a directory but "." and "..", in directory order.
TOsError OsListDirectory(const std::string& directory, std::vector<TOsEntry>& entries);

// What path names once links are followed; the error when it cannot be
// looked at (OsNoSuchFile tells when nothing holds the name).
TOsError OsPathKind(const std::string& path, TOsEntryKind& kind);

// Creates a new file for reading and writing; fails, and tells so with
// OsNameTaken, when the name is taken by anything, a dangling link included.
TOsError OsCreateNew(const std::string& path, TOsHandle& handle);
bool OsNameTaken(TOsError error);
// Whether an error says that nothing holds the name.
bool OsNoSuchFile(TOsError error);

// Creates a file for reading and writing in the system's folder for
// temporary files (POSIX: TMPDIR, else /tmp), which folder names, that no
// way the process ends leaves behind: it has no name (POSIX: made without
// one, or removed at once), or the system deletes it as its handle closes
// (Windows).
TOsError OsCreateScratch(std::string& folder, TOsHandle& handle);

// Gives the file at from the name to in the same directory, replacing
// whatever file or link holds it (the link itself, never what it leads to).
TOsError OsRename(const std::string& from, const std::string& to);

// Removes a file; safe to call from an interruption handler (below).
TOsError OsRemove(const std::string& path);

// Calls handler(context) when the user interrupts the program or the system asks it
// to end (POSIX: SIGINT, SIGTERM and SIGHUP, each unless it is ignored;
// Windows: the console's Ctrl+C, Ctrl+Break and close events), then lets the
// program end as it would have without one. handler must neither allocate
// nor wait: it removes files with OsRemove or the folder calls below and
// returns. It runs once, whatever number of interruptions come: while it
// runs the others wait, and once it is done the first one ends the program.
using TOsInterruptHandler = void (*)(void* context);
void OsOnInterrupt(TOsInterruptHandler handler, void* context);

// The signal numbers by which the user or the system asks a server to end,
// for a program that waits for them itself rather than through
// OsOnInterrupt: POSIX: SIGINT, SIGTERM and SIGHUP, each unless it is
// ignored (nohup, a background job); Windows: SIGINT and SIGTERM.
std::vector<int> OsEndSignals();

// Between these two an interruption waits (POSIX: the signals are blocked;
// Windows: the console handler waits), and takes effect at the unblocking,
// so that the steps between them are done whole or not begun. The calls
// nest; only the program's own thread makes them.
void OsBlockInterrupts();
void OsUnblockInterrupts();

// Starts body on a thread of its own that never takes an interruption
// (POSIX: the signals of OsOnInterrupt are blocked on it from its start to
// its end), so that the handler runs on the program's own thread, and
// OsBlockInterrupts there holds back every interruption of the process.
// Windows: a plain thread; the console handler runs on one of the system's.
std::thread OsStartThread(std::function<void()> body);

// Makes a directory; OsNameTaken tells when something holds the name already.
TOsError OsMakeDirectory(const std::string& path);

// A folder held open for a run. Every file a run creates, renames or
// removes in it goes through the handle, so that a folder renamed or swapped
// for a link after it was opened and checked receives nothing. POSIX: the
// descriptor, which the *at calls use. Windows: a handle that denies the
// folder's renaming and removal while it is open, and the folder's final path
// (no links in it), to which the calls join the names.
struct TOsFolder {
  TOsHandle Handle = kNoHandle;
  std::string Path;
};

// Opens an existing folder, a link at path followed (the folder it leads to
// is the one held); not a folder gives the system's error for one.
TOsError OsOpenFolder(const std::string& path, TOsFolder& folder);
// Opens the folder name in parent; with follow false a link there is refused.
TOsError OsOpenFolderAt(const TOsFolder& parent, const std::string& name, bool follow, TOsFolder& folder);
// Whether the error says that the name held a link (OsOpenFolderAt without follow).
bool OsIsLink(TOsError error);
// Closes the handle; the folder is then no longer held. Safe in an interruption handler.
void OsCloseFolder(TOsFolder& folder);
// The identity of the folder held.
TOsError OsFolderIdentity(const TOsFolder& folder, TOsIdentity& identity);
// Whether the folder's path still leads to the folder held (Windows, where
// the calls go by the path); always 0 on POSIX, where they go by the handle.
TOsError OsVerifyFolder(const TOsFolder& folder);
// Every entry of the folder but "." and "..", in directory order; Kind with links followed.
TOsError OsListFolder(const TOsFolder& folder, std::vector<TOsEntry>& entries);
// What holds name in the folder, a link not followed (a link is Other);
// OsNoSuchFile tells when nothing does.
TOsError OsEntryKindAt(const TOsFolder& folder, const std::string& name, TOsEntryKind& kind);
// OsOpenRead for the file name in the folder (a link at name followed).
TOsError OsOpenReadAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle, TOsIdentity& identity);
// OsOpenReadAt for a name that a listing of the folder (OsListFolder) gave
// as a regular file, not a link: the listing's look stands for the one made
// before opening, and a link put at the name since is refused (OsIsLink).
// One look at the file opened gives its identity and its size.
TOsError OsOpenListedFileAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle, TOsIdentity& identity,
                            std::uint64_t& size);
// Opens the regular file name in the folder for reading, as OsOpenReadAt,
// but refuses a link at name (OsIsLink) and a file that the user who runs
// the process does not own (OsNotOwned; for root, one that root does not
// own): for a file of the process's own making that someone else may have
// put in its place.
TOsError OsOpenOwnFileAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle);
bool OsNotOwned(TOsError error);
// The identity of what holds name in the folder, a link not followed;
// OsNoSuchFile tells when nothing does. Safe in an interruption handler.
TOsError OsIdentityAt(const TOsFolder& folder, const std::string& name, TOsIdentity& identity);
// The identity of an open file.
TOsError OsFileIdentity(TOsHandle handle, TOsIdentity& identity);
// OsCreateNew for name in the folder: never through a link.
TOsError OsCreateNewAt(const TOsFolder& folder, const std::string& name, TOsHandle& handle);
// Creates a file for reading and writing on the folder's file system that
// no name leads to (POSIX: O_TMPFILE): nothing but the handle reaches it,
// and it goes when the handle closes, however the process ends, unless
// OsNameUnnamedAt gives it a name first. Where the system or the file
// system cannot make one (Windows; some file systems) it fails, and the
// caller makes a named file instead.
TOsError OsCreateUnnamedAt(const TOsFolder& folder, TOsHandle& handle);
// Gives the unnamed file open at handle (OsCreateUnnamedAt) the name name in
// the folder, on the file system it was made on; a taken name fails with
// OsNameTaken. A failure leaves the file unnamed.
TOsError OsNameUnnamedAt(TOsHandle handle, const TOsFolder& folder, const std::string& name);
// Gives the entry from in the folder fromFolder the name to in toFolder (one
// file system); with replace, whatever file or link holds to is replaced,
// without it a taken name fails with OsNameTaken. Safe in an interruption handler.
TOsError OsRenameAt(const TOsFolder& fromFolder, const std::string& from, const TOsFolder& toFolder,
                    const std::string& to, bool replace);
// Removes the file name in the folder. Safe in an interruption handler.
TOsError OsRemoveAt(const TOsFolder& folder, const std::string& name);
// Makes the folder name in the folder; OsNameTaken when the name is taken.
TOsError OsMakeFolderAt(const TOsFolder& folder, const std::string& name);
// Removes the empty folder name in the folder (on Windows it must not be held
// open). Safe in an interruption handler.
TOsError OsRemoveFolderAt(const TOsFolder& folder, const std::string& name);

// Writes what the system holds of the file to the disk (fsync,
// FlushFileBuffers), so that it survives a loss of power.
TOsError OsFlush(TOsHandle handle);
// The same for the file name in the folder (a link there is refused), once
// it is closed: after many files are written, flushing each then is far
// cheaper than flushing each as it is closed.
TOsError OsFlushFileAt(const TOsFolder& folder, const std::string& name);
// The same for the folder's entries, after names in it were made, changed or
// removed (POSIX: fsync of the folder; Windows keeps them through its
// renames, which are made written through, and flushes nothing here).
TOsError OsFlushFolder(const TOsFolder& folder);

// Starts writing to the disk what the system holds of count bytes of the
// file from position (count 0: to its end), without waiting for it (Linux:
// sync_file_range), so that the flush that follows finds them on their way
// or written. A hint that fails silently: a failure to write comes out at
// that flush. Nothing on Windows, whose FlushFileBuffers has no such part;
// kOsStartsWriteback tells whether it does anything.
void OsStartWriteback(TOsHandle handle, std::uint64_t position, std::uint64_t count);
extern const bool kOsStartsWriteback;

// A second handle of the file that handle is open on, to be closed by itself.
TOsError OsDuplicate(TOsHandle handle, TOsHandle& copy);

// Takes the only lock of an open file, without waiting; OsLockedElsewhere
// tells when another process holds it. The lock goes with the handle's close.
TOsError OsTryLock(TOsHandle handle);
bool OsLockedElsewhere(TOsError error);

// Removes an empty directory; safe to call from an interruption handler.
TOsError OsRemoveDirectory(const std::string& path);

// The path made absolute against the current directory, without looking at
// what it names: on POSIX the current directory and the path joined (an
// absolute path as it is), on Windows the system's full path name.
TOsError OsAbsolutePath(const std::string& path, std::string& absolute);

// The separator put between a directory and a name, and the end of a line in
// the text a program of the platform's own prints.
extern const char kOsDirectorySeparator;
extern const char kOsLineEnd[];

// The last component of path's full path name, which names the file.
std::string OsFileName(const std::string& path);

// Upper-cases single-byte text by the system's code page.
void OsUpperCase(std::string& text);

enum class TOsStream { Output, Error };
bool OsIsConsole(TOsStream stream);
TOsError OsWriteStream(TOsStream stream, const void* buffer, std::size_t count);

// Whether a write failed because nothing reads the stream any more: its
// pipe was closed at the other end.
bool OsIsClosedPipe(TOsError error);

// Ends the process as a closed pipe ends one that does not ignore it: on
// POSIX by SIGPIPE with its default action (a shell sees status 141), on
// Windows, which has no such signal, with status 1. Nothing is written.
[[noreturn]] void OsEndByClosedPipe();

// The system's text for an error, written into buffer when it has to be
// put together; no allocation, so that it serves reports of any failure.
std::string_view OsErrorText(TOsError error, char* buffer, std::size_t size);

// Lets the process hold as many files open at once as the system allows it
// (POSIX: the soft limit of open files raised to the hard one), for a
// program that holds every file it serves, and gives that number; Windows,
// which has no such limit, gives the number of handles a process can have.
std::uint64_t OsRaiseOpenFileLimit();

// Fills bytes with count bytes from the system's source of secure random
// numbers (getrandom, BCryptGenRandom).
TOsError OsRandomBytes(void* bytes, std::size_t count);

// Opens a file (an HTML page) with the system's launcher, without waiting
// for it: xdg-open on POSIX, the shell's open on Windows. The launcher's
// command line is readable by every user of the system: nothing secret goes
// on it. The launcher is reaped when it ends (POSIX: a thread waits for
// it), so that it never lingers for the program's life.
TOsError OsOpenBrowser(const std::string& path);

// The folder for this user's files of the session that others may not
// read: POSIX: XDG_RUNTIME_DIR, else TMPDIR, else /tmp; Windows: the
// temporary folder, which is the user's own.
std::string OsRuntimeFolder();

// Creates a new file for writing that only its owner may read (POSIX: mode
// 0600, never through a link); fails, telling so with OsNameTaken, when
// the name is taken.
TOsError OsCreatePrivate(const std::string& path, TOsHandle& handle);

// The characters that end the directory part of a file mask.
extern const char kOsPathSeparators[];

// How the system's full path names are made and compared. POSIX: '/'
// between components, names that differ in case are two. Windows: '\' or
// '/', names compared without regard to case, a root that is a drive or a
// share.
enum class TOsPathStyle { Posix, Windows };
extern const TOsPathStyle kOsPathStyle;
