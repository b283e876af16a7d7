#include "file.h"

#include "fail.h"

TFile::~TFile() {
  if (Handle != kNoHandle) (void)OsClose(Handle);
}

bool OpenForReading(TFile& file, const std::string& path) {
  TOsHandle handle = kNoHandle;
  if (!OsOpenRead(path, handle)) return false;
  file.Handle = handle;
  file.Path = path;
  file.Position = 0;
  return true;
}

void CreateOutputFile(TFile& file, const std::string& path) {
  TOsHandle handle = kNoHandle;
  const TOsError error = OsCreate(path, handle);
  if (error != 0) FailOs("create", path, error);
  file.Handle = handle;
  file.Path = path;
  file.Position = 0;
}

std::size_t ReadSome(TFile& file, void* buffer, std::size_t count) {
  std::size_t got = 0;
  const TOsError error = OsRead(file.Handle, buffer, count, got);
  file.Position += static_cast<std::int64_t>(got);
  if (error != 0) FailOs("read", file.Path, error);
  return got;
}

bool ReadExact(TFile& file, void* buffer, std::size_t count) {
  return ReadSome(file, buffer, count) == count;
}

void ReadAll(TFile& file, void* buffer, std::size_t count) {
  if (!ReadExact(file, buffer, count)) Fail("read", file.Path, kUnexpectedEnd);
}

void WriteAll(TFile& file, const void* buffer, std::size_t count) {
  const TOsError error = OsWrite(file.Handle, buffer, count);
  if (error != 0) FailOs("write", file.Path, error);
  file.Position += static_cast<std::int64_t>(count);
}

void SeekTo(TFile& file, std::int32_t position) {
  if (position == file.Position) return;
  const TOsError error = OsSeek(file.Handle, position);
  if (error != 0) FailOs("seek", file.Path, error);
  file.Position = position;
}

std::uint64_t FileSize(TFile& file) {
  std::uint64_t size = 0;
  const TOsError error = OsFileSize(file.Handle, size);
  if (error != 0) FailOs("size", file.Path, error);
  return size;
}

void SeekToOffset(TFile& file, std::int64_t position) {
  const TOsError error = OsSeek(file.Handle, position);
  if (error != 0) FailOs("seek", file.Path, error);
  file.Position = position;
}

void CutOutputTo(TFile& output, std::uint64_t size) {
  TOsError error = OsSetSize(output.Handle, size);
  if (error == 0) error = OsSeek(output.Handle, static_cast<std::int64_t>(size));
  if (error != 0) FailOs("truncate", output.Path, error);
  output.Position = static_cast<std::int64_t>(size);
}

TSystemCopy CopyInSystem(TFile& from, TFile& to, std::uint64_t count) {
  std::uint64_t copied = 0;
  const TOsError error = OsCopy(from.Handle, to.Handle, count, copied);
  from.Position += static_cast<std::int64_t>(copied);
  to.Position += static_cast<std::int64_t>(copied);
  if (error == kOsCopyUnsupported) return TSystemCopy::Unsupported;
  return error == 0 && copied == count ? TSystemCopy::Done : TSystemCopy::Incomplete;
}

void CloseInput(TFile& file) {
  if (file.Handle != kNoHandle) (void)OsClose(file.Handle);
  file.Handle = kNoHandle;
}

void CloseOutput(TFile& file) {
  const TOsError error = OsClose(file.Handle);
  file.Handle = kNoHandle;
  if (error != 0) FailOs("close", file.Path, error);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == kOsDirectorySeparator || last == '/') return folder + name;
  return folder + kOsDirectorySeparator + name;
}
