/*
 * Turns the error values of the file layer into calls of the failure path, so callers continue
 * only when an operation has succeeded. System errors go through FailOs with their code, while an
 * early end of file, which carries no code, goes through Fail with a fixed reason.
 */
#include "file_or_fail.h"

#include "fail.h"

void CreateOutputFile(TFile& file, const std::string& path, const TOpenInputs& inputs) {
  const TOsError error = CreateOutput(file, path, inputs);
  // Uses the path argument because file.Path is not set when creation fails.
  if (error != 0) FailOs("create", path, error);
}

std::size_t ReadSome(TFile& file, void* buffer, std::size_t count) {
  std::size_t got = 0;
  const TOsError error = ReadUpTo(file, buffer, count, got);
  if (error != 0) FailOs("read", file.Path, error);
  return got;
}

// On false, the bytes before the end are already in buffer and the stream has moved past them.
bool ReadExact(TFile& file, void* buffer, std::size_t count) {
  return ReadSome(file, buffer, count) == count;
}

void ReadAll(TFile& file, void* buffer, std::size_t count) {
  if (!ReadExact(file, buffer, count)) Fail("read", file.Path, kUnexpectedEnd);
}

void ReadAllAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count) {
  std::size_t got = 0;
  const TOsError error = ReadAt(file, position, buffer, count, got);
  if (error != 0) FailOs("read", file.Path, error);
  if (got != count) Fail("read", file.Path, kUnexpectedEnd);
}

void WriteAllAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count) {
  if (const TOsError error = WriteAt(file, position, buffer, count); error != 0) FailOs("write", file.Path, error);
}

void WriteAll(TFile& file, const void* buffer, std::size_t count) {
  const TOsError error = OsWrite(file.Handle, buffer, count);
  if (error != 0) FailOs("write", file.Path, error);
  // Reached only after a whole write, so Position never counts bytes of a failed one.
  file.Position += static_cast<std::int64_t>(count);
}

void SeekTo(TFile& file, std::int32_t position) {
  const TOsError error = MoveTo(file, position);
  if (error != 0) FailOs("seek", file.Path, error);
}

std::uint64_t FileSize(TFile& file) {
  std::uint64_t size = 0;
  const TOsError error = QuerySize(file, size);
  if (error != 0) FailOs("size", file.Path, error);
  return size;
}

void SeekToOffset(TFile& file, std::int64_t position) {
  // Seeks even when Position already equals the target, unlike SeekTo, which goes through MoveTo
  // and may skip the call.
  const TOsError error = OsSeek(file.Handle, position);
  if (error != 0) FailOs("seek", file.Path, error);
  file.Position = position;
}

void CutOutputTo(TFile& output, std::uint64_t size) {
  TOsError error = OsSetSize(output.Handle, size);
  // Setting the size need not move the stream; without this seek, a stream left past the cut would
  // write beyond the new end.
  if (error == 0) error = OsSeek(output.Handle, static_cast<std::int64_t>(size));
  if (error != 0) FailOs("truncate", output.Path, error);
  output.Position = static_cast<std::int64_t>(size);
}

void CloseOutput(TFile& file) {
  const TOsError error = CloseFile(file);
  // CloseFile keeps Path, so the report can still name the file.
  if (error != 0) FailOs("close", file.Path, error);
}
