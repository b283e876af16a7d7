// The journal of a repack read back: every record as written, names of any
// bytes and the identities recorded, a journal cut at every byte (a torn
// write) read as the records before the cut, and damage of any other kind
// refused, a journal of the first version too.
#include "journal.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

TJournalOutput Output(std::size_t folder, const std::string& final, const std::string& temporary,
                      const std::string& aside) {
  TJournalOutput output;
  output.Folder = folder;
  output.Final = final;
  output.Temporary = temporary;
  output.Aside = aside;
  return output;
}

// A journal of a commit that got to its end: a folder that was there, one
// made below it, three outputs, their moves, the start and the end.
struct TWritten {
  TJournal Journal;
  std::string Text;
  std::vector<std::size_t> LineEnds;  // the position after each line
};

TWritten WholeJournal() {
  TWritten written;
  TJournal& journal = written.Journal;
  journal.RootMade = true;
  journal.Root = {3, 18446744073709551615u};
  journal.Folders = {{0, "in", false, true, {7, 123456789012}}, {1, "a b\n\xff", true, true, {7, 5}}};
  journal.Outputs = {{0, "idx.rif", ".clustertool-2.tmp", ".clustertool-2.old", true, true, {7, 40}, {7, 41}},
                     {1, "maps.clu", ".clustertool-0.tmp", ".clustertool-0.old", true, false, {}, {7, 42}},
                     {2, "x y.clu", ".clustertool-1.tmp", ".clustertool-1.old", true, true, {7, 43}, {0, 0}}};
  journal.Begun = true;
  journal.Committed = true;
  const auto add = [&](const std::string& line) {
    written.Text += line;
    written.LineEnds.push_back(written.Text.size());
  };
  add(JournalHeader(true, journal.Root));
  add(FolderRecord(1, journal.Folders[0]));
  // A folder made: recorded before it is made, then with its identity.
  TJournalFolder before = journal.Folders[1];
  before.Known = false;
  before.Identity = {};
  add(FolderRecord(2, before));
  add(FolderRecord(2, journal.Folders[1]));
  for (std::size_t i = 0; i < journal.Outputs.size(); ++i) add(OutputRecord(i, journal.Outputs[i]));
  for (std::size_t i = 0; i < journal.Outputs.size(); ++i) add(MoveRecord(i, journal.Outputs[i]));
  add(BeginRecord(journal.Outputs.size()));
  add(CommittedRecord());
  return written;
}

void ExpectSame(const TJournal& read, const TJournal& written) {
  EXPECT_EQ(read.RootMade, written.RootMade);
  EXPECT_EQ(read.Root, written.Root);
  ASSERT_EQ(read.Folders.size(), written.Folders.size());
  for (std::size_t i = 0; i < read.Folders.size(); ++i) {
    EXPECT_EQ(read.Folders[i].Parent, written.Folders[i].Parent);
    EXPECT_EQ(read.Folders[i].Name, written.Folders[i].Name);
    EXPECT_EQ(read.Folders[i].Made, written.Folders[i].Made);
    EXPECT_EQ(read.Folders[i].Known, written.Folders[i].Known);
    EXPECT_EQ(read.Folders[i].Identity, written.Folders[i].Identity);
  }
  ASSERT_EQ(read.Outputs.size(), written.Outputs.size());
  for (std::size_t i = 0; i < read.Outputs.size(); ++i) {
    const TJournalOutput& a = read.Outputs[i];
    const TJournalOutput& b = written.Outputs[i];
    EXPECT_EQ(a.Folder, b.Folder);
    EXPECT_EQ(a.Final, b.Final);
    EXPECT_EQ(a.Temporary, b.Temporary);
    EXPECT_EQ(a.Aside, b.Aside);
    EXPECT_EQ(a.Moving, b.Moving);
    EXPECT_EQ(a.HadOld, b.HadOld);
    if (a.Moving && b.Moving) {
      EXPECT_EQ(a.New, b.New);
      EXPECT_EQ(a.Old, a.HadOld ? b.Old : TOsIdentity{});
    }
  }
  EXPECT_EQ(read.Begun, written.Begun);
  EXPECT_EQ(read.Committed, written.Committed);
}

TEST(Journal, ReadsBackWhatWasWritten) {
  const TWritten written = WholeJournal();
  TJournal read;
  std::string problem;
  ASSERT_TRUE(ParseJournal(written.Text, read, problem)) << problem;
  ExpectSame(read, written.Journal);
}

// Cut anywhere, a journal reads as the whole lines before the cut: the
// start of the commit counts only once its line is whole, and so does the
// end; a record written again replaces the one before.
TEST(Journal, ACutReadsAsTheWholeLinesBeforeIt) {
  const TWritten written = WholeJournal();
  for (std::size_t cut = 0; cut <= written.Text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::size_t whole = 0;
    while (whole < written.LineEnds.size() && written.LineEnds[whole] <= cut) ++whole;
    TJournal expected;
    std::string problem;
    ASSERT_TRUE(ParseJournal(written.Text.substr(0, whole == 0 ? 0 : written.LineEnds[whole - 1]), expected, problem));
    TJournal read;
    ASSERT_TRUE(ParseJournal(written.Text.substr(0, cut), read, problem)) << problem;
    ExpectSame(read, expected);
    EXPECT_EQ(read.Begun, whole >= written.LineEnds.size() - 1);
    EXPECT_EQ(read.Committed, whole == written.LineEnds.size());
  }
  // The last record torn by zeros that a loss of power left in its place.
  TJournal read;
  std::string problem;
  std::string zeros = written.Text.substr(0, written.LineEnds[written.LineEnds.size() - 2]) + std::string(40, '\0');
  ASSERT_TRUE(ParseJournal(zeros, read, problem)) << problem;
  EXPECT_TRUE(read.Begun);
  EXPECT_FALSE(read.Committed);
}

TEST(Journal, ARecordWrittenAgainReplacesTheOneBefore) {
  const TJournalOutput first = Output(0, "a.clu", ".clustertool-0.tmp", ".clustertool-0.old");
  const TJournalOutput again = Output(0, "a.clu", ".clustertool-1.tmp", ".clustertool-1.old");
  TJournal read;
  std::string problem;
  ASSERT_TRUE(
      ParseJournal(JournalHeader(false, {1, 2}) + OutputRecord(0, first) + OutputRecord(0, again), read, problem));
  ASSERT_EQ(read.Outputs.size(), 1u);
  EXPECT_EQ(read.Outputs[0].Temporary, ".clustertool-1.tmp");
}

// Any byte changed in a line before the last makes it unreadable while
// later lines can be read: damage, not a torn write (the end of the line
// before the last, changed, makes the two one last line, which reads as
// torn). So does a record that does not fit those before it.
TEST(Journal, DamageIsRefused) {
  const TWritten written = WholeJournal();
  for (std::size_t at = 0; at + 1 < written.LineEnds[written.LineEnds.size() - 2]; ++at) {
    std::string damaged = written.Text;
    damaged[at] = damaged[at] == 'x' ? 'y' : 'x';
    TJournal read;
    std::string problem;
    EXPECT_FALSE(ParseJournal(damaged, read, problem)) << "a byte changed at " << at;
    EXPECT_NE(problem.find("line "), std::string::npos) << problem;
  }
  const TJournalOutput output = Output(0, "a.clu", ".clustertool-0.tmp", ".clustertool-0.old");
  TJournalOutput moved = output;
  moved.HadOld = true;
  const TJournalFolder found{0, "in", false, true, {1, 9}};
  const TJournalFolder made{0, "in", true, false, {}};
  const std::string header = JournalHeader(false, {1, 2});
  // A line with a valid checksum, written by hand.
  const auto line = [](const std::string& body) {
    std::uint32_t hash = 2166136261u;
    for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char sum[16];
    std::snprintf(sum, sizeof sum, " #%08X\n", static_cast<unsigned>(hash));
    return body + sum;
  };
  const std::vector<std::pair<std::string, std::string>> unfit{
      {"an output of a folder not recorded", header + OutputRecord(0, Output(3, "a", "b", "c"))},
      {"an output's number past the next", header + OutputRecord(1, output)},
      {"a move of no output", header + MoveRecord(0, moved)},
      {"the start without every move", header + OutputRecord(0, output) + BeginRecord(1)},
      {"the start for another count", header + OutputRecord(0, output) + MoveRecord(0, output) + BeginRecord(2)},
      {"the end without the start", header + OutputRecord(0, output) + MoveRecord(0, output) + CommittedRecord()},
      {"a record before the header", OutputRecord(0, output)},
      {"a folder that was there without its identity", header + line("F 1 0 0 - - 696e")},
      {"a folder after an output", header + OutputRecord(0, output) + FolderRecord(1, found)},
      {"a move without the new file's identity", header + OutputRecord(0, output) + line("M 0 0 - - - -")},
      {"a move of an old file without its identity", header + OutputRecord(0, output) + line("M 0 1 - - 1 2")},
      {"a move of no old file with an identity", header + OutputRecord(0, output) + line("M 0 0 1 2 1 3")},
      {"the first version's header", line("clustertool-journal 1 0")},
      {"the first version's journal", line("clustertool-journal 1 0") + line("T 0 0 61 2e63 2e64")},
      {"a header without the output folder's identity", line("clustertool-journal 2 0 - -")},
      {"a header of no known version", line("clustertool-journal 3 0 1 2")},
  };
  // Each of these fits, so that the table above fails for its own reason.
  TJournal fits;
  std::string why;
  EXPECT_TRUE(ParseJournal(header + FolderRecord(1, made) + FolderRecord(1, found) + OutputRecord(0, output) +
                               MoveRecord(0, output) + BeginRecord(1),
                           fits, why))
      << why;
  for (const auto& [what, text] : unfit) {
    TJournal read;
    std::string problem;
    EXPECT_FALSE(ParseJournal(text, read, problem)) << what;
  }
}

}  // namespace
