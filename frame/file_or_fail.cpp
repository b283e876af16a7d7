/*
 * Runs the steps of file_steps.h for callers that cannot go on after a failure: a step that
 * returns a TFailure goes to FailWith, and an empty one lets the call return normally. Creating a
 * file and seeking to a 32-bit position call CreateOutput and MoveTo instead, whose TOsError goes
 * to FailOs with the operation and the path. Callers therefore get no status to check.
 */
#include "file_or_fail.h"

#include "fail.h"
#include "file_steps.h"

namespace {

void OrFail(const TFileStep& step) {
  if (step) FailWith(*step);
}

}  // namespace

void CreateOutputFile(TFile& file, const std::string& path, const TOpenInputs& inputs) {
  const TOsError error = CreateOutput(file, path, inputs);
  if (error != 0) FailOs("create", path, error);
}

std::size_t ReadSome(TFile& file, void* buffer, std::size_t count) {
  std::size_t got = 0;
  // The end of the file is no failure here: got comes back short, or 0 when nothing was left.
  OrFail(TryReadSome(file, buffer, count, got));
  return got;
}

void ReadAll(TFile& file, void* buffer, std::size_t count) {
  OrFail(TryReadAll(file, buffer, count));
}

void ReadAllAt(const TFile& file, std::uint64_t position, void* buffer, std::size_t count) {
  OrFail(TryReadAllAt(file, position, buffer, count));
}

void WriteAllAt(const TFile& file, std::uint64_t position, const void* buffer, std::size_t count) {
  OrFail(TryWriteAllAt(file, position, buffer, count));
}

void WriteAll(TFile& file, const void* buffer, std::size_t count) {
  OrFail(TryWriteAll(file, buffer, count));
}

void SeekTo(TFile& file, std::int32_t position) {
  const TOsError error = MoveTo(file, position);
  if (error != 0) FailOs("seek", file.Path, error);
}

std::uint64_t FileSize(TFile& file) {
  std::uint64_t size = 0;
  OrFail(TryFileSize(file, size));
  return size;
}

void SeekToOffset(TFile& file, std::int64_t position) {
  OrFail(TrySeekToOffset(file, position));
}

void CutOutputTo(TFile& output, std::uint64_t size) {
  OrFail(TryCutOutputTo(output, size));
}

void CloseOutput(TFile& file) {
  OrFail(TryCloseOutput(file));
}
