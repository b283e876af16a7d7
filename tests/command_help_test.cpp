// Each command's own help from the command table: a line for every operand
// word of its usage line, in its order, that fits the width of the help,
// and an example of the command itself.
#include "command_help.h"
#include "command_table.h"
#include "usage_hints.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines of a section of the help: those after its heading, up to a blank line.
std::vector<std::string> Section(const std::string& help, const std::string& heading) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : SplitLines(help)) {
    if (line == heading) {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside) {
      section.push_back(line);
    }
  }
  return section;
}

TEST(CommandHelp, HasALineForEachOperandOfTheUsage) {
  for (const TCommand& command : Commands()) {
    SCOPED_TRACE(std::string(command.Name));
    std::vector<std::string> words;
    for (const TOperandWord& word : OperandWords(command.Usage)) words.push_back(word.Name);
    std::vector<std::string> described;
    for (const TOperandHelp& operand : command.OperandHelp) described.emplace_back(operand.Word);
    EXPECT_EQ(described, words);
    const std::vector<std::string> lines = Section(CommandHelp(command), "Operands:");
    ASSERT_EQ(lines.size(), words.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      EXPECT_TRUE(line.starts_with("  ") && line.substr(2).starts_with(words[i] + " ")) << line;
      EXPECT_TRUE(line.ends_with(command.OperandHelp[i].Holds) &&
                  line[line.size() - command.OperandHelp[i].Holds.size() - 1] == ' ')
          << line;
      EXPECT_LE(lines[i].size(), 79u) << lines[i];
    }
  }
}

TEST(CommandHelp, EndsWithAnExampleOfTheCommand) {
  for (const TCommand& command : Commands()) {
    SCOPED_TRACE(std::string(command.Name));
    const std::vector<std::string> lines = Section(CommandHelp(command), "Example, in the demo's folder (build/demo):");
    ASSERT_EQ(lines.size(), 1u);
    std::string start = "  clustertool ";
    start += command.Name;
    start += ' ';
    EXPECT_TRUE(lines[0].starts_with(start)) << lines[0];
  }
}

}  // namespace
