// Where clustertool's extract commands put what they take out: a file of its
// own for each in a folder (-C; the current directory without it), which
// replaces whatever holds its name and is never written through a link nor
// over an open input; or, with -O, one after another on standard output,
// the lines then going to standard error. Also what both commands count and
// the summary they end with. For the program's own thread, as the console is.
#pragma once

#include "command_line.h"
#include "copy.h"
#include "file.h"
#include "walker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TExtractOutput {
  bool ToStandardOutput = false;
  std::string Folder;  // empty: the current directory
  bool Quiet = false;  // no line for each output, no summary
};

struct TExtractTally {
  std::size_t Files = 0;    // cluster files taken out of
  std::size_t Written = 0;  // resources or samples written
  std::size_t Problems = 0;
};

// -C, -O and --quiet of the command's line; false once the usage error of
// -C and -O together is reported.
bool ReadExtractOutput(const TCommandLine& line, std::string_view command, TExtractOutput& output);

// Makes the folder when it is missing (the folder itself, not its parents);
// with -O, sends the console's lines to standard error from here on.
void StartExtractOutput(const TExtractOutput& output);

// Copies count bytes from the position of from out as name through the
// block (with viaSystem, a file's inside the system where it can), then
// prints its line.
void CopyOut(const TExtractOutput& output, TFile& from, std::uint64_t count, const std::string& name,
             const TOpenInputs& inputs, TCopyBlock& block, bool viaSystem);

// Writes count bytes out as name, then prints its line.
void WriteOut(const TExtractOutput& output, const std::uint8_t* bytes, std::size_t count, const std::string& name,
              const TOpenInputs& inputs);

// Counts the problems the walk of one mask met: each file that could not be
// opened, and a mask that found nothing (the walker has printed their lines).
void CountWalk(const TWalkSummary& walk, TExtractTally& tally);

// Reports a problem on standard error and counts it.
void ExtractProblem(const std::string& text, TExtractTally& tally);

// Prints "N FILES, M ITEMS extracted: no problems" (or "K problems") unless
// quiet, and gives the status: 1 when there was any problem.
int EndExtract(const TExtractOutput& output, const TExtractTally& tally, std::string_view file, std::string_view files,
               std::string_view item, std::string_view items);
