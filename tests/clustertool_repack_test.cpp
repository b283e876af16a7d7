// clustertool repack from end to end on a small archive (clustertool_e2e.h):
// the exact files and lines of both layouts, which replacement wins, and
// every reason to refuse, each of which must be listed while nothing at all
// is written: replacement names not of the resource form or serving
// nothing, entries outside their files, sizes and positions past 2^31, an
// output folder that holds an input (also through links), two cluster files
// for one cluster, outputs that would share a name or fall on a folder.
// Outputs replace what holds their names, links included, without writing
// through them.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "expected_lines.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tool_case.h"
#include "varnock_e2e.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A report is expected, in words of the program's own.
const std::string kSomeReport;

std::vector<std::string> RepackArguments(const std::string& mask = "in/*", const std::string& output = "out",
                                         std::vector<std::string> options = {}) {
  std::vector<std::string> arguments{"repack"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  for (const std::string& operand :
       {std::string("idx.rif"), ProgramPath(mask), std::string("repl"), ProgramPath(output)})
    arguments.push_back(operand);
  return arguments;
}

// The small archive with replacements (below repl/) and more folders.
TInputs WithReplacements(const TSmallArchive& small, const TNamedBytes& replacements,
                         std::vector<std::string> directories = {}) {
  TInputs inputs = small.Inputs();
  inputs.Directories.push_back("repl");
  for (const std::string& directory : directories) inputs.Directories.push_back(directory);
  for (const auto& [name, bytes] : replacements) inputs.Files.push_back({"repl/" + name, bytes});
  return inputs;
}

// The small archive whose index has other entries in MAPS's first section.
TInputs WithMapsEntries(const TSmallArchive& small, std::vector<TEntryLayout> entries,
                        const TNamedBytes& replacements) {
  std::vector<TClusterLayout> layout = small.Layout;
  layout[0].Sections[0].Entries = std::move(entries);
  TInputs inputs = WithReplacements(small, replacements);
  inputs.Files[0].second = IndexImage(layout);
  return inputs;
}

std::string SummaryLine(const std::string& path, std::size_t bytes, std::size_t replaced) {
  return ToolLine(ProgramPath(path) + ": " + CountOf(bytes, "byte", "bytes") + ", " +
                  CountOf(replaced, "entry", "entries") + " replaced");
}

std::string IndexLine(const std::string& path, std::size_t changed) {
  return ToolLine(ProgramPath(path) + ": " + CountOf(changed, "entry", "entries") + " changed");
}

// What --partial says of a cluster of the small archive that the masks leave
// out, before the run, and after it of all it left out.
std::string LeftOutLine(const std::string& cluster) {
  return ToolLine("idx.rif: cluster " + cluster + ": no cluster file found by the masks");
}
const std::string kOneLeftOut = ToolLine("1 cluster left out, its entries kept as they were");

// ---- Repacks that succeed, with every byte they write
std::vector<TToolCase> RepackCases() {
  const TSmallArchive small = MakeSmallArchive();
  const TBytes global2A = Text("NEW2A!");
  const TBytes own2B = Text("b");
  const TInputs inputs = WithReplacements(small, {{"0000002A.0", global2A}, {"Maps/0000002B.0", own2B}});
  std::vector<TToolCase> cases;

  // Append: the original file, then each replacement once, in index order;
  // the index changes in the replaced entries' fields alone.
  {
    std::vector<TClusterLayout> layout = small.Layout;
    layout[0].Sections[0].Entries = {{0x2A, 5046, 6}, {0x2B, 5052, 1}};
    cases.push_back(
        {.Name = "Append",
         .Inputs = inputs,
         .Arguments = RepackArguments("in/maps.clu", "out", {"--partial"}),
         .Stdout =
             LeftOutLine("Sound") + SummaryLine("out/in/maps.clu", 5053, 2) + IndexLine("out/idx.rif", 2) + kOneLeftOut,
         .Outputs = {{"out/in/maps.clu", Join({small.Maps, global2A, own2B})}, {"out/idx.rif", IndexImage(layout)}}});
  }
  // Compact: only the bytes the entries name, each range once, in index order.
  {
    std::vector<TClusterLayout> layout = small.Layout;
    layout[0].Sections[0].Entries = {{0x2A, 0, 6}, {0x2B, 6, 1}};
    layout[0].Sections[1].Entries = {{0x2A, 7, 30}};
    cases.push_back({.Name = "Compact",
                     .Inputs = inputs,
                     .Arguments = RepackArguments("in/maps.clu", "out", {"--compact", "--partial"}),
                     .Stdout = LeftOutLine("Sound") + SummaryLine("out/in/maps.clu", 37, 2) +
                               IndexLine("out/idx.rif", 3) + kOneLeftOut,
                     .Outputs = {{"out/in/maps.clu", Join({global2A, own2B, Slice(small.Maps, 16, 30)})},
                                 {"out/idx.rif", IndexImage(layout)}}});
  }
  // A cluster whose compact form is what it was: nothing in the index changes.
  cases.push_back({.Name = "CompactChangesNothing",
                   .Inputs = WithReplacements(small, {}),
                   .Arguments = RepackArguments("in/sound.clu", "out", {"--compact", "--partial"}),
                   .Stdout = LeftOutLine("MAPS") + SummaryLine("out/in/sound.clu", 12, 0) +
                             IndexLine("out/idx.rif", 0) + kOneLeftOut,
                   .Outputs = {{"out/in/sound.clu", small.Sound}, {"out/idx.rif", small.Index()}}});
  // Without replacements, an append repack is a copy.
  cases.push_back(
      {.Name = "AppendWithoutReplacements",
       .Inputs = WithReplacements(small, {}),
       .Arguments = RepackArguments("in/*", "out", {"--quiet"}),
       .Outputs = {
           {"out/in/maps.clu", small.Maps}, {"out/in/sound.clu", small.Sound}, {"out/idx.rif", small.Index()}}});
  // A cluster's own file wins over the common one, its folder named in any
  // case; the common one serves the other cluster. One replacement for two
  // entries is written once.
  {
    const TBytes common = Text("common");
    const TBytes own = Text("own one");
    std::vector<TClusterLayout> layout = small.Layout;
    layout[0].Sections[0].Entries[0] = {0x2A, 5046, 7};
    layout[1].Sections[0].Entries[0] = {0x2A, 12, 6};
    layout[1].Sections[0].Entries.push_back({0x2A, 12, 6});
    TInputs twice = WithReplacements(small, {{"0000002a.0", common}, {"mAPs/0000002A.0", own}});
    std::vector<TClusterLayout> original = small.Layout;
    original[1].Sections[0].Entries.push_back(small.SoundFirst);
    twice.Files[0].second = IndexImage(original);
    cases.push_back({.Name = "OwnFolderWins",
                     .Inputs = twice,
                     .Arguments = RepackArguments("in/*", "out", {"-q"}),
                     .Outputs = {{"out/in/maps.clu", Join({small.Maps, own})},
                                 {"out/in/sound.clu", Join({small.Sound, common})},
                                 {"out/idx.rif", IndexImage(layout)}}});
  }
  // Folder and cluster names compare as Varnock compares cluster names:
  // upper-cased by the single-byte code page, accented letters too.
  {
    const std::string name = "\xE9t\xE9";  // in Windows-1252
    const TBytes own = Text("accented");
    TInputs accented{.Directories = {"in", "repl"},
                     .Files = {{"idx.rif", IndexImage({{name, 0, {{0, {small.SoundFirst}}}}})},
                               {"in/" + name + ".clu", small.Sound},
                               {"repl/\xC9T\xC9/0000002A.0", own}}};
    cases.push_back({.Name = "FolderNameInAnotherCaseAccented",
                     .Inputs = accented,
                     .Arguments = RepackArguments("in/*", "out", {"-q"}),
                     .Outputs = {{"out/in/" + name + ".clu", Join({small.Sound, own})},
                                 {"out/idx.rif", IndexImage({{name, 0, {{0, {{0x2A, 12, 8}}}}}})}},
                     .NotOnWindows = "wine gives the programs file names in UTF-8 through the ANSI code page"});
  }
  // An entry outside its file, or where positions end, is fine once replaced.
  {
    const TBytes first = Text("first");
    const TBytes second = Text("second");
    std::vector<TClusterLayout> layout = small.Layout;
    layout[0].Sections[0].Entries = {{0x2A, 5046, 5}, {0x2B, 5051, 6}};
    cases.push_back(
        {.Name = "OutsideTheFileButReplaced",
         .Inputs = WithMapsEntries(small, {{0x2A, 46, 5001}, {0x2B, 0x80000000, 10}},
                                   {{"0000002A.0", first}, {"maps/0000002B.0", second}}),
         .Arguments = RepackArguments("in/maps.clu", "out", {"--quiet", "--partial"}),
         .Stdout = kOneLeftOut,
         .Outputs = {{"out/in/maps.clu", Join({small.Maps, first, second})}, {"out/idx.rif", IndexImage(layout)}}});
  }
  // The outputs keep the names of the inputs, index included, and their
  // folders below the one that holds both.
  {
    TInputs named = WithReplacements(small, {});
    named.Files = {{"meta/Game.RIF", small.Index()}, {"in/MAPS.Dat", small.Maps}};
    cases.push_back(
        {.Name = "OutputsKeepTheirNames",
         .Inputs = named,
         .Arguments = {"repack", "-q", "--partial", ProgramPath("meta/Game.RIF"), ProgramPath("in/*"), "repl", "out"},
         .Stdout = kOneLeftOut,
         .Outputs = {{"out/in/MAPS.Dat", small.Maps}, {"out/meta/Game.RIF", small.Index()}}});
  }
  // The output folder given with a separator at its end, and made when missing.
  cases.push_back({.Name = "OutputFolderWithSeparator",
                   .Inputs = WithReplacements(small, {}),
                   .Arguments = RepackArguments("in/sound.clu", "new/", {"--partial"}),
                   .Stdout = LeftOutLine("MAPS") + SummaryLine("new/in/sound.clu", 12, 0) +
                             IndexLine("new/idx.rif", 0) + kOneLeftOut,
                   .Outputs = {{"new/in/sound.clu", small.Sound}, {"new/idx.rif", small.Index()}}});
  // What the output folder holds under the outputs' names is replaced; the
  // rest, a file under the first temporary name included, stays.
  {
    TInputs stale = WithReplacements(small, {}, {"out/idx.rif.clustertool-0.tmp"});
    stale.Files.push_back({"out/in/sound.clu", Text("old")});
    stale.Files.push_back({"out/in/sound.clu.clustertool-0.tmp", Text("not ours")});
    stale.Files.push_back({"out/sound.clu", Text("an output of another layout, kept")});
    stale.Files.push_back({"out/notes.txt", Text("kept")});
    cases.push_back({.Name = "StaleOutputFolder",
                     .Inputs = stale,
                     .Arguments = RepackArguments("in/sound.clu", "out", {"-q", "--partial"}),
                     .Stdout = kOneLeftOut,
                     .Outputs = {{"out/in/sound.clu", small.Sound}, {"out/idx.rif", small.Index()}}});
  }
  // A link at an output name is replaced; what it leads to stays as it was.
  {
    TInputs links = WithReplacements(small, {});
    links.Files.push_back({"keep/target.bin", Text("the target")});
    links.Symlinks = {{"out/in/sound.clu", "../../keep/target.bin"}, {"out/idx.rif", "../keep/gone.bin"}};
    cases.push_back({.Name = "LinksAtOutputNamesAreReplaced",
                     .Inputs = links,
                     .Arguments = RepackArguments("in/sound.clu", "out", {"-q", "--partial"}),
                     .Stdout = kOneLeftOut,
                     .Outputs = {{"out/in/sound.clu", small.Sound}, {"out/idx.rif", small.Index()}}});
  }
  // A link to a folder too: only a folder itself is in an output's way.
  {
    TInputs links = WithReplacements(small, {}, {"keep/folder", "out/in"});
    links.Symlinks = {{"out/in/sound.clu", "../../keep/folder"}};
    cases.push_back({.Name = "LinkToAFolderAtAnOutputName",
                     .Inputs = links,
                     .Arguments = RepackArguments("in/sound.clu", "out", {"-q", "--partial"}),
                     .Stdout = kOneLeftOut,
                     .Outputs = {{"out/in/sound.clu", small.Sound}, {"out/idx.rif", small.Index()}}});
  }
  // So is a second name of another file, an input among them.
  {
    TInputs hard = WithReplacements(small, {}, {"out/in"});
    hard.Files.push_back({"keep/target.bin", Text("the target")});
    hard.HardLinks = {{"out/in/sound.clu", "keep/target.bin"}, {"out/idx.rif", "idx.rif"}};
    cases.push_back({.Name = "HardLinksAtOutputNamesAreReplaced",
                     .Inputs = hard,
                     .Arguments = RepackArguments("in/sound.clu", "out", {"-q", "--partial"}),
                     .Stdout = kOneLeftOut,
                     .Outputs = {{"out/in/sound.clu", small.Sound}, {"out/idx.rif", small.Index()}},
                     .NotOnWindows = "Windows cannot move a name of a file that is open: the index here"});
    // There the old names cannot move aside, so the run ends with every
    // name as it was.
    cases.push_back({.Name = "HardLinkToAnOpenInputAtAnOutputName",
                     .Inputs = hard,
                     .Arguments = RepackArguments("in/sound.clu", "out", {"-q", "--partial"}),
                     .Status = 1,
                     .ReportNames = {"rename", "idx.rif"},
                     .WindowsOnly = true});
  }
  return cases;
}

// ---- Repacks that are refused: each problem is listed, nothing is written
std::vector<TToolCase> RefusedCases() {
  const TSmallArchive small = MakeSmallArchive();
  const TBytes some = Text("some");
  std::vector<TToolCase> cases;
  const auto refused = [&](const char* name, const TInputs& inputs, std::vector<std::string> arguments,
                           std::vector<std::string> names, std::string out = {}, std::string notOnWindows = {}) {
    cases.push_back({.Name = name,
                     .Inputs = inputs,
                     .Arguments = std::move(arguments),
                     .Status = 1,
                     .Stdout = std::move(out),
                     .ReportNames = std::move(names),
                     .NotOnWindows = std::move(notOnWindows)});
  };

  // Names not of the form HHHHHHHH.S, beside one that is.
  const std::vector<std::string> malformed{
      "readme.txt", "0000002A",    "0000002a.01", "0000002G.0",   "0000002A.0.bak",      "000002A.0",
      "0x00002A.0", "0000002A.+1", "0000002A.-1", "0000002A.1e1", "0000002A.2147483648", "0000002A.99999999999"};
  TNamedBytes files{{"0000002A.0", some}};
  for (const std::string& name : malformed) files.push_back({name, some});
  refused("NamesNotOfTheResourceForm", WithReplacements(small, files), RepackArguments(), malformed);
  // More of them that only a POSIX file system can hold.
  refused("NamesNotOfTheResourceFormPosix",
          WithReplacements(small,
                           {{"0000002A.", some}, {" 0000002A.0", some}, {"0000002A.0 ", some}, {"0000002A.0\n", some}}),
          RepackArguments(), {"0000002A.", " 0000002A.0", "0000002A.0 ", "0000002A.0\\x0A"}, {},
          "Windows file names cannot end in a space, a dot or a line end");
  // Names that serve no entry of a repacked cluster: an id no cluster has,
  // a section no cluster has that id in, a file in a cluster's folder that
  // its cluster does not have, and a folder of no cluster at all.
  refused("NamesThatServeNothing",
          WithReplacements(small, {{"00ABCDEF.0", some},
                                   {"0000002C.1", some},
                                   {"0000002A.2147483647", some},
                                   {"maps/00001A2B.0", some},
                                   {"maps/0000002A.1", some},
                                   {"SOUND/0000002B.0", some},
                                   {"Nothing/0000002A.0", some}}),
          RepackArguments(),
          {"00ABCDEF.0", "0000002C.1", "0000002A.2147483647", "maps/00001A2B.0", "SOUND/0000002B.0", "Nothing/"});
  // The folder of a cluster that the mask does not find.
  refused("FolderOfAClusterNotRepacked", WithReplacements(small, {{"0000002A.0", some}, {"sound/0000002A.0", some}}),
          RepackArguments("in/maps.clu", "out", {"--partial"}), {"sound/"}, LeftOutLine("Sound"));
  // A folder inside a cluster's folder; a folder named like a resource.
  refused("FolderInAClusterFolder", WithReplacements(small, {{"maps/deeper/0000002A.0", some}}), RepackArguments(),
          {"maps/deeper"});
  refused("FolderNamedLikeAResource", WithReplacements(small, {}, {"repl/0000002A.0"}), RepackArguments(),
          {"0000002A.0/"});
  // Two files for one resource, their digits in another case.
  refused("OneResourceTwice", WithReplacements(small, {{"0000002A.0", some}, {"0000002a.0", some}}), RepackArguments(),
          {"0000002A.0", "0000002a.0"}, {}, "a Windows folder cannot hold two names that differ in case alone");
  // A replacement that is not a regular file.
  {
    TInputs fifo = WithReplacements(small, {});
    fifo.Fifos = {"repl/0000002A.0"};
    refused("ReplacementIsAFifo", fifo, RepackArguments(), {"0000002A.0"});
  }
  // A replacement that the system gives as empty but that reads as more.
  {
    TInputs proc = WithReplacements(small, {});
    proc.Symlinks = {{"repl/0000002A.0", "/proc/cpuinfo"}};
    refused("ReplacementOfUnknownSize", proc, RepackArguments(),
            {"0000002A.0: its size is not known", "nothing written"});
  }
  // Entries outside their files, with no replacement: each is named.
  refused("EntriesOutsideTheFile",
          WithMapsEntries(small, {{0x2A, 46, 5001}, {0x2B, 0x80000000, 0}, {0x2C, 0xFFFFFFF0, 0x20}}, {}),
          RepackArguments(), {"0000002A.0", "0000002B.0", "0000002C.0", ProgramPath("in/maps.clu")});
  // One replaced, one not.
  refused("OneEntryOutsideTheFileNotReplaced",
          WithMapsEntries(small, {{0x2A, 46, 5001}, {0x2B, 5047, 0}}, {{"maps/0000002A.0", some}}),
          RepackArguments("in/maps.clu", "out", {"--compact", "--partial"}), {"0000002B.0", ProgramPath("in/maps.clu")},
          LeftOutLine("Sound"));
  // Two cluster files of one cluster.
  {
    TInputs two = WithReplacements(small, {});
    two.Files.push_back({"in/MAPS.dat", small.Maps});
    refused("TwoFilesOfOneCluster", two, RepackArguments(), {ProgramPath("in/maps.clu"), ProgramPath("in/MAPS.dat")});
  }
  // A mask that finds no cluster file of the index.
  refused("MaskFindsNothing", WithReplacements(small, {}), RepackArguments("in/*.none"), {ProgramPath("in/*.none")},
          ToolLine(ProgramPath("in/*.none") + " not found"));
  {
    TInputs other = WithReplacements(small, {});
    other.Files.push_back({"in/other.clu", small.Maps});
    refused("MaskFindsNoClusterOfTheIndex", other, RepackArguments("in/other*"), {ProgramPath("in/other*")},
            ToolLine(ProgramPath("in/other.clu") + " does not match idx.rif: not repacked"));
  }
  // A cluster file that the mask finds but that cannot be opened.
  {
    TInputs dangling = WithReplacements(small, {});
    dangling.Symlinks = {{"in/zzz.clu", "gone.clu"}};
    refused("ClusterNotAccessible", dangling, RepackArguments(), {kSomeReport}, ToolLine("in/zzz.clu not accessible"));
  }
  // Inputs that cannot be read at all.
  refused("MissingReplacementsFolder", small.Inputs(), RepackArguments(), {"repl"});
  {
    TInputs file = small.Inputs();
    file.Files.push_back({"repl", some});
    refused("ReplacementsIsAFile", file, RepackArguments(), {"repl"});
  }
  refused("MissingIndex", WithReplacements(small, {}), {"repack", "missing.rif", ProgramPath("in/*"), "repl", "out"},
          {"missing.rif"});
  {
    TInputs cut = WithReplacements(small, {});
    cut.Files[0].second.pop_back();
    refused("IndexCutShort", cut, RepackArguments(), {"idx.rif"});
  }
  // An output folder that cannot be made or is no folder.
  refused("OutputFolderInAMissingFolder", WithReplacements(small, {}), RepackArguments("in/*", "no/such/out"),
          {ProgramPath("no/such/out")});
  {
    TInputs file = WithReplacements(small, {});
    file.Files.push_back({"out", some});
    refused("OutputFolderIsAFile", file, RepackArguments(), {"out"});
  }

  // ---- The output folder holds an input
  refused("OutputFolderHoldsTheIndex", WithReplacements(small, {}), RepackArguments("in/*", "."), {"idx.rif"});
  refused("OutputFolderHoldsTheClusterFiles", WithReplacements(small, {}), RepackArguments("in/*", "in"),
          {ProgramPath("in/maps.clu"), ProgramPath("in/sound.clu")});
  refused("OutputFolderIsTheReplacementsFolder", WithReplacements(small, {{"0000002A.0", some}}),
          RepackArguments("in/*", "repl"), {"repl"});
  refused("OutputFolderIsAClusterFolder", WithReplacements(small, {{"maps/0000002A.0", some}}),
          RepackArguments("in/*", "repl/maps"), {"maps/"});
  {
    TInputs linked = WithReplacements(small, {});
    linked.Symlinks = {{"view", "in"}};
    refused("OutputFolderIsALinkToTheClusterFolder", linked, RepackArguments("in/*", "view"), {"in/maps.clu"});
  }
  {
    TInputs linked = WithReplacements(small, {{"maps/0000002A.0", some}});
    linked.Symlinks = {{"view", "repl/maps"}};
    refused("OutputFolderIsALinkToAClusterFolder", linked, RepackArguments("in/*", "view"), {"maps/"});
  }
  {
    TInputs linked = WithReplacements(small, {}, {"out"});
    linked.Files[0] = {"out/real.rif", small.Index()};
    linked.Symlinks = {{"idx.rif", "out/real.rif"}};
    refused("IndexIsALinkIntoTheOutputFolder", linked, RepackArguments(), {"idx.rif"});
  }
  {
    TInputs linked = WithReplacements(small, {});
    linked.Files[1] = {"out/maps.bin", small.Maps};
    linked.Symlinks = {{"in/maps.clu", "../out/maps.bin"}};
    refused("ClusterIsALinkIntoTheOutputFolder", linked, RepackArguments(), {"in/maps.clu"});
  }
  {
    TInputs linked = WithReplacements(small, {}, {"out"});
    linked.Files.push_back({"out/new.bin", some});
    linked.Symlinks = {{"repl/0000002A.0", "../out/new.bin"}};
    refused("ReplacementIsALinkIntoTheOutputFolder", linked, RepackArguments(), {"0000002A.0"});
  }
  {
    // The mask reaches the output folder through a link of its own.
    TInputs linked = WithReplacements(small, {});
    linked.Files[1] = {"out/maps.clu", small.Maps};
    linked.Symlinks = {{"view", "out"}};
    refused("MaskThroughALinkToTheOutputFolder", linked, RepackArguments("view/*"), {"view/maps.clu"});
  }

  // ---- Outputs that could not all be put in place
  // An output name held by a folder, which a file cannot replace.
  refused("FolderAtTheIndexName", WithReplacements(small, {}, {"out/idx.rif"}),
          RepackArguments("in/maps.clu", "out", {"-q", "--partial"}), {"idx.rif"});
  refused("FolderAtAClusterName", WithReplacements(small, {}, {"out/in/sound.clu/inside"}), RepackArguments("in/*"),
          {ProgramPath("out/in/sound.clu")});
  // An index beside a cluster file of its name in another case: both would
  // be one output where names are compared without regard to case.
  {
    TInputs same = WithReplacements(small, {});
    same.Files[0] = {"in/MAPS.CLU", small.Index()};
    refused(
        "IndexNamedLikeAClusterFile", same,
        {"repack", ProgramPath("in/MAPS.CLU"), ProgramPath("in/maps.clu"), ProgramPath("in/sound.clu"), "repl", "out"},
        {ProgramPath("in/maps.clu"), ProgramPath("out/maps.clu")}, {},
        "a Windows folder cannot hold two names that differ in case alone");
  }
  // The index is itself the cluster file that a mask finds: both would be
  // one output.
  {
    const TBytes index = IndexImage({{"Sound", 0, {{0, {{0x2A, 0, 4}}}}}});
    refused("IndexIsAClusterFile", {.Directories = {"in", "repl"}, .Files = {{"in/sound.clu", index}}},
            {"repack", ProgramPath("in/sound.clu"), ProgramPath("in/sound.clu"), "repl", "out"},
            {"the index " + ProgramPath("in/sound.clu"), ProgramPath("out/sound.clu")});
  }
  return cases;
}

class RepackCase : public ClustertoolCase {};
class RefusedRepackCase : public ClustertoolCase {};

TEST_P(RepackCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(RefusedRepackCase, Run) {
  RunToolCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Repack, RepackCase, ::testing::ValuesIn(RepackCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Repack, RefusedRepackCase, ::testing::ValuesIn(RefusedCases()), CaseName);

// ---- --dry-run: the plan, the same refusals, and nothing written

// The case's arguments with --dry-run after the command's name.
std::vector<std::string> DryRun(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin() + 1, "--dry-run");
  return arguments;
}

// The lines of a dry run that the run itself prints as well: without the
// folders it would make, the entries under each file, what each file
// replaces and the last line.
std::string RunLinesOfAPlan(const std::string& plan) {
  std::string lines;
  for (std::string line : SplitLines(plan)) {
    if (line.starts_with("  ") || line.ends_with(": a new folder") || line == "--dry-run: nothing written") continue;
    for (const char* holder : {"; a new file", "; replaces the file there", "; replaces the link or other entry there"})
      if (line.ends_with(holder)) line.resize(line.size() - std::string_view(holder).size());
    lines += ToolLine(line);
  }
  return lines;
}

class DryRunOfARefusal : public ClustertoolCase {};
class DryRunOfARepack : public ClustertoolCase {};

// Every refused repack run with --dry-run as well, first: the same status,
// the same lines on both outputs, and nothing in the working folder changes.
TEST_P(DryRunOfARefusal, RefusesAsTheRunDoes) {
  const TToolCase& c = GetParam();
  if (const std::string reason = SkipReason(c); !reason.empty()) GTEST_SKIP() << reason;
  LayOut(c.Inputs);
  const TTree before = ScanTree(Work);
  const TRunResult planned = RunTool(DryRun(c.Arguments), c.Options);
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "the dry run writes nothing";
  const TRunResult run = RunTool(c.Arguments, c.Options);
  ASSERT_TRUE(planned.Exited && run.Exited) << DescribeEnd(planned) << ", " << DescribeEnd(run);
  EXPECT_EQ(run.ExitStatus, c.Status);
  EXPECT_EQ(planned.ExitStatus, run.ExitStatus);
  EXPECT_EQ(planned.Stdout, run.Stdout);
  EXPECT_EQ(planned.Stderr, run.Stderr);
}

// Every repack of the table run with --dry-run first: status 0, nothing
// written (the output folder not made), and a plan that names each file
// the run then writes in the run's own line for it, in the same order
// (--quiet left out, since the plan is printed whatever it says).
TEST_P(DryRunOfARepack, PlansWhatTheRunWrites) {
  const TToolCase& c = GetParam();
  if (const std::string reason = SkipReason(c); !reason.empty()) GTEST_SKIP() << reason;
  std::vector<std::string> arguments;
  for (const std::string& argument : c.Arguments)
    if (argument != "-q" && argument != "--quiet") arguments.push_back(argument);
  LayOut(c.Inputs);
  const TTree before = ScanTree(Work);
  const TRunResult planned = RunTool(DryRun(arguments), c.Options);
  CheckToolReport(planned, 0, {});
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "the dry run writes nothing";
  EXPECT_TRUE(planned.Stdout.ends_with(ToolLine("--dry-run: nothing written"))) << planned.Stdout;
  // A run that fails as it writes (Windows moves no name of an open file)
  // meets what no plan shows.
  if (c.Status != 0) return;
  const TRunResult run = RunTool(arguments, c.Options);
  CheckToolReport(run, 0, {});
  EXPECT_EQ(RunLinesOfAPlan(planned.Stdout), run.Stdout) << planned.Stdout;
}

INSTANTIATE_TEST_SUITE_P(Repack, DryRunOfARefusal, ::testing::ValuesIn(RefusedCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Repack, DryRunOfARepack, ::testing::ValuesIn(RepackCases()), CaseName);

class RepackDryRun : public ClustertoolTest {};

// The plan of a compact repack into a folder that is not there: the folders
// it would make, the cluster file with its size, each entry replaced (by
// which file) or moved, old and new range, in index order; the index; the
// cluster left out. The output folder does not appear.
TEST_F(RepackDryRun, ShowsTheFoldersFilesAndEntriesOfThePlan) {
  const TSmallArchive small = MakeSmallArchive();
  LayOut(WithReplacements(small, {{"0000002A.0", Text("NEW2A!")}, {"Maps/0000002B.0", Text("b")}}));
  const TTree before = ScanTree(Work);
  const TRunResult result = RunTool(RepackArguments("in/maps.clu", "out", {"--compact", "--partial", "--dry-run"}));
  CheckToolReport(result, 0, {});
  EXPECT_EQ(result.Stdout,
            LeftOutLine("Sound") + ToolLine("out: a new folder") + ToolLine(ProgramPath("out/in") + ": a new folder") +
                ToolLine(ProgramPath("out/in/maps.clu") + ": 37 bytes, 2 entries replaced; a new file") +
                ToolLine("  0000002A.0 (section 0, entry 0): 30 bytes at 16 -> 6 bytes at 0, replaced by " +
                         ProgramPath("repl/0000002A.0")) +
                ToolLine("  0000002B.0 (section 0, entry 1): 5000 bytes at 46 -> 1 byte at 6, replaced by " +
                         ProgramPath("repl/Maps/0000002B.0")) +
                ToolLine("  0000002A.1 (section 1, entry 0): 30 bytes at 16 -> 30 bytes at 7, moved") +
                ToolLine(ProgramPath("out/idx.rif") + ": 3 entries changed; a new file") + kOneLeftOut +
                ToolLine("--dry-run: nothing written"));
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
}

// Into a folder that holds outputs already: what each would replace; an
// entry whose replacement lands on its own range (the index keeps its pair)
// is listed as replaced all the same.
TEST_F(RepackDryRun, SaysWhatEachFileReplaces) {
  const TSmallArchive small = MakeSmallArchive();
  TInputs inputs = WithReplacements(small, {{"0000002A.0", Text("twelve bytes")}});
  inputs.Files.push_back({"out/idx.rif", Text("an old index")});
  inputs.Files.push_back({"out/in/maps.clu", Text("an old cluster")});
  const bool link = !WindowsPrograms();
  if (link) inputs.Symlinks.push_back({"out/in/sound.clu", "../../nowhere"});
  LayOut(inputs);
  const TTree before = ScanTree(Work);
  std::vector<std::string> arguments = RepackArguments("in/maps.clu", "out", {"--compact", "--dry-run"});
  arguments.insert(arguments.begin() + 5, ProgramPath("in/sound.clu"));
  const TRunResult result = RunTool(arguments);
  CheckToolReport(result, 0, {});
  const std::string replacement = ProgramPath("repl/0000002A.0");
  EXPECT_EQ(
      result.Stdout,
      ToolLine(ProgramPath("out/in/maps.clu") + ": 5042 bytes, 1 entry replaced; replaces the file there") +
          ToolLine("  0000002A.0 (section 0, entry 0): 30 bytes at 16 -> 12 bytes at 0, replaced by " + replacement) +
          ToolLine("  0000002B.0 (section 0, entry 1): 5000 bytes at 46 -> 5000 bytes at 12, moved") +
          ToolLine("  0000002A.1 (section 1, entry 0): 30 bytes at 16 -> 30 bytes at 5012, moved") +
          ToolLine(ProgramPath("out/in/sound.clu") + ": 12 bytes, 1 entry replaced; " +
                   (link ? "replaces the link or other entry there" : "a new file")) +
          ToolLine("  0000002A.0 (section 0, entry 0): 12 bytes at 0 -> 12 bytes at 0, replaced by " + replacement) +
          ToolLine(ProgramPath("out/idx.rif") + ": 3 entries changed; replaces the file there") +
          ToolLine("--dry-run: nothing written"));
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
}

class Repack : public ClustertoolTest {
 protected:
  // A sparse file of the given size, with bytes at its start and its end,
  // outside Work, and a link to it at relative: scans of Work read the link,
  // never the file.
  void LinkSparse(const std::string& relative, std::uint64_t size, const TBytes& head = {},
                  const TBytes& tail = {}) const {
    const fs::path big = Root / "big" / fs::path(relative).filename();
    fs::create_directories(big.parent_path());
    {
      std::ofstream out(big, std::ios::binary);
      out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    }
    fs::resize_file(big, size);
    if (!tail.empty()) {
      std::fstream out(big, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(static_cast<std::streamoff>(size - tail.size()));
      out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    }
    MakeSymlink(relative, big.string());
  }
};

// Two folders that both name one cluster, compared as cluster names are:
// both are named, the one listed first first.
TEST_F(Repack, TwoFoldersOfOneCluster) {
  if (WindowsPrograms()) GTEST_SKIP() << "a Windows folder cannot hold two names that differ in case alone";
  const TSmallArchive small = MakeSmallArchive();
  // Each folder with a replacement for an entry of its cluster.
  const struct {
    std::string One, Other, OtherFile;
  } pairs[] = {{"maps", "MAPS", "0000002B.0"}, {"Sound", "sOUND", "00001A2B.0"}};
  for (const auto& [one, other, otherFile] : pairs) {
    SCOPED_TRACE(one + " and " + other);
    for (const auto& entry : fs::directory_iterator(Work)) fs::remove_all(entry.path());
    LayOut(WithReplacements(small, {{one + "/0000002A.0", Text("a")}, {other + "/" + otherFile, Text("b")}}));
    const TTree before = ScanTree(Work);
    const TRunResult result = RunTool(RepackArguments());
    std::vector<std::string> order;
    for (const std::string& name : DirectoryOrder("repl"))
      if (name == one || name == other) order.push_back(name);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stderr, "clustertool: " + order[0] + "/ and " + order[1] +
                                 "/ name the same cluster; put their files into one of them\n"
                                 "clustertool: nothing written\n");
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
  }
}

// Sizes past 2^31 are refused before anything is written; a sparse file
// has the size without the bytes.
TEST_F(Repack, SizesPastTwoGibibytes) {
  const TSmallArchive small = MakeSmallArchive();
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  struct TOverflow {
    const char* What;
    std::uint64_t ReplacementSize;
    std::vector<std::string> Options;
  };
  // The new maps.clu would be 2^31 bytes or more.
  const std::vector<TOverflow> overflows{
      {"a replacement of 2^31 bytes", kLimit, {}},
      {"a replacement of 2^31 bytes, compact", kLimit, {"--compact"}},
      {"a replacement that makes the appended file 2^31 bytes", kLimit - small.Maps.size(), {}},
      {"a replacement that makes the compact file 2^31 bytes", kLimit - 30, {"--compact"}},
  };
  for (const TOverflow& overflow : overflows) {
    SCOPED_TRACE(overflow.What);
    for (const auto& entry : fs::directory_iterator(Work)) fs::remove_all(entry.path());
    LayOut(WithReplacements(small, {}));
    LinkSparse("repl/0000002B.0", overflow.ReplacementSize);
    const TTree before = ScanTree(Work);
    std::vector<std::string> options = overflow.Options;
    options.push_back("--partial");
    const TRunResult result = RunTool(RepackArguments("in/maps.clu", "out", options));
    CheckToolReport(result, 1, {ProgramPath("in/maps.clu"), "2147483648"});
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "nothing is written";
  }
}

// A cluster file of more than 2^31 bytes cannot be appended to, but its
// compact form holds only what its entries name, one of them across 2^31.
TEST_F(Repack, CompactShrinksAClusterPastTwoGibibytes) {
  const TSmallArchive small = MakeSmallArchive();
  constexpr std::uint32_t kAcross = 0x7FFFFFF0;
  const TBytes tail = PseudoRandomBytes(48, 3);
  std::vector<TClusterLayout> layout = small.Layout;
  layout[0].Sections[0].Entries = {small.MapsFirst, {0x2B, kAcross, 32}};
  LayOut({.Directories = {"in", "repl"}, .Files = {{"idx.rif", IndexImage(layout)}}});
  LinkSparse("in/maps.clu", std::uint64_t{kAcross} + 48, Slice(small.Maps, 0, 100), tail);
  const TTree before = ScanTree(Work);

  const TRunResult append = RunTool(RepackArguments("in/maps.clu", "out", {"--partial"}));
  CheckToolReport(append, 1, {ProgramPath("in/maps.clu")});
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "nothing is written";

  const TRunResult compact = RunTool(RepackArguments("in/maps.clu", "out", {"--compact", "-q", "--partial"}));
  CheckToolReport(compact, 0, {});
  std::vector<TClusterLayout> expected = layout;
  expected[0].Sections[0].Entries = {{0x2A, 0, 30}, {0x2B, 30, 32}};
  expected[0].Sections[1].Entries = {{0x2A, 0, 30}};
  EXPECT_EQ(ReadFile("out/idx.rif"), IndexImage(expected));
  EXPECT_EQ(ReadFile("out/in/maps.clu"), Join({Slice(small.Maps, 16, 30), Slice(tail, 0, 32)}));
}

}  // namespace
