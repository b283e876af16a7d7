#include "command_line.h"

#include "console.h"
#include "platform.h"

#include <algorithm>

TCommandLine SplitCommandLine(const std::vector<std::string>& arguments, const std::vector<std::string_view>& valued) {
  TCommandLine line;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only the first "--" is dropped; a later one is an operand like everything after it.
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      // A lone "-" fails the length test above and becomes an operand.
      line.Options.push_back(argument);
      if (std::find(valued.begin(), valued.end(), argument) == valued.end()) continue;
      // The increment steps over the value, so in "--only -x" the "-x" is never read as an option.
      if (i + 1 == arguments.size())
        line.MissingValue = argument;
      else
        line.Values.emplace_back(argument, arguments[++i]);
    } else {
      line.Operands.push_back(argument);
    }
  }
  return line;
}

bool HasOption(const TCommandLine& line, std::string_view option) {
  for (const std::string& given : line.Options)
    if (given == option) return true;
  return false;
}

std::vector<std::string> OptionValues(const TCommandLine& line, std::string_view option) {
  std::vector<std::string> values;
  for (const auto& [given, value] : line.Values)
    if (given == option) values.push_back(value);
  return values;
}

int UsageError(std::string_view text, std::string_view usage, const std::vector<std::string>& hints) {
  ReportProblem(text);
  WriteStandardError("usage: ");
  WriteStandardError(usage);
  WriteStandardError("\n");
  for (const std::string& hint : hints) {
    ForEachEscapedPiece(hint, [](std::string_view piece) { WriteStandardError(piece); });
    WriteStandardError("\n");
  }
  WriteStandardError("Try '" + HelpCommandFor(usage) + "' for more.\n");
  return kStatusUsage;
}

std::string HelpCommandFor(std::string_view usage) {
  // "clustertool NAME ...": the word after the program's name, a command's
  // name when it is in lower case (the program's usage has COMMAND there),
  // and help's own usage points to the whole help.
  const std::size_t start = usage.find(' ') + 1;
  const std::string_view name = start == 0 ? std::string_view() : usage.substr(start, usage.find(' ', start) - start);
  const bool command = !name.empty() && name != "help" &&
                       std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
  return command ? "clustertool " + std::string(name) + " --help" : "clustertool --help";
}

void ReportProblem(std::string_view text) {
  // Keeps the lines in order when both streams end up in the same place.
  FlushOutput();
  WriteStandardError("clustertool: ");
  ForEachEscapedPiece(text, [](std::string_view piece) { WriteStandardError(piece); });
  WriteStandardError("\n");
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return Decimal(count) + " " + std::string(count == 1 ? one : many);
}

int RefuseForProblems(const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) ReportProblem(problem);
  ReportProblem("nothing written");
  return kStatusProblems;
}
