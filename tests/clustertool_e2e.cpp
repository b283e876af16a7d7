/*
 * Runs clustertool on laid-out inputs and compares its exit, output, report and working folder
 * with what a case expects, and reads index images back with a small parser. RunToolCase drives a
 * case: it scans the folder before the run, applies the expected outputs to that scan, starts the
 * tool through RunTool, then compares reports and trees. ReadIndexImage moves one bounds-checked
 * cursor through the image, so its reads must stay in the order of the format. MakeSmallArchive
 * supplies a fixed archive whose offsets and sizes the tests can state as numbers.
 */
#include "clustertool_e2e.h"

#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string ToolLine(std::string_view text) {
  return std::string(text) + (WindowsPrograms() ? "\r\n" : "\n");
}

// Only exactly 1 takes the singular, so zero gives "0 entries".
std::string CountOf(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// A final line end adds no empty line, but empty lines in between are kept: "a\r\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::size_t LinesWithAll(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t count = 0;
  for (const std::string& line : SplitLines(text))
    if (std::all_of(pieces.begin(), pieces.end(),
                    [&](const std::string& piece) { return line.find(piece) != std::string::npos; }))
      ++count;
  return count;
}

namespace {

// Reads little-endian values from At onwards. At must never exceed the image's size, or the
// unsigned subtractions would wrap and let reads run past the end.
struct TImageReader {
  const TBytes& Image;
  std::size_t At = 0;
  bool Get(std::uint32_t& value) {
    if (Image.size() - At < 4) return false;
    value = 0;
    // Low byte first: 2A 01 00 00 gives 0x12A.
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{Image[At + i]} << (8 * i);
    At += 4;
    return true;
  }
  // A count of items of at least itemSize bytes each, which the rest must hold.
  bool Count(std::uint32_t& value, std::size_t itemSize) {
    // Dividing the rest avoids an overflowing product, and the limit holds before a caller resizes
    // by the count: with 100 bytes left and items of 12, at most 8 pass.
    return Get(value) && value <= (Image.size() - At) / itemSize;
  }
};

}  // namespace

// Values of one kind are stored together, so each level is sized first and then filled in several
// passes. On false, clusters keeps what was read so far.
bool ReadIndexImage(const TBytes& image, std::vector<TReadCluster>& clusters) {
  clusters.clear();
  TImageReader in{image};
  std::uint32_t count = 0;
  // A cluster takes at least 40 bytes: its header value, its name field and its section count.
  if (!in.Count(count, 4 + 32 + 4)) return false;
  clusters.resize(count);
  for (TReadCluster& cluster : clusters)
    if (!in.Get(cluster.HeaderValue)) return false;
  for (TReadCluster& cluster : clusters) {
    if (image.size() - in.At < 32) return false;
    cluster.NameField.assign(image.begin() + static_cast<std::ptrdiff_t>(in.At),
                             image.begin() + static_cast<std::ptrdiff_t>(in.At + 32));
    // A name that fills all 32 bytes has no zero; find then returns the end and the whole field is
    // the name.
    const auto zero = std::find(cluster.NameField.begin(), cluster.NameField.end(), 0);
    cluster.Name.assign(cluster.NameField.begin(), zero);
    in.At += 32;
    std::uint32_t sections = 0;
    if (!in.Count(sections, 4 + 4)) return false;
    cluster.Sections.resize(sections);
    for (TReadSection& section : cluster.Sections)
      if (!in.Get(section.HeaderValue)) return false;
    for (TReadSection& section : cluster.Sections) {
      std::uint32_t entries = 0;
      // Each entry takes 12 bytes, but not side by side: all the ids come first, then the pairs of
      // offset and size.
      if (!in.Count(entries, 12)) return false;
      section.Entries.resize(entries);
      for (TReadEntry& entry : section.Entries)
        if (!in.Get(entry.Id)) return false;
      for (TReadEntry& entry : section.Entries) {
        entry.FieldsAt = in.At;
        if (!in.Get(entry.Offset) || !in.Get(entry.Size)) return false;
      }
    }
  }
  return true;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 may have; hence the
  // cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TInputs TSmallArchive::Inputs() const {
  // The index stays first: tests change its bytes or its name through Files[0].
  return {.Directories = {"in"}, .Files = {{"idx.rif", Index()}, {"in/maps.clu", Maps}, {"in/sound.clu", Sound}}};
}

TSmallArchive MakeSmallArchive() {
  TSmallArchive archive;
  TClusterFileBuilder maps;
  // These 16 bytes put the first resource at 16; with its 30 bytes the second starts at 46, and
  // its 5000 bytes end the file at 5046. Cases spell out these numbers.
  maps.Bytes = Text("cluster header..");
  archive.MapsFirst = AddResource(maps, 0x2A, Text("The first map, as plain text.\n"));
  archive.MapsSecond = AddResource(maps, 0x2B, PseudoRandomBytes(5000, 7));
  archive.MapsAgain = archive.MapsFirst;
  archive.Maps = maps.Bytes;
  TClusterFileBuilder sound;
  archive.SoundFirst = AddResource(sound, 0x2A, Text("sound bytes!"));
  archive.SoundEmpty = AddResource(sound, 0x1A2B, {});
  archive.Sound = sound.Bytes;
  archive.Layout = {{"MAPS", 1, {{2, {archive.MapsFirst, archive.MapsSecond}}, {3, {archive.MapsAgain}}}},
                    {"Sound", 2, {{4, {archive.SoundFirst, archive.SoundEmpty}}}}};
  return archive;
}

TRunResult ClustertoolTest::RunTool(const std::vector<std::string>& arguments, TRunOptions options) const {
  if (options.WorkingDirectory.empty()) options.WorkingDirectory = Work.string();
  for (const std::string& entry : ProgramEnvironment()) options.Environment.push_back(entry);
  return RunProgram(Clustertool(), arguments, options);
}

void ClustertoolTest::CheckToolReport(const TRunResult& result, int status, const std::vector<std::string>& names) {
  ASSERT_TRUE(result.Exited) << "ended by " << DescribeEnd(result) << "; stderr: " << result.Stderr;
  EXPECT_EQ(result.ExitStatus, status) << "stderr: " << result.Stderr;
  // Status 1 without names expects an empty standard error, as when a mask finds nothing and only
  // standard output tells of it.
  const bool reported = status == 2 || !names.empty();
  if (!reported) {
    EXPECT_EQ(result.Stderr, "") << "nothing is reported on standard error";
    return;
  }
  // back() and front() below need at least one character, so an empty report must stop the check
  // here.
  ASSERT_FALSE(result.Stderr.empty()) << "no report on standard error";
  EXPECT_EQ(result.Stderr.back(), '\n') << "the report ends its last line: " << result.Stderr;
  const std::vector<std::string> lines = SplitLines(result.Stderr);
  if (status == 2) {
    EXPECT_TRUE(lines.front().starts_with("clustertool: ")) << result.Stderr;
    EXPECT_NE(result.Stderr.find("usage: clustertool"), std::string::npos) << "the usage is shown: " << result.Stderr;
  } else {
    for (const std::string& line : lines)
      EXPECT_TRUE(line.starts_with("clustertool: ")) << "each line of the report starts so: " << result.Stderr;
  }
  for (const std::string& name : names)
    EXPECT_NE(result.Stderr.find(name), std::string::npos) << "the report names " << name << ": " << result.Stderr;
}

void ClustertoolTest::RunToolCase(const TToolCase& tool_case) {
  if (const std::string reason = SkipReason(tool_case); !reason.empty()) GTEST_SKIP() << reason;
  LayOut(tool_case.Inputs);
  // Taken before the run, so a changed input or a leftover temporary file shows up as a difference
  // afterwards.
  TTree expected = ScanTree(Work);
  std::vector<std::string> outputs;
  for (const auto& [name, bytes] : tool_case.Outputs) {
    expected[name] = FileNode(bytes);
    outputs.push_back(name);
    // An output folder that the run makes.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      expected.try_emplace(name.substr(0, slash), TNode{TNode::TKind::Directory, ""});
  }
  TRunOptions options = tool_case.Options;
  // A relative path is meant below Work, while an absolute one such as /dev/full stays as it is.
  if (!options.StdoutPath.empty() && std::filesystem::path(options.StdoutPath).is_relative())
    options.StdoutPath = (Work / options.StdoutPath).string();
  const TRunResult result = RunTool(tool_case.Arguments, options);
  if (tool_case.Signal != 0)
    CheckSignalled(result, tool_case.Signal);
  else
    CheckToolReport(result, tool_case.Status, tool_case.ReportNames);
  EXPECT_EQ(result.Stdout, tool_case.Stdout);
  const std::string differences = DescribeTreeDifferences(expected, ScanTree(Work));
  EXPECT_EQ(differences, "") << "files in the working directory:\n" << differences;
  ExpectNewFiles(outputs);
}

void ClustertoolTest::ExpectNewFiles(const std::vector<std::string>& paths) const {
  if (WindowsPrograms()) return;  // wine sets owners and modes its own way
  // The umask can only be read by setting it, so it is put back at once; a file created by another
  // thread in between would get no mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const std::string& relative : paths) {
    struct stat st {};
    // lstat does not follow links, so a link left at an output's name fails the check for a
    // regular file instead of passing as its target.
    if (::lstat(InWork(relative).c_str(), &st) != 0) {
      ADD_FAILURE() << relative << " is missing";
      continue;
    }
    EXPECT_TRUE(S_ISREG(st.st_mode)) << relative << " is a regular file";
    // With a umask of 022 this expects 0644; 07777 also catches set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << relative << " has mode 0666 less the umask";
    EXPECT_EQ(st.st_nlink, 1u) << relative << " has no other name";
    EXPECT_EQ(st.st_uid, ::geteuid()) << relative << " belongs to the program's user";
  }
}
