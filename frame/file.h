// The file layer: input files opened for reading, read as a stream or at
// positions, and the outputs a program creates. Every call reports what the
// system said (0 or its error) and ends nothing; a program's own step turns
// failures into its failure path (file_or_fail.h). No state beyond the
// files themselves: a TFile belongs to one thread, except that ReadAt and
// QuerySize may be called on one open input from any number of threads, and
// WriteAt on one output, each thread at places of its own.
#pragma once

#include "bytes.h"
#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TWriteback;

struct TFile {
  TOsHandle Handle = kNoHandle;
  std::string Path;           // as the user or the walker gave it; names the file in reports
  std::int64_t Position = 0;  // where the next read or write goes, so a seek there can be left out
  TOsIdentity Identity;       // of an input, as it was opened
  // For an output whose bytes are started on their way to the disk as they
  // are written (kWritebackStretch), for a flush that follows soon: the
  // thread that starts them (writeback.h).
  TWriteback* Writeback = nullptr;

  TFile() = default;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  // A file still open here was left by an unwinding failure; it is closed
  // without a report, as the process end would.
  ~TFile();
};

// An output that starts writeback does so once the bytes written at places
// (WriteAt, CopyInSystemAt) reach the end of each stretch of this size: few
// calls, and the disk busy while the rest is written.
inline constexpr std::uint64_t kWritebackStretch = std::uint64_t{8} << 20;

// Starts what the file holds from position on to the disk (QueueWriteback),
// when it is an output that starts writeback: as it is closed, say.
void StartWritebackFrom(const TFile& file, std::uint64_t position);

// The inputs a run holds open, which no output it creates may replace. Each
// run has its own; the walker adds the file it hands to the handler.
struct TOpenInputs {
  std::vector<TOsIdentity> Files;
};
void AddOpenInput(TOpenInputs& inputs, const TFile& file);
void RemoveOpenInput(TOpenInputs& inputs, const TFile& file);

// Opens an existing file read-only, denying other writers where the
// platform can; 0, or why it cannot be opened. Nothing is printed.
TOsError OpenForReading(TFile& file, const std::string& path);

// Creates or replaces an output file, never one of the open inputs.
TOsError CreateOutput(TFile& file, const std::string& path, const TOpenInputs& inputs);

// Creates an output file where nothing holds the name (OsCreateNew): a name
// that anything holds, a dangling link too, is left as it is and fails with
// OsNameTaken.
TOsError CreateNewOutput(TFile& file, const std::string& path);

// Creates a scratch file that no way the process ends leaves behind
// (OsCreateScratch); its Path is the folder it lies in, for reports.
TOsError CreateScratch(TFile& file);

// Reads up to count bytes from the stream position; fewer only at the end.
TOsError ReadUpTo(TFile& file, void* buffer, std::size_t count, std::size_t& got);

// Reads up to count bytes at position, leaving the stream alone where the
// platform can (see OsReadAt); fewer only at the end of the file.
TOsError ReadAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got);

// Writes all count bytes at position, leaving the stream alone where the
// platform can (see OsWriteAt).
TOsError WriteAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count);

// Moves the stream to position; a seek to where it is already is left out.
TOsError MoveTo(TFile& file, std::int64_t position);

// Reads and writes at positions move the stream on Windows: once they are
// done, this makes the next MoveTo seek wherever the stream is.
void ForgetStreamPosition(TFile& file);

TOsError QuerySize(const TFile& file, std::uint64_t& size);

enum class TSystemCopy {
  Done,         // every byte went
  Unsupported,  // the system cannot copy between these files: read and write them
  Incomplete,   // an error or the end of the input came first
};

// Copies count bytes from the position of from to that of to inside the
// system. Unless it is Done, the positions of both files are where the copy
// stopped: the caller puts the piece back and does it again by reading and
// writing, which reports the failure in the usual way.
TSystemCopy CopyInSystem(TFile& from, TFile& to, std::uint64_t count);

// Copies count bytes from offset of from to position of to inside the
// system, leaving both streams alone (OsCopyAt); unless it is Done, the
// caller does the piece again by reading and writing at positions.
TSystemCopy CopyInSystemAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position,
                           std::uint64_t count);

// The path of name in folder, with the platform's separator unless the
// folder ends in one.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Closes an input file; its errors do not matter once its bytes are read.
void CloseInput(TFile& file);

// Closes a file and gives what the system said (a late write error).
TOsError CloseFile(TFile& file);
