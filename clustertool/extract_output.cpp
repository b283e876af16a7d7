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

// A file that -k keeps: said as a line of the run's, since keeping it is
// what was asked for and no problem.
void PrintKept(const TExtractOutput& output, const std::string& path) {
  if (output.Quiet) return;
  PrintPath(path);
  Print(": exists, not replaced");
  EndLine();
}

// Creates the output at path; false when -k keeps what holds the name.
bool OpenOutput(TExtractOutput& output, const std::string& path, const TOpenInputs& inputs, TFile& file) {
  if (!output.KeepOld || output.Made.contains(path)) {
    CreateOutputFile(file, path, inputs);
    return true;
  }
  const TOsError error = CreateNewOutput(file, path);
  if (OsNameTaken(error)) return false;
  if (error != 0) FailOs("create", path, error);
  output.Made.insert(path);
  return true;
}

}  // namespace

bool ReadExtractOutput(const TCommandLine& line, std::string_view command, TExtractOutput& output) {
  const std::vector<std::string> folders = OptionValues(line, "-C");
  output.ToStandardOutput = HasOption(line, "-O");
  output.Quiet = HasOption(line, "--quiet") || HasOption(line, "-q");
  output.KeepOld = HasOption(line, "--keep-old-files") || HasOption(line, "-k");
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

void CopyOut(TExtractOutput& output, TFile& from, std::uint64_t count, const std::string& name,
             const TOpenInputs& inputs, TCopyBlock& block, bool viaSystem, TExtractTally& tally) {
  if (output.ToStandardOutput) {
    for (std::uint64_t left = count; left > 0;) {
      const std::size_t piece = left < block.Size ? static_cast<std::size_t>(left) : block.Size;
      ReadAll(from, block.Bytes.get(), piece);
      WriteOutputBytes(block.Bytes.get(), piece);
      left -= piece;
    }
    PrintWritten(output, name, count);
    ++tally.Written;
    return;
  }
  const std::string path = PathInFolder(output.Folder, name);
  TFile file;
  if (!OpenOutput(output, path, inputs, file)) {
    PrintKept(output, path);
    ++tally.Kept;
    return;
  }
  CopyBytes(from, file, count, block, viaSystem);
  CloseOutput(file);
  PrintWritten(output, path, count);
  ++tally.Written;
}

void WriteOut(TExtractOutput& output, const std::uint8_t* bytes, std::size_t count, const std::string& name,
              const TOpenInputs& inputs, TExtractTally& tally) {
  if (output.ToStandardOutput) {
    if (count != 0) WriteOutputBytes(bytes, count);
    PrintWritten(output, name, count);
    ++tally.Written;
    return;
  }
  const std::string path = PathInFolder(output.Folder, name);
  TFile file;
  if (!OpenOutput(output, path, inputs, file)) {
    PrintKept(output, path);
    ++tally.Kept;
    return;
  }
  WriteAll(file, bytes, count);
  CloseOutput(file);
  PrintWritten(output, path, count);
  ++tally.Written;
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
    Print(Counted(tally.Files, file, files) + ", " + Counted(tally.Written, item, items) + " extracted");
    if (tally.Kept != 0) Print(", " + Counted(tally.Kept, "file", "files") + " kept");
    Print(": ");
    Print(tally.Problems == 0 ? "no problems" : Counted(tally.Problems, "problem", "problems"));
    EndLine();
  }
  return tally.Problems == 0 ? 0 : kStatusProblems;
}
