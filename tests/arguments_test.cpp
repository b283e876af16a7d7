// The command line as the tools count it.
#include "arguments.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TArgumentsCase {
  std::vector<std::string> Argv;  // program name first
  std::vector<std::string> Arguments;
};

TEST(CommandLineArguments, EmptyArgumentsAreDropped) {
  const std::vector<TArgumentsCase> cases{
      {{"prog"}, {}},                                  // nothing after the program name
      {{"prog", "idx", "mask"}, {"idx", "mask"}},      // kept in order
      {{"prog", "idx", "", "mask"}, {"idx", "mask"}},  // an empty one in the middle
      {{"prog", "", "", ""}, {}},                      // only empty ones
      {{"prog", "", "idx"}, {"idx"}},                  // an empty one first
      {{"prog", " ", "\t"}, {" ", "\t"}},              // blanks are not empty
      {{"prog", "a", "b", "c"}, {"a", "b", "c"}},      // no limit of its own
  };
  for (const TArgumentsCase& c : cases) {
    std::vector<std::string> storage = c.Argv;
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);
    EXPECT_EQ(CommandLineArguments(static_cast<int>(storage.size()), argv.data()), c.Arguments);
  }
}

}  // namespace
