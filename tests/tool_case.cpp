#include "tool_case.h"

#include <filesystem>

namespace fs = std::filesystem;

void PrintTo(const TToolCase& tool_case, std::ostream* os) {
  *os << tool_case.Name;
}

std::string Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return line;
}

TBytes Text(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

void ToolCaseTest::LayOut(const TInputs& inputs) const {
  for (const std::string& directory : inputs.Directories) MakeDirectory(directory);
  for (const auto& [name, bytes] : inputs.Files) WriteFile(name, bytes);
  for (const auto& [link, target] : inputs.Symlinks) MakeSymlink(link, target);
  for (const std::string& fifo : inputs.Fifos) MakeFifo(fifo);
  for (const std::string& name : inputs.ReadOnly)
    fs::permissions(Work / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void ToolCaseTest::CheckReport(const TRunResult& result, int status, std::string_view program,
                               const std::vector<std::string>& names) {
  ASSERT_TRUE(result.Exited) << "ended by " << DescribeEnd(result) << "; stderr: " << result.Stderr;
  EXPECT_EQ(result.ExitStatus, status) << "stderr: " << result.Stderr;
  if (status == 0) {
    EXPECT_EQ(result.Stderr, "") << "a normal end reports nothing on standard error";
    return;
  }
  if (result.Stderr.empty()) {
    ADD_FAILURE() << "no report on standard error";
    return;
  }
  const std::string start = std::string(program) + ": ";
  EXPECT_TRUE(result.Stderr.starts_with(start)) << "the report starts with \"" << start << "\": " << result.Stderr;
  EXPECT_EQ(result.Stderr.find('\n'), result.Stderr.size() - 1) << "the report is one line: " << result.Stderr;
  for (const std::string& name : names)
    EXPECT_NE(result.Stderr.find(name), std::string::npos) << "the report names " << name << ": " << result.Stderr;
}

void ToolCaseTest::RunCase(const TToolCase& tool_case, const std::vector<std::string>& command,
                           std::string_view program) {
#ifdef PROGRAMS_SANITIZED
  if (tool_case.Options.AddressSpaceLimit != 0)
    GTEST_SKIP() << "a sanitized program cannot start under an address-space limit";
#endif
  LayOut(tool_case.Inputs);
  TTree expected = ScanTree(Work);
  for (const auto& [name, bytes] : tool_case.Outputs) expected[name] = FileNode(bytes);

  TRunOptions options = tool_case.Options;
  options.WorkingDirectory = Work.string();
  const TRunResult result = RunProgram(command, tool_case.Arguments, options);

  CheckReport(result, tool_case.Status, program, tool_case.ReportNames);
  // Standard output is exact, also before a failure: every line printed up
  // to it must have reached the output.
  EXPECT_EQ(result.Stdout, tool_case.Stdout);
  const std::string differences = DescribeTreeDifferences(expected, ScanTree(Work));
  EXPECT_EQ(differences, "") << "files in the working directory:\n" << differences;
}

std::vector<std::string> ToolCaseTest::DirectoryOrder(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Work / relative))
    names.push_back(entry.path().filename().string());
  return names;
}
