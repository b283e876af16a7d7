// clustertool's commands as data, from which its help, dispatch and command-line checks all come.
#pragma once

#include "command_line.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The usage line of the program as a whole.
inline constexpr std::string_view kToolUsage = "clustertool COMMAND [OPTIONS] ARGUMENTS";

struct TOption {
  std::vector<std::string_view> Names;  // the short one first: "-q", "--quiet"
  std::string_view Description;         // one line
  std::string_view Value = {};          // what the argument after it stands for ("DIR"); empty when it takes none
};

// A line of a command's own help: what an operand word of its usage line holds.
struct TOperandHelp {
  std::string_view Word;   // as the usage line names it, without quotes and "...": "MASK"
  std::string_view Holds;  // one line
};

// The operands of the resource commands, serve among them.
inline constexpr TOperandHelp kIndexOperand{"INDEX", "the archive's index (RIF file): its clusters and their entries"};
inline constexpr TOperandHelp kMaskOperand{"MASK", "cluster files: a path, or a quoted mask such as 'dir/*.clu'"};

// A command's function: its command line has only options the command
// takes, and an operand count it accepts.
using TCommandFunction = int (*)(const TCommandLine& line);

// The MaxOperands of a command that takes any number of operands.
inline constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

struct TCommand {
  std::string_view Name;
  std::string_view Usage;    // what follows "clustertool NAME " in the usage line
  std::string_view Summary;  // the help paragraph, its lines ended by '\n' but the last
  std::vector<TOption> Options;
  std::size_t MinOperands = 0;
  std::size_t MaxOperands = 0;
  std::string_view OperandsError;  // the usage error for any other count
  TCommandFunction Run = nullptr;
  std::vector<TOperandHelp> OperandHelp = {};  // one for each operand word of Usage, in its order
  std::string_view Example = {};               // a command line that works in the demo's folder, paths with '/'
};

// Every command, in the order the help shows them.
const std::vector<TCommand>& Commands();

// The rows of the commands that come with the viewer (serve), shown last;
// none in a build without it.
std::vector<TCommand> ViewerCommands();

// The options of the program itself: -h/--help (which every command takes
// too) and --version.
const TOption& HelpOption();
const TOption& VersionOption();

// The command of that name; null when there is none.
const TCommand* FindCommand(std::string_view name);

// Whether the option is one of the option's names.
bool IsOption(const TOption& option, std::string_view given);

// The names of the command's options that take a value, for SplitCommandLine.
std::vector<std::string_view> ValuedOptions(const TCommand& command);

// "clustertool NAME USAGE", as a usage error shows it.
std::string UsageLine(const TCommand& command);

// Whether the line asks for the help: -h or --help among its options.
bool AsksForHelp(const TCommandLine& line);
