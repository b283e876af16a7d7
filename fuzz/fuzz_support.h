// What the fuzz targets share: failures that unwind instead of ending the
// process, inputs as anonymous in-memory files, and a private scratch
// directory as the current directory for output files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown where the tools would end the run with status 1: by the failure
// path once its report is out, and for an allocation that fails, which the
// targets catch as the run frame would.
struct TRunFailure {};

// While one lives, allocations beyond a limit fail, as under an address-space
// limit, so that the tools' handling of a failed allocation is exercised.
struct TAllocationLimit {
  explicit TAllocationLimit(std::size_t bytes);
  ~TAllocationLimit();
};

// The input as an anonymous in-memory file; the path opens it.
struct TMemoryFile {
  int Fd = -1;
  std::string Path;
  TMemoryFile(const std::uint8_t* data, std::size_t size);
  ~TMemoryFile();
};

// Once per process: failures that unwind, standard output to /dev/null, and
// a fresh scratch directory as the current directory.
void PrepareFuzzProcess();

// Removes every file the last input made in the scratch directory.
void EmptyScratchDirectory();
