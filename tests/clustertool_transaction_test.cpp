// A repack's commit as a transaction. Through the preloaded library of
// fail_read_preload.cpp a run of repack or speech-repack is stopped at every
// step of its commit and roll-back in turn (every create, rename, remove,
// folder made and flush): with SIGINT, with a second SIGINT during the
// clean-up, and with SIGKILL followed by a run that recovers; after each the
// output folder holds the old archive exactly or the new one exactly, and
// nothing else, and no input changes. The output folder is swapped for a link
// to the inputs' folder at each step in turn, and no input changes. Then
// what a recovery does with journals written here (these run on the Windows
// build too), a journal held by another run, check on a folder with a
// journal, the temporary names, and an output folder the run made.
#include "clustertool_e2e.h"
#include "expected_lines.h"
#include "fault_preload.h"
#include "journal.h"
#include "run_program.h"
#include "speech_writer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kRolledBack = ": an interrupted repack was rolled back; the files are as they were before it";
const std::string kCompleted = ": an interrupted repack was completed; its new files are in place";

// Writes a tree that ScanTree took below folder.
void RestoreTree(const fs::path& folder, const TTree& tree) {
  fs::create_directories(folder);
  for (const auto& [path, node] : tree) {
    const fs::path at = folder / path;
    switch (node.Kind) {
      case TNode::TKind::Directory:
        fs::create_directories(at);
        break;
      case TNode::TKind::File:
        WriteFileBytes(at.string(), TBytes(node.Data.begin(), node.Data.end()));
        break;
      case TNode::TKind::Symlink:
        fs::create_symlink(node.Data, at);
        break;
      case TNode::TKind::Other:
        break;
    }
  }
}

// An archive, the run that leaves its old repack in out/, the run under
// test, and a run into out/ that recovers and then refuses its own work (its
// replacements folder is missing).
struct TArchiveRun {
  std::string Name;
  TInputs Inputs;
  std::vector<std::string> Old;
  std::vector<std::string> New;
  std::vector<std::string> Recovery;
};

TArchiveRun SmallRepack() {
  const TSmallArchive small = MakeSmallArchive();
  TArchiveRun run{.Name = "repack", .Inputs = small.Inputs()};
  run.Inputs.Files.push_back({"repl-old/0000002A.0", Text("the old repack's 2A")});
  run.Inputs.Files.push_back({"repl/0000002A.0", Text("the new repack's 2A")});
  run.Inputs.Files.push_back({"repl/maps/0000002B.0", PseudoRandomBytes(3000, 9)});
  run.Old = {"repack", "-q", "idx.rif", "in/*", "repl-old", "out"};
  run.New = {"repack", "-q", "idx.rif", "in/*", "repl", "out"};
  run.Recovery = {"repack", "-q", "idx.rif", "in/*", "no-such-folder", "out"};
  return run;
}

TArchiveRun SmallSpeechRepack() {
  const TSpeechCluster cluster =
      SpeechClusterImage({StoredWave(ToneWithSilence(3000, 1)), StoredWave(ToneWithSilence(2000, 2)),
                          StoredWave(ToneWithSilence(900, 3))});
  TArchiveRun run{.Name = "speech_repack", .Inputs = {.Files = {{"c.clu", cluster.Bytes}}}};
  run.Inputs.Files.push_back({"repl-old/" + WavName(cluster.Table[1].Offset), PlainWave(ToneWithSilence(1500, 4))});
  run.Inputs.Files.push_back({"repl/" + WavName(cluster.Table[0].Offset), PlainWave(ToneWithSilence(2500, 5))});
  run.Inputs.Files.push_back({"repl/" + WavName(cluster.Table[2].Offset), PlainWave(ToneWithSilence(700, 6))});
  run.Old = {"speech-repack", "-q", "c.clu", "repl-old", "out"};
  run.New = {"speech-repack", "-q", "c.clu", "repl", "out"};
  run.Recovery = {"speech-repack", "-q", "c.clu", "no-such-folder", "out"};
  return run;
}

// 2000 clusters, a resource of one of them replaced in the old repack and
// of two others in the new one.
TArchiveRun LargeRepack() {
  const TManyClusters many = ManySmallClusters(2000, 3);
  TArchiveRun run{.Name = "repack_2000", .Inputs = {.Files = {{"idx.rif", many.Index}}}};
  for (const auto& [name, bytes] : many.ClusterFiles) run.Inputs.Files.push_back({"in/" + name, bytes});
  run.Inputs.Files.push_back({"repl-old/00000100.0", Text("old")});
  run.Inputs.Files.push_back({"repl/00000105.0", Text("new 105")});
  run.Inputs.Files.push_back({"repl/00000800.0", PseudoRandomBytes(500, 4)});
  run.Old = {"repack", "-q", "idx.rif", "in/*", "repl-old", "out"};
  run.New = {"repack", "-q", "idx.rif", "in/*", "repl", "out"};
  run.Recovery = {"repack", "-q", "idx.rif", "in/*", "no-such-folder", "out"};
  return run;
}

// How a run is stopped.
enum class TStop { Interrupt, InterruptTwice, Kill };

std::string StopName(TStop stop) {
  return stop == TStop::Interrupt ? "SIGINT" : stop == TStop::InterruptTwice ? "two SIGINTs" : "SIGKILL";
}

// The same as a test name's part.
std::string StopSuffix(TStop stop) {
  return stop == TStop::Interrupt ? "SIGINT" : stop == TStop::InterruptTwice ? "TwoSIGINTs" : "SIGKILL";
}

class Transaction : public ClustertoolTest {
 protected:
  void SetUp() override {
    ClustertoolTest::SetUp();
    if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: the faults are made for Linux programs";
    if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  }

  // The repack and speech-repack runs of the test: of clustertool, or of
  // clustertool_noflush when WithoutFlushes is set; the recoveries after a
  // kill run clustertool.
  TRunResult RunTested(const std::vector<std::string>& arguments, TRunOptions options = {}) const {
    if (!WithoutFlushes) return RunTool(arguments, std::move(options));
    options.WorkingDirectory = Work.string();
    return RunProgram(ClustertoolWithoutFlushes(), arguments, options);
  }

  // Lays out the archive, writes the old repack and the new one once to
  // know both trees, and leaves out/ with the old one and a file of the
  // user's beside it.
  void Prepare(const TArchiveRun& run) {
    Run = run;
    LayOut(run.Inputs);
    WriteFile("out/notes.txt", Text("a file of the user's, kept"));
    Expect(RunTested(run.Old), 0);
    OldOut = ScanTree(Work / "out");
    Expect(RunTested(run.New), 0);
    NewOut = ScanTree(Work / "out");
    ASSERT_NE(OldOut, NewOut);
    Inputs = InputTree();
    ResetOutput();
  }

  void ResetOutput() const {
    if (fs::is_symlink(Work / "out")) fs::remove(Work / "out");  // left by a swap
    fs::remove_all(Work / "out");
    fs::remove_all(Work / "out.moved");
    RestoreTree(Work / "out", OldOut);
  }

  // Everything in Work but the output folder (and where a swap moved it).
  TTree InputTree() const {
    TTree tree = ScanTree(Work);
    std::erase_if(tree, [](const auto& entry) {
      const std::string& path = entry.first;
      return path == "out" || path.starts_with("out/") || path == "out.moved" || path.starts_with("out.moved/");
    });
    return tree;
  }

  static void Expect(const TRunResult& result, int status) {
    ASSERT_TRUE(result.Exited) << DescribeEnd(result) << "\n" << result.Stderr;
    ASSERT_EQ(result.ExitStatus, status) << result.Stderr;
  }

  // Whether folder holds the old archive or the new one exactly; fails the
  // test when it holds neither.
  enum class THeld { Old, New };
  THeld ExpectOldOrNew(const fs::path& folder) const {
    const TTree now = ScanTree(folder);
    if (now == OldOut) return THeld::Old;
    EXPECT_EQ(now, NewOut) << "neither the old archive nor the new one; against the old:\n"
                           << DescribeTreeDifferences(OldOut, now) << "against the new:\n"
                           << DescribeTreeDifferences(NewOut, now);
    return THeld::New;
  }

  // The run under test under the library with the given variables, in Work.
  TRunResult RunUnder(std::vector<std::string> variables) const {
    fs::remove(Marks());
    variables.push_back("FAIL_EINTR_MARKS=" + Marks().string());
    return RunTested(Run.New, UnderPreload(variables));
  }

  fs::path Marks() const { return Root / "marks"; }

  // Whether the library marked a signal or a swap in the last run.
  bool Marked() const {
    std::ifstream in(Marks());
    std::string line;
    return static_cast<bool>(std::getline(in, line));
  }

  // The steps of the run under test (the functions of the library's
  // FAIL_SIGNAL_CALL=any, in order).
  std::vector<std::string> Steps(const std::vector<std::string>& variables = {}) const {
    const fs::path log = Root / "steps";
    fs::remove(log);
    std::vector<std::string> all = variables;
    all.push_back("FAIL_STEP_LOG=" + log.string());
    const TRunResult result = RunTested(Run.New, UnderPreload(all));
    EXPECT_TRUE(result.Exited) << DescribeEnd(result);
    std::vector<std::string> steps;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) steps.push_back(line);
    ResetOutput();
    return steps;
  }

  // The run under test stopped at step number (of FAIL_SIGNAL_CALL=any),
  // with the variables besides; false when the run has fewer steps. After
  // it, the output folder holds the old or the new archive and nothing else,
  // and the inputs are as they were; a killed run is followed by the
  // recovery run, whose line says which it left.
  bool StopAt(unsigned long number, TStop stop, std::vector<std::string> variables, int& olds, int& news) {
    SCOPED_TRACE(StopName(stop) + " at step " + std::to_string(number));
    variables.push_back("FAIL_SIGNAL_CALL=any");
    variables.push_back("FAIL_SIGNAL_NUMBER=" + std::to_string(number));
    variables.push_back("FAIL_SIGNAL=" + std::to_string(stop == TStop::Kill ? SIGKILL : SIGINT));
    if (stop == TStop::InterruptTwice) variables.push_back("FAIL_SIGNAL_AGAIN=1");
    const TRunResult result = RunUnder(variables);
    if (!Marked()) {
      EXPECT_TRUE(result.Exited) << DescribeEnd(result);
      ResetOutput();
      return false;
    }
    EXPECT_FALSE(result.Exited) << DescribeEnd(result) << "\n" << result.Stderr;
    EXPECT_EQ(result.Signal, stop == TStop::Kill ? SIGKILL : SIGINT) << DescribeEnd(result);
    if (stop == TStop::Kill) {
      const TRunResult recovery = RunTool(Run.Recovery);
      EXPECT_TRUE(recovery.Exited && recovery.ExitStatus == 1) << DescribeEnd(recovery) << "\n" << recovery.Stderr;
      const THeld held = ExpectOldOrNew(Work / "out");
      // A journal left is finished or rolled back, and said so; without
      // one the run was killed before it began or after it was done.
      if (!recovery.Stdout.empty()) {
        EXPECT_EQ(recovery.Stdout, ToolLine("out" + (held == THeld::Old ? kRolledBack : kCompleted)));
      }
      (held == THeld::Old ? olds : news) += recovery.Stdout.empty() ? 0 : 1;
    } else {
      EXPECT_EQ(result.Stdout, "");
      (ExpectOldOrNew(Work / "out") == THeld::Old ? olds : news) += 1;
    }
    EXPECT_EQ(DescribeTreeDifferences(Inputs, InputTree()), "") << "an input changed";
    ResetOutput();
    return true;
  }

  TArchiveRun Run;
  bool WithoutFlushes = false;
  TTree OldOut;
  TTree NewOut;
  TTree Inputs;
};

// ---- Every step of the commit, in turn

struct TStopCase {
  TArchiveRun (*Archive)();
  TStop Stop;
};

// Cases are shown by what they are, in failures and in the tests' listing.
void PrintTo(const TStopCase& c, std::ostream* os) {
  *os << c.Archive().Name << ", " << StopName(c.Stop);
}

class StoppedAtEveryStep : public Transaction, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(StoppedAtEveryStep, LeavesTheOldArchiveOrTheNew) {
  Prepare(GetParam().Archive());
  const TStop stop = GetParam().Stop;
  const std::size_t steps = Steps().size();
  int olds = 0;
  int news = 0;
  unsigned long number = 1;
  for (; number <= steps + 1 && !HasFailure(); ++number)
    if (!StopAt(number, stop, {}, olds, news)) break;
  EXPECT_EQ(number, steps + 1) << "the run has as many steps as the log counted";
  // The stops fall before the commit, and within it or after it.
  EXPECT_GE(olds, 1);
  EXPECT_GE(news, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Commit, StoppedAtEveryStep,
    ::testing::Values(TStopCase{SmallRepack, TStop::Interrupt}, TStopCase{SmallRepack, TStop::InterruptTwice},
                      TStopCase{SmallRepack, TStop::Kill}, TStopCase{SmallSpeechRepack, TStop::Interrupt},
                      TStopCase{SmallSpeechRepack, TStop::InterruptTwice}, TStopCase{SmallSpeechRepack, TStop::Kill}),
    [](const auto& param) { return param.param.Archive().Name + "_" + StopSuffix(param.param.Stop); });

// 2000 clusters: a sample of the steps, each of the commit's first and last
// ones and some between, and some while the files are written. The flushes
// are left out (their steps are those of the small archives), so that the
// runs stay short, and so are they from the runs that write the old and the
// new archive to compare with (the same files either way). The sample is cut where its stops fall, each stretch a
// test of its own, so that no one test holds up a parallel run: up to the
// commit's first rename, where a stop leaves the old archive; from it; and
// towards the end, where the new one is in place.
enum class TStretch { UpToTheCommit, FromTheCommit, TowardsTheEnd };

std::string StretchName(TStretch stretch) {
  return stretch == TStretch::UpToTheCommit   ? "UpToTheCommit"
         : stretch == TStretch::FromTheCommit ? "FromTheCommit"
                                              : "TowardsTheEnd";
}

// The steps of a stretch, given the commit's first rename and the last step.
std::vector<unsigned long> SampledSteps(TStretch stretch, unsigned long commit, unsigned long last) {
  switch (stretch) {
    case TStretch::UpToTheCommit:
      return {1, commit / 2, commit - 2, commit - 1};
    case TStretch::FromTheCommit:
      return {commit, commit + 1, commit + 1000, commit + 1999, commit + 2000, commit + 2001};
    case TStretch::TowardsTheEnd:
      return {(commit + last) / 2, last - 1, last};
  }
  return {};
}

struct TSampledStop {
  TStop Stop;
  TStretch Stretch;
};

void PrintTo(const TSampledStop& c, std::ostream* os) {
  *os << StopName(c.Stop) << ", " << StretchName(c.Stretch);
}

class StoppedAtSampledSteps : public Transaction, public ::testing::WithParamInterface<TSampledStop> {};

TEST_P(StoppedAtSampledSteps, LeavesTheOldArchiveOrTheNew) {
  // Flushing 2 000 files at each of the runs would only wait for the disk.
  WithoutFlushes = true;
  Prepare(LargeRepack());
  const std::vector<std::string> steps = Steps();
  const auto firstRename = std::find(steps.begin(), steps.end(), "renameat");
  ASSERT_NE(firstRename, steps.end());
  const auto commit = static_cast<unsigned long>(firstRename - steps.begin()) + 1;
  const unsigned long last = steps.size();
  ASSERT_GT(commit, 2000u) << "each output has its temporary made before the commit";
  int olds = 0;
  int news = 0;
  for (const unsigned long number : SampledSteps(GetParam().Stretch, commit, last)) {
    EXPECT_TRUE(StopAt(number, GetParam().Stop, {}, olds, news));
    if (HasFailure()) return;
  }
  // Each stop left the old archive or the new one (StopAt); up to the
  // commit some stop leaves the old one, towards the end some the new one.
  if (GetParam().Stretch == TStretch::UpToTheCommit) {
    EXPECT_GE(olds, 1);
  }
  if (GetParam().Stretch == TStretch::TowardsTheEnd) {
    EXPECT_GE(news, 1);
  }
}

std::vector<TSampledStop> SampledStops() {
  std::vector<TSampledStop> stops;
  for (const TStop stop : {TStop::Interrupt, TStop::InterruptTwice, TStop::Kill})
    for (const TStretch stretch : {TStretch::UpToTheCommit, TStretch::FromTheCommit, TStretch::TowardsTheEnd})
      stops.push_back({stop, stretch});
  return stops;
}

INSTANTIATE_TEST_SUITE_P(Commit, StoppedAtSampledSteps, ::testing::ValuesIn(SampledStops()), [](const auto& param) {
  return StopSuffix(param.param.Stop) + "_" + StretchName(param.param.Stretch);
});

// ---- Every step of the roll-back, in turn

// A rename of the commit fails (the old file's move aside; a move into
// place after it), and the roll-back that follows is killed at each of its
// steps in turn: the recovery run finishes it, so the old archive is back
// whatever step the kill came at.
TEST_F(Transaction, KilledDuringTheRollBack) {
  Prepare(SmallRepack());
  for (const char* failing : {"1", "3"}) {
    SCOPED_TRACE(std::string("rename ") + failing + " fails");
    const std::vector<std::string> variables{std::string("FAIL_RENAME_NUMBER=") + failing};
    const std::size_t steps = Steps(variables).size();
    int rolledBack = 0;
    for (unsigned long number = 1; number <= steps; ++number) {
      SCOPED_TRACE("SIGKILL at step " + std::to_string(number));
      std::vector<std::string> all = variables;
      for (const std::string& each : {std::string("FAIL_SIGNAL_CALL=any"),
                                      "FAIL_SIGNAL_NUMBER=" + std::to_string(number), std::string("FAIL_SIGNAL=9")})
        all.push_back(each);
      const TRunResult result = RunUnder(all);
      ASSERT_TRUE(Marked());
      ASSERT_FALSE(result.Exited) << DescribeEnd(result) << "\n" << result.Stderr;
      const TRunResult recovery = RunTool(Run.Recovery);
      EXPECT_EQ(ScanTree(Work / "out"), OldOut) << DescribeTreeDifferences(OldOut, ScanTree(Work / "out"));
      if (!recovery.Stdout.empty()) {
        EXPECT_EQ(recovery.Stdout, ToolLine("out" + kRolledBack));
        ++rolledBack;
      }
      EXPECT_EQ(DescribeTreeDifferences(Inputs, InputTree()), "");
      ResetOutput();
      if (HasFailure()) return;
    }
    EXPECT_GE(rolledBack, 1);
    // Without a kill the run itself rolls back.
    const TRunResult failed = RunUnder(variables);
    CheckToolReport(failed, 1, {"rename"});
    EXPECT_EQ(ScanTree(Work / "out"), OldOut);
    ResetOutput();
  }
}

// Each flush of the run fails in turn, as on a failing disk: the run ends
// with status 1 and the system's text for the failure, and leaves the old
// archive or the new one and nothing else; a flush of a new file, before
// the commit, leaves the old one. The new files are flushed on several
// threads, so the first flushes are theirs in any order.
class FailedAtEveryFlush : public Transaction, public ::testing::WithParamInterface<TArchiveRun (*)()> {};

TEST_P(FailedAtEveryFlush, EndsTheRunWithTheOldArchiveOrTheNew) {
  Prepare(GetParam()());
  const std::vector<std::string> steps = Steps();
  const auto firstRename = std::find(steps.begin(), steps.end(), "renameat");
  ASSERT_NE(firstRename, steps.end());
  const auto beforeCommit = std::count(steps.begin(), firstRename, std::string("fsync"));
  const auto flushes = std::count(steps.begin(), steps.end(), std::string("fsync"));
  ASSERT_GE(beforeCommit, 2) << "a new file's flush and the journal's come before the commit";
  int olds = 0;
  for (long number = 1; number <= flushes; ++number) {
    SCOPED_TRACE("flush " + std::to_string(number) + " of " + std::to_string(flushes) + " fails");
    const TRunResult result = RunUnder({"FAIL_FSYNC_NUMBER=" + std::to_string(number)});
    // The journal's removal at the very end flushes its folder without a report.
    if (number == flushes && result.Exited && result.ExitStatus == 0) {
      EXPECT_EQ(ExpectOldOrNew(Work / "out"), THeld::New);
      ResetOutput();
      continue;
    }
    CheckToolReport(result, 1, {"flush ", ": Input/output error"});
    const THeld held = ExpectOldOrNew(Work / "out");
    if (number < beforeCommit) {
      EXPECT_EQ(held, THeld::Old);
    }
    olds += held == THeld::Old ? 1 : 0;
    EXPECT_EQ(DescribeTreeDifferences(Inputs, InputTree()), "") << "an input changed";
    ResetOutput();
    if (HasFailure()) return;
  }
  EXPECT_GE(olds, 1);
}

INSTANTIATE_TEST_SUITE_P(Commit, FailedAtEveryFlush, ::testing::Values(SmallRepack, SmallSpeechRepack),
                         [](const auto& param) { return param.param().Name; });

// SIGTERM and SIGHUP at the commit's first rename, where they once left an
// output's name empty: held back, they end the run once the new archive is
// in place. At the commit's first flush, before they are held back, they
// end it at once and the old archive stays.
TEST_F(Transaction, TerminatedAtTheFirstRename) {
  Prepare(SmallRepack());
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    const TRunResult result =
        RunUnder({"FAIL_SIGNAL_CALL=renameat", "FAIL_SIGNAL_NUMBER=1", "FAIL_SIGNAL=" + std::to_string(signal)});
    ASSERT_TRUE(Marked());
    EXPECT_EQ(result.Signal, signal) << DescribeEnd(result);
    EXPECT_EQ(ScanTree(Work / "out"), NewOut) << DescribeTreeDifferences(NewOut, ScanTree(Work / "out"));
    ResetOutput();
    const TRunResult before =
        RunUnder({"FAIL_SIGNAL_CALL=fsync", "FAIL_SIGNAL_NUMBER=1", "FAIL_SIGNAL=" + std::to_string(signal)});
    ASSERT_TRUE(Marked());
    EXPECT_EQ(before.Signal, signal) << DescribeEnd(before);
    EXPECT_EQ(ScanTree(Work / "out"), OldOut) << DescribeTreeDifferences(OldOut, ScanTree(Work / "out"));
    ResetOutput();
  }
}

// Killed midway, then a run that succeeds: it says that it rolled back what
// the killed one left, and then leaves the new archive exactly, with no
// leftover of the killed run.
TEST_F(Transaction, NoLeftoverSurvivesALaterRun) {
  Prepare(SmallRepack());
  const std::vector<std::string> steps = Steps();
  const auto firstRename = std::find(steps.begin(), steps.end(), "renameat");
  ASSERT_NE(firstRename, steps.end());
  for (const long before : {3L, 0L}) {  // while the files are written; at the commit's first rename
    const unsigned long number = static_cast<unsigned long>(firstRename - steps.begin() - before) + 1;
    SCOPED_TRACE("SIGKILL at step " + std::to_string(number));
    const TRunResult killed =
        RunUnder({"FAIL_SIGNAL_CALL=any", "FAIL_SIGNAL_NUMBER=" + std::to_string(number), "FAIL_SIGNAL=9"});
    ASSERT_FALSE(killed.Exited);
    ASSERT_TRUE(fs::exists(Work / "out" / kJournalName));
    std::vector<std::string> loud = Run.New;
    loud.erase(std::find(loud.begin(), loud.end(), "-q"));
    const TRunResult later = RunTool(loud);
    Expect(later, 0);
    EXPECT_TRUE(later.Stdout.starts_with(ToolLine("out" + kRolledBack))) << later.Stdout;
    EXPECT_EQ(ScanTree(Work / "out"), NewOut) << DescribeTreeDifferences(NewOut, ScanTree(Work / "out"));
    ResetOutput();
  }
}

// ---- The output folder swapped for a link to the inputs' folder

// At each step in turn, out/ is moved aside to out.moved/ and a link to the
// working folder, which holds the inputs, takes its name. No input changes:
// the run writes into the folder it opened and checked, or refuses when the
// swap came before it opened it; the folder moved aside holds the old
// archive or the new one.
class SwappedAtEveryStep : public Transaction, public ::testing::WithParamInterface<TArchiveRun (*)()> {};

TEST_P(SwappedAtEveryStep, ChangesNoInput) {
  Prepare(GetParam()());
  const std::size_t steps = Steps().size();
  int succeeded = 0;
  int refused = 0;
  for (unsigned long number = 1; number <= steps; ++number) {
    SCOPED_TRACE("swap at step " + std::to_string(number));
    const TRunResult result =
        RunUnder({"FAIL_SIGNAL_CALL=any", "FAIL_SIGNAL_NUMBER=" + std::to_string(number),
                  "FAIL_SIGNAL_SWAP=" + (Work / "out").string(), "FAIL_SIGNAL_SWAP_TARGET=" + Work.string()});
    ASSERT_TRUE(Marked());
    EXPECT_TRUE(result.Exited) << DescribeEnd(result);
    EXPECT_EQ(DescribeTreeDifferences(Inputs, InputTree()), "") << "an input changed";
    const THeld held = ExpectOldOrNew(Work / "out.moved");
    if (result.ExitStatus == 0) {
      EXPECT_EQ(held, THeld::New);
      ++succeeded;
    } else {
      EXPECT_EQ(result.ExitStatus, 1) << result.Stderr;
      EXPECT_TRUE(result.Stderr.starts_with("clustertool: ")) << result.Stderr;
      ++refused;
    }
    ResetOutput();
    if (HasFailure()) return;
  }
  EXPECT_GE(succeeded, 1);
  EXPECT_GE(refused, 1) << "a swap before the folder is opened makes the run refuse";
}

// The replacements folder swapped for a link to the old repack's
// replacements at each step in turn: the run reads the folder it listed, or
// when the swap came before it opened it, the folder the link leads to; it
// writes the new archive or the old one, never a mix of both.
TEST_P(SwappedAtEveryStep, ReplacementsComeFromTheFolderListed) {
  Prepare(GetParam()());
  const std::size_t steps = Steps().size();
  int news = 0;
  for (unsigned long number = 1; number <= steps; ++number) {
    SCOPED_TRACE("replacements swapped at step " + std::to_string(number));
    const TRunResult result =
        RunUnder({"FAIL_SIGNAL_CALL=any", "FAIL_SIGNAL_NUMBER=" + std::to_string(number),
                  "FAIL_SIGNAL_SWAP=" + (Work / "repl").string(), "FAIL_SIGNAL_SWAP_TARGET=repl-old"});
    ASSERT_TRUE(Marked());
    Expect(result, 0);
    news += ExpectOldOrNew(Work / "out") == THeld::New ? 1 : 0;
    fs::remove(Work / "repl");
    fs::rename(Work / "repl.moved", Work / "repl");
    ResetOutput();
    if (HasFailure()) return;
  }
  EXPECT_GE(news, 1);
}

INSTANTIATE_TEST_SUITE_P(Commit, SwappedAtEveryStep, ::testing::Values(SmallRepack, SmallSpeechRepack),
                         [](const auto& param) { return param.param().Name; });

// ---- A journal held by another run, a failed run's own output folder

// Another run holds the journal (its lock): the run refuses, and nothing in
// the folder changes.
TEST_F(Transaction, JournalHeldByAnotherRun) {
  Prepare(SmallRepack());
  const std::string journal = InWork("out/" + std::string(kJournalName));
  WriteFile("out/" + std::string(kJournalName), Text(JournalHeader(false, {})));
  const TTree before = ScanTree(Work / "out");
  const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const TRunResult result = RunTool(Run.New);
  ::close(fd);
  CheckToolReport(result, 1, {kJournalName, "another clustertool run is writing into out"});
  EXPECT_EQ(ScanTree(Work / "out"), before);
}

// The output folder that a run made is gone again after a failure, and
// after an interruption, before the commit.
TEST_F(Transaction, OutputFolderMadeByAFailedRunIsRemoved) {
  LayOut(SmallRepack().Inputs);
  const TTree before = ScanTree(Work);
  for (const std::string& signal : {std::string(), std::to_string(SIGINT)}) {
    SCOPED_TRACE(signal.empty() ? "a failed read" : "an interruption");
    std::vector<std::string> variables{"FAIL_READ_NAME=sound.clu", "FAIL_READ_NUMBER=1"};
    if (!signal.empty()) variables.push_back("FAIL_READ_SIGNAL=" + signal);
    const TRunResult result = RunTool({"repack", "-q", "idx.rif", "in/*", "repl", "new-out"}, UnderPreload(variables));
    if (signal.empty())
      CheckToolReport(result, 1, {"sound.clu"});
    else
      EXPECT_EQ(result.Signal, SIGINT) << DescribeEnd(result);
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
  }
}

// An interruption while the replacements of a speech repack are checked,
// which the new file is written beside without a name, comes to the
// program's own thread whatever thread reads then, ends the run, and leaves
// the old archive with nothing added.
TEST_F(Transaction, InterruptedWhileTheReplacementsAreChecked) {
  Prepare(SmallSpeechRepack());
  std::vector<std::string> replacements;
  for (const auto& [path, bytes] : Run.Inputs.Files)
    if (path.starts_with("repl/")) replacements.push_back(fs::path(path).filename().string());
  ASSERT_EQ(replacements.size(), 2u);
  for (const std::string& name : replacements) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(name + ", " + sigabbrev_np(signal));
      const TRunResult result =
          RunUnder({"FAIL_READ_NAME=" + name, "FAIL_READ_NUMBER=1", "FAIL_READ_SIGNAL=" + std::to_string(signal)});
      EXPECT_EQ(result.Signal, signal) << DescribeEnd(result) << "\n" << result.Stderr;
      EXPECT_EQ(ScanTree(Work / "out"), OldOut) << DescribeTreeDifferences(OldOut, ScanTree(Work / "out"));
      EXPECT_EQ(DescribeTreeDifferences(Inputs, InputTree()), "") << "an input changed";
      ResetOutput();
    }
  }
}

// A speech repack's new file, written without a name, that the system does
// not let take its temporary name (another file system, no /proc): a
// temporary made as any other takes its bytes, and the new archive is the
// same.
TEST_F(Transaction, UnnamedFileThatCannotBeNamedIsCopied) {
  Prepare(SmallSpeechRepack());
  for (const int error : {EXDEV, ENOENT, EPERM}) {
    SCOPED_TRACE(strerrorname_np(error));
    const TRunResult result = RunUnder({"FAIL_LINK_ERRNO=" + std::to_string(error)});
    Expect(result, 0);
    EXPECT_TRUE(Marked()) << "the file was named without linkat";
    EXPECT_EQ(ScanTree(Work / "out"), NewOut) << DescribeTreeDifferences(NewOut, ScanTree(Work / "out"));
    ResetOutput();
  }
}

// ---- Journals written here: recovery, its line, damage; check

// The state of a commit stopped midway, laid out by hand: the old files of
// idx.rif and in/maps.clu moved aside, the new idx.rif in place, the new
// in/maps.clu and in/sound.clu (which had no old file) still under their
// temporary names; with the commit recorded as done or not.
class RecoveryCase : public ClustertoolTest {
 protected:
  // The identity by which the programs under test know a file or folder
  // below Work (a link itself, not what it leads to).
  TOsIdentity IdentityOf(const std::string& relative) const {
    TOsIdentity identity;
    if (WindowsPrograms()) {
      std::istringstream line(RunWin32Helper({"identity", ProgramPath(relative)}));
      line >> identity.Volume >> identity.File;
      return identity;
    }
    struct stat st {};
    if (::lstat((Work / relative).c_str(), &st) != 0) throw std::runtime_error("cannot look at " + relative);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  void LayOutStoppedCommit(bool committed, bool placedAll) {
    LayOut(SmallRepack().Inputs);
    WriteFile("out/notes.txt", Text("kept"));
    WriteFile("out/.clustertool-2.old", Text("old index"));
    WriteFile("out/idx.rif", Text("new index"));
    WriteFile("out/in/.clustertool-0.old", Text("old maps"));
    if (placedAll) {
      WriteFile("out/in/maps.clu", Text("new maps"));
      WriteFile("out/in/sound.clu", Text("new sound"));
    } else {
      WriteFile("out/in/.clustertool-0.tmp", Text("new maps"));
      WriteFile("out/in/.clustertool-1.tmp", Text("new sound"));
    }
    TJournal journal;
    journal.Root = IdentityOf("out");
    journal.Folders.push_back({0, "in", true, true, IdentityOf("out/in")});
    const auto output = [&](std::size_t folder, const std::string& final, const std::string& number,
                            const std::string& old, const std::string& made) {
      TJournalOutput each;
      each.Folder = folder;
      each.Final = final;
      each.Temporary = ".clustertool-" + number + ".tmp";
      each.Aside = ".clustertool-" + number + ".old";
      each.Moving = true;
      each.HadOld = !old.empty();
      if (each.HadOld) each.Old = IdentityOf(old);
      each.New = IdentityOf(made);
      journal.Outputs.push_back(each);
    };
    output(0, "idx.rif", "2", "out/.clustertool-2.old", "out/idx.rif");
    output(1, "maps.clu", "0", "out/in/.clustertool-0.old",
           placedAll ? "out/in/maps.clu" : "out/in/.clustertool-0.tmp");
    output(1, "sound.clu", "1", "", placedAll ? "out/in/sound.clu" : "out/in/.clustertool-1.tmp");
    Text_ = JournalHeader(false, journal.Root) + FolderRecord(1, journal.Folders[0]);
    for (std::size_t i = 0; i < journal.Outputs.size(); ++i) Text_ += OutputRecord(i, journal.Outputs[i]);
    for (std::size_t i = 0; i < journal.Outputs.size(); ++i) Text_ += MoveRecord(i, journal.Outputs[i]);
    Text_ += BeginRecord(journal.Outputs.size());
    if (committed) Text_ += CommittedRecord();
    WriteFile("out/" + std::string(kJournalName), Text(Text_));
  }

  // The old archive: the files as they were before the stopped run.
  TTree OldTree() const {
    return {{"in", {TNode::TKind::Directory, ""}},
            {"in/maps.clu", FileNode(Text("old maps"))},
            {"idx.rif", FileNode(Text("old index"))},
            {"notes.txt", FileNode(Text("kept"))}};
  }

  TTree NewTree() const {
    return {{"in", {TNode::TKind::Directory, ""}},
            {"in/maps.clu", FileNode(Text("new maps"))},
            {"in/sound.clu", FileNode(Text("new sound"))},
            {"idx.rif", FileNode(Text("new index"))},
            {"notes.txt", FileNode(Text("kept"))}};
  }

  const std::vector<std::string> kRefusing{"repack", "-q", "idx.rif", ProgramPath("in/*"), "no-such-folder", "out"};
  std::string Text_;
};

TEST_F(RecoveryCase, RollsBackACommitNotRecordedAsDone) {
  LayOutStoppedCommit(false, false);
  const TRunResult result = RunTool(kRefusing);
  CheckToolReport(result, 1, {"no-such-folder"});
  EXPECT_EQ(result.Stdout, ToolLine("out" + kRolledBack));
  EXPECT_EQ(DescribeTreeDifferences(OldTree(), ScanTree(Work / "out")), "");
}

TEST_F(RecoveryCase, FinishesACommitRecordedAsDone) {
  LayOutStoppedCommit(true, true);
  const TRunResult result = RunTool(kRefusing);
  CheckToolReport(result, 1, {"no-such-folder"});
  EXPECT_EQ(result.Stdout, ToolLine("out" + kCompleted));
  EXPECT_EQ(DescribeTreeDifferences(NewTree(), ScanTree(Work / "out")), "");
}

// The record of the commit's end cut short, as a loss of power during its
// write leaves it: the commit is not taken as done, and is rolled back.
TEST_F(RecoveryCase, TornLastRecordIsLeftOut) {
  for (const std::size_t cut : {std::size_t{1}, std::size_t{5}}) {
    SCOPED_TRACE("the last record cut by " + std::to_string(cut) + " bytes");
    LayOutStoppedCommit(true, true);
    WriteFile("out/" + std::string(kJournalName), Text(Text_.substr(0, Text_.size() - cut)));
    const TRunResult result = RunTool(kRefusing);
    EXPECT_EQ(result.Stdout, ToolLine("out" + kRolledBack));
    EXPECT_EQ(DescribeTreeDifferences(OldTree(), ScanTree(Work / "out")), "");
    fs::remove_all(Work / "out");
  }
}

// A record damaged before others that can be read is no torn write: the
// run refuses, says what to do, and changes nothing.
TEST_F(RecoveryCase, DamagedJournalIsRefused) {
  LayOutStoppedCommit(false, false);
  std::string damaged = Text_;
  damaged[damaged.find("\nT ") + 3] ^= 1;
  WriteFile("out/" + std::string(kJournalName), Text(damaged));
  const TTree before = ScanTree(Work / "out");
  const TRunResult result = RunTool(kRefusing);
  CheckToolReport(result, 1, {kJournalName, "damaged", "remove the journal"});
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work / "out")), "");
}

// --dry-run reads the journal and leaves it and the folder as they are: a
// line says what the run would do first, and the rest of the run is the
// same (here the replacements folder is missing); a journal that the run
// would refuse ends it with the same report.
TEST_F(RecoveryCase, DryRunLeavesAStoppedCommitAsItIs) {
  const std::string plan = "; the plan is of the folder as it is now";
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "recorded as done" : "not recorded as done");
    LayOutStoppedCommit(committed, committed);
    std::vector<std::string> dry = kRefusing;
    dry.insert(dry.begin() + 1, "--dry-run");
    const TTree before = ScanTree(Work);
    const TRunResult result = RunTool(dry);
    CheckToolReport(result, 1, {"no-such-folder"});
    EXPECT_EQ(result.Stdout, ToolLine("out: an interrupted repack would be " +
                                      std::string(committed ? "completed" : "rolled back") + " first" + plan));
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
    fs::remove_all(Work / "out");
  }
  LayOutStoppedCommit(false, false);
  std::string damaged = Text_;
  damaged[damaged.find("\nT ") + 3] ^= 1;
  WriteFile("out/" + std::string(kJournalName), Text(damaged));
  std::vector<std::string> dry = kRefusing;
  dry.insert(dry.begin() + 1, "--dry-run");
  const TTree before = ScanTree(Work);
  const TRunResult planned = RunTool(dry);
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
  const TRunResult run = RunTool(kRefusing);
  CheckToolReport(planned, 1, {kJournalName, "damaged"});
  EXPECT_EQ(planned.Stdout, run.Stdout);
  EXPECT_EQ(planned.Stderr, run.Stderr);
}

// A listing keeps standard output to itself: the line of the recovery goes
// to standard error, and the run then writes its cluster.
TEST_F(RecoveryCase, LineOnStandardErrorBesideAListing) {
  const TArchiveRun run = SmallSpeechRepack();
  LayOut(run.Inputs);
  WriteFile("out/.clustertool-0.tmp", Text("a temporary of the stopped run"));
  TJournalOutput output;
  output.Final = "c.clu";
  output.Temporary = ".clustertool-0.tmp";
  output.Aside = ".clustertool-0.old";
  WriteFile("out/" + std::string(kJournalName),
            Text(JournalHeader(false, IdentityOf("out")) + OutputRecord(0, output)));
  const TRunResult result = RunTool({"speech-repack", "--json", "c.clu", "repl", "out"});
  ASSERT_TRUE(result.Exited && result.ExitStatus == 0) << DescribeEnd(result) << result.Stderr;
  EXPECT_TRUE(result.Stdout.starts_with("{")) << result.Stdout;
  EXPECT_EQ(result.Stderr, ToolLine("out" + kRolledBack));
  const TTree out = ScanTree(Work / "out");
  EXPECT_EQ(out.size(), 1u) << DescribeTreeDifferences({}, out);
  EXPECT_TRUE(out.contains("c.clu"));
}

// check reports a journal in the folder of the index, and in a folder
// above it, as a problem each.
TEST_F(RecoveryCase, CheckReportsAJournal) {
  const TSmallArchive small = MakeSmallArchive();
  TInputs inputs = small.Inputs();
  inputs.Files.push_back({std::string(kJournalName), Text("any")});
  LayOut(inputs);
  const TRunResult result = RunTool({"check", "idx.rif", ProgramPath("in/*")});
  EXPECT_EQ(result.ExitStatus, 1) << DescribeEnd(result);
  EXPECT_EQ(LinesWithAll(result.Stdout, {kJournalName, "a repack into this folder was interrupted"}), 1u)
      << result.Stdout;
  EXPECT_NE(result.Stdout.find("entries checked: 1 problem"), std::string::npos) << result.Stdout;
  const TRunResult json = RunTool({"check", "--json", "idx.rif", ProgramPath("in/*")});
  EXPECT_EQ(json.ExitStatus, 1) << DescribeEnd(json);
  EXPECT_NE(json.Stdout.find("\"interrupted_repacks\":[\""), std::string::npos) << json.Stdout;
  EXPECT_NE(json.Stdout.find("\"problems\":1}}"), std::string::npos) << json.Stdout;
  // The index in a folder below it.
  fs::create_directories(Work / "meta");
  fs::rename(Work / "idx.rif", Work / "meta" / "idx.rif");
  const TRunResult below = RunTool({"check", ProgramPath("meta/idx.rif"), ProgramPath("in/*")});
  EXPECT_EQ(below.ExitStatus, 1) << DescribeEnd(below);
  EXPECT_EQ(LinesWithAll(below.Stdout, {kJournalName, "a repack into this folder was interrupted"}), 1u)
      << below.Stdout;
  fs::remove(Work / kJournalName);
  const TRunResult clean = RunTool({"check", ProgramPath("meta/idx.rif"), ProgramPath("in/*")});
  EXPECT_EQ(clean.ExitStatus, 0) << clean.Stdout;
}

// ---- Hostile journals

// A journal line with a valid checksum, made by hand as anyone could make
// one: the checksum guards against torn writes, not against a person.
std::string HandLine(const std::string& body) {
  std::uint32_t hash = 2166136261u;
  for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char sum[16];
  std::snprintf(sum, sizeof sum, " #%08X\n", static_cast<unsigned>(hash));
  return body + sum;
}

std::string HexOf(const std::string& name, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  for (const char c : name) {
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

std::string Fields(const TOsIdentity& identity) {
  return std::to_string(identity.Volume) + " " + std::to_string(identity.File);
}

// Beside the output folder a victim's file, the repack's own inputs and a
// folder of the victim's; inside it a file and a folder of the user's, a
// file planted under an aside name, and the journal each case writes.
class HostileJournal : public RecoveryCase {
 public:
  // For the table's journal makers.
  using RecoveryCase::IdentityOf;
  using ScratchDirTest::Work;

  std::string Header() const { return HandLine("clustertool-journal 2 0 " + Fields(IdentityOf("out"))); }

  // A path to the victim's file as the programs write absolute paths.
  std::string AbsoluteVictim() const {
    const std::string path = (Work / "victim" / "file.txt").string();
    return WindowsPrograms() ? "Z:" + ProgramPath(path) : path;
  }

 protected:
  void LayOutVictims(const TInputs& inputs) {
    LayOut(inputs);
    WriteFile("victim/file.txt", Text("precious"));
    WriteFile("out/earlier.clu", Text("a file of the user's"));
    WriteFile("out/sub/keep.txt", Text("kept in a folder of the user's"));
    WriteFile("out/.clustertool-0.old", Text("planted"));
    WriteFile("evil/journal", Text("placeholder"));
    // An index beside the folder (the repack's own input, or one the speech
    // repack does not read), and one of the user's inside it, for check.
    for (const auto& [name, bytes] : MakeSmallArchive().Inputs().Files) {
      if (name != "idx.rif") continue;
      WriteFile("idx.rif", bytes);
      WriteFile("out/sub/idx.rif", bytes);
    }
  }
};

struct THostileCase {
  const char* Name;
  std::string (*Journal)(const HostileJournal&);
  std::vector<std::string> Reason;  // words of the refusal
  bool PosixOnly = false;           // links and owners do not carry over to wine
};

TEST_F(HostileJournal, NothingOutsideOrNotOfARunIsTouched) {
  using J = const HostileJournal&;
  const std::vector<THostileCase> cases{
      {"a temporary outside",
       [](J t) {
         return t.Header() + HandLine("T 0 0 78 " + HexOf("../victim/file.txt") + " " + HexOf(".clustertool-0.old"));
       },
       {"it names", "temporary names"}},
      {"a temporary outside by ./..",
       [](J t) {
         return t.Header() + HandLine("T 0 0 78 " + HexOf("./../victim/file.txt") + " " + HexOf(".clustertool-0.old"));
       },
       {"it names"}},
      {"an absolute temporary",
       [](J t) {
         return t.Header() + HandLine("T 0 0 78 " + HexOf(t.AbsoluteVictim()) + " " + HexOf(".clustertool-0.old"));
       },
       {"it names"}},
      {"a temporary outside in upper-case hex",
       [](J t) {
         return t.Header() +
                HandLine("T 0 0 78 " + HexOf("../victim/file.txt", true) + " " + HexOf(".clustertool-0.old", true));
       },
       {"it names"}},
      {"a user's file as a temporary",
       [](J t) {
         return t.Header() + HandLine("T 0 0 78 " + HexOf("earlier.clu") + " " + HexOf(".clustertool-0.old"));
       },
       {"it names", "earlier.clu"}},
      {"the planted aside renamed over the victim",
       [](J t) {
         return t.Header() +
                HandLine("T 0 0 " + HexOf("../victim/file.txt") + " " + HexOf(".clustertool-0.tmp") + " " +
                         HexOf(".clustertool-0.old")) +
                HandLine("M 0 1 " + Fields(t.IdentityOf("out/.clustertool-0.old")) + " 1 2") + HandLine("B 1");
       },
       {"it names", "an output named"}},
      {"the planted aside renamed over the input index",
       [](J t) {
         return t.Header() +
                HandLine("T 0 0 " + HexOf("../idx.rif") + " " + HexOf(".clustertool-0.tmp") + " " +
                         HexOf(".clustertool-0.old")) +
                HandLine("M 0 1 " + Fields(t.IdentityOf("out/.clustertool-0.old")) + " 1 2") + HandLine("B 1");
       },
       {"it names", "an output named"}},
      {"the input index removed as an aside",
       [](J t) {
         return t.Header() +
                HandLine("T 0 0 " + HexOf("a.clu") + " " + HexOf(".clustertool-0.tmp") + " " + HexOf("../idx.rif")) +
                HandLine("M 0 1 " + Fields(t.IdentityOf("idx.rif")) + " 1 2") + HandLine("B 1") + HandLine("D");
       },
       {"it names"}},
      {"a user's file at a name that had no old file",
       [](J t) {
         return t.Header() +
                HandLine("T 0 0 " + HexOf("earlier.clu") + " " + HexOf(".clustertool-5.tmp") + " " +
                         HexOf(".clustertool-5.old")) +
                HandLine("M 0 0 - - 1 2") + HandLine("B 1");
       },
       {"earlier.clu", "did not write"}},
      {"a planted aside over a user's file",
       [](J t) {
         return t.Header() +
                HandLine("T 0 0 " + HexOf("earlier.clu") + " " + HexOf(".clustertool-0.tmp") + " " +
                         HexOf(".clustertool-0.old")) +
                HandLine("M 0 1 1 2 1 3") + HandLine("B 1");
       },
       {"earlier.clu", "did not move there"}},
      {"a folder made outside",
       [](J t) {
         return t.Header() + HandLine("F 1 0 1 " + Fields(t.IdentityOf("victim")) + " " + HexOf("../victim"));
       },
       {"it names", "a folder named"}},
      {"an absolute folder made",
       [](J t) {
         const std::string victim = (t.Work / "victim").string();
         return t.Header() + HandLine("F 1 0 1 " + Fields(t.IdentityOf("victim")) + " " +
                                      HexOf(WindowsPrograms() ? "Z:" + ProgramPath(victim) : victim));
       },
       {"it names", "a folder named"}},
      {"a folder of the user's taken for one the run made",
       [](J t) {
         return t.Header() + HandLine("F 1 0 1 1 2 " + HexOf("sub")) +
                HandLine("T 0 1 " + HexOf("keep.txt") + " " + HexOf(".clustertool-0.tmp") + " " +
                         HexOf(".clustertool-0.old")) +
                HandLine("M 0 0 - - " + Fields(t.IdentityOf("out/sub/keep.txt"))) + HandLine("B 1");
       },
       {"the folder \"sub\" is not the one"}},
      {"an output in a folder made, of no identity",
       [](J t) {
         return t.Header() + HandLine("F 1 0 1 - - " + HexOf("sub")) +
                HandLine("T 0 1 " + HexOf("keep.txt") + " " + HexOf(".clustertool-0.tmp") + " " +
                         HexOf(".clustertool-0.old"));
       },
       {"whose identity it does not record"}},
      {"a journal of another folder",
       [](J t) {
         return HandLine("clustertool-journal 2 0 1 2") +
                HandLine("T 0 0 " + HexOf("earlier.clu") + " " + HexOf(".clustertool-5.tmp") + " " +
                         HexOf(".clustertool-5.old")) +
                HandLine("M 0 0 - - " + Fields(t.IdentityOf("out/earlier.clu"))) + HandLine("B 1");
       },
       {"another folder"}},
      {"a journal of the first version",
       [](J) {
         return HandLine("clustertool-journal 1 0") + HandLine("T 0 0 78 " + HexOf("../victim/file.txt") + " 79");
       },
       {"earlier version"}},
  };
  const TArchiveRun repack = SmallRepack();
  const TArchiveRun speech = SmallSpeechRepack();
  for (const THostileCase& c : cases) {
    for (const TArchiveRun* run : {&repack, &speech}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + run->Name);
      LayOutVictims(run->Inputs);
      WriteFile("out/" + std::string(kJournalName), Text(c.Journal(*this)));
      const TTree before = ScanTree(Work);
      const TRunResult result = RunTool(run->New);
      std::vector<std::string> names{kJournalName, "nothing was changed", "remove the journal by hand"};
      names.insert(names.end(), c.Reason.begin(), c.Reason.end());
      CheckToolReport(result, 1, names);
      EXPECT_EQ(result.Stdout, "");
      EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
      // check says why the next repack would not follow it.
      const TRunResult check = RunTool({"check", ProgramPath("out/sub/idx.rif"), ProgramPath("in/*")});
      EXPECT_EQ(LinesWithAll(check.Stdout, {kJournalName, "will not follow this journal"}), 1u) << check.Stdout;
      fs::remove_all(Work);
      fs::create_directories(Work);
    }
  }
}

// Links and owners, which do not carry over to the Windows programs run
// under wine: a journal that is a link to a hostile one, an output folder
// given as a link (whose ".." is not the folder it seems to lie in), and a
// journal of another user's in a folder anyone may write into.
TEST_F(HostileJournal, LinksAndOtherOwnersAreRefused) {
  if (WindowsPrograms()) GTEST_SKIP() << "links and owners do not carry over to wine";
  const TArchiveRun run = SmallRepack();
  const std::string outside = HandLine("T 0 0 78 " + HexOf("../victim/file.txt") + " " + HexOf(".clustertool-0.old"));
  {
    SCOPED_TRACE("a journal that is a link");
    LayOutVictims(run.Inputs);
    WriteFile("evil/journal", Text(Header() + outside));
    MakeSymlink("out/" + std::string(kJournalName), "../evil/journal");
    const TTree before = ScanTree(Work);
    CheckToolReport(RunTool(run.New), 1, {kJournalName, "a link", "nothing was changed"});
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
    fs::remove_all(Work);
    fs::create_directories(Work);
  }
  {
    SCOPED_TRACE("an output folder given as a link");
    LayOutVictims(run.Inputs);
    WriteFile("deep/out/earlier.clu", Text("a file of the user's"));
    MakeSymlink("outlink", "deep/out");
    WriteFile("deep/victim.txt", Text("precious too"));
    WriteFile("deep/out/" + std::string(kJournalName),
              Text(HandLine("clustertool-journal 2 0 " + Fields(IdentityOf("deep/out"))) +
                   HandLine("F 1 0 1 " + Fields(IdentityOf("deep")) + " " + HexOf("..")) +
                   HandLine("T 0 1 " + HexOf("victim.txt") + " " + HexOf(".clustertool-0.tmp") + " " +
                            HexOf(".clustertool-0.old"))));
    const TTree before = ScanTree(Work);
    std::vector<std::string> arguments = run.New;
    arguments.back() = "outlink";
    CheckToolReport(RunTool(arguments), 1, {kJournalName, "a folder named \"..\""});
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
    fs::remove_all(Work);
    fs::create_directories(Work);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a journal to another user";
  {
    SCOPED_TRACE("a journal of another user's");
    LayOutVictims(run.Inputs);
    const TOsIdentity root = IdentityOf("out");
    WriteFile("out/" + std::string(kJournalName),
              Text(HandLine("clustertool-journal 2 0 " + Fields(root)) +
                   HandLine("T 0 0 " + HexOf("earlier.clu") + " " + HexOf(".clustertool-0.tmp") + " " +
                            HexOf(".clustertool-0.old"))));
    // A journal any run would follow, but for its owner, in a folder anyone may write into.
    fs::permissions(Work / "out", fs::perms::all);
    ASSERT_EQ(::chown((Work / "out" / kJournalName).c_str(), kNobodyId, kNobodyId), 0);
    const TTree before = ScanTree(Work);
    CheckToolReport(RunTool(run.New), 1, {kJournalName, "owned by another user", "nothing was changed"});
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
    // The same journal, of the user's own, is followed, and touches nothing of the user's.
    ASSERT_EQ(::chown((Work / "out" / kJournalName).c_str(), 0, 0), 0);
    const TRunResult followed = RunTool(run.Recovery);
    EXPECT_EQ(followed.Stdout, ToolLine("out" + kRolledBack)) << followed.Stderr;
    EXPECT_FALSE(fs::exists(Work / "out" / kJournalName));
    EXPECT_EQ(ReadFile("out/earlier.clu"), Text("a file of the user's"));
    EXPECT_EQ(ReadFile("victim/file.txt"), Text("precious"));
  }
}

// ---- Temporary names

// Cluster files named as temporaries are named, by this version and the
// one before it: the temporaries take other names, and both are repacked.
TEST_F(ClustertoolTest, ClusterFilesNamedLikeTemporaries) {
  TClusterFileBuilder first;
  TClusterFileBuilder second;
  TClusterFileBuilder third;
  const TEntryLayout a = AddResource(first, 0x2A, PseudoRandomBytes(300, 1));
  const TEntryLayout b = AddResource(second, 0x2B, PseudoRandomBytes(200, 2));
  const TEntryLayout c = AddResource(third, 0x2C, PseudoRandomBytes(100, 3));
  const TBytes index = IndexImage(
      {{"MAPS", 1, {{1, {a}}}}, {".CLUSTERTOOL-0", 2, {{1, {b}}}}, {"MAPS.CLU.CLUSTERTOOL-0", 3, {{1, {c}}}}});
  const TBytes replacement = Text("replaced");
  LayOut({.Files = {{"idx.rif", index},
                    {"in/maps.clu", first.Bytes},
                    {"in/.clustertool-0.tmp", second.Bytes},
                    {"in/maps.clu.clustertool-0.tmp", third.Bytes},
                    {"repl/0000002C.0", replacement}}});
  const TRunResult run = RunTool({"repack", "-q", "idx.rif", ProgramPath("in/*"), "repl", "out"});
  ASSERT_TRUE(run.Exited && run.ExitStatus == 0) << DescribeEnd(run) << run.Stderr;
  EXPECT_EQ(ReadFile("out/in/maps.clu"), first.Bytes);
  EXPECT_EQ(ReadFile("out/in/.clustertool-0.tmp"), second.Bytes);
  EXPECT_EQ(ReadFile("out/in/maps.clu.clustertool-0.tmp"), Join({third.Bytes, replacement}));
  const TTree out = ScanTree(Work / "out");
  EXPECT_EQ(out.size(), 5u) << DescribeTreeDifferences({}, out);  // in/, three cluster files, the index
}

// The name of the journal is no output's.
TEST_F(ClustertoolTest, OutputNamedAsTheJournalIsRefused) {
  const TSpeechCluster cluster = SpeechClusterImage({StoredWave(ToneWithSilence(1000, 1))});
  LayOut({.Directories = {"repl"}, .Files = {{kJournalName, cluster.Bytes}}});
  const TRunResult speech = RunTool({"speech-repack", std::string(kJournalName), "repl", "out"});
  CheckToolReport(speech, 1, {"the name of the journal"});
  LayOut(MakeSmallArchive().Inputs());
  fs::copy_file(Work / "idx.rif", Work / kJournalName, fs::copy_options::overwrite_existing);
  const TRunResult repack = RunTool({"repack", std::string(kJournalName), ProgramPath("in/*"), "repl", "out"});
  CheckToolReport(repack, 1, {"the name of the journal"});
  EXPECT_FALSE(fs::exists(Work / "out"));
}

// A name that the journal could not record, so that recovery would follow
// it, is no output's: on POSIX, a name with a backslash.
TEST_F(ClustertoolTest, OutputNamedWithABackslashIsRefused) {
  if (WindowsPrograms()) GTEST_SKIP() << "a backslash separates folders on Windows";
  const TSpeechCluster cluster = SpeechClusterImage({StoredWave(ToneWithSilence(1000, 1))});
  LayOut({.Directories = {"repl"}, .Files = {{"a\\b.clu", cluster.Bytes}}});
  CheckToolReport(RunTool({"speech-repack", "a\\b.clu", "repl", "out"}), 1, {"a\\b.clu", "cannot record"});
  EXPECT_FALSE(fs::exists(Work / "out"));
}

}  // namespace
