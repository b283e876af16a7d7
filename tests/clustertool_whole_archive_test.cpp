// clustertool check and repack on archives as people keep them, from end to
// end: an index and cluster files in several folders, reached by several
// masks (a file that two masks find counts once); every cluster of the
// index needs a file (check says which have none, repack refuses unless
// --partial); repack keeps the layout of the folders below the one that
// holds them all, making and on failure removing the folders it needs; a
// replacement that holds an entry's own bytes changes nothing, so that the
// folder Varnock extracted, put back unedited, gives the archive back byte
// for byte; and check --json, read back by a JSON reader of the tests' own.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "json_reader.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tool_case.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += ToolLine(line);
  return text;
}

std::string P(const std::string& path) {
  return ProgramPath(path);
}

// A path as a JSON string holds it: Windows's backslashes escaped.
std::string JsonPath(const std::string& path) {
  std::string escaped;
  for (const char c : P(path)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

// An archive kept in two folders, as the demo keeps it: arc/demo.rif
// names MAPS (arc/maps.clu: a text, a short resource and one of 70000
// bytes, more than one block of the comparison) and EXTRA
// (arc/more/extra.clu); arc/ holds a note besides, which no mask finds.
struct TKeptArchive {
  TBytes Maps;
  TBytes Extra;
  TEntryLayout Text2A;   // 0000002A.0
  TEntryLayout Short2B;  // 0000002B.0
  TEntryLayout Large2A;  // 0000002A.1
  TEntryLayout Beef;     // 0000BEEF.0 of EXTRA
  std::vector<TClusterLayout> Layout;

  TBytes Index() const { return IndexImage(Layout); }
  // The archive, and an empty repl/.
  TInputs Inputs() const {
    return {.Directories = {"arc/more", "repl"},
            .Files = {{"arc/demo.rif", Index()},
                      {"arc/maps.clu", Maps},
                      {"arc/more/extra.clu", Extra},
                      {"arc/notes.txt", Text("not a cluster file")}}};
  }
  // The same with replacement files in repl/.
  TInputs With(const TNamedBytes& replacements) const {
    TInputs inputs = Inputs();
    for (const auto& [name, bytes] : replacements) inputs.Files.push_back({"repl/" + name, bytes});
    return inputs;
  }
  // Every resource under the name Varnock gives it.
  TNamedBytes Resources() const {
    return {{"0000002A.0", Slice(Maps, Text2A.Offset, Text2A.Size)},
            {"0000002B.0", Slice(Maps, Short2B.Offset, Short2B.Size)},
            {"0000002A.1", Slice(Maps, Large2A.Offset, Large2A.Size)},
            {"0000BEEF.0", Slice(Extra, Beef.Offset, Beef.Size)}};
  }
};

TKeptArchive MakeKeptArchive() {
  TKeptArchive archive;
  TClusterFileBuilder maps;
  maps.Bytes = Text("maps cluster....");
  archive.Text2A = AddResource(maps, 0x2A, Text("The first map, as plain text.\n"));
  archive.Short2B = AddResource(maps, 0x2B, Text("The second map.\n"));
  archive.Large2A = AddResource(maps, 0x2A, PseudoRandomBytes(70000, 1));
  archive.Maps = maps.Bytes;
  TClusterFileBuilder extra;
  archive.Beef = AddResource(extra, 0xBEEF, Text("A resource from a cluster in a subfolder.\n"));
  archive.Extra = extra.Bytes;
  archive.Layout = {{"MAPS", 10, {{1, {archive.Text2A, archive.Short2B}}, {2, {archive.Large2A}}}},
                    {"EXTRA", 12, {{4, {archive.Beef}}}}};
  return archive;
}

// The two masks that reach the whole archive.
const std::vector<std::string> kBothMasks{"arc/*.clu", "arc/more/*.clu"};

std::vector<std::string> Command(const std::string& command, std::vector<std::string> options, const std::string& index,
                                 const std::vector<std::string>& masks, std::vector<std::string> folders = {}) {
  std::vector<std::string> arguments{command};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(P(index));
  for (const std::string& mask : masks) arguments.push_back(P(mask));
  for (const std::string& folder : folders) arguments.push_back(P(folder));
  return arguments;
}

std::string Written(const std::string& path, std::size_t bytes, std::size_t replaced) {
  return P(path) + ": " + CountOf(bytes, "byte", "bytes") + ", " + CountOf(replaced, "entry", "entries") + " replaced";
}

std::string Changed(const std::string& path, std::size_t changed) {
  return P(path) + ": " + CountOf(changed, "entry", "entries") + " changed";
}

std::string NoFile(const std::string& index, const std::string& cluster) {
  return P(index) + ": cluster " + cluster + ": no cluster file found by the masks";
}

// ---- check over several masks
std::vector<TToolCase> CheckCases() {
  const TKeptArchive kept = MakeKeptArchive();
  std::vector<TToolCase> cases;
  // Both folders: every cluster has its file.
  cases.push_back({.Name = "BothFolders",
                   .Inputs = kept.Inputs(),
                   .Arguments = Command("check", {}, "arc/demo.rif", kBothMasks),
                   .Stdout = Lines({P("arc/maps.clu") + ": ok, 3 entries", P("arc/more/extra.clu") + ": ok, 1 entry",
                                    "2 cluster files, 4 entries checked: no problems"})});
  // One folder: the cluster in the other has no file, which is a problem.
  cases.push_back({.Name = "OneFolderMissesACluster",
                   .Inputs = kept.Inputs(),
                   .Arguments = Command("check", {}, "arc/demo.rif", {"arc/*.clu"}),
                   .Status = 1,
                   .Stdout = Lines({P("arc/maps.clu") + ": ok, 3 entries", NoFile("arc/demo.rif", "EXTRA"),
                                    "1 cluster file, 3 entries checked: 1 problem"})});
  // A cluster file deleted: its mask finds nothing, and its cluster has no file.
  {
    TInputs deleted = kept.Inputs();
    std::erase_if(deleted.Files, [](const auto& file) { return file.first == "arc/more/extra.clu"; });
    cases.push_back(
        {.Name = "ClusterFileDeleted",
         .Inputs = deleted,
         .Arguments = Command("check", {}, "arc/demo.rif", kBothMasks),
         .Status = 1,
         .Stdout = Lines({P("arc/maps.clu") + ": ok, 3 entries", P("arc/more/*.clu") + " not found",
                          NoFile("arc/demo.rif", "EXTRA"), "1 cluster file, 3 entries checked: 2 problems"})});
  }
  // A file that two masks find is checked once, where the first finds it.
  cases.push_back({.Name = "TwoMasksFindOneFile",
                   .Inputs = kept.Inputs(),
                   .Arguments = Command("check", {}, "arc/demo.rif", {"arc/*.clu", "arc/maps.clu", "arc/more/*.clu"}),
                   .Stdout = Lines({P("arc/maps.clu") + ": ok, 3 entries", P("arc/more/extra.clu") + ": ok, 1 entry",
                                    "2 cluster files, 4 entries checked: no problems"})});
  // ... also under another name: the same file through a link to its folder,
  // or a second name of it.
  {
    TInputs linked = kept.Inputs();
    linked.Symlinks = {{"view", "arc"}};
    cases.push_back({.Name = "OneFileThroughALink",
                     .Inputs = linked,
                     .Arguments = Command("check", {}, "arc/demo.rif", {"arc/*.clu", "view/*.clu", "view/more/*"}),
                     .Stdout = Lines({P("arc/maps.clu") + ": ok, 3 entries", P("view/more/extra.clu") + ": ok, 1 entry",
                                      "2 cluster files, 4 entries checked: no problems"})});
    TInputs hard = kept.Inputs();
    hard.Directories.push_back("copy");
    hard.HardLinks = {{"copy/maps.clu", "arc/maps.clu"}};
    cases.push_back({.Name = "OneFileUnderTwoNames",
                     .Inputs = hard,
                     .Arguments = Command("check", {}, "arc/demo.rif", {"copy/*", "arc/*.clu", "arc/more/*.clu"}),
                     .Stdout = Lines({P("copy/maps.clu") + ": ok, 3 entries", P("arc/more/extra.clu") + ": ok, 1 entry",
                                      "2 cluster files, 4 entries checked: no problems"})});
  }
  // A second cluster of a name that an earlier one has: no file can be it.
  {
    std::vector<TClusterLayout> layout = kept.Layout;
    layout.push_back({"maps", 13, {{5, {kept.Text2A}}}});
    TInputs twin = kept.Inputs();
    twin.Files[0].second = IndexImage(layout);
    cases.push_back(
        {.Name = "SecondClusterOfAName",
         .Inputs = twin,
         .Arguments = Command("check", {}, "arc/demo.rif", kBothMasks),
         .Status = 1,
         .Stdout = Lines({P("arc/maps.clu") + ": ok, 3 entries", P("arc/more/extra.clu") + ": ok, 1 entry",
                          P("arc/demo.rif") + ": cluster maps: no cluster file can be it, since an earlier cluster of "
                                              "the index has its name",
                          "2 cluster files, 4 entries checked: 1 problem"})});
  }
  return cases;
}

// ---- check --json
// The document of a check with every kind of finding in it: a file whose
// entry runs past its end, one of no cluster, a cluster without a file and
// a mask that finds nothing.
TToolCase JsonCase() {
  const TKeptArchive kept = MakeKeptArchive();
  std::vector<TClusterLayout> layout = kept.Layout;
  layout[0].Sections[0].Entries[1].Size = 70100;
  layout.push_back({"Sounds", 13, {{5, {}}}});
  TInputs inputs = kept.Inputs();
  inputs.Files[0].second = IndexImage(layout);
  inputs.Files.push_back({"arc/more/stray.clu", Text("no cluster of the index")});
  const std::string document =
      "{\"index\":\"" + JsonPath("arc/demo.rif") +
      "\",\"clusters\":["
      "{\"name\":\"MAPS\",\"file\":\"" +
      JsonPath("arc/maps.clu") +
      "\",\"checked\":true,\"file_size\":70062,\"entries\":3,\"problems\":["
      "{\"section\":0,\"entry\":1,\"name\":\"0000002B.0\",\"offset\":46,\"size\":70100,\"problem\":\"past_end\"}]},"
      "{\"name\":\"EXTRA\",\"file\":\"" +
      JsonPath("arc/more/extra.clu") +
      "\",\"checked\":true,\"file_size\":42,\"entries\":1,\"problems\":[]},"
      "{\"name\":\"Sounds\",\"file\":null,\"checked\":false,\"file_size\":null,\"entries\":0,\"problems\":[]}],"
      "\"files_not_in_index\":[\"" +
      JsonPath("arc/more/stray.clu") + "\"],\"files_not_accessible\":[],\"masks_not_found\":[\"" +
      JsonPath("arc/*.none") +
      "\"],\"interrupted_repacks\":[],\"refused_journals\":[],\"summary\":{\"cluster_files\":2,\"entries\":4,"
      "\"problems\":3}}";
  return {.Name = "Json",
          .Inputs = inputs,
          .Arguments = Command("check", {"--json"}, "arc/demo.rif", {"arc/maps.clu", "arc/*.none", "arc/more/*.clu"}),
          .Status = 1,
          .Stdout = ToolLine(document)};
}

std::vector<TToolCase> JsonCases() {
  const TKeptArchive kept = MakeKeptArchive();
  std::vector<TToolCase> cases{JsonCase()};
  // All is well: status 0, and only the document on standard output.
  cases.push_back({.Name = "JsonAllWell",
                   .Inputs = kept.Inputs(),
                   .Arguments = Command("check", {"--json"}, "arc/demo.rif", {"arc/maps.clu", "arc/more/extra.clu"}),
                   .Stdout = ToolLine("{\"index\":\"" + JsonPath("arc/demo.rif") +
                                      "\",\"clusters\":["
                                      "{\"name\":\"MAPS\",\"file\":\"" +
                                      JsonPath("arc/maps.clu") +
                                      "\",\"checked\":true,\"file_size\":70062,\"entries\":3,\"problems\":[]},"
                                      "{\"name\":\"EXTRA\",\"file\":\"" +
                                      JsonPath("arc/more/extra.clu") +
                                      "\",\"checked\":true,\"file_size\":42,\"entries\":1,\"problems\":[]}],"
                                      "\"files_not_in_index\":[],\"files_not_accessible\":[],\"masks_not_found\":[],"
                                      "\"interrupted_repacks\":[],\"refused_journals\":[],\"summary\":{\"cluster_"
                                      "files\":2,\"entries\":4,\"problems\":0}}")});
  // A file that cannot be opened: listed, and its cluster's object says it
  // was not checked.
  {
    TInputs dangling = kept.Inputs();
    std::erase_if(dangling.Files, [](const auto& file) { return file.first == "arc/maps.clu"; });
    dangling.Symlinks = {{"arc/maps.clu", "gone.clu"}};
    cases.push_back({.Name = "JsonNotAccessible",
                     .Inputs = dangling,
                     .Arguments = Command("check", {"--json"}, "arc/demo.rif", {"arc/maps.clu", "arc/more/extra.clu"}),
                     .Status = 1,
                     .Stdout = ToolLine("{\"index\":\"arc/demo.rif\",\"clusters\":["
                                        "{\"name\":\"MAPS\",\"file\":\"arc/maps.clu\",\"checked\":false,"
                                        "\"file_size\":null,\"entries\":3,\"problems\":[]},"
                                        "{\"name\":\"EXTRA\",\"file\":\"arc/more/extra.clu\",\"checked\":true,"
                                        "\"file_size\":42,\"entries\":1,\"problems\":[]}],"
                                        "\"files_not_in_index\":[],\"files_not_accessible\":[\"arc/maps.clu\"],"
                                        "\"masks_not_found\":[],\"interrupted_repacks\":[],\"refused_journals\":[],"
                                        "\"summary\":{\"cluster_files\":1,\"entries\":1,\"problems\":1}}")});
  }
  return cases;
}

// ---- repack over several masks: the layout kept, nothing missed
std::vector<TToolCase> RepackCases() {
  const TKeptArchive kept = MakeKeptArchive();
  const TBytes changed = Text("a changed resource\n");
  std::vector<TClusterLayout> changedLayout = kept.Layout;
  changedLayout[0].Sections[0].Entries[1] = {0x2B, static_cast<std::uint32_t>(kept.Maps.size()), 19};
  const TBytes changedMaps = Join({kept.Maps, changed});
  std::vector<TToolCase> cases;
  // Both folders: the index and the cluster files at their paths below arc/.
  cases.push_back({.Name = "BothFolders",
                   .Inputs = kept.With({{"0000002B.0", changed}}),
                   .Arguments = Command("repack", {}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
                   .Stdout = Lines({Written("out/maps.clu", 70081, 1), Written("out/more/extra.clu", 42, 0),
                                    Changed("out/demo.rif", 1)}),
                   .Outputs = {{"out/maps.clu", changedMaps},
                               {"out/more/extra.clu", kept.Extra},
                               {"out/demo.rif", IndexImage(changedLayout)}}});
  // A file that two masks find is repacked once: no two files of one cluster.
  cases.push_back(
      {.Name = "TwoMasksFindOneFile",
       .Inputs = kept.Inputs(),
       .Arguments =
           Command("repack", {"-q"}, "arc/demo.rif", {"arc/maps.clu", "arc/*.clu", "arc/more/*.clu"}, {"repl", "out"}),
       .Outputs = {{"out/maps.clu", kept.Maps}, {"out/more/extra.clu", kept.Extra}, {"out/demo.rif", kept.Index()}}});
  // Paths given with "." and "..", compared once made absolute.
  cases.push_back(
      {.Name = "PathsWithDots",
       .Inputs = kept.Inputs(),
       .Arguments =
           Command("repack", {"-q"}, "./arc/demo.rif", {"arc/more/../*.clu", "arc/./more/*.clu"}, {"repl", "out"}),
       .Outputs = {{"out/maps.clu", kept.Maps}, {"out/more/extra.clu", kept.Extra}, {"out/demo.rif", kept.Index()}}});
  // An index in data/ and its clusters in a sibling clusters/ keep both folders.
  cases.push_back({.Name = "SiblingFolders",
                   .Inputs = {.Directories = {"repl"},
                              .Files = {{"data/x.rif", kept.Index()},
                                        {"clusters/maps.clu", kept.Maps},
                                        {"clusters/extra.clu", kept.Extra}}},
                   .Arguments = Command("repack", {"-q"}, "data/x.rif", {"clusters/*.clu"}, {"repl", "out"}),
                   .Outputs = {{"out/clusters/maps.clu", kept.Maps},
                               {"out/clusters/extra.clu", kept.Extra},
                               {"out/data/x.rif", kept.Index()}}});
  // An index below its clusters: the folder that holds them all is theirs.
  cases.push_back(
      {.Name = "IndexBelowItsClusters",
       .Inputs = {.Directories = {"arc/more", "repl"},
                  .Files = {{"arc/meta/demo.rif", kept.Index()},
                            {"arc/maps.clu", kept.Maps},
                            {"arc/more/extra.clu", kept.Extra}}},
       .Arguments = Command("repack", {}, "arc/meta/demo.rif", kBothMasks, {"repl", "out"}),
       .Stdout = Lines(
           {Written("out/maps.clu", 70062, 0), Written("out/more/extra.clu", 42, 0), Changed("out/meta/demo.rif", 0)}),
       .Outputs = {
           {"out/maps.clu", kept.Maps}, {"out/more/extra.clu", kept.Extra}, {"out/meta/demo.rif", kept.Index()}}});
  // On Windows folder names compare without regard to case: one folder,
  // spelled as each path spells it.
  cases.push_back(
      {.Name = "FolderNamesInAnotherCase",
       .Inputs = kept.Inputs(),
       .Arguments = Command("repack", {"-q"}, "ARC/demo.rif", {"arc/*.clu", "Arc/More/*.clu"}, {"repl", "out"}),
       .Outputs = {{"out/maps.clu", kept.Maps}, {"out/More/extra.clu", kept.Extra}, {"out/demo.rif", kept.Index()}},
       .WindowsOnly = true});
  // Folders below the output folder that are there already are used.
  {
    TInputs there = kept.Inputs();
    there.Files.push_back({"out/more/old.txt", Text("kept")});
    cases.push_back(
        {.Name = "OutputSubfolderThereAlready",
         .Inputs = there,
         .Arguments = Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
         .Outputs = {{"out/maps.clu", kept.Maps}, {"out/more/extra.clu", kept.Extra}, {"out/demo.rif", kept.Index()}}});
  }
  // A cluster that no mask reaches: only --partial repacks without it, says
  // so, and leaves its entries in the index as they were.
  cases.push_back({.Name = "Partial",
                   .Inputs = kept.With({{"0000002B.0", changed}}),
                   .Arguments = Command("repack", {"--partial"}, "arc/demo.rif", {"arc/*.clu"}, {"repl", "out"}),
                   .Stdout = Lines({NoFile("arc/demo.rif", "EXTRA"), Written("out/maps.clu", 70081, 1),
                                    Changed("out/demo.rif", 1), "1 cluster left out, its entries kept as they were"}),
                   .Outputs = {{"out/maps.clu", changedMaps}, {"out/demo.rif", IndexImage(changedLayout)}}});
  {
    std::vector<TClusterLayout> layout = kept.Layout;
    layout.push_back({"maps", 13, {{5, {kept.Text2A}}}});
    cases.push_back(
        {.Name = "PartialLeavesOutTwoQuietly",
         .Inputs = {.Directories = {"arc", "repl"},
                    .Files = {{"arc/demo.rif", IndexImage(layout)}, {"arc/maps.clu", kept.Maps}}},
         .Arguments = Command("repack", {"--partial", "-q"}, "arc/demo.rif", {"arc/*.clu"}, {"repl", "out"}),
         .Stdout = Lines({"2 clusters left out, their entries kept as they were"}),
         .Outputs = {{"out/maps.clu", kept.Maps}, {"out/demo.rif", IndexImage(layout)}}});
  }
  return cases;
}

std::vector<TToolCase> RefusedCases() {
  const TKeptArchive kept = MakeKeptArchive();
  std::vector<TToolCase> cases;
  const auto refused = [&](const char* name, const TInputs& inputs, std::vector<std::string> arguments,
                           std::vector<std::string> names, std::string notOnWindows = {}) {
    cases.push_back({.Name = name,
                     .Inputs = inputs,
                     .Arguments = std::move(arguments),
                     .Status = 1,
                     .ReportNames = std::move(names),
                     .NotOnWindows = std::move(notOnWindows)});
  };
  // The cluster in the other folder: not silently left out.
  refused(
      "ClusterNoMaskFinds", kept.Inputs(), Command("repack", {"-q"}, "arc/demo.rif", {"arc/*.clu"}, {"repl", "out"}),
      {NoFile("arc/demo.rif", "EXTRA") + "; give a mask that finds it, or --partial to repack the others without it",
       "nothing written"});
  {
    std::vector<TClusterLayout> layout = kept.Layout;
    layout.push_back({"maps", 13, {{5, {kept.Text2A}}}});
    TInputs twin = kept.Inputs();
    twin.Files[0].second = IndexImage(layout);
    refused("SecondClusterOfAName", twin, Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
            {P("arc/demo.rif") + ": cluster maps: no cluster file can be it", "--partial repacks the others"});
  }
  // A file where the layout needs a folder, and a folder where it needs a file.
  {
    TInputs file = kept.Inputs();
    file.Files.push_back({"out/more", Text("a file")});
    refused("FileAtAnOutputFolder", file, Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
            {P("out/more") + ": not a folder"});
    TInputs folder = kept.Inputs();
    folder.Directories.push_back("out/more/extra.clu");
    refused("FolderAtAnOutputInASubfolder", folder,
            Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
            {P("out/more/extra.clu") + ": a folder has the name of an output"});
  }
  // A folder below the output folder that holds an input, or is the
  // replacements folder, through a link.
  {
    TInputs linked = kept.Inputs();
    linked.Directories.push_back("out");
    linked.Symlinks = {{"out/more", "../arc/more"}};
    refused("OutputSubfolderHoldsAClusterFile", linked,
            Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
            {P("out/more") + ": holds the cluster file " + P("arc/more/extra.clu")});
    TInputs replacements = kept.With({{"0000BEEF.0", Text("new")}});
    replacements.Directories.push_back("out");
    replacements.Symlinks = {{"out/more", "../repl"}};
    refused("OutputSubfolderIsTheReplacementsFolder", replacements,
            Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
            {P("out/more") + ": is the replacements folder", P("out/more") + ": holds the replacement"});
  }
  return cases;
}

// ---- A replacement of an entry's own bytes
std::vector<TToolCase> UnchangedCases() {
  const TKeptArchive kept = MakeKeptArchive();
  std::vector<TToolCase> cases;
  // Every resource put back as Varnock gave it: nothing changes.
  for (const bool compact : {false, true}) {
    // The compact layout of MAPS leaves out its header, and so moves every entry.
    std::vector<TClusterLayout> compactLayout = kept.Layout;
    compactLayout[0].Sections[0].Entries = {{0x2A, 0, 30}, {0x2B, 30, 16}};
    compactLayout[0].Sections[1].Entries = {{0x2A, 46, 70000}};
    const TBytes compactMaps = Slice(kept.Maps, 16, kept.Maps.size() - 16);
    cases.push_back(
        {.Name = compact ? "EveryReplacementUnchangedCompact" : "EveryReplacementUnchanged",
         .Inputs = kept.With(kept.Resources()),
         .Arguments = Command("repack", compact ? std::vector<std::string>{"--compact"} : std::vector<std::string>{},
                              "arc/demo.rif", kBothMasks, {"repl", "out"}),
         .Stdout = Lines({Written("out/maps.clu", compact ? 70046 : 70062, 0), Written("out/more/extra.clu", 42, 0),
                          Changed("out/demo.rif", compact ? 3 : 0)}),
         .Outputs = {{"out/maps.clu", compact ? compactMaps : kept.Maps},
                     {"out/more/extra.clu", kept.Extra},
                     {"out/demo.rif", compact ? IndexImage(compactLayout) : kept.Index()}}});
  }
  // One resource edited among unchanged ones: only it is replaced. Its
  // last byte alone differs, in the second block that is compared.
  {
    TNamedBytes resources = kept.Resources();
    TBytes& large = resources[2].second;
    large.back() ^= 1;
    std::vector<TClusterLayout> layout = kept.Layout;
    layout[0].Sections[1].Entries[0] = {0x2A, static_cast<std::uint32_t>(kept.Maps.size()), 70000};
    cases.push_back({.Name = "OneEditedAmongUnchanged",
                     .Inputs = kept.With(resources),
                     .Arguments = Command("repack", {}, "arc/demo.rif", kBothMasks, {"repl", "out"}),
                     .Stdout = Lines({Written("out/maps.clu", 140062, 1), Written("out/more/extra.clu", 42, 0),
                                      Changed("out/demo.rif", 1)}),
                     .Outputs = {{"out/maps.clu", Join({kept.Maps, large})},
                                 {"out/more/extra.clu", kept.Extra},
                                 {"out/demo.rif", IndexImage(layout)}}});
  }
  // One file for a name in two clusters: the same as the bytes of one of
  // them, which stays, and not of the other, which takes it.
  {
    const TSmallArchive small = MakeSmallArchive();
    const TBytes soundBytes = Slice(small.Sound, small.SoundFirst.Offset, small.SoundFirst.Size);
    TInputs inputs = small.Inputs();
    inputs.Directories.push_back("repl");
    inputs.Files.push_back({"repl/0000002A.0", soundBytes});
    std::vector<TClusterLayout> layout = small.Layout;
    layout[0].Sections[0].Entries[0] = {0x2A, static_cast<std::uint32_t>(small.Maps.size()), 12};
    cases.push_back({.Name = "SameBytesAsOneOfTwoClusters",
                     .Inputs = inputs,
                     .Arguments = Command("repack", {}, "idx.rif", {"in/maps.clu", "in/sound.clu"}, {"repl", "out"}),
                     .Stdout = Lines({Written("out/in/maps.clu", small.Maps.size() + 12, 1),
                                      Written("out/in/sound.clu", small.Sound.size(), 0), Changed("out/idx.rif", 1)}),
                     .Outputs = {{"out/in/maps.clu", Join({small.Maps, soundBytes})},
                                 {"out/in/sound.clu", small.Sound},
                                 {"out/idx.rif", IndexImage(layout)}}});
  }
  return cases;
}

class WholeCheckCase : public ClustertoolCase {};
class WholeJsonCase : public ClustertoolCase {};
class WholeRepackCase : public ClustertoolCase {};
class WholeRefusedCase : public ClustertoolCase {};
class WholeUnchangedCase : public ClustertoolCase {};

TEST_P(WholeCheckCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(WholeJsonCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(WholeRepackCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(WholeRefusedCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(WholeUnchangedCase, Run) {
  RunToolCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Whole, WholeCheckCase, ::testing::ValuesIn(CheckCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Whole, WholeJsonCase, ::testing::ValuesIn(JsonCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Whole, WholeRepackCase, ::testing::ValuesIn(RepackCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Whole, WholeRefusedCase, ::testing::ValuesIn(RefusedCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Whole, WholeUnchangedCase, ::testing::ValuesIn(UnchangedCases()), CaseName);

class WholeArchive : public ClustertoolTest {
 protected:
  // Runs Varnock in the folder below Work with the index and each mask in
  // turn, as a user extracts an archive kept in several folders.
  void Extract(const std::string& folder, const std::string& index, const std::vector<std::string>& masks) const {
    fs::create_directories(Work / folder);
    const std::string up = folder.empty() ? "" : "../";
    for (const std::string& mask : masks) {
      TRunOptions options{.WorkingDirectory = (Work / folder).string(), .Environment = ProgramEnvironment()};
      const TRunResult result = RunProgram(Varnock(), {P(up + index), P(up + mask)}, options);
      ASSERT_TRUE(result.Exited && result.ExitStatus == 0) << DescribeEnd(result) << ": " << result.Stderr;
    }
  }
};

// The folder Varnock extracted, put back unedited: the archive comes back
// byte for byte, nothing replaced; in the compact layout it is what a
// compact repack without replacements gives. Then one file edited: Varnock
// on the result, in both folders, gives back exactly that edit.
TEST_F(WholeArchive, ExtractedFolderPutBackUnedited) {
  const TKeptArchive kept = MakeKeptArchive();
  LayOut(kept.Inputs());
  Extract("repl", "arc/demo.rif", kBothMasks);
  const TTree extracted = ScanTree(Work / "repl");
  ASSERT_EQ(extracted.size(), 4u) << "Varnock wrote every resource";

  const TRunResult append = RunTool(Command("repack", {}, "arc/demo.rif", kBothMasks, {"repl", "out"}));
  CheckToolReport(append, 0, {});
  EXPECT_EQ(append.Stdout, Lines({Written("out/maps.clu", kept.Maps.size(), 0), Written("out/more/extra.clu", 42, 0),
                                  Changed("out/demo.rif", 0)}));
  EXPECT_EQ(ReadFile("out/demo.rif"), kept.Index());
  EXPECT_EQ(ReadFile("out/maps.clu"), kept.Maps);
  EXPECT_EQ(ReadFile("out/more/extra.clu"), kept.Extra);

  fs::create_directory(Work / "empty");
  for (const std::string& replacements : {std::string("repl"), std::string("empty")}) {
    const TRunResult compact = RunTool(
        Command("repack", {"--compact", "-q"}, "arc/demo.rif", kBothMasks, {replacements, "compact-" + replacements}));
    CheckToolReport(compact, 0, {});
  }
  EXPECT_EQ(DescribeTreeDifferences(ScanTree(Work / "compact-empty"), ScanTree(Work / "compact-repl")), "")
      << "the compact layout with the unedited files is the compact layout without replacements";

  // One file edited.
  const TBytes edit = Text("a changed resource\n");
  WriteFile("repl/0000002B.0", edit);
  const TRunResult edited = RunTool(Command("repack", {"-q"}, "arc/demo.rif", kBothMasks, {"repl", "new"}));
  CheckToolReport(edited, 0, {});
  Extract("again", "new/demo.rif", {"new/*.clu", "new/more/*.clu"});
  TTree expected = extracted;
  expected["0000002B.0"] = FileNode(edit);
  EXPECT_EQ(DescribeTreeDifferences(expected, ScanTree(Work / "again")), "");
}

// Paths given absolute and relative, mixed, are compared once absolute; for
// Windows builds the absolute ones are on wine's drive Z:, which is "/".
TEST_F(WholeArchive, AbsoluteAndRelativePaths) {
  const auto absolute = [&](const std::string& relative) {
    return WindowsPrograms() ? "Z:" + ProgramPath(InWork(relative)) : InWork(relative);
  };
  const TKeptArchive kept = MakeKeptArchive();
  LayOut(kept.Inputs());
  const TRunResult result = RunTool(
      {"repack", "-q", absolute("arc/demo.rif"), P("arc/*.clu"), absolute("arc") + P("/more/*.clu"), "repl", "out"});
  CheckToolReport(result, 0, {});
  EXPECT_EQ(ReadFile("out/demo.rif"), kept.Index());
  EXPECT_EQ(ReadFile("out/maps.clu"), kept.Maps);
  EXPECT_EQ(ReadFile("out/more/extra.clu"), kept.Extra);
}

// An index on another drive than its cluster files: no folder holds them
// all, so the layout cannot be kept.
TEST_F(WholeArchive, IndexAndClustersOnTwoDrives) {
  if (!WindowsPrograms()) GTEST_SKIP() << "Windows builds only: only their paths have drives";
  const char* prefix = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  const fs::path driveC = prefix != nullptr ? fs::path(prefix) / "drive_c"
                          : home != nullptr ? fs::path(home) / ".wine" / "drive_c"
                                            : fs::path();
  if (driveC.empty() || !fs::is_directory(driveC)) GTEST_SKIP() << "wine has no drive C: here";
  // A folder of its own on drive C:, removed again whatever happens.
  const std::string name = "cluster-tools-" + Root.filename().string();
  struct TRemoved {
    fs::path Folder;
    ~TRemoved() {
      std::error_code ignored;
      fs::remove_all(Folder, ignored);
    }
  } other{driveC / name};
  const TKeptArchive kept = MakeKeptArchive();
  fs::create_directories(other.Folder);
  WriteFileBytes((other.Folder / "demo.rif").string(), kept.Index());
  LayOut(kept.Inputs());
  const TTree before = ScanTree(Work);
  const std::string index = "C:\\" + name + "\\demo.rif";
  const TRunResult result = RunTool({"repack", "-q", index, P("arc/*.clu"), P("arc/more/*.clu"), "repl", "out"});
  CheckToolReport(result, 1, {index + " and the cluster files have no folder in common", "nothing written"});
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
}

// The JSON document parses, and says what the lines say.
TEST_F(WholeArchive, CheckJsonParses) {
  const TToolCase json = JsonCase();
  LayOut(json.Inputs);
  const TRunResult result = RunTool(json.Arguments);
  CheckToolReport(result, 1, {});
  TJsonValue document;
  std::string error;
  ASSERT_TRUE(ReadJson(result.Stdout, document, error)) << error << ": " << result.Stdout;
  ASSERT_EQ(document.Kind, TJsonValue::TKind::Object);
  EXPECT_EQ(document["index"].Text, P("arc/demo.rif"));
  const TJsonValue& clusters = document["clusters"];
  ASSERT_EQ(clusters.Items.size(), 3u);
  EXPECT_EQ(clusters[0]["name"].Text, "MAPS");
  EXPECT_EQ(clusters[0]["file"].Text, P("arc/maps.clu"));
  EXPECT_EQ(clusters[0]["file_size"].Text, "70062");
  ASSERT_EQ(clusters[0]["problems"].Items.size(), 1u);
  const TJsonValue& problem = clusters[0]["problems"][0];
  EXPECT_EQ(problem["name"].Text, "0000002B.0");
  EXPECT_EQ(problem["section"].Text, "0");
  EXPECT_EQ(problem["entry"].Text, "1");
  EXPECT_EQ(problem["offset"].Text, "46");
  EXPECT_EQ(problem["size"].Text, "70100");
  EXPECT_EQ(problem["problem"].Text, "past_end");
  EXPECT_EQ(clusters[1]["problems"].Items.size(), 0u);
  EXPECT_EQ(clusters[2]["name"].Text, "Sounds");
  EXPECT_EQ(clusters[2]["file"].Kind, TJsonValue::TKind::Null);
  EXPECT_EQ(clusters[2]["checked"].Kind, TJsonValue::TKind::Bool);
  EXPECT_FALSE(clusters[2]["checked"].Bool);
  EXPECT_EQ(document["files_not_in_index"][0].Text, P("arc/more/stray.clu"));
  EXPECT_EQ(document["masks_not_found"][0].Text, P("arc/*.none"));
  EXPECT_EQ(document["summary"]["problems"].Text, "3");
  // The same run without --json: the same problems.
  std::vector<std::string> plain = json.Arguments;
  std::erase(plain, "--json");
  const TRunResult lines = RunTool(plain);
  EXPECT_TRUE(lines.Stdout.ends_with(ToolLine("2 cluster files, 4 entries checked: 3 problems"))) << lines.Stdout;
}

// Names and paths with control bytes and bytes of no UTF-8 give a valid
// document all the same.
TEST_F(WholeArchive, CheckJsonOfAnyBytes) {
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: wine gives the programs file names in UTF-8";
  const TKeptArchive kept = MakeKeptArchive();
  const std::string name = "M\tA\xE9\"S";
  std::vector<TClusterLayout> layout = kept.Layout;
  layout[0].Name = name;
  LayOut(
      {.Directories = {"arc"}, .Files = {{"arc/demo.rif", IndexImage(layout)}, {"arc/" + name + ".clu", kept.Maps}}});
  const TRunResult result = RunTool({"check", "--json", "arc/demo.rif", "arc/*"});
  CheckToolReport(result, 1, {});
  TJsonValue document;
  std::string error;
  ASSERT_TRUE(ReadJson(result.Stdout, document, error)) << error << ": " << result.Stdout;
  EXPECT_EQ(document["clusters"][0]["name"].Text, "M\tA\xC3\xA9\"S");
  EXPECT_EQ(document["clusters"][0]["file"].Text, "arc/M\tA\xC3\xA9\"S.clu");
  EXPECT_EQ(document["files_not_in_index"][0].Text, "arc/demo.rif");
}

// The tests' reader refuses what is no JSON, so that a document it reads is one.
TEST(JsonReader, RefusesWhatIsNoJson) {
  const std::vector<std::string> bad{"",       "{",         "{\"a\":1,}",  "[1,]",       "{'a':1}", "{\"a\" 1}",
                                     "[01]",   "[1.]",      "[.5]",        "[1e]",       "nul",     "\"a",
                                     "\"\t\"", "\"\\x41\"", "\"\\ud800\"", "[\"\xC3\"]", "{} {}",   "{\"a\":1,\"a\":2}",
                                     "[True]", "[-]"};
  for (const std::string& text : bad) {
    TJsonValue value;
    std::string error;
    EXPECT_FALSE(ReadJson(text, value, error)) << text;
  }
  TJsonValue value;
  std::string error;
  ASSERT_TRUE(ReadJson(" {\"a\":[1,-0.5e+3,true,null,\"\\u00e9\\ud83d\\ude00\\n\"]}\n", value, error)) << error;
  EXPECT_EQ(value["a"][1].Text, "-0.5e+3");
  EXPECT_EQ(value["a"][4].Text, "\xC3\xA9\xF0\x9F\x98\x80\n");
}

}  // namespace
