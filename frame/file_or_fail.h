// File operations for a program's own step: each one that the system
// refuses ends the run through the failure path (fail.h), naming the file.
// Expected outcomes (the end of a file) still come back as values. For the
// program's own thread, and the tasks of a worker pool (worker_pool.h),
// which carries their failures back to it, as the failure path is.
#pragma once

#include "file.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Creates or replaces an output file, never one of the run's open inputs.
void CreateOutputFile(TFile& file, const std::string& path, const TOpenInputs& inputs);

// Reads up to count bytes; fewer only at the end of the file.
std::size_t ReadSome(TFile& file, void* buffer, std::size_t count);

// Reads exactly count bytes; the end of the file ends the run.
void ReadAll(TFile& file, void* buffer, std::size_t count);

// Reads exactly count bytes at position (ReadAt); the end of the file ends
// the run. On Windows this moves the stream, which must be set before it is
// read as a stream again.
void ReadAllAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count);

void WriteAll(TFile& file, const void* buffer, std::size_t count);

// Writes all count bytes at position (WriteAt), leaving the file's Position
// as it is; on Windows the stream moves (ForgetStreamPosition).
void WriteAllAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count);

// Positions are signed 32-bit byte counts; a negative one is refused.
void SeekTo(TFile& file, std::int32_t position);

std::uint64_t FileSize(TFile& file);

// Moves to any 64-bit offset of a file, for the copies and rewrites of the
// programs' own layouts (SeekTo above takes the format's 32-bit positions).
void SeekToOffset(TFile& file, std::int64_t position);

// Cuts an output file to size bytes and goes on writing at its end.
void CutOutputTo(TFile& output, std::uint64_t size);

// Closes an output file; a failure (a late write error) ends the run.
void CloseOutput(TFile& file);
