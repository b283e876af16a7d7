#include "file.h"

#include "writeback.h"

#include <algorithm>

TFile::~TFile() {
  if (Handle != kNoHandle) (void)OsClose(Handle);
}

namespace {

// After a write at position of count bytes: the stretches it completed,
// with what came before it in the first, are started on their way to the
// disk. Stretches written out of order, by several threads, are started by
// the write that reaches their end; bytes written after that go with the
// flush.
void StartWritebackAfter(const TFile& file, std::uint64_t position, std::uint64_t count) {
  if (file.Writeback == nullptr) return;
  const std::uint64_t from = position / kWritebackStretch * kWritebackStretch;
  const std::uint64_t to = (position + count) / kWritebackStretch * kWritebackStretch;
  if (to > from) QueueWriteback(*file.Writeback, file.Handle, from, to - from);
}

}  // namespace

void StartWritebackFrom(const TFile& file, std::uint64_t position) {
  if (file.Writeback != nullptr) QueueWriteback(*file.Writeback, file.Handle, position, 0);
}

void AddOpenInput(TOpenInputs& inputs, const TFile& file) {
  inputs.Files.push_back(file.Identity);
}

// Erases one matching entry at most, so an input added twice stays protected until it is removed
// twice; an identity not in the list is ignored.
void RemoveOpenInput(TOpenInputs& inputs, const TFile& file) {
  const auto found = std::find(inputs.Files.begin(), inputs.Files.end(), file.Identity);
  if (found != inputs.Files.end()) inputs.Files.erase(found);
}

TOsError OpenForReading(TFile& file, const std::string& path) {
  TOsHandle handle = kNoHandle;
  TOsIdentity identity;
  const TOsError error = OsOpenRead(path, handle, identity);
  // Returning here leaves file untouched. On success the old handle is overwritten without being
  // closed, so file must not hold an open one.
  if (error != 0) return error;
  file.Handle = handle;
  file.Path = path;
  file.Position = 0;
  file.Identity = identity;
  return 0;
}

TOsError CreateOutput(TFile& file, const std::string& path, const TOpenInputs& inputs) {
  TOsHandle handle = kNoHandle;
  const TOsError error = OsCreate(path, inputs.Files, handle);
  if (error != 0) return error;
  file.Handle = handle;
  file.Path = path;
  file.Position = 0;
  return 0;
}

TOsError CreateNewOutput(TFile& file, const std::string& path) {
  TOsHandle handle = kNoHandle;
  const TOsError error = OsCreateNew(path, handle);
  if (error != 0) return error;
  file.Handle = handle;
  file.Path = path;
  file.Position = 0;
  return 0;
}

TOsError CreateScratch(TFile& file) {
  TOsHandle handle = kNoHandle;
  std::string folder;
  const TOsError error = OsCreateScratch(folder, handle);
  // Set before the error check, so that a failed creation can still be reported with its folder.
  file.Path = folder;
  if (error != 0) return error;
  file.Handle = handle;
  file.Position = 0;
  return 0;
}

TOsError ReadUpTo(TFile& file, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  const TOsError error = OsRead(file.Handle, buffer, count, got);
  // Advances by what was read even when an error is returned: a read of 100 bytes that gets 60
  // moves Position by 60.
  file.Position += static_cast<std::int64_t>(got);
  return error;
}

TOsError ReadAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  return OsReadAt(file.Handle, position, buffer, count, got);
}

TOsError WriteAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count) {
  const TOsError error = OsWriteAt(file.Handle, position, buffer, count);
  if (error == 0) StartWritebackAfter(file, position, count);
  return error;
}

void ForgetStreamPosition(TFile& file) {
  file.Position = -1;  // no position a seek goes to
}

TOsError MoveTo(TFile& file, std::int64_t position) {
  // Relies on Position being true; after reads or writes at positions, ForgetStreamPosition must
  // come first where those move the stream.
  if (position == file.Position) return 0;
  const TOsError error = OsSeek(file.Handle, position);
  if (error == 0) file.Position = position;
  return error;
}

TOsError QuerySize(const TFile& file, std::uint64_t& size) {
  return OsFileSize(file.Handle, size);
}

TSystemCopy CopyInSystem(TFile& from, TFile& to, std::uint64_t count) {
  std::uint64_t copied = 0;
  const TOsError error = OsCopy(from.Handle, to.Handle, count, copied);
  // Both positions follow a partial copy too, since the system has moved the streams that far.
  from.Position += static_cast<std::int64_t>(copied);
  to.Position += static_cast<std::int64_t>(copied);
  if (error == kOsCopyUnsupported) return TSystemCopy::Unsupported;
  // No error with fewer bytes copied means the input ended early, so the count is compared as
  // well.
  return error == 0 && copied == count ? TSystemCopy::Done : TSystemCopy::Incomplete;
}

TSystemCopy CopyInSystemAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position,
                           std::uint64_t count) {
  std::uint64_t copied = 0;
  const TOsError error = OsCopyAt(from.Handle, offset, to.Handle, position, count, copied);
  StartWritebackAfter(to, position, copied);
  if (error == kOsCopyUnsupported) return TSystemCopy::Unsupported;
  return error == 0 && copied == count ? TSystemCopy::Done : TSystemCopy::Incomplete;
}

void CloseInput(TFile& file) {
  if (file.Handle != kNoHandle) (void)OsClose(file.Handle);
  file.Handle = kNoHandle;
}

TOsError CloseFile(TFile& file) {
  const TOsError error = OsClose(file.Handle);
  // Cleared even when closing fails, so the destructor does not close the same handle again.
  file.Handle = kNoHandle;
  return error;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  // A forward slash counts as an ending on every platform: "a/" and "b" give "a/b".
  if (last == kOsDirectorySeparator || last == '/') return folder + name;
  return folder + kOsDirectorySeparator + name;
}
