#include "extract_output.h"

#include "command_table.h"
#include "console.h"
#include "fail.h"
#include "file_or_fail.h"
#include "platform.h"

#include <vector>

namespace {

void PrintWritten(const TExtractOutput& output, const std::string& path, std::uint64_t count) {
  if (output.Quiet) return;
  PrintPath(path);
  Print(": " + Counted(count, "byte", "bytes"));
  if (output.ToStandardOutput) Print(" to standard output");
  EndLine();
}

}  // namespace

bool ReadExtractOutput(const TCommandLine& line, std::string_view command, TExtractOutput& output) {
  const std::vector<std::string> folders = OptionValues(line, "-C");
  output.ToStandardOutput = HasOption(line, "-O");
  output.Quiet = HasOption(line, "--quiet") || HasOption(line, "-q");
  if (output.ToStandardOutput && !folders.empty()) {
    UsageError("-C and -O exclude each other: -C writes files into a folder, -O the bytes to standard output",
               UsageLine(*FindCommand(command)));
    return false;
  }
  if (!folders.empty()) output.Folder = folders.back();
  return true;
}

void StartExtractOutput(const TExtractOutput& output) {
  if (output.ToStandardOutput) {
    SetConsoleStream(TOsStream::Error);
    return;
  }
  if (output.Folder.empty()) return;
  const TOsError error = OsMakeDirectory(output.Folder);
  if (error == 0 || OsNameTaken(error)) return;
  // -C makes the folder itself, not its parents: a missing parent is named.
  if (OsNoSuchFile(error)) {
    std::string folder = output.Folder;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kOsDirectorySeparator)) folder.pop_back();
    std::string parent = DirectoryPrefix(folder);
    while (parent.size() > 1 && (parent.back() == '/' || parent.back() == kOsDirectorySeparator)) parent.pop_back();
    TOsEntryKind kind = TOsEntryKind::Other;
    std::string shown;  // escaped as the failure path escapes the path
    ForEachEscapedPiece(parent, [&shown](std::string_view piece) { shown += piece; });
    if (!parent.empty() && OsPathKind(parent, kind) != 0)
      Fail("make folder", output.Folder, "its parent folder " + shown + " does not exist; make it first");
  }
  FailOs("make folder", output.Folder, error);
}

void CopyOut(const TExtractOutput& output, TFile& from, std::uint64_t count, const std::string& name,
             const TOpenInputs& inputs, TCopyBlock& block, bool viaSystem) {
  if (output.ToStandardOutput) {
    for (std::uint64_t left = count; left > 0;) {
      const std::size_t piece = left < block.Size ? static_cast<std::size_t>(left) : block.Size;
      ReadAll(from, block.Bytes.get(), piece);
      WriteOutputBytes(block.Bytes.get(), piece);
      left -= piece;
    }
    PrintWritten(output, name, count);
    return;
  }
  const std::string path = PathInFolder(output.Folder, name);
  TFile file;
  CreateOutputFile(file, path, inputs);
  CopyBytes(from, file, count, block, viaSystem);
  CloseOutput(file);
  PrintWritten(output, path, count);
}

void WriteOut(const TExtractOutput& output, const std::uint8_t* bytes, std::size_t count, const std::string& name,
              const TOpenInputs& inputs) {
  if (output.ToStandardOutput) {
    if (count != 0) WriteOutputBytes(bytes, count);
    PrintWritten(output, name, count);
    return;
  }
  const std::string path = PathInFolder(output.Folder, name);
  TFile file;
  CreateOutputFile(file, path, inputs);
  WriteAll(file, bytes, count);
  CloseOutput(file);
  PrintWritten(output, path, count);
}

void CountWalk(const TWalkSummary& walk, TExtractTally& tally) {
  tally.Problems += walk.NotAccessible + (walk.NotFound ? 1 : 0);
}

void ExtractProblem(const std::string& text, TExtractTally& tally) {
  ReportProblem(text);
  ++tally.Problems;
}

int EndExtract(const TExtractOutput& output, const TExtractTally& tally, std::string_view file, std::string_view files,
               std::string_view item, std::string_view items) {
  if (!output.Quiet) {
    Print(Counted(tally.Files, file, files) + ", " + Counted(tally.Written, item, items) + " extracted: ");
    Print(tally.Problems == 0 ? "no problems" : Counted(tally.Problems, "problem", "problems"));
    EndLine();
  }
  return tally.Problems == 0 ? 0 : kStatusProblems;
}
