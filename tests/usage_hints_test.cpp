// clustertool's hints (usage_hints.h) on command lines and images made here:
// the operand words of usage lines and of every command of the table, the
// order advice and the hints for a mask that the shell expanded, by what the
// operands name (a table of paths in place of the file system), and the
// tests that tell a speech cluster from an index.
#include "archive_writer.h"
#include "byte_source.h"
#include "command_table.h"
#include "file_kinds.h"
#include "platform.h"
#include "speech_writer.h"
#include "usage_hints.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Renders words as Name:kind joined by single spaces, with "..." after a repeated one, so that a
// whole parsed usage line compares as one string. No words give an empty string, which is what the
// empty usage line expects.
std::string Describe(const std::vector<TOperandWord>& words) {
  std::string text;
  for (const TOperandWord& word : words) {
    // Indexed by the numeric value of TOperandKind, so the texts must stand in the order of its
    // enumerators. A new enumerator needs its text here at the same position, or the lookup gives
    // the wrong word or reads past the end.
    static const char* const kKinds[] = {"any", "file", "mask", "folder", "outfolder"};
    text += (text.empty() ? "" : " ") + word.Name + ":" + kKinds[static_cast<int>(word.Kind)] +
            (word.Repeated ? "..." : "");
  }
  return text;
}

// Compares OperandWords with the text that Describe makes of its result. Quotes around a word are
// dropped, the dots after it become the repeated mark, and nested brackets count as one bracketed
// part: "MASK... [--x [Y]] PATTERN" leaves just MASK and PATTERN. PATTERN stands for a word that
// the hints do not know and so has the kind "any".
TEST(OperandWords, AreTheWordsOutsideBrackets) {
  const struct {
    const char* Usage;
    const char* Words;
  } cases[] = {
      {"[--tsv] INDEX", "INDEX:file"},
      {"[--compact] [--quiet] INDEX 'MASK' REPLACEMENTS OUTDIR",
       "INDEX:file MASK:mask REPLACEMENTS:folder OUTDIR:outfolder"},
      {"[--compact] [--quiet] INDEX 'MASK'... REPLACEMENTS OUTDIR",
       "INDEX:file MASK:mask... REPLACEMENTS:folder OUTDIR:outfolder"},
      // An option's argument is inside its brackets.
      {"[-C DIR] [-O] [--only NAME] INDEX 'MASK'...", "INDEX:file MASK:mask..."},
      {"[--compact] [--quiet] [--allow-format-change] CLUSTER REPLACEMENTS OUTDIR",
       "CLUSTER:file REPLACEMENTS:folder OUTDIR:outfolder"},
      {"MASK... [--x [Y]] PATTERN", "MASK:mask... PATTERN:any"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(OperandWords(c.Usage)), c.Words) << c.Usage;
}

// A word the hints do not know fits anything, so a command whose usage
// names one gets no advice about it: a new word belongs in usage_hints.cpp.
TEST(OperandWords, EveryCommandOfTheTableNamesKnownWords) {
  // Walks the real command table instead of samples, so a command added there is checked without a
  // change here. The failure text gives both the command and the word.
  for (const TCommand& command : Commands())
    for (const TOperandWord& word : OperandWords(command.Usage))
      EXPECT_NE(word.Kind, TOperandKind::Any)
          << command.Name << ": the operand word " << word.Name << " is not one the hints know";
}

// A path of the cases, written with '/', with the platform's separator,
// which ends a mask's folder ('\\' on Windows); and a hint's text so.
std::string OsPath(std::string path) {
  // Replaces each '/' in the text, not only those within a path. An expected message passed
  // through here may therefore use '/' in paths alone. Where the separator is '/' already, the
  // text stays as it is.
  for (char& c : path)
    if (c == '/') c = kOsDirectorySeparator;
  return path;
}

// Converts the operands only. Options and their values are copied unchanged, so a case with paths
// in Values must convert those itself, as the FolderMaskProblems cases do.
TCommandLine OsLine(const TCommandLine& line) {
  TCommandLine os = line;
  for (std::string& operand : os.Operands) operand = OsPath(operand);
  return os;
}

// What the paths of the cases name.
TPathState Probe(const std::string& osPath) {
  // Undoes OsPath, so that one table written with '/' serves both separators.
  std::string path = osPath;
  for (char& c : path)
    if (c == kOsDirectorySeparator) c = '/';
  static const std::map<std::string, TPathState> paths{
      {"idx.rif", TPathState::File},   {"voices.clu", TPathState::File},  {"in", TPathState::Folder},
      {"in/a.clu", TPathState::File},  {"in/b.clu", TPathState::File},    {"in/c.clu", TPathState::File},
      {"in/sub", TPathState::Folder},  {"other/a.clu", TPathState::File}, {"repl", TPathState::Folder},
      {"out", TPathState::Folder},     {"file", TPathState::File},        {"fifo", TPathState::Other},
      {"my repl", TPathState::Folder}, {"it's.rif", TPathState::File},    {"-idx.rif", TPathState::File},
      {"in/a.dat", TPathState::File},
  };
  const auto found = paths.find(path);
  return found == paths.end() ? TPathState::Missing : found->second;
}

// Fills in the name and usage alone and leaves Options at its default. A case that depends on
// which options take a mask must set Options afterwards.
TCommand Command(const char* name, const char* usage) {
  TCommand command;
  command.Name = name;
  command.Usage = usage;
  return command;
}

// The cases point to these commands instead of copying them. The two repack commands differ only
// in the dots after 'MASK': the first takes exactly four operands, the second four or more, with
// the surplus going to the mask.
const TCommand kRepack = Command("repack", "[--compact] [--quiet] INDEX 'MASK' REPLACEMENTS OUTDIR");
const TCommand kRepackMasks = Command("repack", "[--compact] [--quiet] INDEX 'MASK'... REPLACEMENTS OUTDIR");
const TCommand kCheck = Command("check", "INDEX 'MASK'");
const TCommand kSpeechRepack = Command("speech-repack", "[--compact] CLUSTER REPLACEMENTS OUTDIR");
const TCommand kList = Command("list", "[--tsv] INDEX");
// Two repeated words leave open where the operands of one end and those of the other begin, so the
// case that uses this expects no advice.
const TCommand kTwoRepeated = Command("odd", "'MASK'... OUTDIR...");

// One row for both OrderAdvice and SwappedIndexAdvice. Error and Hint are either both empty or
// both set in the tables below.
struct TOrderCase {
  const char* Name;
  const TCommand* Command;
  // Initialized in the order options, operands, option values; the third part is left out where no
  // option has a value.
  TCommandLine Line;
  std::string Error;  // empty: taken as given
  std::string Hint;
};

TEST(OrderAdvice, TellsTheOrderInWhichEveryOperandFits) {
  const TOrderCase cases[] = {
      {"in the usage's order", &kRepack, {{}, {"idx.rif", "in/*", "repl", "out"}}, "", ""},
      {"a missing output folder", &kRepack, {{}, {"idx.rif", "in/*", "repl", "new"}}, "", ""},
      {"the folders first",
       &kRepack,
       {{}, {"repl", "out", "idx.rif", "in/*"}},
       "the operands are out of order: repl is a folder, where INDEX goes",
       "hint: in the order of the usage line: clustertool repack idx.rif 'in/*' repl out"},
      // Of two orders that fit, the one that keeps the folders as given.
      {"the folders first, both existing",
       &kRepack,
       {{"-q", "--compact"}, {"out", "repl", "idx.rif", "in/a.clu"}},
       "the operands are out of order: out is a folder, where INDEX goes",
       "hint: in the order of the usage line: clustertool repack -q --compact idx.rif in/a.clu out repl"},
      // new may be a missing index, but repl cannot be the mask.
      {"a new output folder first",
       &kRepack,
       {{}, {"new", "repl", "idx.rif", "in/*"}},
       "the operands are out of order: repl is a folder, where MASK goes",
       "hint: in the order of the usage line: clustertool repack idx.rif 'in/*' repl new"},
      // Nothing is sure when new may be a missing index and gone a missing mask.
      {"names that may be missing inputs", &kRepack, {{}, {"new", "gone", "repl", "out"}}, "", ""},
      {"a repeated mask after the folders",
       &kRepackMasks,
       {{}, {"repl", "out", "idx.rif", "in/a.clu", "in/b.clu"}},
       "the operands are out of order: repl is a folder, where INDEX goes",
       "hint: in the order of the usage line: clustertool repack idx.rif in/a.clu in/b.clu repl out"},
      {"a repeated mask in the usage's order",
       &kRepackMasks,
       {{}, {"idx.rif", "in/a.clu", "in/*", "repl", "out"}},
       "",
       ""},
      {"the cluster last",
       &kSpeechRepack,
       {{"--compact"}, {"repl", "out", "voices.clu"}},
       "the operands are out of order: repl is a folder, where CLUSTER goes",
       "hint: in the order of the usage line: clustertool speech-repack --compact voices.clu repl out"},
      {"words a shell would split, and an operand like an option",
       &kSpeechRepack,
       {{}, {"my repl", "out", "-idx.rif"}},
       "the operands are out of order: my repl is a folder, where CLUSTER goes",
       "hint: in the order of the usage line: clustertool speech-repack -- -idx.rif 'my repl' out"},
      {"a quote in a name",
       &kSpeechRepack,
       {{}, {"repl", "out", "it's.rif"}},
       "the operands are out of order: repl is a folder, where CLUSTER goes",
       "hint: in the order of the usage line: clustertool speech-repack 'it'\\''s.rif' repl out"},
      // in/* may be the name of a missing index.
      {"a mask where the index goes", &kCheck, {{}, {"in/*", "idx.rif"}}, "", ""},
      {"a file where a folder goes, and no order that fits",
       &kRepack,
       {{}, {"idx.rif", "in/*", "file", "out"}},
       "",
       ""},
      {"an output folder that is a file", &kRepack, {{}, {"idx.rif", "in/*", "repl", "file"}}, "", ""},
      // A mask is never a folder to be made.
      {"a mask where the output folder goes", &kRepack, {{}, {"idx.rif", "file", "repl", "in/*"}}, "", ""},
      {"a folder given as the mask", &kCheck, {{}, {"idx.rif", "in"}}, "", ""},
      {"an index and a mask swapped", &kCheck, {{}, {"in/a.clu", "idx.rif"}}, "", ""},
      {"a folder as the index", &kList, {{}, {"in"}}, "", ""},
      {"something that is neither", &kSpeechRepack, {{}, {"fifo", "repl", "out"}}, "", ""},
      {"a count the usage does not take", &kRepack, {{}, {"repl", "out", "idx.rif"}}, "", ""},
      {"two repeated words", &kTwoRepeated, {{}, {"repl", "in/*"}}, "", ""},
  };
  for (const TOrderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both the operands and the paths that Probe is asked about have the platform's separator
    // here, so the expected texts must go through OsPath too.
    const TOrderAdvice advice = OrderAdvice(*c.Command, OsLine(c.Line), Probe);
    EXPECT_EQ(advice.Error, OsPath(c.Error));
    // An empty Hint stands for no hints at all, not for one empty hint; a set one must be the only
    // hint.
    EXPECT_EQ(advice.Hints, c.Hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{OsPath(c.Hint)});
  }
}

TEST(CountHints, TellAMaskThatTheShellExpanded) {
  const std::string quote = "hint: quote the mask, as in ";
  const struct {
    const char* Name;
    const TCommand* Command;
    TCommandLine Line;
    // The order counts: the advice to quote comes first, then the corrected command line, which
    // already holds the mask in place of its matches.
    std::vector<std::string> Hints;
  } cases[] = {
      {"the mask's files in its place",
       &kCheck,
       {{}, {"idx.rif", "in/a.clu", "in/b.clu", "in/c.clu"}},
       {quote + "'in/*.clu'; unquoted, the shell put its 3 matches where one MASK goes"}},
      {"before the folders",
       &kRepack,
       {{}, {"idx.rif", "in/a.clu", "in/b.clu", "repl", "new"}},
       {quote + "'in/*.clu'; unquoted, the shell put its 2 matches where one MASK goes"}},
      // A mask such as in/* matches folders too; the extensions differ.
      {"files and a folder",
       &kCheck,
       {{}, {"idx.rif", "in/a.clu", "in/a.dat", "in/sub"}},
       {quote + "'in/*'; unquoted, the shell put its 3 matches where one MASK goes"}},
      {"files of two folders",
       &kCheck,
       {{}, {"idx.rif", "in/a.clu", "other/a.clu"}},
       {quote + "'*.clu'; unquoted, the shell put its 2 matches where one MASK goes"}},
      {"the folders first",
       &kRepack,
       {{"--quiet"}, {"repl", "out", "idx.rif", "in/a.clu", "in/b.clu"}},
       {quote + "'in/*.clu'; unquoted, the shell put its 2 matches where one MASK goes",
        "hint: in the order of the usage line: clustertool repack --quiet idx.rif 'in/*.clu' repl out"}},
      // The files that look like one mask's matches are taken as the mask,
      // the other as the index.
      {"the mask before the index",
       &kCheck,
       {{}, {"in/a.clu", "in/b.clu", "idx.rif"}},
       {quote + "'in/*.clu'; unquoted, the shell put its 2 matches where one MASK goes",
        "hint: in the order of the usage line: clustertool check idx.rif 'in/*.clu'"}},
      {"one file and a missing name", &kCheck, {{}, {"idx.rif", "in/a.clu", "gone.clu"}}, {}},
      {"one file and a folder", &kCheck, {{}, {"idx.rif", "in/a.clu", "in/sub"}}, {}},
      {"too few operands", &kRepack, {{}, {"idx.rif", "in/a.clu", "repl"}}, {}},
      {"no mask in the usage", &kList, {{}, {"idx.rif", "voices.clu"}}, {}},
      {"a repeated mask takes them all", &kRepackMasks, {{}, {"idx.rif", "in/a.clu", "in/b.clu", "repl"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The table is const, so the conversion to the platform's separator works on a copy.
    std::vector<std::string> hints = c.Hints;
    for (std::string& hint : hints) hint = OsPath(hint);
    EXPECT_EQ(CountHints(*c.Command, OsLine(c.Line), Probe), hints);
  }
}

// The files of the cases that read as a resource index.
bool ReadsAsIndex(const std::string& osPath) {
  // Compares without converting the separator, which works because these names have no folder
  // part. Each of them must also be a File to Probe.
  return osPath == "idx.rif" || osPath == "-idx.rif" || osPath == "it's.rif";
}

// -C and its DIR are inside brackets and so are no operands; the case gives the value through the
// command line's Values, and the hint must repeat it right after the option.
const TCommand kExtract = Command("extract", "[-C DIR] INDEX 'MASK'...");

TEST(SwappedIndexAdvice, TellsAnIndexWhereAMaskGoes) {
  // Shared by the rows that expect advice, since idx.rif is the index to be moved in each of them.
  const std::string error = "the operands are out of order: idx.rif is an index, where MASK goes";
  const std::string order = "hint: in the order of the usage line: clustertool ";
  const TOrderCase cases[] = {
      {"a mask where the index goes", &kCheck, {{}, {"in/*", "idx.rif"}}, error, order + "check idx.rif 'in/*'"},
      {"the mask's files where the index goes",
       &kRepackMasks,
       {{"-q"}, {"in/a.clu", "in/b.clu", "idx.rif", "repl", "out"}},
       error,
       order + "repack -q idx.rif in/a.clu in/b.clu repl out"},
      {"a speech cluster where the index goes",
       &kCheck,
       {{}, {"voices.clu", "idx.rif"}},
       error,
       order + "check idx.rif voices.clu"},
      // An option keeps its value.
      {"an option's value",
       &kExtract,
       {{"-C"}, {"in/*", "idx.rif"}, {{"-C", "my out"}}},
       error,
       order + "extract -C 'my out' idx.rif 'in/*'"},
      {"the first index among the masks",
       &kRepackMasks,
       {{}, {"in/*", "in/a.clu", "idx.rif", "it's.rif", "repl", "out"}},
       error,
       order + "repack idx.rif 'in/*' in/a.clu 'it'\\''s.rif' repl out"},
      {"the index in its place", &kCheck, {{}, {"idx.rif", "in/*"}}, "", ""},
      {"an index in both places", &kCheck, {{}, {"it's.rif", "idx.rif"}}, "", ""},
      {"no index among the masks", &kRepackMasks, {{}, {"in/*", "in/a.clu", "repl", "out"}}, "", ""},
      // A missing name without a wildcard may be a mistyped index.
      {"a missing name where the index goes", &kCheck, {{}, {"gone.rif", "idx.rif"}}, "", ""},
      {"a folder where the index goes", &kCheck, {{}, {"in", "idx.rif"}}, "", ""},
      {"an index only where REPLACEMENTS goes", &kRepackMasks, {{}, {"in/*", "in/a.clu", "idx.rif", "out"}}, "", ""},
      {"no mask in the usage", &kList, {{}, {"in/*"}}, "", ""},
      {"a count that the usage does not take", &kRepack, {{}, {"in/*", "idx.rif"}}, "", ""},
  };
  for (const TOrderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOrderAdvice advice = SwappedIndexAdvice(*c.Command, OsLine(c.Line), ReadsAsIndex, Probe);
    EXPECT_EQ(advice.Error, OsPath(c.Error));
    EXPECT_EQ(advice.Hints, c.Hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{OsPath(c.Hint)});
  }
}

// Masks come from two places, the operands where the usage has MASK and the values of options
// declared to take a MASK. The problems of the operands are expected before those of the options.
TEST(FolderMaskProblems, AreTheMasksThatNameAFolder) {
  TCommand serve = Command("serve", "[--speech 'MASK']... INDEX 'MASK'...");
  // The last text of each option names its value. --port takes N, so its value "in" must be passed
  // over although it is a folder; if it were checked, "in" would be reported twice in the case
  // below.
  serve.Options = {{{"--speech"}, "", "MASK"}, {{"--port"}, "", "N"}};
  // Converts both paths itself, so the expected problems are compared below without a further
  // OsPath.
  const auto folder = [](const std::string& mask, const std::string& suggested) {
    return OsPath(mask) + ": is a folder; give a mask such as '" + OsPath(suggested) + "'";
  };
  const struct {
    const char* Name;
    const TCommand* Command;
    TCommandLine Line;
    std::vector<std::string> Problems;
  } cases[] = {
      {"a folder as the mask", &kCheck, {{}, {"idx.rif", "in"}}, {folder("in", "in/*.clu")}},
      {"among masks and folders of other words",
       &kRepackMasks,
       {{}, {"idx.rif", "in/*", "in/sub", "repl", "out"}},
       {folder("in/sub", "in/sub/*.clu")}},
      {"the values of an option that takes a mask",
       &serve,
       {{"--port", "--speech", "--speech"},
        {"idx.rif", "in"},
        {{"--port", "in"}, {"--speech", "in/a.clu"}, {"--speech", "repl"}}},
       {folder("in", "in/*.clu"), folder("repl", "repl/*.clu")}},
      {"masks that name files or nothing", &kRepackMasks, {{}, {"idx.rif", "in/a.clu", "gone", "repl", "out"}}, {}},
      {"a folder where no mask goes", &kList, {{}, {"in"}}, {}},
      {"a count the usage does not take", &kRepack, {{}, {"idx.rif", "in"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCommandLine line = OsLine(c.Line);
    // OsLine leaves the values alone, and a reported value is quoted as it was given, so it needs
    // the same separator as the operands.
    for (auto& [option, value] : line.Values) value = OsPath(value);
    EXPECT_EQ(FolderMaskProblems(*c.Command, line, Probe), c.Problems);
  }
}

// Speech tells which kind of file the twin must read: list becomes speech-list when it is true,
// and speech-list becomes list when it is false. A name whose twin does not exist, such as
// "speech-none", falls back to the list command of the wanted kind, as does an empty name.
TEST(TwinCommand, IsTheCommandOfTheOtherKindOfFile) {
  const struct {
    const char* Running;
    bool Speech;
    const char* Twin;
  } cases[] = {
      {"list", true, "speech-list"},    {"repack", true, "speech-repack"},
      {"speech-list", false, "list"},   {"speech-repack", false, "repack"},
      {"no-such", true, "speech-list"}, {"speech-none", false, "list"},
      {"", true, "speech-list"},        {"", false, "list"},
  };
  for (const auto& c : cases) {
    // TwinCommand takes no name and works from this process-wide setting, so it must be set before
    // each call.
    SetRunningCommand(c.Running);
    EXPECT_EQ(TwinCommand(c.Speech), c.Twin) << c.Running;
  }
  // Clears the setting, which would otherwise carry over into whatever runs next in the same
  // process.
  SetRunningCommand("");
}

// The source reads from the caller's bytes, which outlive it here. For the case of no bytes,
// data() may be null and the size is 0.
bool AsSpeech(const TBytes& bytes) {
  TSource source = MemorySource(bytes.data(), bytes.size());
  return ReadsAsSpeechCluster(source);
}

bool AsIndex(const TBytes& bytes) {
  TSource source = MemorySource(bytes.data(), bytes.size());
  return ReadsAsResourceIndex(source);
}

// Has emptiness at two levels, a section without entries and a cluster without sections, so the
// reader has to get past both to find where the fields end.
TBytes Index() {
  return IndexImage({{"MAPS", 1, {{2, {{0x2A, 0, 30}, {0x2B, 30, 16}}}, {3, {}}}}, {"Sounds", 4, {}}});
}

// The empty middle sample shows that a single empty slot does not rule a cluster out. The last
// sample has bytes, so cutting the image by one byte damages a sample. The 8 puts a gap before the
// table; a separate case covers an image without one.
TBytes Speech() {
  return SpeechClusterImage({Text("a sample"), {}, Text("another one")}, 8).Bytes;
}

// Pins both sides of the limit on trailing bytes: 15 after the last field are accepted, 16 are
// not, and one byte too few fails as well. A cluster count of 0 is refused, while one cluster
// without sections is enough.
TEST(FileKinds, AnIndexEndsWhereItsFieldsEnd) {
  const TBytes index = Index();
  const struct {
    const char* Name;
    TBytes Bytes;
    bool Index;
  } cases[] = {
      {"an index", index, true},
      {"with 15 bytes after its last field", Join({index, TBytes(15, 0xAA)}), true},
      {"with 16 bytes after it", Join({index, TBytes(16, 0xAA)}), false},
      {"cut by one byte", Slice(index, 0, index.size() - 1), false},
      {"of no cluster", Le32(0), false},
      {"of a cluster without sections", IndexImage({{"EMPTY", 0, {}}}), true},
      {"a speech cluster", Speech(), false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AsIndex(c.Bytes), c.Index) << c.Name;
}

// The slots are an offset and a size within the samples' bytes. With the 8 bytes of "abcdefgh",
// {4, 4} ends exactly at 8 and is accepted, while {4, 100} would end at 104 and is refused. At
// least one slot must hold bytes: a table of empty slots is refused, as is a table without slots.
// An index is refused here just as a speech cluster is by the index check, so neither image passes
// for the other kind.
TEST(FileKinds, ASpeechClusterHoldsItsSamples) {
  const TBytes speech = Speech();
  const struct {
    const char* Name;
    TBytes Bytes;
    bool Speech;
  } cases[] = {
      {"a speech cluster", speech, true},
      {"one with no gap before its table", SpeechClusterImage({Text("x")}).Bytes, true},
      {"its last sample cut by one byte", Slice(speech, 0, speech.size() - 1), false},
      {"a slot past the end", SpeechFile({{0, 4}, {4, 100}}, Text("abcdefgh")), false},
      {"a sample that ends at the end", SpeechFile({{0, 4}, {4, 4}}, Text("abcdefgh")), true},
      {"only empty slots", SpeechFile({{0, 0}, {7, 0}}, Text("abcdefgh")), false},
      {"an empty table", SpeechFile({}, {}), false},
      {"a table inside the two offsets", SpeechHeader(16, 0, Join({Le32(0), Le32(4), Text("abcd")})), false},
      {"a header that is not valid", SpeechHeader(8, 9), false},
      {"an index", Index(), false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AsSpeech(c.Bytes), c.Speech) << c.Name;
}

}  // namespace
