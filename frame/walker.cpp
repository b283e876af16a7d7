/*
 * Expands one mask into names, then opens, hands over and closes the matches one at a time. The
 * longest WalkClusterFiles does the work; the shorter overloads supply the printed misses and an
 * input list of their own. Misses go to the callbacks and into the summary, so a match that cannot
 * be opened does not stop the walk.
 */
#include "walker.h"

#include "console.h"
#include "fail.h"
#include "run.h"

#include <vector>

namespace {

TNotFoundNote gNotFoundNote = nullptr;

}  // namespace

void SetNotFoundNote(TNotFoundNote note) {
  gNotFoundNote = note;
}

std::string DirectoryPrefix(std::string_view mask, std::string_view separators) {
  // With "/" as separator, "data/x*" gives "data/" and "x*" gives an empty prefix.
  const std::size_t last = mask.find_last_of(separators);
  if (last == std::string_view::npos) return {};
  return std::string(mask.substr(0, last + 1));
}

std::string DirectoryPrefix(std::string_view mask) {
  return DirectoryPrefix(mask, kOsPathSeparators);
}

const TWalkMisses& PrintedMisses() {
  // The note is looked up at each call, not when this static is built, so SetNotFoundNote works
  // even after the first use.
  static const TWalkMisses misses{[](const std::string& mask) {
                                    if (gNotFoundNote != nullptr && gNotFoundNote(mask)) return;
                                    PrintPath(mask);
                                    Print(" not found");
                                    EndLine();
                                  },
                                  [](const std::string& path, TOsError /*error*/) {
                                    PrintPath(path);
                                    Print(" not accessible");
                                    EndLine();
                                  }};
  return misses;
}

TWalkSummary WalkClusterFiles(const std::string& mask, TOpenInputs& inputs, const TWalkMisses& misses,
                              const TClusterHandler& handler, const TMatchFilter& walked) {
  TWalkSummary summary;
  const std::string prefix = DirectoryPrefix(mask);
  std::vector<std::string> names;
  TOsSearch search = TOsSearch::NotStarted;
  TOsError error = 0;
  WithHandledFile(mask, [&] { search = OsFindFiles(mask, names, error); });
  // A directory that fails once it is being read is a failing device, not a
  // mask that matches nothing; since it is read whole before any file is
  // handled, nothing has been extracted.
  if (search == TOsSearch::Failed) FailOs("read directory", prefix.empty() ? "." : prefix, error);
  // A search that did not start is treated like one without matches: one NotFound call, and the
  // handler never runs.
  if (search == TOsSearch::NotStarted || names.empty()) {
    misses.NotFound(mask);
    summary.NotFound = true;
    return summary;
  }
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    // Asked before opening, so a refused match is neither opened nor counted in the summary.
    if (walked && !walked(path)) continue;
    TFile file;
    if (const TOsError openError = OpenForReading(file, path); openError != 0) {
      misses.NotAccessible(path, openError);
      ++summary.NotAccessible;
      continue;
    }
    // The file lives for one turn of the loop, so it is taken off the list again before it is
    // closed and goes out of scope.
    AddOpenInput(inputs, file);
    WithHandledFile(path, [&] { handler(path, file); });
    RemoveOpenInput(inputs, file);
    CloseInput(file);
  }
  return summary;
}

TWalkSummary WalkClusterFiles(const std::string& mask, TOpenInputs& inputs, const TClusterHandler& handler) {
  return WalkClusterFiles(mask, inputs, PrintedMisses(), handler);
}

TWalkSummary WalkClusterFiles(const std::string& mask, const TClusterHandler& handler) {
  TOpenInputs inputs;
  return WalkClusterFiles(mask, inputs, handler);
}

void PrintDoesNotMatch(const std::string& path, const std::string& indexPath) {
  PrintPath(path);
  Print(" does not match ");
  PrintPath(indexPath);
}
