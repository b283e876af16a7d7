// Files as the programs use them: opening an existing file for reading, creating
// output files, and reads, writes and positioning that end the run through the
// failure path when the system refuses them. Expected outcomes (a file that
// cannot be opened, the end of a file) come back as values.
#pragma once

#include "bytes.h"
#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TFile {
  TOsHandle Handle = kNoHandle;
  std::string Path;  // as the user or the walker gave it; names the file in reports
  std::int64_t Position = 0;  // where the next read or write goes, so a seek there can be left out

  TFile() = default;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  // A file still open here was left by an unwinding failure; it is closed
  // without a report, as the process end would.
  ~TFile();
};

// Opens an existing file read-only, denying other writers where the platform
// can. False when it cannot be opened; nothing is printed.
bool OpenForReading(TFile& file, const std::string& path);

// Creates or replaces an output file; failure ends the run.
void CreateOutputFile(TFile& file, const std::string& path);

// Reads up to count bytes; fewer only at the end of the file.
std::size_t ReadSome(TFile& file, void* buffer, std::size_t count);

// Reads exactly count bytes; false when the file ends first.
bool ReadExact(TFile& file, void* buffer, std::size_t count);

// Reads exactly count bytes; the end of the file ends the run.
void ReadAll(TFile& file, void* buffer, std::size_t count);

void WriteAll(TFile& file, const void* buffer, std::size_t count);

// Positions are signed 32-bit byte counts; a negative one is refused.
void SeekTo(TFile& file, std::int32_t position);

std::uint64_t FileSize(TFile& file);

// Moves to any 64-bit offset of a file, for the copies and rewrites of the
// programs' own layouts (SeekTo above takes the format's 32-bit positions).
void SeekToOffset(TFile& file, std::int64_t position);

// Cuts an output file to size bytes and goes on writing at its end.
void CutOutputTo(TFile& output, std::uint64_t size);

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

// The path of name in folder, with the platform's separator unless the
// folder ends in one.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Closes an input file; its errors do not matter once its bytes are read.
void CloseInput(TFile& file);

// Closes an output file; a failure (a late write error) ends the run.
void CloseOutput(TFile& file);
