// What clustertool says to do after a mistake, worked out from the command
// table's own data: operands in another order than the usage line's, a mask
// that the shell expanded, a folder given as a mask, a speech cluster given
// where an index goes and an index where a speech cluster goes. A command's
// usage line names its operands (INDEX, 'MASK'..., OUTDIR), so a command
// added to the table gets the hints its words call for.
#pragma once

#include "byte_source.h"
#include "clu_header.h"
#include "command_line.h"
#include "command_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What an operand word of a usage line stands for.
enum class TOperandKind {
  Any,        // a word the hints know nothing of: anything fits it
  File,       // a file that is read: INDEX, CLUSTER
  Mask,       // a mask of cluster files: MASK
  Folder,     // a folder that is read: REPLACEMENTS
  OutFolder,  // a folder that is written, made when missing: OUTDIR
};

struct TOperandWord {
  std::string Name;  // without quotes and "...": "MASK"
  TOperandKind Kind = TOperandKind::Any;
  bool Repeated = false;  // "'MASK'...": one or more
};

// The operand words of a usage line: its words outside brackets, in order.
std::vector<TOperandWord> OperandWords(std::string_view usage);

// What a path names, as the hints look at it.
enum class TPathState { Missing, File, Folder, Other };
using TPathProbe = std::function<TPathState(const std::string& path)>;

// What the system says the path names, links followed; a path that cannot
// be looked at for another reason than a missing name is Other.
TPathState ProbePath(const std::string& path);

// For an operand count that the command does not take: the hint lines for
// after the usage line. Several existing files where one mask goes are a
// mask that the shell expanded: "hint: quote the mask, as in 'dir/*.clu'".
std::vector<std::string> CountHints(const TCommand& command, const TCommandLine& line,
                                    const TPathProbe& probe = ProbePath);

struct TOrderAdvice {
  std::string Error;               // the usage error; empty when the operands are taken as given
  std::vector<std::string> Hints;  // lines after the usage line, each "hint: ..."
};

// For an operand count that the command takes: when an operand cannot be
// what its place in the usage line names (a folder where INDEX goes, a file
// where OUTDIR goes, a folder where MASK goes) while every operand fits
// another order of the usage's words, the usage error and a hint with the
// command line in that order (the one closest to the order given). A missing
// path is never held against an order: only the command can tell what it
// misses. Usage lines with more than one repeated word get no advice.
TOrderAdvice OrderAdvice(const TCommand& command, const TCommandLine& line, const TPathProbe& probe = ProbePath);

// For the walker (SetNotFoundNote): a mask that names a folder is reported
// on standard error as "MASK: is a folder; give a mask such as
// 'MASK/*.clu'", in place of "MASK not found"; true when it was.
bool NoteFolderMask(const std::string& mask);

// Names the command that runs, so that a hint can name the one to use
// instead; set before the command runs (none: "list" and "speech-list").
void SetRunningCommand(std::string_view name);

// The command that takes a speech cluster (speech) or an index (!speech)
// where the running one takes the other: the running command's name with
// "speech-" put before it or taken off, when the table has that command;
// else "speech-list" or "list".
std::string TwinCommand(bool speech);

// Whether a speech cluster's table makes sense in a file of fileSize bytes:
// it lies after the header's two offsets and holds at least one non-empty
// slot, and every non-empty slot's stored bytes lie inside the file.
bool HoldsItsSamples(const TCLUHeader& header, std::uint64_t fileSize);

// Whether the bytes at the source's start are a speech cluster by the test
// above: a valid header whose table holds its samples.
bool ReadsAsSpeechCluster(TSource& source);

// An index's fields may end this many bytes (padding) before the file does.
inline constexpr std::uint64_t kIndexSlack = 16;

// Whether the bytes at the source's start are a resource index: a valid
// index of at least one cluster whose last field ends at the end of the file
// or fewer than kIndexSlack bytes before it. An index has no signature, but
// its counts chain its fields together, so that other bytes read as one and
// end there by chance almost never.
bool ReadsAsResourceIndex(TSource& source);

// For a file that is no valid index: when it reads as a speech cluster, ends
// the run (status 1) with "PATH: is a speech cluster; use speech-list" (or
// the speech command twin to the running one, TwinCommand); returns
// otherwise. The file is read anew from its path.
void FailIfSpeechCluster(const std::string& path);

// For a file that a speech command cannot take as it is (not a valid speech
// cluster, or one whose table does not hold its samples): when it reads as
// a resource index, ends the run with "PATH: is a resource index; use list".
void FailIfResourceIndex(const std::string& path);
