/*
 * Carries out a tool case: decides whether it can run here, builds its inputs in the scratch
 * directory Work, runs the program there and compares what it left with what the case expects.
 * RunCase drives this in a fixed order, because the expected tree is a scan of the inputs taken
 * before the run, with the case's outputs laid over it. Trouble in setting up throws, while a
 * wrong outcome is a googletest failure, so one run can report several mismatches. For Windows
 * builds, directory listings come from a helper program started through the same RunProgram.
 */
#include "tool_case.h"

#include <filesystem>
#include <optional>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

void PrintTo(const TToolCase& tool_case, std::ostream* os) {
  *os << tool_case.Name;
}

std::string CaseName(const ::testing::TestParamInfo<TToolCase>& info) {
  return info.param.Name;
}

void PutOutput(TNamedBytes& outputs, const std::string& name, const TBytes& bytes) {
  // Dropping the earlier entry first keeps names unique in the list; a replaced output moves to
  // its end.
  std::erase_if(outputs, [&](const auto& output) { return output.first == name; });
  outputs.emplace_back(name, bytes);
}

std::string SkipReason(const TToolCase& tool_case) {
  if (WindowsPrograms()) {
    if (!tool_case.NotOnWindows.empty()) return "not for Windows builds: " + tool_case.NotOnWindows;
    if (!tool_case.Inputs.Symlinks.empty()) return "not for Windows builds: wine shows a Unix link as what it leads to";
    if (!tool_case.Inputs.Fifos.empty()) return "not for Windows builds: no FIFOs in a Windows file system";
    if (tool_case.Options.AddressSpaceLimit != 0)
      return "not for Windows builds: wine does not start under an address-space limit";
    if (tool_case.Options.AsNobody) return "not for Windows builds: wine runs only for the owner of its prefix";
  } else if (tool_case.WindowsOnly) {
    return "Windows builds only";
  }
#ifndef _WIN32
  // Without this skip the chown in LayOut would fail and throw, and the case would count as
  // failed.
  if (!tool_case.Inputs.ForeignOwned.empty() && ::geteuid() != 0)
    return "only the superuser can give a file to another user";
  if (tool_case.Options.AsNobody && ::geteuid() != 0) return "only the superuser can run a program as another user";
#endif
#ifdef PROGRAMS_SANITIZED
  if (tool_case.Options.AddressSpaceLimit != 0) return "a sanitized program cannot start under an address-space limit";
#endif
  return {};
}

// The order matters: directories must exist before the files in them, and files before their
// modes, hard links and owners are changed.
void ToolCaseTest::LayOut(const TInputs& inputs) const {
  for (const std::string& directory : inputs.Directories) MakeDirectory(directory);
  for (const auto& [name, bytes] : inputs.Files) WriteFile(name, bytes);
  for (const auto& [link, target] : inputs.Symlinks) MakeSymlink(link, target);
  for (const std::string& fifo : inputs.Fifos) MakeFifo(fifo);
  // The whole mode is replaced by 0444, which has to wait until the bytes are written.
  for (const std::string& name : inputs.ReadOnly)
    fs::permissions(Work / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The pair holds the new name first, but create_hard_link takes the existing file first, so the
  // two are swapped here.
  for (const auto& [link, existing] : inputs.HardLinks) fs::create_hard_link(Work / existing, Work / link);
#ifndef _WIN32
  for (const std::string& name : inputs.ForeignOwned) {
    const std::string path = (Work / name).string();
    // The mode is set after the owner, because a change of owner can clear the set-user-ID bit
    // that 04777 holds.
    if (::chown(path.c_str(), kNobodyId, kNobodyId) != 0 || ::chmod(path.c_str(), 04777) != 0)
      throw std::runtime_error("cannot give " + path + " to another user");
  }
#endif
}

namespace {

// Every output is a new regular file of the program's user, with the mode a
// new file gets: never an old file, link or special file written through.
void CheckOutputsAreNewFiles(const fs::path& work, const TNamedBytes& outputs, bool asNobody) {
#ifndef _WIN32
  if (WindowsPrograms()) return;  // wine sets owners and modes its own way
  // The umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const uid_t user = asNobody ? kNobodyId : ::geteuid();
  for (const auto& output : outputs) {
    struct stat st {};
    const std::string path = (work / output.first).string();
    // lstat looks at the name itself, so a symbolic link left in an output's place fails the
    // regular-file check instead of passing for its target.
    if (::lstat(path.c_str(), &st) != 0) continue;  // the tree comparison reports it
    EXPECT_TRUE(S_ISREG(st.st_mode)) << output.first << " is a regular file";
    EXPECT_EQ(st.st_uid, user) << output.first << " belongs to the program's user";
    // With a umask of 022 the mode must be 0644. The mask 07777 keeps the set-user-ID bit in view,
    // so an old file of mode 04777 that was merely overwritten fails here.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << output.first << " has mode 0666 less the umask";
    // An input hard-linked to another name and written in place would still count 2 links.
    EXPECT_EQ(st.st_nlink, 1u) << output.first << " has no other name";
  }
#else
  (void)work;
  (void)outputs;
  (void)asNobody;
#endif
}

// Work and everything below it (links themselves, not what they lead to)
// become nobody's, so that a program run as nobody may use them as the
// runner's own. The program starts in Work, so the directories above it
// need not be open to nobody.
void GiveToNobody(const fs::path& work) {
#ifndef _WIN32
  const auto give = [](const fs::path& path) {
    if (::lchown(path.c_str(), kNobodyId, kNobodyId) != 0)
      throw std::runtime_error("cannot give " + path.string() + " to nobody");
  };
  give(work);
  // The iterator does not follow links to directories, so nothing outside Work changes owner.
  for (const auto& entry : fs::recursive_directory_iterator(work)) give(entry.path());
#else
  throw std::runtime_error("cannot give " + work.string() + " to nobody on this platform");
#endif
}

// A directory that takes no new files while this lives, and then gets its
// mode back, so that the test can look at it and remove it.
class TReadOnlyDirectory {
 public:
  // The old mode is read in the initializer list, before the body sets 0555.
  explicit TReadOnlyDirectory(fs::path directory)
      : Directory(std::move(directory)), Before(fs::status(Directory).permissions()) {
    fs::permissions(Directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  }
  ~TReadOnlyDirectory() {
    std::error_code ignored;
    // The error_code overload does not throw for a failed change, which in a destructor would end
    // the whole test program.
    fs::permissions(Directory, Before, ignored);
  }
  TReadOnlyDirectory(const TReadOnlyDirectory&) = delete;
  TReadOnlyDirectory& operator=(const TReadOnlyDirectory&) = delete;

 private:
  // Must stay declared before Before, whose initializer reads it.
  fs::path Directory;
  fs::perms Before;
};

}  // namespace

void ToolCaseTest::CheckReport(const TRunResult& result, int status, std::string_view program,
                               const std::vector<std::string>& names) {
  // ASSERT_TRUE leaves only this function; RunCase still goes on to compare standard output and
  // the files.
  ASSERT_TRUE(result.Exited) << "ended by " << DescribeEnd(result) << "; stderr: " << result.Stderr;
  EXPECT_EQ(result.ExitStatus, status) << "stderr: " << result.Stderr;
  if (status == 0) {
    EXPECT_EQ(result.Stderr, "") << "a normal end reports nothing on standard error";
    return;
  }
  // Empty text must be caught here: size() - 1 would wrap to npos, which is also what find gives,
  // and the one-line check below would pass.
  if (result.Stderr.empty()) {
    ADD_FAILURE() << "no report on standard error";
    return;
  }
  const std::string start = std::string(program) + ": ";
  EXPECT_TRUE(result.Stderr.starts_with(start)) << "the report starts with \"" << start << "\": " << result.Stderr;
  // The first newline must also be the last character: in "p: x\n", of size 5, it is at 4. A
  // missing newline gives npos and fails, and so does a second line.
  EXPECT_EQ(result.Stderr.find('\n'), result.Stderr.size() - 1) << "the report is one line: " << result.Stderr;
  for (const std::string& name : names)
    EXPECT_NE(result.Stderr.find(name), std::string::npos) << "the report names " << name << ": " << result.Stderr;
}

void ToolCaseTest::CheckSignalled(const TRunResult& result, int signal) {
  EXPECT_FALSE(result.Exited) << "ended by " << DescribeEnd(result) << "; stderr: " << result.Stderr;
  EXPECT_EQ(result.Signal, signal) << "ended by " << DescribeEnd(result);
  EXPECT_EQ(result.Stderr, "") << "nothing is reported on standard error";
}

void ToolCaseTest::RunCase(const TToolCase& tool_case, const std::vector<std::string>& command,
                           std::string_view program) {
  if (const std::string reason = SkipReason(tool_case); !reason.empty()) GTEST_SKIP() << reason;
  LayOut(tool_case.Inputs);
  // Scanned after LayOut, so every input is expected to stay as laid out unless an output of the
  // same name replaces its node below.
  TTree expected = ScanTree(Work);
  for (const auto& [name, bytes] : tool_case.Outputs) expected[name] = FileNode(bytes);

  TRunOptions options = tool_case.Options;
  options.WorkingDirectory = Work.string();
  if (!options.StdoutPath.empty() && fs::path(options.StdoutPath).is_relative())
    options.StdoutPath = (Work / options.StdoutPath).string();
  for (const std::string& entry : ProgramEnvironment()) options.Environment.push_back(entry);
  // Comes after LayOut, so that everything laid out changes hands, and before Work is made
  // read-only.
  if (options.AsNobody) GiveToNobody(Work);
  TRunResult result;
  {
    // The block ends the guard's life right after the run, also when RunProgram throws, so Work
    // has its old mode back before it is scanned.
    std::optional<TReadOnlyDirectory> readOnly;
    if (tool_case.Inputs.ReadOnlyWork) readOnly.emplace(Work);
    result = RunProgram(command, tool_case.Arguments, options);
  }

  if (tool_case.Signal != 0)
    CheckSignalled(result, tool_case.Signal);
  else
    CheckReport(result, tool_case.Status, program, tool_case.ReportNames);
  // Standard output is exact, also before a failure: every line printed up
  // to it must have reached the output.
  EXPECT_EQ(result.Stdout, tool_case.Stdout);
  const std::string differences = DescribeTreeDifferences(expected, ScanTree(Work));
  EXPECT_EQ(differences, "") << "files in the working directory:\n" << differences;
  CheckOutputsAreNewFiles(Work, tool_case.Outputs, options.AsNobody);
}

std::vector<std::string> ToolCaseTest::DirectoryOrder(const std::string& relative) const {
  std::vector<std::string> names;
  if (WindowsPrograms()) {
    // Wine's search does not keep the order of the Unix directory.
    std::istringstream listing(RunWin32Helper({"list", ProgramPath(relative.empty() ? "*" : relative + "/*")}));
    for (std::string name; std::getline(listing, name);) names.push_back(name);
    return names;
  }
  // The names are deliberately left unsorted, since their order is the result.
  for (const auto& entry : std::filesystem::directory_iterator(Work / relative))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string ToolCaseTest::RunWin32Helper(const std::vector<std::string>& arguments) const {
  const std::vector<std::string> command = Win32HelperCommand();
  if (command.empty()) throw std::runtime_error("CLUSTER_TOOLS_WIN32_HELPER names no win32_helper.exe");
  TRunOptions options;
  options.WorkingDirectory = Work.string();
  options.Environment = ProgramEnvironment();
  const TRunResult result = RunProgram(command, arguments, options);
  // A helper that fails must not pass for one that printed an empty listing, so its command line
  // and standard error go into the exception.
  if (!result.Exited || result.ExitStatus != 0) {
    std::string words;
    for (const std::string& argument : arguments) words += " " + argument;
    throw std::runtime_error("win32_helper" + words + " ended with " + DescribeEnd(result) + ": " + result.Stderr);
  }
  return result.Stdout;
}
