// What clustertool's end-to-end test files share: the commands that start
// the programs (CLUSTERTOOL_PATH names another clustertool at run time, as
// VARNOCK_PATH does for Varnock, see programs.h), the lines clustertool
// prints, an index image read back by the tests' own reader, and the run of
// a case as data. clustertool's report on standard error may list several
// problems, a line each, so its cases are checked by a runner of their own.
#pragma once

#include "archive_writer.h"
#include "program_commands.h"
#include "tool_case.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

// A line as clustertool prints it: text and its platform's line end (LF, or
// CR LF for Windows builds).
std::string ToolLine(std::string_view text);

// "1 entry", "2 entries": a count with the noun for it.
std::string CountOf(std::size_t count, std::string_view one, std::string_view many);

// The lines of a text, without their ends.
std::vector<std::string> SplitLines(const std::string& text);

// How many lines of text hold every one of the pieces.
std::size_t LinesWithAll(const std::string& text, const std::vector<std::string>& pieces);

// An index image read back independently of the programs' reader.
struct TReadEntry {
  std::uint32_t Id = 0;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  std::size_t FieldsAt = 0;  // the position of Offset in the image; Size follows it
};

struct TReadSection {
  std::uint32_t HeaderValue = 0;
  std::vector<TReadEntry> Entries;
};

struct TReadCluster {
  std::string Name;  // up to the first zero byte
  TBytes NameField;  // all 32 bytes
  std::uint32_t HeaderValue = 0;
  std::vector<TReadSection> Sections;
};

// False when the image ends before its last field.
bool ReadIndexImage(const TBytes& image, std::vector<TReadCluster>& clusters);

// ASCII upper case, as the tests' names are.
std::string Upper(std::string text);

// A small archive: the index idx.rif, and in in/ the cluster files
// maps.clu (cluster MAPS, two sections, the second naming a range of the
// first) and sound.clu (cluster Sound, with an empty resource). The output
// name 0000002A.0 is written from both.
struct TSmallArchive {
  TBytes Maps;
  TBytes Sound;
  TEntryLayout MapsFirst;              // 2A, section 0
  TEntryLayout MapsSecond;             // 2B, section 0, 5000 bytes
  TEntryLayout MapsAgain;              // 2A, section 1: the range of MapsFirst
  TEntryLayout SoundFirst;             // 2A, section 0
  TEntryLayout SoundEmpty;             // 1A2B, section 0, no bytes
  std::vector<TClusterLayout> Layout;  // MAPS, then Sound

  TBytes Index() const { return IndexImage(Layout); }
  // The index, and the cluster files in in/.
  TInputs Inputs() const;
};

TSmallArchive MakeSmallArchive();

class ClustertoolTest : public ToolCaseTest {
 protected:
  // Runs clustertool in Work with the programs' environment added.
  TRunResult RunTool(const std::vector<std::string>& arguments, TRunOptions options = {}) const;

  // Lays out the case's inputs, runs clustertool and checks the status, the
  // exact standard output, the files that appear or are replaced (nothing
  // else in Work may change) and standard error: empty unless the case
  // expects a report (status 2, or names in ReportNames); a report's lines
  // each start with "clustertool: " (after a usage error the usage follows),
  // and it holds every name in ReportNames.
  void RunToolCase(const TToolCase& tool_case);

  // The checks of the report alone.
  static void CheckToolReport(const TRunResult& result, int status, const std::vector<std::string>& names);

  // Each of the paths (below Work) is a regular file of its own: no link,
  // no other name, and with the mode a new file gets.
  void ExpectNewFiles(const std::vector<std::string>& paths) const;
};

class ClustertoolCase : public ClustertoolTest, public ::testing::WithParamInterface<TToolCase> {};
