/*
 * Calls the file operations and turns a nonzero TOsError into a TFailure with the operation's name
 * and the file's path; an empty optional means success. Steps that go straight to OsWrite, OsSeek
 * or OsSetSize set Position themselves, and only after success. The positioned steps take a const
 * file and leave Position alone.
 */
#include "file_steps.h"

TFileStep TryReadSome(TFile& file, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (const TOsError error = ReadUpTo(file, buffer, count, got); error != 0)
    return OsFailureAt("read", file.Path, error);
  return std::nullopt;
}

TFileStep TryReadAll(TFile& file, void* buffer, std::size_t count) {
  std::size_t got = 0;
  if (auto failed = TryReadSome(file, buffer, count, got)) return failed;
  // A short read arrives without a system error: asked for 16 bytes with 10 left, got is 10, and
  // the failure carries the reason text with Error 0.
  if (got != count) return FailureAt("read", file.Path, std::string(kUnexpectedEnd));
  return std::nullopt;
}

TFileStep TryReadAllAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count) {
  std::size_t got = 0;
  if (const TOsError error = ReadAt(file, position, buffer, count, got); error != 0)
    return OsFailureAt("read", file.Path, error);
  if (got != count) return FailureAt("read", file.Path, std::string(kUnexpectedEnd));
  return std::nullopt;
}

TFileStep TryWriteAll(TFile& file, const void* buffer, std::size_t count) {
  if (const TOsError error = OsWrite(file.Handle, buffer, count); error != 0)
    return OsFailureAt("write", file.Path, error);
  file.Position += static_cast<std::int64_t>(count);
  return std::nullopt;
}

TFileStep TryWriteAllAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count) {
  if (const TOsError error = WriteAt(file, position, buffer, count); error != 0)
    return OsFailureAt("write", file.Path, error);
  return std::nullopt;
}

TFileStep TryFileSize(TFile& file, std::uint64_t& size) {
  size = 0;
  if (const TOsError error = QuerySize(file, size); error != 0) return OsFailureAt("size", file.Path, error);
  return std::nullopt;
}

TFileStep TrySeekToOffset(TFile& file, std::int64_t position) {
  if (const TOsError error = OsSeek(file.Handle, position); error != 0) return OsFailureAt("seek", file.Path, error);
  file.Position = position;
  return std::nullopt;
}

TFileStep TryCutOutputTo(TFile& output, std::uint64_t size) {
  TOsError error = OsSetSize(output.Handle, size);
  // Resizing does not move the stream: after cutting 100 bytes to 40, a write still at 100 would
  // leave a gap of 60 zero bytes.
  if (error == 0) error = OsSeek(output.Handle, static_cast<std::int64_t>(size));
  if (error != 0) return OsFailureAt("truncate", output.Path, error);
  output.Position = static_cast<std::int64_t>(size);
  return std::nullopt;
}

TFileStep TryCloseOutput(TFile& file) {
  // The path is read after CloseFile, which must therefore leave it in place.
  if (const TOsError error = CloseFile(file); error != 0) return OsFailureAt("close", file.Path, error);
  return std::nullopt;
}
