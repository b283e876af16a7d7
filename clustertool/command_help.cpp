#include "command_help.h"

#include "command_line.h"
#include "console.h"
#include "platform.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kWidth = 79;       // a usage line wraps before it grows longer
constexpr std::size_t kNameColumn = 15;  // the least width of the column of option names
constexpr std::string_view kParagraphIndent = "      ";

// Where the usage word at the start of words ends: at the first space
// outside brackets, so that "[--only NAME]..." stays on one line.
std::size_t WordEnd(std::string_view words) {
  int depth = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == '[') ++depth;
    if (words[i] == ']' && depth > 0) --depth;
    if (words[i] == ' ' && depth == 0) return i;
  }
  return std::string_view::npos;
}

// Head and the usage words after it, wrapped at kWidth, each further line
// indented as far as the head.
std::string Wrapped(std::string_view head, std::string_view words) {
  std::string text(head);
  std::size_t lineStart = 0;
  bool first = true;
  while (!words.empty()) {
    const std::size_t end = WordEnd(words);
    const std::string_view word = words.substr(0, end);
    words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
    if (!first && text.size() - lineStart + 1 + word.size() > kWidth) {
      text += "\n";
      lineStart = text.size();
      text += std::string(head.size(), ' ');
    } else if (!first) {
      text += " ";
    }
    text += word;
    first = false;
  }
  return text + "\n";
}

std::string OptionNames(const TOption& option) {
  std::string names;
  for (const std::string_view name : option.Names) names += (names.empty() ? "" : ", ") + std::string(name);
  if (!option.Value.empty()) {
    names += ' ';
    names += option.Value;
  }
  return names;
}

// One line for each row: its name, padded to a column that all of them
// share, and its text.
std::string ColumnLines(std::string_view indent, const std::vector<std::pair<std::string, std::string_view>>& rows) {
  std::size_t column = kNameColumn;
  for (const auto& [name, text] : rows) column = std::max(column, name.size() + 2);
  std::string lines;
  for (const auto& [name, text] : rows)
    lines += std::string(indent) + name + std::string(column - name.size(), ' ') + std::string(text) + "\n";
  return lines;
}

// One line for each option: its names and its description.
std::string OptionLines(std::string_view indent, const std::vector<const TOption*>& options) {
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const TOption* option : options) rows.emplace_back(OptionNames(*option), option->Description);
  return ColumnLines(indent, rows);
}

// The example as the platform's shells take it: on Windows, whose shells
// expand no mask, without quotes and with its own directory separator.
std::string ExampleOnThisPlatform(std::string_view example) {
  if (kOsPathStyle != TOsPathStyle::Windows) return std::string(example);
  std::string shown;
  for (const char c : example)
    if (c != '\'') shown += c == '/' ? '\\' : c;
  return shown;
}

std::string Indented(std::string_view indent, std::string_view lines) {
  std::string text;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    text += std::string(indent) + std::string(lines.substr(0, end)) + "\n";
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  return text;
}

}  // namespace

std::string WholeHelp() {
  std::string text = Wrapped("usage: ", kToolUsage);
  text +=
      "\n"
      "Lists, checks, extracts and rebuilds resource archives: an index (RIF file)\n"
      "and its cluster files; and speech clusters.\n"
      "\n"
      "Commands:\n";
  for (const TCommand& command : Commands()) {
    text += Wrapped("  " + std::string(command.Name) + " ", command.Usage);
    text += Indented(kParagraphIndent, command.Summary);
    // The usage line and the paragraph name each option by its long name;
    // an option that has a short name too gets a line of its own for it.
    std::vector<const TOption*> aliased;
    for (const TOption& option : command.Options)
      if (option.Names.size() > 1) aliased.push_back(&option);
    text += OptionLines(kParagraphIndent, aliased);
  }
  text += "\nOptions:\n";
  text += OptionLines("  ", {&HelpOption(), &VersionOption()});
  text +=
      "\n"
      "Exit status: 0 done, 1 a problem or a failure (reported on standard error),\n"
      "2 a usage error.\n"
      "\n"
      "A command's own help, with what its operands hold and an example:\n"
      "clustertool help COMMAND, or clustertool COMMAND --help.\n";
  return text;
}

std::string CommandHelp(const TCommand& command) {
  std::string text = Wrapped("usage: clustertool " + std::string(command.Name) + " ", command.Usage);
  text += "\n";
  text += Indented("", command.Summary);
  std::vector<std::pair<std::string, std::string_view>> operands;
  for (const TOperandHelp& operand : command.OperandHelp) operands.emplace_back(operand.Word, operand.Holds);
  text += "\nOperands:\n";
  text += ColumnLines("  ", operands);
  std::vector<const TOption*> options;
  for (const TOption& option : command.Options) options.push_back(&option);
  options.push_back(&HelpOption());
  text += "\nOptions:\n";
  text += OptionLines("  ", options);
  text += "\nExample, in the demo's folder (build/demo):\n  ";
  text += ExampleOnThisPlatform(command.Example);
  return text + "\n";
}

int UnknownCommand(std::string_view name, std::string_view usage) {
  std::string names;
  for (const TCommand& command : Commands()) names += (names.empty() ? "" : ", ") + std::string(command.Name);
  std::string error = "unknown command ";
  error += name;
  return UsageError(error, usage, {"hint: the commands are " + names});
}

int RunHelp(const std::vector<std::string>& arguments) {
  constexpr std::string_view kHelpUsage = "clustertool help [COMMAND]";
  if (arguments.empty() || (arguments.size() == 1 && IsOption(HelpOption(), arguments[0]))) {
    PrintText(WholeHelp());
    return 0;
  }
  if (arguments.size() > 1) return UsageError("help takes one command", kHelpUsage);
  const TCommand* command = FindCommand(arguments[0]);
  if (command == nullptr) return UnknownCommand(arguments[0], kHelpUsage);
  PrintText(CommandHelp(*command));
  return 0;
}

void PrintText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    Print(text.substr(0, end));
    if (end == std::string_view::npos) break;
    EndLine();
    text.remove_prefix(end + 1);
  }
}
