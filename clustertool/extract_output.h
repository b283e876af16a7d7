// Where clustertool's extract commands put what they take out: a file of its
// own for each in a folder (-C; the current directory without it), which
// replaces whatever holds its name and is never written through a link nor
// over an open input; with -k, a name that something held before the run is
// kept as it is instead, each with a line; or, with -O, one after another on
// standard output, the lines then going to standard error. Also what both
// commands count and the summary they end with. For the program's own
// thread, as the console is.
#pragma once

#include "command_line.h"
#include "copy.h"
#include "file.h"
#include "walker.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

struct TExtractOutput {
  bool ToStandardOutput = false;
  std::string Folder;    // empty: the current directory
  bool Quiet = false;    // no line for each output, no summary
  bool KeepOld = false;  // -k: no file that is there is replaced
  // With KeepOld, the files this run made: a later output of one of their
  // names replaces it, as without -k, so that only what was there before is kept.
  std::set<std::string> Made = {};
};

struct TExtractTally {
  std::size_t Files = 0;    // cluster files taken out of
  std::size_t Written = 0;  // resources or samples written
  std::size_t Kept = 0;     // not written, since -k keeps the file of its name
  std::size_t Problems = 0;
};

// -C, -O, -k and --quiet of the command's line; false once the usage error
// of -C and -O together is reported.
bool ReadExtractOutput(const TCommandLine& line, std::string_view command, TExtractOutput& output);

// Makes the folder when it is missing (the folder itself, not its parents);
// with -O, sends the console's lines to standard error from here on.
void StartExtractOutput(const TExtractOutput& output);

// Copies count bytes from the position of from out as name through the
// block (with viaSystem, a file's inside the system where it can), then
// prints its line; or, when -k keeps the file of that name, prints that and
// counts it. Counts what it wrote.
void CopyOut(TExtractOutput& output, TFile& from, std::uint64_t count, const std::string& name,
             const TOpenInputs& inputs, TCopyBlock& block, bool viaSystem, TExtractTally& tally);

// Writes count bytes out as name, then prints its line; or keeps the file
// of that name, as CopyOut.
void WriteOut(TExtractOutput& output, const std::uint8_t* bytes, std::size_t count, const std::string& name,
              const TOpenInputs& inputs, TExtractTally& tally);

// Counts the problems the walk of one mask met: each file that could not be
// opened, and a mask that found nothing (the walker has printed their lines).
void CountWalk(const TWalkSummary& walk, TExtractTally& tally);

// Reports a problem on standard error and counts it.
void ExtractProblem(const std::string& text, TExtractTally& tally);

// Prints "N FILES, M ITEMS extracted: no problems" (", K kept" after the
// items when -k kept any; "P problems" when there were any) unless quiet,
// and gives the status: 1 when there was any problem.
int EndExtract(const TExtractOutput& output, const TExtractTally& tally, std::string_view file, std::string_view files,
               std::string_view item, std::string_view items);
