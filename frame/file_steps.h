// The file operations that a step cannot do without, reporting what went
// wrong instead of ending the run: each gives the failure (TFailure: the
// operation, the file's path, the system's error or the reason), or none.
// For library code, which reports; file_or_fail.h turns each of them into
// the failure path for a program's own step. Expected outcomes (the end of
// a file) come back as values where the caller decides. Safe from any
// thread on files of its own, and at positions on a shared one.
#pragma once

#include "file.h"
#include "outcome.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using TFileStep = std::optional<TFailure>;

// Takes body's step with path as the file being handled: an allocation that
// fails inside it is the failure "allocate PATH: out of memory", as
// WithHandledFile (run.h) reports it for a program's step.
template <class TBody>
TFileStep WithMemoryOf(std::string_view path, TBody&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // a size beyond what any allocation can have
  }
  return FailureAt("allocate", std::string(path), std::string(kOutOfMemory));
}

// Reads up to count bytes into got; fewer only at the end of the file.
[[nodiscard]] TFileStep TryReadSome(TFile& file, void* buffer, std::size_t count, std::size_t& got);
// Reads exactly count bytes; the end of the file first is a failure ("unexpected end of file").
[[nodiscard]] TFileStep TryReadAll(TFile& file, void* buffer, std::size_t count);
// The same at position (ReadAt).
[[nodiscard]] TFileStep TryReadAllAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count);
[[nodiscard]] TFileStep TryWriteAll(TFile& file, const void* buffer, std::size_t count);
// Writes all count bytes at position (WriteAt), leaving the file's Position as it is.
[[nodiscard]] TFileStep TryWriteAllAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count);
[[nodiscard]] TFileStep TryFileSize(TFile& file, std::uint64_t& size);
// Moves to any 64-bit offset of the file.
[[nodiscard]] TFileStep TrySeekToOffset(TFile& file, std::int64_t position);
// Cuts an output file to size bytes and goes on writing at its end.
[[nodiscard]] TFileStep TryCutOutputTo(TFile& output, std::uint64_t size);
// Closes an output file; a late write error comes out here.
[[nodiscard]] TFileStep TryCloseOutput(TFile& file);
