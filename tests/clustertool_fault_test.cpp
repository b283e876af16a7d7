// clustertool repack against a failing system, midway through writing: every
// read of every input made to fail in turn (the preloaded library of
// fail_read_preload.cpp), every output cut short by a file size limit, and a
// replacement that cannot be opened. Each failure must end the run with
// status 1 and a report, and leave no file under an output's name and no
// temporary file: the output folder stays as it was (or, when the run made
// it, empty), the folder below it that the run made for the cluster files
// is gone again, and the inputs never change.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "fault_preload.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tool_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMostReads = 64;  // far more than any input here is read

class RepackFaults : public ClustertoolTest {
 protected:
  void SetUp() override {
    ClustertoolTest::SetUp();
    if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: the faults are made for Linux programs";
  }

  // The small archive with a replacement for both clusters and one of
  // MAPS's own, and a stale output folder with an old index; the cluster
  // files go into out/in/, which the run makes.
  void LayOutArchive() const {
    const TSmallArchive small = MakeSmallArchive();
    TInputs inputs = small.Inputs();
    inputs.Directories.push_back("repl");
    inputs.Files.push_back({"repl/0000002A.0", Text("common 2A")});
    inputs.Files.push_back({"repl/maps/0000002B.0", PseudoRandomBytes(3000, 9)});
    inputs.Files.push_back({"out/idx.rif", Text("an old index")});
    inputs.Files.push_back({"out/notes.txt", Text("kept")});
    LayOut(inputs);
  }

  void ResetOutputFolder() const {
    fs::remove_all(Work / "out");
    WriteFile("out/idx.rif", Text("an old index"));
    WriteFile("out/notes.txt", Text("kept"));
  }

  std::vector<std::string> Arguments(bool compact) const {
    std::vector<std::string> arguments{"repack", "-q"};
    if (compact) arguments.push_back("--compact");
    for (const char* operand : {"idx.rif", "in/*", "repl", "out"}) arguments.push_back(operand);
    return arguments;
  }

  // After a failure, everything is as it was.
  void ExpectNothingWritten(const TRunResult& result, const TTree& before, const std::vector<std::string>& names) {
    CheckToolReport(result, 1, names);
    EXPECT_EQ(result.Stdout, "");
    const std::string differences = DescribeTreeDifferences(before, ScanTree(Work));
    EXPECT_EQ(differences, "") << "after the failure:\n" << differences;
  }

  // After a success, the outputs are there and nothing else is new.
  void ExpectWritten(const TRunResult& result) {
    CheckToolReport(result, 0, {});
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Work / "out"))
      names.push_back(fs::relative(entry.path(), Work / "out").generic_string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"idx.rif", "in", "in/maps.clu", "in/sound.clu", "notes.txt"}));
    ExpectNewFiles({"out/idx.rif", "out/in/maps.clu", "out/in/sound.clu"});
  }
};

// Each read of each input fails in turn, until a run reads the file fewer
// times than the number that fails; the index is read last, when every
// cluster file has been written under its temporary name.
TEST_F(RepackFaults, EveryFailingReadLeavesNothing) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  LayOutArchive();
  for (const bool compact : {false, true}) {
    for (const char* name : {"idx.rif", "maps.clu", "sound.clu", "0000002A.0", "0000002B.0"}) {
      // In the compact layout sound.clu gives no bytes: its one resource with
      // any is replaced.
      if (compact && std::string_view(name) == "sound.clu") continue;
      SCOPED_TRACE(std::string(compact ? "compact" : "append") + ", reads of " + name);
      int failed = 0;
      bool succeeded = false;
      for (int number = 1; number <= kMostReads && !succeeded; ++number) {
        SCOPED_TRACE("read " + std::to_string(number) + " fails");
        ResetOutputFolder();
        const TTree before = ScanTree(Work);
        const TRunResult result = RunTool(
            Arguments(compact),
            UnderPreload({"FAIL_READ_NAME=" + std::string(name), "FAIL_READ_NUMBER=" + std::to_string(number)}));
        if (result.Exited && result.ExitStatus == 0) {
          succeeded = true;
          ExpectWritten(result);
        } else {
          ++failed;
          ExpectNothingWritten(result, before, {name});
        }
        if (HasFailure()) return;
      }
      EXPECT_GE(failed, 1) << "the file is read at least once";
      EXPECT_TRUE(succeeded) << "a run that meets no failing read succeeds";
    }
  }
}

// Each rename of the commit fails in turn: the old file of each output name
// that has one moves aside, then each new file takes its name, and a failure
// in either round puts back the folder as it was.
TEST_F(RepackFaults, EveryFailingRenameLeavesTheOldFiles) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  LayOutArchive();
  int failed = 0;
  bool succeeded = false;
  for (int number = 1; number <= kMostReads && !succeeded; ++number) {
    SCOPED_TRACE("rename " + std::to_string(number) + " fails");
    ResetOutputFolder();
    const TTree before = ScanTree(Work);
    const TRunResult result = RunTool(Arguments(false), UnderPreload({"FAIL_RENAME_NUMBER=" + std::to_string(number)}));
    if (result.Exited && result.ExitStatus == 0) {
      succeeded = true;
      ExpectWritten(result);
    } else {
      ++failed;
      ExpectNothingWritten(result, before, {"rename", "out"});
    }
    if (HasFailure()) return;
  }
  // Three outputs, one of which has an old file: that one moves aside, then
  // all three move into place.
  EXPECT_EQ(failed, 4);
  EXPECT_TRUE(succeeded) << "a run that meets no failing rename succeeds";
}

// The largest output is cut short by a file size limit, whichever cluster
// file was written before it; the limits leave room for the report on
// standard error, which goes to a file too.
TEST_F(RepackFaults, AnOutputCutShortLeavesNothing) {
  LayOutArchive();
  const TSmallArchive small = MakeSmallArchive();
  // Append layout: maps.clu grows by 9 + 3000 bytes.
  const std::uint64_t largest = small.Maps.size() + 9 + 3000;
  for (const std::uint64_t limit : {std::uint64_t{300}, std::uint64_t{small.Maps.size()}, largest - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    ResetOutputFolder();
    const TTree before = ScanTree(Work);
    const TRunResult result = RunTool(Arguments(false), {.FileSizeLimit = limit});
    ExpectNothingWritten(result, before, {"maps.clu"});
    if (HasFailure()) return;
  }
  ResetOutputFolder();
  ExpectWritten(RunTool(Arguments(false), {.FileSizeLimit = largest}));
}

// A replacement that cannot be opened: for the superuser too, since the run
// is then made as nobody.
TEST_F(RepackFaults, ReplacementThatCannotBeOpened) {
  LayOutArchive();
  const std::string replacement = InWork("repl/maps/0000002B.0");
  ASSERT_EQ(::chmod(replacement.c_str(), 0), 0);
  TRunOptions options;
  if (::geteuid() == 0) {
    options.AsNobody = true;
    // Work and what it holds become nobody's, links themselves included.
    const auto give = [](const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kNobodyId, kNobodyId), 0) << path; };
    give(Work);
    for (const auto& entry : fs::recursive_directory_iterator(Work)) give(entry.path());
  }
  const TTree before = ScanTree(Work / "out");
  const TRunResult result = RunTool(Arguments(false), options);
  CheckToolReport(result, 1, {"0000002B.0"});
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work / "out")), "") << "nothing is written";
  ::chmod(replacement.c_str(), 0644);
}

}  // namespace
