// What recovery would do with a journal and what the folders hold: the
// names a journal may hold (plain components; temporaries of the run's own
// pattern), the steps of each output in every state a stopped commit can
// leave, and a table of hostile journals, none of which gets a step.
#include "recovery_plan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each name is judged under both path styles, whatever system the test runs on. In this table
// Windows is the stricter one: no name is plain there that is not plain on Posix.
TEST(RecoveryPlan, PlainNames) {
  struct TCase {
    std::string Name;
    bool Posix;
    bool Windows;
  };
  // The name with a zero byte needs its length, 3: built from the literal alone it would end at
  // the zero and be the plain name "a". COM10 and CONSOLE only begin like device names and stay
  // allowed, while a device name counts in any case and with an extension. The limit lies between
  // 255 and 256 bytes.
  const std::vector<TCase> cases{
      {"maps.clu", true, true},
      {".clustertool-0.tmp", true, true},
      {"a b", true, true},
      {"\xe4rger.clu", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"...", true, false},  // Windows drops the ending dots: it would name the folder itself
      {"../victim", false, false},
      {"a/b", false, false},
      {"/etc", false, false},
      {"a\\b", false, false},
      {"..\\victim", false, false},
      {std::string("a\0b", 3), false, false},
      {"C:", true, false},
      {"C:victim", true, false},
      {"file.txt:stream", true, false},
      {"CON", true, false},
      {"con.clu", true, false},
      {"Nul .txt", true, false},
      {"COM1", true, false},
      {"lpt9.rif", true, false},
      {"COM10", true, true},
      {"CONSOLE", true, true},
      {"name.", true, false},
      {"name ", true, false},
      {"a*b", true, false},
      {"a\tb", true, false},
      {std::string(255, 'a'), true, true},
      {std::string(256, 'a'), false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsPlainName(c.Name, TOsPathStyle::Posix), c.Posix) << '"' << c.Name << '"';
    EXPECT_EQ(IsPlainName(c.Name, TOsPathStyle::Windows), c.Windows) << '"' << c.Name << '"';
  }
}

TEST(RecoveryPlan, TemporaryPairs) {
  EXPECT_TRUE(IsRunTemporaryPair(".clustertool-0.tmp", ".clustertool-0.old"));
  // The largest number of 64 bits, 20 digits long, still counts as a run's number.
  EXPECT_TRUE(IsRunTemporaryPair(".clustertool-18446744073709551615.tmp", ".clustertool-18446744073709551615.old"));
  // Most pairs here agree with each other, so that what is refused is the pattern itself: no
  // digits, a letter, a path, upper case, or 21 digits, more than 64 bits can hold.
  const std::vector<std::pair<std::string, std::string>> refused{
      {".clustertool-0.tmp", ".clustertool-1.old"},  // two outputs' names
      {".clustertool-0.old", ".clustertool-0.tmp"},  // the other way round
      {"earlier.clu", ".clustertool-0.old"},         // a user's file
      {".clustertool-.tmp", ".clustertool-.old"},
      {".clustertool-x.tmp", ".clustertool-x.old"},
      {".clustertool-0.tmp/../../v", ".clustertool-0.old"},
      {".clustertool-../0.tmp", ".clustertool-../0.old"},
      {".CLUSTERTOOL-0.TMP", ".CLUSTERTOOL-0.OLD"},
      {".clustertool-123456789012345678901.tmp", ".clustertool-123456789012345678901.old"},
  };
  for (const auto& [temporary, aside] : refused) EXPECT_FALSE(IsRunTemporaryPair(temporary, aside)) << temporary;
}

// These identities share their first number and differ in the second, so a comparison that looked
// only at the first would take a user's file for the run's own.
constexpr TOsIdentity kRoot{1, 2};
constexpr TOsIdentity kIn{1, 3};
constexpr TOsIdentity kOld{1, 10};
constexpr TOsIdentity kNew{1, 11};
constexpr TOsIdentity kUser{1, 99};  // a file no run made

// A name that exists and holds that file. A default TNameState stands for a name that holds
// nothing.
TNameState Holds(TOsIdentity identity) {
  return {true, identity};
}

// One output in the output folder, its commit begun.
TJournalOutput MovedOutput(bool hadOld) {
  // Folder keeps its default, which is the output folder; a caller that wants another sets it
  // afterwards.
  TJournalOutput output;
  output.Final = "maps.clu";
  output.Temporary = ".clustertool-0.tmp";
  output.Aside = ".clustertool-0.old";
  output.Moving = true;
  output.HadOld = hadOld;
  // Without an old file the identity stays empty, as there is nothing it could name.
  output.Old = hadOld ? kOld : TOsIdentity{};
  output.New = kNew;
  return output;
}

// Each state a stopped commit can leave, and what was not left by it.
TEST(RecoveryPlan, StepsOfAnOutput) {
  const TNameState none;
  // What is found at the three names, and the steps that must follow from it. Refused stands for a
  // problem reported, and every refused row expects none of the four steps.
  struct TCase {
    const char* What;
    bool HadOld;
    // In the order temporary, aside, final. A commit moves the old file from final to aside, then
    // the new one from temporary to final.
    TOutputState State;
    bool Committed;
    bool RestoreAside, RemoveFinal, RemoveAside, RemoveTemporary, Refused;
  };
  // With the old file aside and the new one in place, rolling back asks only for the restore: the
  // rename puts the old file over the new one, so RemoveFinal stays false. RemoveFinal is for an
  // output that had no old file, where nothing would replace the new one.
  const std::vector<TCase> cases{
      // Rolled back.
      {"old aside, new in place", true, {none, Holds(kOld), Holds(kNew)}, false, true, false, false, false, false},
      {"old aside, new not yet", true, {Holds(kNew), Holds(kOld), none}, false, true, false, false, true, false},
      {"old not yet moved", true, {Holds(kNew), none, Holds(kOld)}, false, false, false, false, true, false},
      {"no old, new in place", false, {none, none, Holds(kNew)}, false, false, true, false, false, false},
      {"no old, new not yet", false, {Holds(kNew), none, none}, false, false, false, false, true, false},
      {"someone's file as the aside", true, {none, Holds(kUser), Holds(kNew)}, false, false, false, false, false, true},
      {"someone's file at the name", true, {none, Holds(kOld), Holds(kUser)}, false, false, false, false, false, true},
      {"no old, someone's file at the name",
       false,
       {none, none, Holds(kUser)},
       false,
       false,
       false,
       false,
       false,
       true},
      // Finished.
      {"old still aside", true, {none, Holds(kOld), Holds(kNew)}, true, false, false, true, false, false},
      {"old gone", true, {none, none, Holds(kNew)}, true, false, false, false, false, false},
      {"someone's file as the aside, done",
       true,
       {none, Holds(kUser), Holds(kNew)},
       true,
       false,
       false,
       false,
       false,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TJournalOutput output = MovedOutput(c.HadOld);
    // The true says that the commit had begun, which lets rolling back touch the final name and
    // the aside.
    const TOutputSteps steps = c.Committed ? FinishSteps(output, c.State) : RollBackSteps(output, true, c.State);
    EXPECT_EQ(steps.RestoreAside, c.RestoreAside);
    EXPECT_EQ(steps.RemoveFinal, c.RemoveFinal);
    EXPECT_EQ(steps.RemoveAside, c.RemoveAside);
    EXPECT_EQ(steps.RemoveTemporary, c.RemoveTemporary);
    // A null problem means that the steps may be taken.
    EXPECT_EQ(steps.Problem != nullptr, c.Refused);
  }
  // Before the commit began only the temporary goes, whatever holds the name.
  const TOutputSteps writing = RollBackSteps(MovedOutput(false), false, {Holds(kNew), none, Holds(kUser)});
  EXPECT_TRUE(writing.RemoveTemporary);
  // The user's file stays and is no problem either, though the same file at the name is refused in
  // the table, where the commit had begun.
  EXPECT_FALSE(writing.RemoveFinal);
  EXPECT_EQ(writing.Problem, nullptr);
}

// A commit stopped midway in a folder that was there, below one the run made.
struct TStopped {
  // What the journal claims beside what is found on the disk. The lists of the view run parallel
  // to the journal's folders and outputs, so a test that drops an entry from one drops it from the
  // other.
  TJournal Journal;
  TRecoveryView View;
};

// The sound state that the tests below start from and then change; each call builds a new one.
TStopped StoppedCommit() {
  TStopped stopped;
  TJournal& journal = stopped.Journal;
  journal.Header = true;
  journal.Root = kRoot;
  journal.Folders = {{0, "in", true, true, kIn}};
  journal.Outputs = {MovedOutput(true), MovedOutput(false)};
  // Folder 0 is the output folder itself and folder n is Folders[n - 1], so 1 means "in".
  journal.Outputs[1].Folder = 1;
  journal.Outputs[1].Final = "sound.clu";
  journal.Outputs[1].Temporary = ".clustertool-1.tmp";
  journal.Outputs[1].Aside = ".clustertool-1.old";
  // Its own identity, so that one output's new file cannot pass for the other's.
  journal.Outputs[1].New = {1, 12};
  journal.Begun = true;
  stopped.View.Root = kRoot;
  stopped.View.Folders = {Holds(kIn)};
  // Both new files are in place. The first output has its old file aside, the second never had
  // one, so rolling back needs a rename for one and a removal for the other.
  stopped.View.Outputs = {{{}, Holds(kOld), Holds(kNew)}, {{}, {}, Holds({1, 12})}};
  return stopped;
}

// The steps as one line, in the order of the plan, so that a comparison checks their order too. An
// empty text means no steps.
std::string Describe(const TRecoveryPlan& plan) {
  std::string text;
  for (const TRecoveryStep& step : plan.Steps) {
    // Indexed by the step's kind, so the words must stand in the order of that enumeration; a kind
    // added there needs its word here.
    const char* kinds[] = {"rename", "remove", "remove folder", "remove root"};
    text += std::string(kinds[static_cast<int>(step.Kind)]) + " " + std::to_string(step.Folder) + "/" + step.Name +
            (step.To.empty() ? "" : " -> " + step.To) + "; ";
  }
  return text;
}

TEST(RecoveryPlan, GenuineJournalsAreFollowed) {
  TStopped stopped = StoppedCommit();
  // The outputs are undone from the last to the first and the folder goes at the end, since a
  // folder can be removed only once it is empty.
  const TRecoveryPlan back = PlanRecovery(stopped.Journal, stopped.View, TOsPathStyle::Posix);
  EXPECT_EQ(back.Problem, "");
  EXPECT_FALSE(back.Completes);
  EXPECT_EQ(Describe(back), "remove 1/sound.clu; rename 0/.clustertool-0.old -> maps.clu; remove folder 0/in; ");

  // The same files on the disk, now with the end recorded: the new files and the folder made stay,
  // and only the old file set aside goes. The second output had none, so it gets no step.
  stopped.Journal.Committed = true;
  const TRecoveryPlan done = PlanRecovery(stopped.Journal, stopped.View, TOsPathStyle::Posix);
  EXPECT_EQ(done.Problem, "");
  EXPECT_TRUE(done.Completes);
  EXPECT_EQ(Describe(done), "remove 0/.clustertool-0.old; ");

  // A folder made whose identity was never recorded is left alone, and so is
  // the output folder the run made once it is not the one recorded.
  TStopped unknown = StoppedCommit();
  unknown.Journal.Folders[0].Known = false;
  // The second output lies in that folder, and an output in a folder without identity is refused,
  // as the table of hostile journals shows. It leaves the journal and the view together.
  unknown.Journal.Outputs.pop_back();
  unknown.View.Outputs.pop_back();
  unknown.View.Folders[0] = {};
  // The view still shows the recorded identity for the output folder, so its removal is planned,
  // as the last step.
  unknown.Journal.RootMade = true;
  EXPECT_EQ(Describe(PlanRecovery(unknown.Journal, unknown.View, TOsPathStyle::Posix)),
            "rename 0/.clustertool-0.old -> maps.clu; remove root 0/; ");
}

// Every journal here would reach outside the output folder or touch what
// no run made: each gets a problem and not a single step.
TEST(RecoveryPlan, HostileJournalsGetNoStep) {
  // Change spoils one thing in a journal that would otherwise be followed, so a refusal can come
  // only from that change. A plain function pointer is enough, as the lambdas capture nothing.
  struct TCase {
    const char* What;
    void (*Change)(TStopped&);
  };
  // The names are tried in the first output, in the folder or in what the view holds. The
  // journal's own name is refused in upper case too, even under Posix rules, as a file system may
  // ignore case.
  const std::vector<TCase> cases{
      {"a temporary outside", [](TStopped& s) { s.Journal.Outputs[0].Temporary = "../victim/file.txt"; }},
      {"a temporary by a dot path", [](TStopped& s) { s.Journal.Outputs[0].Temporary = "./../victim/file.txt"; }},
      {"an absolute temporary", [](TStopped& s) { s.Journal.Outputs[0].Temporary = "/home/u/victim/file.txt"; }},
      {"an aside outside", [](TStopped& s) { s.Journal.Outputs[0].Aside = "../in/idx.rif"; }},
      {"a final name outside", [](TStopped& s) { s.Journal.Outputs[0].Final = "../victim/file.txt"; }},
      {"an absolute final name", [](TStopped& s) { s.Journal.Outputs[0].Final = "/etc/passwd"; }},
      {"a final name of a backslash path", [](TStopped& s) { s.Journal.Outputs[0].Final = "..\\victim\\file.txt"; }},
      {"the journal as a final name", [](TStopped& s) { s.Journal.Outputs[0].Final = ".CLUSTERTOOL-JOURNAL"; }},
      {"a user's file as a temporary", [](TStopped& s) { s.Journal.Outputs[0].Temporary = "earlier.clu"; }},
      {"a folder outside", [](TStopped& s) { s.Journal.Folders[0].Name = "../victim"; }},
      {"an absolute folder", [](TStopped& s) { s.Journal.Folders[0].Name = "/home/u/victim"; }},
      {"the output folder's parent as a folder", [](TStopped& s) { s.Journal.Folders[0].Name = ".."; }},
      {"a folder made that is another", [](TStopped& s) { s.View.Folders[0] = Holds(kUser); }},
      {"a folder that was there that is another",
       [](TStopped& s) {
         // Made is cleared so that this differs from the case before: the identity must match for
         // a folder the run only found, although no step would ever remove it.
         s.Journal.Folders[0].Made = false;
         s.View.Folders[0] = Holds(kUser);
       }},
      {"an output in a folder without identity", [](TStopped& s) { s.Journal.Folders[0].Known = false; }},
      {"another output folder (a copy)", [](TStopped& s) { s.View.Root = kUser; }},
      {"someone's file as the aside", [](TStopped& s) { s.View.Outputs[0].Aside = Holds(kUser); }},
      {"someone's file at a name with no old file", [](TStopped& s) { s.View.Outputs[1].Final = Holds(kUser); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TStopped stopped = StoppedCommit();
    c.Change(stopped);
    // Both directions are tried with the same change, since rolling back and finishing take
    // different steps and each has to refuse on its own.
    for (const bool committed : {false, true}) {
      stopped.Journal.Committed = committed;
      const TRecoveryPlan plan = PlanRecovery(stopped.Journal, stopped.View, TOsPathStyle::Posix);
      // Committed, an output with no old file asks for nothing at its name.
      if (committed && std::string(c.What) == "someone's file at a name with no old file") continue;
      // The problem alone would not do: one bad entry must also hold back the steps of the sound
      // ones, so that nothing is half done.
      EXPECT_NE(plan.Problem, "");
      EXPECT_EQ(Describe(plan), "");
    }
  }
  // Names Windows would take elsewhere, on Windows.
  for (const char* name : {"C:victim", "CON", "aux.clu"}) {
    // A new state for each name, as the one before has been changed.
    TStopped stopped = StoppedCommit();
    stopped.Journal.Outputs[0].Final = name;
    EXPECT_NE(PlanRecovery(stopped.Journal, stopped.View, TOsPathStyle::Windows).Problem, "") << name;
    // On Posix the same names are ordinary files, so the journal is followed there and the refusal
    // above comes from the path style alone.
    EXPECT_EQ(PlanRecovery(stopped.Journal, stopped.View, TOsPathStyle::Posix).Problem, "") << name;
  }
}

}  // namespace
