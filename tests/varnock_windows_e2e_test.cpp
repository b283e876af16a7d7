// Varnock from end to end, in what only Windows builds have: they run under
// wine (programs.h), where the drive Z: is the Unix root and the current
// directory of the process (so also of its drive) is the working directory.
// On other builds every case here is skipped.
#include "archive_writer.h"
#include "expected_lines.h"
#include "programs.h"
#include "run_program.h"
#include "tool_case.h"
#include "varnock_e2e.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Cases as data. As in every case, standard output is compared byte for
// byte: its lines end in CR LF exactly, never CR CR LF.
std::vector<TToolCase> VarnockWindowsCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  const TInputs archiveInputs{.Files = {{"idx.rif", maps.Index}, {"archive/maps.clu", maps.Cluster}}};
  std::vector<TToolCase> cases;

  // ---- The directory part of the mask: ':' and '\' end it, '/' does not

  // A drive-relative mask: the prefix is the drive letter and its colon, and
  // the match is opened, and looked up, as Z:maps.clu.
  cases.push_back({.Name = "DriveRelativeMask",
                   .Inputs = mapsInputs,
                   .Arguments = {"idx.rif", "Z:*.clu"},
                   .Stdout = maps.Stdout("Z:maps.clu"),
                   .Outputs = maps.Outputs});
  // A drive, a directory and a backslash; the index is drive-relative too.
  cases.push_back({.Name = "DriveRelativeMaskWithADirectory",
                   .Inputs = {.Files = {{"archive/idx.rif", maps.Index}, {"archive/maps.clu", maps.Cluster}}},
                   .Arguments = {"Z:archive\\idx.rif", "Z:archive\\*.clu"},
                   .Stdout = maps.Stdout("Z:archive\\maps.clu"),
                   .Outputs = maps.Outputs});
  // A slash before the last backslash stays in the prefix, and the system
  // takes it for a separator when the path is opened.
  cases.push_back({.Name = "SlashBeforeTheLastBackslash",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}, {"archive/more/maps.clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "archive/more\\*.clu"},
                   .Stdout = maps.Stdout("archive/more\\maps.clu"),
                   .Outputs = maps.Outputs});
  // After a slash, the search finds archive/maps.clu, but the prefix is
  // empty: the match is opened by its bare name in the working directory,
  // which holds no such file.
  cases.push_back({.Name = "SlashIsNoSeparator",
                   .Inputs = archiveInputs,
                   .Arguments = {"idx.rif", "archive/*.clu"},
                   .Stdout = Line("maps.clu not accessible")});
  // Where the working directory holds a file of that name, that other file
  // is the one extracted.
  {
    const TBytes other = PseudoRandomBytes(maps.Cluster.size(), 40);
    cases.push_back(
        {.Name = "SlashIsNoSeparatorAndTheBareNameIsOpened",
         .Inputs = {.Files = {{"idx.rif", maps.Index}, {"archive/maps.clu", maps.Cluster}, {"maps.clu", other}}},
         .Arguments = {"idx.rif", "archive/*.clu"},
         .Stdout = maps.Stdout("maps.clu"),
         .Outputs = {{"0000002A.0", Slice(other, maps.First.Offset, maps.First.Size)},
                     {"0000002B.0", Slice(other, maps.Second.Offset, maps.Second.Size)}}});
  }
  // A mask that names a directory, given with a backslash, or that ends in one.
  cases.push_back({.Name = "MaskNamesADirectoryAfterABackslash",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}, {"archive/clusters/maps.clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "archive\\clusters"},
                   .Stdout = Line("archive\\clusters not found")});
  cases.push_back({.Name = "MaskEndsInABackslash",
                   .Inputs = archiveInputs,
                   .Arguments = {"idx.rif", "archive\\"},
                   .Stdout = Line("archive\\ not found")});

  // ---- The search

  // Names match without regard to case, and the path holds the name as the
  // directory has it.
  cases.push_back({.Name = "MaskIgnoresCase",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}, {"MAPS.CLU", maps.Cluster}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = maps.Stdout("MAPS.CLU"),
                   .Outputs = maps.Outputs});
  // Directories never match, whatever their names.
  cases.push_back({.Name = "DirectoriesNeverMatch",
                   .Inputs = {.Directories = {"a.clu", "z.clu"}, .Files = mapsInputs.Files},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  // A device is no file to read: the index NUL cannot be opened, like a FIFO elsewhere.
  cases.push_back({.Name = "IndexIsTheNullDevice",
                   .Inputs = mapsInputs,
                   .Arguments = {"NUL", "*.clu"},
                   .Stdout = Line("Could not open NUL")});

  // ---- Accented names: wine gives the programs Unix names (UTF-8 here) and
  // command lines in the ANSI code page, Windows-1252, and the lookup
  // upper-cases by that code page

  // e acute (UTF-8 C3 A9) is the byte E9 in the path, and matches C9.
  const TMaps seance = MakeMaps(
      "S\xC9"
      "ANCE");
  cases.push_back({.Name = "AccentedNamesByCodePage",
                   .Inputs = {.Files = {{"idx.rif", seance.Index},
                                        {"s\xC3\xA9"
                                         "ance.clu",
                                         seance.Cluster}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = seance.Stdout("s\xE9"
                                           "ance.clu"),
                   .Outputs = seance.Outputs});
  // z caron, oe and y diaeresis lie outside the accented run of the code
  // page (9E, 9C, FF) and match 8E, 8C and 9F.
  const TMaps outside = MakeMaps("\x8E\x8C\x9F");
  cases.push_back({.Name = "AccentedNamesOutsideTheRun",
                   .Inputs = {.Files = {{"idx.rif", outside.Index}, {"\xC5\xBE\xC5\x93\xC3\xBF.clu", outside.Cluster}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = outside.Stdout("\x9E\x9C\xFF.clu"),
                   .Outputs = outside.Outputs});
  // An accented index path is printed as the program has it, in the code page.
  cases.push_back({.Name = "AccentedIndexPathInTheCodePage",
                   .Inputs = mapsInputs,
                   .Arguments = {"\xC3\xADndice.rif", "*.clu"},
                   .Stdout = Line("Could not open \xEDndice.rif")});

  for (TToolCase& c : cases) c.WindowsOnly = true;
  return cases;
}

INSTANTIATE_TEST_SUITE_P(VarnockWindows, VarnockCase, ::testing::ValuesIn(VarnockWindowsCases()), CaseName);

// Cases of Windows builds that need the working directory's full path, file
// attributes or another process.
class VarnockWindows : public ToolCaseTest {
 protected:
  void SetUp() override {
    if (!WindowsPrograms()) GTEST_SKIP() << "Windows builds only";
    ToolCaseTest::SetUp();
  }

  // A path below Work as a full Windows path on the drive Z:.
  std::string WindowsPath(const std::string& relative) const { return "Z:" + ProgramPath(InWork(relative)); }

  // Attributes as win32_helper.exe reports them.
  unsigned long Attributes(const std::string& relative) const {
    return std::stoul(RunWin32Helper({"attributes", ProgramPath(relative)}), nullptr, 16);
  }
};

constexpr unsigned long kReadOnly = 0x1;  // FILE_ATTRIBUTE_READONLY
constexpr unsigned long kHidden = 0x2;    // FILE_ATTRIBUTE_HIDDEN
constexpr unsigned long kSystem = 0x4;    // FILE_ATTRIBUTE_SYSTEM

// Full paths, and paths from the root of the current drive.
TEST_F(VarnockWindows, FullAndRootRelativePaths) {
  const TMaps maps = MakeMaps();
  const std::string full = WindowsPath("archive/");
  const std::string rootRelative = full.substr(2);
  for (const std::string& prefix : {full, rootRelative}) {
    SCOPED_TRACE(prefix);
    TToolCase c{.Name = "paths",
                .Inputs = {.Files = {{"archive/idx.rif", maps.Index}, {"archive/maps.clu", maps.Cluster}}},
                .Arguments = {prefix + "idx.rif", prefix + "*.clu"},
                .Stdout = maps.Stdout(prefix + "maps.clu"),
                .Outputs = maps.Outputs,
                .WindowsOnly = true};
    RunCase(c, Varnock(), "Varnock");
    for (const auto& output : maps.Outputs) std::filesystem::remove(Work / output.first);
  }
}

// A read-only file and a dot file, which wine shows hidden, are handled like
// any other.
TEST_F(VarnockWindows, ReadOnlyAndHiddenClusterFiles) {
  const TMaps maps = MakeMaps();
  const TBytes index = IndexImage({{"READONLY", 1, {{2, {maps.First}}}}, {".DOT", 2, {{2, {maps.Second}}}}});
  TToolCase c{.Name = "attributes",
              .Inputs = {.Files = {{"idx.rif", index}, {"readonly.clu", maps.Cluster}, {".dot.clu", maps.Cluster}},
                         .ReadOnly = {"readonly.clu"}},
              .Arguments = {"idx.rif", "*.clu"},
              .Outputs = maps.Outputs,
              .WindowsOnly = true};
  LayOut(c.Inputs);
  c.Inputs = {};
  ASSERT_EQ(Attributes("readonly.clu") & kReadOnly, kReadOnly) << "wine shows the file read-only";
  ASSERT_EQ(Attributes(".dot.clu") & kHidden, kHidden) << "wine shows the dot file hidden";
  for (const std::string& name : DirectoryOrder("")) {
    if (name == "readonly.clu") c.Stdout += FromLine(name) + ResourceLine("0000002A.0", maps.First);
    if (name == ".dot.clu") c.Stdout += FromLine(name) + ResourceLine("0000002B.0", maps.Second);
  }
  RunCase(c, Varnock(), "Varnock");
}

// Files with the hidden or the system attribute (which wine keeps in an
// extended attribute of the Unix file) are handled like any other.
TEST_F(VarnockWindows, HiddenAndSystemClusterFiles) {
  const TMaps maps = MakeMaps();
  const TBytes index = IndexImage({{"HIDDEN", 1, {{2, {maps.First}}}}, {"SYSTEM", 2, {{2, {maps.Second}}}}});
  TToolCase c{.Name = "attributes",
              .Inputs = {.Files = {{"idx.rif", index}, {"hidden.clu", maps.Cluster}, {"system.clu", maps.Cluster}}},
              .Arguments = {"idx.rif", "*.clu"},
              .Outputs = maps.Outputs,
              .WindowsOnly = true};
  LayOut(c.Inputs);
  c.Inputs = {};
  RunWin32Helper({"set-attributes", "hidden.clu", "2"});
  RunWin32Helper({"set-attributes", "system.clu", "4"});
  if ((Attributes("hidden.clu") & kHidden) == 0 || (Attributes("system.clu") & kSystem) == 0)
    GTEST_SKIP() << "the file system under the working directory keeps no attributes for wine";
  for (const std::string& name : DirectoryOrder("")) {
    if (name == "hidden.clu") c.Stdout += FromLine(name) + ResourceLine("0000002A.0", maps.First);
    if (name == "system.clu") c.Stdout += FromLine(name) + ResourceLine("0000002B.0", maps.Second);
  }
  RunCase(c, Varnock(), "Varnock");
}

// A file of Work held open by win32_helper.exe, in another process, from the
// constructor to the destructor.
class THeldFile {
 public:
  // access is "read" or "write"; root is the test's Root.
  THeldFile(const std::filesystem::path& root, const std::string& relative, const std::string& access)
      : Ready(root / "held-ready"), Release(root / "held-release") {
    std::filesystem::remove(Ready);
    std::filesystem::remove(Release);
    TRunOptions options;
    options.WorkingDirectory = (root / "work").string();
    options.Environment = ProgramEnvironment();
    if (Win32HelperCommand().empty()) throw std::runtime_error("CLUSTER_TOOLS_WIN32_HELPER names no win32_helper.exe");
    const std::vector<std::string> arguments{"hold", ProgramPath(relative), access, "..\\held-ready",
                                             "..\\held-release"};
    Helper = std::make_unique<TBackgroundProgram>(Win32HelperCommand(), arguments, options);
    // The helper says when the file is open; it gives up on its own after 20
    // seconds, so this ends too.
    while (!std::filesystem::exists(Ready) && !Helper->HasEnded())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~THeldFile() { Stop(); }
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;

  bool IsHeld() const { return std::filesystem::exists(Ready); }

  // Lets the file go and tells how the helper ended.
  std::string Stop() {
    WriteFileBytes(Release.string(), {});
    const TRunResult& result = Helper->Wait();
    return DescribeEnd(result) + (result.Stderr.empty() ? "" : ": " + result.Stderr);
  }

 private:
  std::filesystem::path Ready;
  std::filesystem::path Release;
  std::unique_ptr<TBackgroundProgram> Helper;
};

// A file that another process holds open, as its sharing allows or refuses:
// the walk goes on past a match that cannot be opened. The expected output is
// Stdout, then the lines of the files in the order the search finds them.
struct THeldCase {
  TToolCase Case;
  std::string Held;                              // below Work
  std::string Access;                            // "read" or "write", as win32_helper.exe takes it
  std::map<std::string, std::string> FileLines;  // by name in Work
};

void PrintTo(const THeldCase& held_case, std::ostream* os) {
  *os << held_case.Case.Name;
}

std::vector<THeldCase> HeldCases() {
  const TMaps maps = MakeMaps();
  const TBytes twoClusters = IndexImage({{"HELD", 1, {{2, {maps.First}}}}, {"FREE", 2, {{2, {maps.Second}}}}});
  return {
      // Held for writing, a cluster file cannot be opened; the next match is handled.
      {{.Name = "ClusterFileHeldOpenForWriting",
        .Inputs = {.Files = {{"idx.rif", twoClusters}, {"held.clu", maps.Cluster}, {"free.clu", maps.Cluster}}},
        .Arguments = {"idx.rif", "*.clu"},
        .Outputs = {maps.Outputs[1]}},
       "held.clu",
       "write",
       {{"held.clu", Line("held.clu not accessible")},
        {"free.clu", FromLine("free.clu") + ResourceLine("0000002B.0", maps.Second)}}},
      // Held for reading only, the file is shared for reading and is extracted.
      {{.Name = "ClusterFileHeldOpenForReading",
        .Inputs = maps.Inputs(),
        .Arguments = {"idx.rif", "*.clu"},
        .Stdout = maps.Stdout("maps.clu"),
        .Outputs = maps.Outputs},
       "maps.clu",
       "read",
       {}},
      // Held for writing, an index cannot be opened.
      {{.Name = "IndexHeldOpenForWriting",
        .Inputs = maps.Inputs(),
        .Arguments = {"idx.rif", "*.clu"},
        .Stdout = Line("Could not open idx.rif")},
       "idx.rif",
       "write",
       {}},
  };
}

class HeldByAnotherProcess : public VarnockWindows, public ::testing::WithParamInterface<THeldCase> {};

TEST_P(HeldByAnotherProcess, Run) {
  THeldCase param = GetParam();
  TToolCase& c = param.Case;
  c.WindowsOnly = true;
  LayOut(c.Inputs);
  c.Inputs = {};
  if (!param.FileLines.empty())
    for (const std::string& name : DirectoryOrder(""))
      if (const auto lines = param.FileLines.find(name); lines != param.FileLines.end()) c.Stdout += lines->second;
  THeldFile held(Root, param.Held, param.Access);
  ASSERT_TRUE(held.IsHeld()) << "win32_helper did not hold the file: " << held.Stop();
  RunCase(c, Varnock(), "Varnock");
  EXPECT_EQ(held.Stop(), "exit status 0") << "the file was held until released";
}

INSTANTIATE_TEST_SUITE_P(VarnockWindows, HeldByAnotherProcess, ::testing::ValuesIn(HeldCases()),
                         [](const auto& param) { return param.param.Case.Name; });

}  // namespace
