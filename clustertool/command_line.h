// The command line of clustertool's subcommands: options (which may come
// anywhere before "--") and operands, and the reports every subcommand
// shares: usage errors (status 2) and problems, on standard error.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int kStatusProblems = 1;
inline constexpr int kStatusUsage = 2;

struct TCommandLine {
  std::vector<std::string> Options;  // as given, "--tsv" and the like; one that takes a value without it
  std::vector<std::string> Operands;
  std::vector<std::pair<std::string, std::string>> Values = {};  // each option that takes a value, and it
  std::string MissingValue = {};                                 // an option that takes a value, given last without one
};

// Splits arguments into options and operands; an option named in valued
// takes the argument after it, whatever it is, as its value.
TCommandLine SplitCommandLine(const std::vector<std::string>& arguments,
                              const std::vector<std::string_view>& valued = {});

bool HasOption(const TCommandLine& line, std::string_view option);

// The values given to an option, in the order given.
std::vector<std::string> OptionValues(const TCommandLine& line, std::string_view option);

// Writes "clustertool: TEXT", the usage line, the hint lines, if any, and
// the help to try (HelpCommandFor) to standard error; gives 2.
int UsageError(std::string_view text, std::string_view usage, const std::vector<std::string>& hints = {});

// The help that a usage error points to: "clustertool NAME --help" for the
// usage line of a command ("clustertool NAME ..."), else "clustertool --help".
std::string HelpCommandFor(std::string_view usage);

// Reports every problem, then that nothing was written; gives kStatusProblems.
int RefuseForProblems(const std::vector<std::string>& problems);

// "1 entry", "2 entries": a count and the noun for it.
std::string Counted(std::size_t count, std::string_view one, std::string_view many);

// Writes "clustertool: TEXT" to standard error, standard output first, with
// the paths in it escaped as every printed path is.
void ReportProblem(std::string_view text);
