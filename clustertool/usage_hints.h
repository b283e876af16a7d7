// What clustertool says to do after a mistake, worked out from the command
// table's own data: operands in another order than the usage line's, a mask
// that the shell expanded, a folder given as a mask, a speech cluster given
// where an index goes and an index where a speech cluster goes, an index
// and a mask swapped, and whether a command takes its line at all. A command's
// usage line names its operands (INDEX, 'MASK'..., OUTDIR), so a command
// added to the table gets the hints its words call for.
#pragma once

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

// What is said of a mask that names a folder: "MASK: is a folder; give a
// mask such as 'MASK/*.clu'".
std::string FolderMaskText(const std::string& mask);

// The masks of the line that name a folder, each as FolderMaskText says it:
// the operands in the place of a MASK of the usage line, and the values of
// an option that takes a MASK (serve --speech). A command given one is
// refused with these lines before it runs, since nothing that follows from
// them would say more.
std::vector<std::string> FolderMaskProblems(const TCommand& command, const TCommandLine& line,
                                            const TPathProbe& probe = ProbePath);

// For the walker (SetNotFoundNote): a mask that names a folder is reported
// on standard error as FolderMaskText says, in place of "MASK not found";
// true when it was.
bool NoteFolderMask(const std::string& mask);

// For an index that cannot be opened or is not valid: when the operand in
// the place of INDEX looks like a mask (it has a wildcard, or it is a file
// that is no index) and one in the place of a MASK is a file that reads as
// a resource index, the usage error "the operands are out of order: PATH is
// an index, where MASK goes" and a hint with the two swapped; no Error
// otherwise. Looked at only once the index has failed, so that a run that
// goes well reads nothing twice.
TOrderAdvice SwappedIndexAdvice(const TCommand& command, const TCommandLine& line,
                                const std::function<bool(const std::string&)>& readsAsIndex,
                                const TPathProbe& probe = ProbePath);

// Names the command that runs and its line, so that a hint can name the
// command to use instead and tell a swapped index (EndIfIndexSwapped); set
// before the command runs (none: "list" and "speech-list").
void SetRunningCommand(std::string_view name, const TCommandLine& line = {});

// For the running command's index, which cannot be opened or is not valid:
// reports SwappedIndexAdvice's usage error, when it has one, and ends the
// run with kStatusUsage; else returns.
void EndIfIndexSwapped();

// The command that takes a speech cluster (speech) or an index (!speech)
// where the running one takes the other: the running command's name with
// "speech-" put before it or taken off, when the table has that command;
// else "speech-list" or "list".
std::string TwinCommand(bool speech);

// Whether the command takes every option of the line, its operand count and
// the operands in their order; if not, the usage error is reported (the
// caller then ends with kStatusUsage): the first option it does not take,
// else an option given last without its value, else the count, else
// operands that fit only another order, with hints after the usage line
// where they can tell what to do.
bool AcceptsLine(const TCommand& command, const TCommandLine& line);
