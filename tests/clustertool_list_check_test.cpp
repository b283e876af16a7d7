// clustertool list and check from end to end, and the command line every
// subcommand shares: exact standard output for a small archive (the
// readable table, the tab-separated one and the JSON document, with the mark
// of an output name written twice), every problem that check finds in broken
// archives, indexes that are not valid, usage errors, the whole help and each
// command's own.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "json_syntax.h"
#include "programs.h"
#include "tool_case.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Joins its arguments into one expected text, passing each through ToolLine instead of adding "\n"
// itself, so that the line ending is decided in one place. The expected usage errors further down
// write a bare "\n" for standard error, so text built here can't simply stand in for those. The
// views may point at temporaries such as maps + ": ok", since these last until the call's full
// expression ends and the result is a string of its own.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text += ToolLine(line);
  return text;
}

// Holds no line ending, so it has to go through Lines or ToolLine before it is compared. The eight
// fields fix the order in which the TSV rows below are written: a column added to the tool changes
// this line and every one of those rows.
const std::string kTsvHeader = "cluster\tsection\tentry\tid\tname\toffset\tsize\trepeated";

// ---- list
std::vector<TToolCase> ListCases() {
  // As the expected rows show, MAPS has two entries in section 0, at 16 (30 bytes) and 46 (5000
  // bytes), and one in section 1 that names the bytes at 16 again. Sound has 12 bytes at 0 and an
  // empty entry at 12. The total adds up entry sizes, not file bytes: 30 + 5000 + 30 + 12 + 0 =
  // 5072, with the shared 30 counted twice.
  const TSmallArchive small = MakeSmallArchive();
  const TInputs inputs = small.Inputs();
  std::vector<TToolCase> cases;
  // Every entry in index order; 0000002A.0 is written from both clusters.
  cases.push_back(
      {.Name = "Tsv",
       .Inputs = inputs,
       .Arguments = {"list", "--tsv", "idx.rif"},
       .Stdout =
           Lines({kTsvHeader, "MAPS\t0\t0\t0000002A\t0000002A.0\t16\t30\tyes",
                  "MAPS\t0\t1\t0000002B\t0000002B.0\t46\t5000\tno", "MAPS\t1\t0\t0000002A\t0000002A.1\t16\t30\tno",
                  "Sound\t0\t0\t0000002A\t0000002A.0\t0\t12\tyes", "Sound\t0\t1\t00001A2B\t00001A2B.0\t12\t0\tno"})});
  // The same as a table whose columns are as wide as their widest field.
  cases.push_back(
      {.Name = "Table",
       .Inputs = inputs,
       .Arguments = {"list", "idx.rif"},
       .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME         OFFSET  SIZE",
                        "MAPS     0        0      0000002A  0000002A.0*  16      30",
                        "MAPS     0        1      0000002B  0000002B.0   46      5000",
                        "MAPS     1        0      0000002A  0000002A.1   16      30",
                        "Sound    0        0      0000002A  0000002A.0*  0       12",
                        "Sound    0        1      00001A2B  00001A2B.0   12      0", "5 entries, 5072 bytes",
                        "* written by more than one entry: Varnock leaves the one extracted last"})});
  // --only as extract takes it: a pattern, an id in any of its forms, a
  // whole name; the totals count the rows listed, and the note on the mark
  // comes only under a marked row (a name is marked when the index writes
  // it twice, whether or not the other row is listed).
  cases.push_back({.Name = "OnlyAPattern",
                   .Inputs = inputs,
                   .Arguments = {"list", "--only", "0000002a.*", "idx.rif"},
                   .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME         OFFSET  SIZE",
                                    "MAPS     0        0      0000002A  0000002A.0*  16      30",
                                    "MAPS     1        0      0000002A  0000002A.1   16      30",
                                    "Sound    0        0      0000002A  0000002A.0*  0       12", "3 entries, 72 bytes",
                                    "* written by more than one entry: Varnock leaves the one extracted last"})});
  // Three ways to name an entry, together in one run: 0x2B is a hexadecimal id, 6699 is the
  // decimal form of 0x1A2B, and 0000002A.1 is a whole name, so section 0 of the same id stays out.
  // The rows keep index order, not the order of the options: Sound's row comes last although 6699
  // was given before 0000002A.1. The total is 5000 + 30 + 0 = 5030.
  cases.push_back(
      {.Name = "OnlyIdsAndAName",
       .Inputs = inputs,
       .Arguments = {"list", "--only", "0x2B", "--only", "6699", "--only", "0000002A.1", "idx.rif"},
       .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME         OFFSET  SIZE",
                        "MAPS     0        1      0000002B  0000002B.0   46      5000",
                        "MAPS     1        0      0000002A  0000002A.1   16      30",
                        "Sound    0        1      00001A2B  00001A2B.0   12      0", "3 entries, 5030 bytes"})});
  // This row names the same bytes as 0000002A.0 (offset 16, size 30) and still says "no", because
  // the mark goes by the output name and not by the bytes behind it.
  cases.push_back({.Name = "OnlyTsv",
                   .Inputs = inputs,
                   .Arguments = {"list", "--tsv", "--only", "*.1", "idx.rif"},
                   .Stdout = Lines({kTsvHeader, "MAPS\t1\t0\t0000002A\t0000002A.1\t16\t30\tno"})});
  // Eight hexadecimal digits without a prefix are read as an id, and JSON gives that id back as a
  // number: 0x1A2B is 6699. The entry stays 1, its position in the section, although it is the
  // only row listed; renumbering the filtered rows would make it 0.
  cases.push_back(
      {.Name = "OnlyJson",
       .Inputs = inputs,
       .Arguments = {"list", "--json", "--only", "00001A2B", "idx.rif"},
       .Stdout = ToolLine(R"({"index":"idx.rif","entries":[{"cluster":"Sound","section":0,"entry":1,"id":6699,)"
                          R"("name":"00001A2B.0","offset":12,"size":0,"repeated":false}]})")});
  // A value that takes no entry is reported once the listing is printed, as
  // tar -t reports a member it does not find; status 1.
  cases.push_back(
      {.Name = "OnlyTakesNothing",
       .Inputs = inputs,
       .Arguments = {"list", "--only", "0x99", "--only", "0x2B", "--only", "*.9", "idx.rif"},
       .Status = 1,
       .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME         OFFSET  SIZE",
                        "MAPS     0        1      0000002B  0000002B.0   46      5000", "1 entry, 5000 bytes"}),
       .ReportNames = {"--only 0x99: names no entry of the index", "--only *.9: matches no entry of the index"}});
  // The columns are as wide as the rows listed make them: a cluster and
  // numbers left out by --only widen nothing, and a section of two digits
  // widens the names.
  std::vector<TSectionLayout> sections;
  // Eleven sections, 0 to 10, so that the last one has two digits and its name 00000002.10 is a
  // character longer than 00000002.9. The offset repeats the section number, which shows in the
  // output which section a row was taken from.
  for (std::uint32_t s = 0; s <= 10; ++s) sections.push_back({0, {{0x2, s, 2}}});
  // The first cluster is there to be left out. Its 20-character name and its ten-digit offset and
  // size would widen CLUSTER, OFFSET and SIZE if the widths were measured over the whole index
  // instead of the rows that --only lets through.
  const TBytes picked =
      IndexImage({{"LONG_NAME_NOT_LISTED", 0, {{0, {{0x1, 4000000000, 3000000000}}}}}, {"B", 0, sections}});
  // CLUSTER stays seven characters wide for its heading, although the one name shown is "B": a
  // heading is the least width of its column. The pattern for section 10 is given first, yet
  // section 9 is listed first, in index order.
  cases.push_back(
      {.Name = "OnlyTheListedRowsWiden",
       .Inputs = {.Files = {{"idx.rif", picked}}},
       .Arguments = {"list", "--only", "*.10", "--only", "00000002.9", "idx.rif"},
       .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME          OFFSET  SIZE",
                        "B        9        0      00000002  00000002.9    9       2",
                        "B        10       0      00000002  00000002.10   10      2", "2 entries, 4 bytes"})});
  // The option may follow the index.
  cases.push_back(
      {.Name = "OptionAfterTheIndex",
       .Inputs = inputs,
       .Arguments = {"list", "idx.rif", "--tsv"},
       .Stdout =
           Lines({kTsvHeader, "MAPS\t0\t0\t0000002A\t0000002A.0\t16\t30\tyes",
                  "MAPS\t0\t1\t0000002B\t0000002B.0\t46\t5000\tno", "MAPS\t1\t0\t0000002A\t0000002A.1\t16\t30\tno",
                  "Sound\t0\t0\t0000002A\t0000002A.0\t0\t12\tyes", "Sound\t0\t1\t00001A2B\t00001A2B.0\t12\t0\tno"})});
  // Two entries of one id and section in one cluster write one name twice too;
  // the largest values fill their columns; no cluster file is needed.
  const TBytes twice = IndexImage({{"Big", 0, {{0, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0, 0}}}}}});
  // The first entry would end far beyond 32 bits, at 4294967295 + 4294967295, and list prints it
  // without complaint. Whether an entry fits its file is a question for check, which has the
  // cluster files to compare with; list has no more than the index.
  cases.push_back(
      {.Name = "SameNameInOneCluster",
       .Inputs = {.Files = {{"idx.rif", twice}}},
       .Arguments = {"list", "idx.rif"},
       .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME         OFFSET      SIZE",
                        "Big      0        0      FFFFFFFF  FFFFFFFF.0*  4294967295  4294967295",
                        "Big      0        1      FFFFFFFF  FFFFFFFF.0*  0           0", "2 entries, 4294967295 bytes",
                        "* written by more than one entry: Varnock leaves the one extracted last"})});
  // The first row is marked for the last one, which also widens the offset
  // column: the whole listing is measured before a row is printed.
  std::vector<TEntryLayout> later;
  // Ten filler entries with names of their own and one-digit offsets, so that nothing before the
  // final entry needs a wide column or repeats a name.
  for (std::uint32_t e = 0; e < 10; ++e) later.push_back({0x100 + e, e, 1});
  // This is entry 10, and it has id 5 in section 0 like the single entry of cluster A, so both
  // write 00000005.0. A listing that printed rows as it read them would already have shown A's row
  // without its mark and with a narrow OFFSET column.
  later.push_back({0x5, 0xFFFFFFFF, 0xFFFFFFFF});
  const TBytes lastRow = IndexImage({{"A", 0, {{0, {{0x5, 1, 2}}}}}, {"LAST_CLUSTER", 0, {{0, later}}}});
  // A is padded to the 12 characters of LAST_CLUSTER and its offset 1 to the ten digits of
  // 4294967295, both of which come from the last row of the index.
  std::vector<std::string> table{"CLUSTER       SECTION  ENTRY  ID        NAME         OFFSET      SIZE",
                                 "A             0        0      00000005  00000005.0*  1           2"};
  std::vector<std::string> tsv{kTsvHeader, "A\t0\t0\t00000005\t00000005.0\t1\t2\tyes"};
  // The expected filler rows are built from one decimal digit, which works because e stays below
  // 10: the id 0x100 + e then prints as 0000010 followed by that digit. With e at 10 the id would
  // end in 0A, not 010, and the padding after ENTRY would be one space too long.
  for (std::uint32_t e = 0; e < 10; ++e) {
    const std::string digit = std::to_string(e);
    table.push_back("LAST_CLUSTER  0        " + digit + "      0000010" + digit + "  0000010" + digit + ".0   " +
                    digit + "           1");
    tsv.push_back("LAST_CLUSTER\t0\t" + digit + "\t0000010" + digit + "\t0000010" + digit + ".0\t" + digit + "\t1\tno");
  }
  table.push_back("LAST_CLUSTER  0        10     00000005  00000005.0*  4294967295  4294967295");
  // The sum is 2 for A, 10 times 1 for the fillers and 4294967295 for the last entry, which gives
  // 4294967307. Kept in 32 bits it would wrap round to 11. The count is 1 + 10 + 1 = 12.
  table.push_back("12 entries, 4294967307 bytes");  // beyond 32 bits: the sizes added up whole
  table.push_back("* written by more than one entry: Varnock leaves the one extracted last");
  tsv.push_back("LAST_CLUSTER\t0\t10\t00000005\t00000005.0\t4294967295\t4294967295\tyes");
  // Does for a vector what Lines does for a braced list: Lines takes an initializer_list, which
  // cannot be made from rows collected in a loop.
  const auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += ToolLine(line);
    return text;
  };
  cases.push_back({.Name = "MarkAndWidthFromTheLastRow",
                   .Inputs = {.Files = {{"idx.rif", lastRow}}},
                   .Arguments = {"list", "idx.rif"},
                   .Stdout = joined(table)});
  // The TSV form of the same index carries the mark in its last field, "yes" on the first and the
  // last row. It has no asterisk, no note and no line of totals, so a program reading it finds
  // nothing but the header and rows of eight fields.
  cases.push_back({.Name = "MarkFromTheLastRowTsv",
                   .Inputs = {.Files = {{"idx.rif", lastRow}}},
                   .Arguments = {"list", "--tsv", "idx.rif"},
                   .Stdout = joined(tsv)});
  // No name written twice: no marks and no note.
  const TBytes once = IndexImage({{"MAPS", 0, {{0, {small.MapsFirst}}, {0, {small.MapsFirst}}}}});
  // One entry placed in two sections gives two names, 0000002A.0 and 0000002A.1, since the section
  // is part of the name. Neither row is marked, and the note that explains the asterisk is left
  // out with it. The total counts the shared 30 bytes twice, hence 60.
  cases.push_back(
      {.Name = "NoNameTwice",
       .Inputs = {.Files = {{"idx.rif", once}}},
       .Arguments = {"list", "idx.rif"},
       .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID        NAME         OFFSET  SIZE",
                        "MAPS     0        0      0000002A  0000002A.0   16      30",
                        "MAPS     1        0      0000002A  0000002A.1   16      30", "2 entries, 60 bytes"})});
  cases.push_back({.Name = "NoNameTwiceTsv",
                   .Inputs = {.Files = {{"idx.rif", once}}},
                   .Arguments = {"list", "--tsv", "idx.rif"},
                   .Stdout = Lines({kTsvHeader, "MAPS\t0\t0\t0000002A\t0000002A.0\t16\t30\tno",
                                    "MAPS\t1\t0\t0000002A\t0000002A.1\t16\t30\tno"})});
  // An index of no clusters: the headings alone, and totals of nothing.
  cases.push_back({.Name = "EmptyIndex",
                   .Inputs = {.Files = {{"idx.rif", Le32(0)}}},
                   .Arguments = {"list", "idx.rif"},
                   .Stdout = Lines({"CLUSTER  SECTION  ENTRY  ID  NAME  OFFSET  SIZE", "0 entries, 0 bytes"})});
  // The whole file is Le32(0): the index starts with its cluster count, so four zero bytes are a
  // complete, valid index of nothing. The TSV header is still printed, so a reader can tell an
  // empty index from a run that failed.
  cases.push_back({.Name = "EmptyIndexTsv",
                   .Inputs = {.Files = {{"idx.rif", Le32(0)}}},
                   .Arguments = {"list", "--tsv", "idx.rif"},
                   .Stdout = Lines({kTsvHeader})});
  // A control byte in a cluster name is escaped, so that a tab cannot add a
  // field; a name of 32 bytes without a zero is whole; an empty name is empty.
  const std::string full32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  // The nine numbers all differ, so a value printed in the wrong row or column shows up at once.
  // full32 fills the 32 bytes of its field and leaves no terminating zero; a reader that looked
  // for one would run on into the bytes behind the name.
  const TBytes names =
      IndexImage({{"MA\tPS", 0, {{0, {{1, 2, 3}}}}}, {full32, 0, {{0, {{4, 5, 6}}}}}, {"", 0, {{0, {{7, 8, 9}}}}}});
  // The tab inside MA\tPS comes out as the four characters \x09, which keeps the row at eight
  // fields. The row of the empty name starts with a tab, so its first field is there and empty
  // instead of missing.
  cases.push_back(
      {.Name = "ClusterNamesTsv",
       .Inputs = {.Files = {{"idx.rif", names}}},
       .Arguments = {"list", "--tsv", "idx.rif"},
       .Stdout = Lines({kTsvHeader, "MA\\x09PS\t0\t0\t00000001\t00000001.0\t2\t3\tno",
                        full32 + "\t0\t0\t00000004\t00000004.0\t5\t6\tno", "\t0\t0\t00000007\t00000007.0\t8\t9\tno"})});
  // CLUSTER is 32 characters wide for full32, plus the two spaces between columns. The escaped
  // name is measured as printed: MA\x09PS takes 8 characters and is padded to the same 34.
  // Measuring the stored 5 bytes would push the rest of that row three characters to the right.
  // The total is 3 + 6 + 9 = 18.
  cases.push_back(
      {.Name = "ClusterNamesTable",
       .Inputs = {.Files = {{"idx.rif", names}}},
       .Arguments = {"list", "idx.rif"},
       .Stdout = Lines({"CLUSTER                           SECTION  ENTRY  ID        NAME         OFFSET  SIZE",
                        "MA\\x09PS                          0        0      00000001  00000001.0   2       3",
                        full32 + "  0        0      00000004  00000004.0   5       6",
                        "                                  0        0      00000007  00000007.0   8       9",
                        "3 entries, 18 bytes"})});
  // Bytes after the last cluster record are not read.
  cases.push_back({.Name = "TrailingBytes",
                   .Inputs = {.Files = {{"idx.rif", Join({once, Text("trailing")})}}},
                   .Arguments = {"list", "--tsv", "idx.rif"},
                   .Stdout = Lines({kTsvHeader, "MAPS\t0\t0\t0000002A\t0000002A.0\t16\t30\tno",
                                    "MAPS\t1\t0\t0000002A\t0000002A.1\t16\t30\tno"})});
  // The same as one JSON document: numbers as numbers, the mark as a boolean.
  const std::string entries =
      R"([{"cluster":"MAPS","section":0,"entry":0,"id":42,"name":"0000002A.0","offset":16,"size":30,"repeated":true},)"
      R"({"cluster":"MAPS","section":0,"entry":1,"id":43,"name":"0000002B.0","offset":46,"size":5000,"repeated":false},)"
      R"({"cluster":"MAPS","section":1,"entry":0,"id":42,"name":"0000002A.1","offset":16,"size":30,"repeated":false},)"
      R"({"cluster":"Sound","section":0,"entry":0,"id":42,"name":"0000002A.0","offset":0,"size":12,"repeated":true},)"
      R"({"cluster":"Sound","section":0,"entry":1,"id":6699,"name":"00001A2B.0","offset":12,"size":0,)"
      R"("repeated":false}])";
  // The document is compared as text, so the order of the members and the absence of spaces count
  // too. It has no totals: whoever reads it can add up the sizes. Ids are decimal here, 42 for
  // 0x2A, while the name keeps its hexadecimal form.
  cases.push_back({.Name = "Json",
                   .Inputs = inputs,
                   .Arguments = {"list", "--json", "idx.rif"},
                   .Stdout = ToolLine(R"({"index":"idx.rif","entries":)" + entries + "}")});
  // An index of no clusters still gives the entries member, as an empty array, so a consumer can
  // loop over it without first asking whether it exists. The option is placed after the index
  // here, as OptionAfterTheIndex does for --tsv.
  cases.push_back({.Name = "JsonEmptyIndex",
                   .Inputs = {.Files = {{"idx.rif", Le32(0)}}},
                   .Arguments = {"list", "idx.rif", "--json"},
                   .Stdout = ToolLine(R"({"index":"idx.rif","entries":[]})")});
  // Names as JSON strings whatever their bytes: a control byte, a quote and a
  // backslash escaped, a byte of a single-byte code page as the character of
  // its number; the largest numbers whole.
  const TBytes odd = IndexImage({{"MA\tPS", 0, {{0, {{1, 2, 3}}}}},
                                 {"Caf\xE9", 0, {{0, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}}}},
                                 {"a\"b\\c", 0, {{0, {{7, 8, 9}}}}}});
  cases.push_back(
      {.Name = "JsonNames",
       .Inputs = {.Files = {{"idx.rif", odd}}},
       .Arguments = {"list", "--json", "idx.rif"},
       .Stdout =
           ToolLine(R"({"index":"idx.rif","entries":[)"
                    R"({"cluster":"MA\u0009PS","section":0,"entry":0,"id":1,"name":"00000001.0","offset":2,"size":3,)"
                    R"("repeated":false},)"
                    "{\"cluster\":\"Caf\xC3\xA9\",\"section\":0,\"entry\":0,\"id\":4294967295,\"name\":\"FFFFFFFF.0\","
                    "\"offset\":4294967295,\"size\":4294967295,\"repeated\":false},"
                    R"({"cluster":"a\"b\\c","section":0,"entry":0,"id":7,"name":"00000007.0","offset":8,"size":9,)"
                    R"("repeated":false}]})")});
  // An index that cannot be read ends the run with a report naming it.
  cases.push_back(
      {.Name = "MissingIndex", .Arguments = {"list", "missing.rif"}, .Status = 1, .ReportNames = {"missing.rif"}});
  // With --json a missing index is still a report and status 1, not a document with an empty
  // array, which would look like the valid empty index above.
  cases.push_back({.Name = "MissingIndexAsJson",
                   .Arguments = {"list", "--json", "missing.rif"},
                   .Status = 1,
                   .ReportNames = {"missing.rif"}});
  // On Linux a folder can be opened for reading and fails at the first read, so this may take
  // another way through the error handling than a missing file does. Either way the report has to
  // name idx.rif.
  cases.push_back({.Name = "IndexIsAFolder",
                   .Inputs = {.Directories = {"idx.rif"}},
                   .Arguments = {"list", "idx.rif"},
                   .Status = 1,
                   .ReportNames = {"idx.rif"}});
  // Counts that ask for more than the file holds, or less than nothing.
  TBytes manyClusters = once;
  // Offset 0 is the cluster count. It now claims 2147483647 clusters, the largest signed 32-bit
  // number, while the file still holds one, so a reader that reserved memory by the count would
  // ask for far too much.
  PatchLE32(manyClusters, 0, 0x7FFFFFFF);
  TBytes manyEntries = once;
  // The sum is offset 52, the entry count of the first section. It claims 268435456 entries where
  // one is stored. The offset depends on this index having a single cluster and on this being its
  // first section; another layout in once would make the patch hit some other field.
  PatchLE32(manyEntries, 4 + 4 + 32 + 4 + 8, 0x10000000);
  TBytes negativeSections = once;
  // Offset 4 + 4 + 32 = 40 is the cluster's section count, and 0xFFFFFFFF read as a signed number
  // is -1. A loop that counts up to it would run zero times and take the index for one with no
  // sections, so the refusal needs a check of its own.
  PatchLE32(negativeSections, 4 + 4 + 32, 0xFFFFFFFF);
  // Each damaged image becomes a case of its own, so a failure names the count that was let
  // through. std::pair deduces const char* for the name and not an array, which gives the three
  // pairs one type; the braced list could not be looped over otherwise.
  for (const auto& [name, image] :
       {std::pair{"TooManyClusters", manyClusters}, std::pair{"TooManyEntries", manyEntries},
        std::pair{"NegativeSectionCount", negativeSections}})
    cases.push_back({.Name = name,
                     .Inputs = {.Files = {{"idx.rif", image}}},
                     .Arguments = {"list", "idx.rif"},
                     .Status = 1,
                     .ReportNames = {"idx.rif"}});
  // Standard output that cannot be written is a failure.
  cases.push_back({.Name = "StdoutFull",
                   .Inputs = inputs,
                   .Arguments = {"list", "idx.rif"},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1,
                   .ReportNames = {"standard output"}});
  // A reader of standard output that has gone ends the run quietly, as a
  // closed pipe ends other tools: by SIGPIPE, or on Windows, which has no
  // such signal, with status 1.
  cases.push_back({.Name = "StdoutToABrokenPipe",
                   .Inputs = inputs,
                   .Arguments = {"list", "--tsv", "idx.rif"},
                   .Options = {.StdoutToBrokenPipe = true},
                   .NotOnWindows = "Windows has no SIGPIPE",
                   .Signal = SIGPIPE});
  // The same run as the case before it, with the other ending. NotOnWindows and WindowsOnly divide
  // the two, so a platform runs the one that fits it. ReportNames stays empty in both: the
  // reader's leaving is not something to report.
  cases.push_back({.Name = "StdoutToABrokenPipeOnWindows",
                   .Inputs = inputs,
                   .Arguments = {"list", "--tsv", "idx.rif"},
                   .Options = {.StdoutToBrokenPipe = true},
                   .Status = 1,
                   .WindowsOnly = true});
  return cases;
}

// ---- check
std::vector<TToolCase> CheckCases() {
  const TSmallArchive small = MakeSmallArchive();
  // A cluster of the index without a file is itself a problem. The cases that are about something
  // else therefore give files for both MAPS and Sound, or their problem counts would be off by
  // one.
  const TInputs inputs = small.Inputs();
  // Both paths are used twice, as an argument and in the expected output. Building them through
  // ProgramPath keeps the separators the same on both sides for the platform the programs were
  // built for.
  const std::string maps = ProgramPath("in/maps.clu");
  const std::string sound = ProgramPath("in/sound.clu");
  // The index with the entries of MAPS's first section replaced.
  const auto withMapsEntries = [&](std::vector<TEntryLayout> entries) {
    // Works on a copy, as the lambda holds small by reference and is called by several cases: an
    // edit to small.Layout itself would carry over from one case into the next.
    std::vector<TClusterLayout> layout = small.Layout;
    // Section 1 of MAPS keeps its one entry, so the counts in the expected lines are one higher
    // than the number of entries passed in: three given are reported as 4 entries.
    layout[0].Sections[0].Entries = std::move(entries);
    TInputs changed = inputs;
    // Relies on the index being the first file that Inputs() gives. If that order changed, this
    // would overwrite a cluster file with an index image and leave the old index in place.
    changed.Files[0].second = IndexImage(layout);
    return changed;
  };
  // The end of the last stored bytes, 46 + 5000. It is the boundary of the cases below: an empty
  // entry at 5046 and one byte at 5045 are still inside, an empty entry at 5047 is not. The sum
  // has to be watched too: 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10, which would look like a
  // place inside the file.
  const std::uint32_t size = static_cast<std::uint32_t>(small.Maps.size());  // 5046
  std::vector<TToolCase> cases;
  // Two masks, each of one cluster file, in the order given.
  cases.push_back({.Name = "Sound",
                   .Inputs = inputs,
                   .Arguments = {"check", "idx.rif", sound, maps},
                   .Stdout = Lines({sound + ": ok, 2 entries", maps + ": ok, 3 entries",
                                    "2 cluster files, 5 entries checked: no problems"})});
  // Entries that end exactly at the end of the file, or are empty there.
  cases.push_back({.Name = "EntriesUpToTheEnd",
                   .Inputs = withMapsEntries({{0x2A, 0, size}, {0x2B, size, 0}, {0x2C, size - 1, 1}}),
                   .Arguments = {"check", "idx.rif", maps, sound},
                   .Stdout = Lines({maps + ": ok, 4 entries", sound + ": ok, 2 entries",
                                    "2 cluster files, 6 entries checked: no problems"})});
  // Every way out of the file, one line each, in index order.
  cases.push_back(
      {.Name = "EntriesOutsideTheFile",
       .Inputs = withMapsEntries({{0x2A, 0, size + 1},
                                  {0x2B, size + 1, 0},
                                  {0x2C, 0x7FFFFFFF, 1},
                                  {0x2D, 0x80000000, 0},
                                  {0x2E, 0xFFFFFFF0, 0x20},
                                  small.MapsFirst}),
       .Arguments = {"check", "idx.rif", maps, sound},
       .Status = 1,
       .Stdout = Lines(
           {maps + ": 0000002A.0 (section 0, entry 0) at 0, 5047 bytes: runs past the end of the file (5046 bytes)",
            maps + ": 0000002B.0 (section 0, entry 1) at 5047, 0 bytes: runs past the end of the file (5046 bytes)",
            maps +
                ": 0000002C.0 (section 0, entry 2) at 2147483647, 1 byte: runs past the end of the file (5046 bytes)",
            maps + ": 0000002D.0 (section 0, entry 3) at 2147483648, 0 bytes: starts at 2147483648 or beyond, where "
                   "positions end",
            maps + ": 0000002E.0 (section 0, entry 4) at 4294967280, 32 bytes: starts at 2147483648 or beyond, where "
                   "positions end",
            sound + ": ok, 2 entries", "2 cluster files, 9 entries checked: 5 problems"})});
  // One byte too many: 46 + 5001 = 5047 against 5046. The summary says "1 problem" in the
  // singular, and maps.clu gets no "ok" line although its other entry is fine. The 4 entries
  // checked are the one given here, the one of section 1 and Sound's two.
  cases.push_back(
      {.Name = "OneProblem",
       .Inputs = withMapsEntries({{0x2B, 46, 5001}}),
       .Arguments = {"check", "idx.rif", maps, sound},
       .Status = 1,
       .Stdout = Lines(
           {maps + ": 0000002B.0 (section 0, entry 0) at 46, 5001 bytes: runs past the end of the file (5046 bytes)",
            sound + ": ok, 2 entries", "2 cluster files, 4 entries checked: 1 problem"})});
  // A mask that finds nothing checks nothing, and leaves every cluster of
  // the index without a file.
  cases.push_back({.Name = "MaskFindsNothing",
                   .Inputs = inputs,
                   .Arguments = {"check", "idx.rif", ProgramPath("in/*.none")},
                   .Status = 1,
                   .Stdout = Lines({ProgramPath("in/*.none") + " not found",
                                    "idx.rif: cluster MAPS: no cluster file found by the masks",
                                    "idx.rif: cluster Sound: no cluster file found by the masks",
                                    "0 cluster files, 0 entries checked: 3 problems"})});
  // A cluster file that the index does not name is not checked.
  cases.push_back(
      {.Name = "NoClusterOfTheIndex",
       .Inputs = {.Files = {{"idx.rif", small.Index()}, {"other.clu", small.Maps}}},
       .Arguments = {"check", "idx.rif", "other.clu"},
       .Status = 1,
       .Stdout = Lines({"other.clu does not match idx.rif", "idx.rif: cluster MAPS: no cluster file found by the masks",
                        "idx.rif: cluster Sound: no cluster file found by the masks",
                        "0 cluster files, 0 entries checked: 2 problems"})});
  // An index of no clusters and a mask that finds files of none: nothing
  // was checked, which is a problem too.
  cases.push_back(
      {.Name = "NothingChecked",
       .Inputs = {.Files = {{"idx.rif", Le32(0)}, {"other.clu", small.Maps}}},
       .Arguments = {"check", "idx.rif", "other.clu"},
       .Status = 1,
       .Stdout = Lines({"other.clu does not match idx.rif", "0 cluster files, 0 entries checked: 1 problem"})});
  // A cluster file that cannot be opened leaves its entries unchecked; its
  // cluster is not also said to have no file.
  cases.push_back(
      {.Name = "ClusterNotAccessible",
       .Inputs = {.Files = {{"idx.rif", small.Index()}, {"in/a.clu", small.Sound}},
                  .Symlinks = {{"in/maps.clu", "gone.clu"}}},
       .Arguments = {"check", "idx.rif", "in/maps.clu"},
       .Status = 1,
       .Stdout = Lines({"in/maps.clu not accessible", "idx.rif: cluster Sound: no cluster file found by the masks",
                        "0 cluster files, 0 entries checked: 2 problems"})});
  // An index that cannot be read: nothing is checked.
  TBytes cut = small.Index();
  // Drops a single byte, so everything up to the last field still reads well. A check that worked
  // while it read the index would have reported on maps.clu before it noticed.
  // EveryTruncatedIndexIsRefused goes through the other lengths.
  cut.pop_back();
  cases.push_back({.Name = "IndexCutShort",
                   .Inputs = {.Files = {{"idx.rif", cut}, {"in/maps.clu", small.Maps}}},
                   .Arguments = {"check", "idx.rif", maps},
                   .Status = 1,
                   .ReportNames = {"idx.rif"}});
  // The mask does find a file here, which leaves the missing index as the only thing wrong with
  // the run.
  cases.push_back({.Name = "MissingIndex",
                   .Inputs = inputs,
                   .Arguments = {"check", "missing.rif", maps},
                   .Status = 1,
                   .ReportNames = {"missing.rif"}});
  return cases;
}

// ---- The command line
std::vector<TToolCase> CommandLineCases() {
  const TInputs inputs = MakeSmallArchive().Inputs();
  std::vector<TToolCase> cases;
  // Adds a case that must end with status 2, the status of a wrong command line, as against 1 for
  // a run that was started and failed. names holds the words the report has to mention; it is
  // empty where a count is wrong and no single word is at fault. The exact wording is tested in
  // UsageErrorsShowTheCommandsUsage.
  const auto usage = [&](const char* name, std::vector<std::string> arguments, std::vector<std::string> names) {
    cases.push_back({.Name = name,
                     .Inputs = inputs,
                     .Arguments = std::move(arguments),
                     .Status = 2,
                     .ReportNames = std::move(names)});
  };
  usage("NoCommand", {}, {});
  // "pack" is the tail of repack, and it is still refused: a command has to be given by its whole
  // name.
  usage("UnknownCommand", {"pack", "idx.rif"}, {"pack"});
  usage("ListWithoutIndex", {"list"}, {});
  // The same file twice is two operands, not one: list goes by their number and does not merge
  // equal words.
  usage("ListTwoIndexes", {"list", "idx.rif", "idx.rif"}, {});
  usage("ListUnknownOption", {"list", "--csv", "idx.rif"}, {"--csv"});
  usage("CheckWithoutMask", {"check", "idx.rif"}, {});
  usage("CheckWithoutOperands", {"check"}, {});
  // --tsv is a valid option of list, so this shows that options are looked up for the command
  // given and not in one set shared by the whole tool.
  usage("CheckTakesNoTsv", {"check", "--tsv", "idx.rif", "in/*"}, {"--tsv"});
  // repack needs at least four operands: index, mask, replacements and output folder. With three,
  // the words alone don't say which one is missing, so the number decides.
  usage("RepackThreeOperands", {"repack", "idx.rif", "in/*", "repl"}, {});
  // Five operands are a valid number, since the mask may be repeated, so --all is the only thing
  // wrong. It stands between operands, which shows that options are recognised there as well as in
  // front.
  usage("RepackUnknownOptionAmongSeveralMasks", {"repack", "idx.rif", "in/*", "in/*", "--all", "repl", "out"},
        {"--all"});
  usage("RepackUnknownOption", {"repack", "--fast", "idx.rif", "in/*", "repl", "out"}, {"--fast"});
  // An option behind the last operand is still an option. Taken as an operand, -x would make five,
  // a valid number, and the run would use "out" as the replacements folder and "-x" as the output
  // folder.
  usage("RepackUnknownShortOption", {"repack", "idx.rif", "in/*", "repl", "out", "-x"}, {"-x"});
  // After "--" a word that starts with '-' is an operand: here one too many.
  usage("OperandAfterDoubleDash", {"list", "idx.rif", "--", "--tsv"}, {});
  // ... and here the index itself.
  cases.push_back({.Name = "IndexAfterDoubleDash",
                   .Inputs = {.Files = {{"-idx.rif", Le32(0)}}},
                   .Arguments = {"list", "--tsv", "--", "-idx.rif"},
                   .Stdout = ToolLine(kTsvHeader)});
  return cases;
}

// ---- A command's own help
// A help's example as the programs print it: on Windows, whose shells
// expand no mask, with '\\' and without quotes.
std::string Example(std::string_view example) {
  std::string shown;
  for (const char c : example)
    if (!WindowsPrograms() || c != '\'') shown += c == '/' ? ProgramSeparator() : c;
  return shown;
}

// What COMMAND --help prints: the command's usage line, its paragraph, what
// each operand holds, its options and an example, and nothing of the other
// commands.
std::map<std::string, std::string> CommandHelps() {
  // Keyed by command name, and compared whole, so line breaks and padding count. The texts of the
  // options start 15 characters after the option names do, or further where the longest name needs
  // it: in extract "-k, --keep-old-files" has 20 characters and two spaces follow, which makes 22
  // for the whole list. A longer option therefore moves every option line of its command.
  return {
      {"list",
       Lines({"usage: clustertool list [--tsv | --json] [--only NAME]... INDEX", "",
              "every entry of the index, in index order, with the name Varnock",
              "gives its output, and a line of totals; --tsv: tab-separated with a",
              "header line; --json: one JSON document; --only takes only the",
              "entries of NAME (HHHHHHHH.S), of a pattern of such names",
              "('0000002A.*') or of an id (HHHHHHHH, 0x2A or 42)", "",
              "Operands:", "  INDEX          the archive's index (RIF file): its clusters and their entries", "",
              "Options:", "  --tsv          tab-separated with a header line", "  --json         one JSON document",
              "  --only NAME    only that name (HHHHHHHH.S), pattern or id; repeatable", "  -h, --help     this text",
              "", "Example, in the demo's folder (build/demo):", "  " + Example("clustertool list archive/demo.rif")})},
      {"check", Lines({"usage: clustertool check [--json] INDEX 'MASK'...", "",
                       "whether every entry of the cluster files that the masks find lies",
                       "inside its file, and every cluster of the index has a file; status 1",
                       "when not; --json: one JSON document of the clusters and their problems", "",
                       "Operands:", "  INDEX          the archive's index (RIF file): its clusters and their entries",
                       "  MASK           cluster files: a path, or a quoted mask such as 'dir/*.clu'", "",
                       "Options:", "  --json         one JSON document", "  -h, --help     this text", "",
                       "Example, in the demo's folder (build/demo):",
                       "  " + Example("clustertool check archive/demo.rif 'archive/*.clu' 'archive/more/*.clu'")})},
      {"extract", Lines({"usage: clustertool extract [-C DIR] [-O] [--keep-old-files] [--only NAME]...",
                         "                           [--quiet] INDEX 'MASK'...",
                         "",
                         "writes the resources of the cluster files that the masks find and the",
                         "index names, each named as Varnock names it (HHHHHHHH.S) and holding",
                         "Varnock's bytes, into DIR (made when missing; without -C the current",
                         "folder) or with -O one after another to standard output;",
                         "--keep-old-files replaces no file that was there; --only takes only",
                         "the resources of NAME (HHHHHHHH.S), of a pattern of such names",
                         "('0000002A.*') or of an id, every section of it (HHHHHHHH, 0x2A or 42)",
                         "",
                         "Operands:",
                         "  INDEX          the archive's index (RIF file): its clusters and their entries",
                         "  MASK           cluster files: a path, or a quoted mask such as 'dir/*.clu'",
                         "",
                         "Options:",
                         "  -C DIR                into the folder DIR, made when missing",
                         "  -O                    the bytes to standard output, the lines to standard error",
                         "  -k, --keep-old-files  replaces no file that is there; a line says so",
                         "  --only NAME           only that name (HHHHHHHH.S), pattern or id; repeatable",
                         "  -q, --quiet           no progress and no summary",
                         "  -h, --help            this text",
                         "",
                         "Example, in the demo's folder (build/demo):",
                         "  " + Example("clustertool extract -C extracted archive/demo.rif 'archive/*.clu'")})},
      {"repack", Lines({"usage: clustertool repack [--compact] [--partial] [--dry-run] [--quiet] INDEX",
                        "                          'MASK'... REPLACEMENTS OUTDIR",
                        "",
                        "writes the index and the cluster files into OUTDIR, each at its path",
                        "below the folder that holds them all, each entry that has a file",
                        "named as Varnock names it (HHHHHHHH.S) in REPLACEMENTS, or in",
                        "REPLACEMENTS/CLUSTER/ for one cluster only, taking its bytes unless",
                        "they are its own; the replacements are appended to a copy of each",
                        "cluster file, or with --compact each cluster holds only the bytes its",
                        "entries name; every cluster of the index needs a file that the masks",
                        "find, unless --partial is given; --dry-run prints the plan (each file,",
                        "its size, each entry replaced or moved) and writes nothing",
                        "",
                        "Operands:",
                        "  INDEX          the archive's index (RIF file): its clusters and their entries",
                        "  MASK           cluster files: a path, or a quoted mask such as 'dir/*.clu'",
                        "  REPLACEMENTS   a folder of files named HHHHHHHH.S, each an entry's new bytes",
                        "  OUTDIR         the folder the new index and cluster files go into",
                        "",
                        "Options:",
                        "  --compact      each cluster holds only the bytes its entries name",
                        "  --partial      repacks the clusters found when the masks miss some",
                        "  --dry-run      prints what would be written, and writes nothing",
                        "  -q, --quiet    no progress and no summary",
                        "  -h, --help     this text",
                        "",
                        "Example, in the demo's folder (build/demo):",
                        "  " + Example("clustertool repack archive/demo.rif 'archive/*.clu' 'archive/more/*.clu' "
                                       "replacements repacked")})},
      {"speech-list",
       Lines({"usage: clustertool speech-list [--tsv | --json] CLUSTER", "",
              "every slot of a speech cluster's table, in table order: its offset,",
              "which names the HHHHHHHH.wav Tollwen writes, its stored and decoded",
              "size, and the sample rate, channels, bits and duration of its format;", "then a line of totals", "",
              "Operands:", "  CLUSTER        a speech cluster file", "",
              "Options:", "  --tsv          tab-separated with a header line", "  --json         one JSON document",
              "  -h, --help     this text", "", "Example, in the demo's folder (build/demo):",
              "  " + Example("clustertool speech-list archive/speech/voices.clu")})},
      {"speech-check", Lines({"usage: clustertool speech-check [--json] 'MASK'...", "",
                              "whether Tollwen can give back every slot of the speech clusters that",
                              "the masks find: inside its file, below 2 GiB, with a data tag, not",
                              "too large to decode; status 1 when any cannot", "", "Operands:",
                              "  MASK           speech clusters: a path, or a quoted mask such as 'dir/*.clu'", "",
                              "Options:", "  --json         one JSON document", "  -h, --help     this text", "",
                              "Example, in the demo's folder (build/demo):",
                              "  " + Example("clustertool speech-check archive/speech/voices.clu")})},
      {"speech-extract", Lines({"usage: clustertool speech-extract [-C DIR] [-O] [--keep-old-files]",
                                "                                  [--only HHHHHHHH.wav]... [--quiet] 'MASK'...",
                                "",
                                "writes every non-empty sample of the speech clusters that the masks",
                                "find, decoded as Tollwen decodes it and named as Tollwen names it",
                                "(HHHHHHHH.wav), into DIR (made when missing; without -C the current",
                                "folder) or with -O one after another to standard output;",
                                "--keep-old-files replaces no file that was there; --only takes only",
                                "the samples of that name, of a pattern of such names ('0000B*.wav')",
                                "or at an offset (HHHHHHHH, 0xB492 or 46226)",
                                "",
                                "Operands:",
                                "  MASK           speech clusters: a path, or a quoted mask such as 'dir/*.clu'",
                                "",
                                "Options:",
                                "  -C DIR                into the folder DIR, made when missing",
                                "  -O                    the bytes to standard output, the lines to standard error",
                                "  -k, --keep-old-files  replaces no file that is there; a line says so",
                                "  --only HHHHHHHH.wav   only that name, pattern or offset; repeatable",
                                "  -q, --quiet           no progress and no summary",
                                "  -h, --help            this text",
                                "",
                                "Example, in the demo's folder (build/demo):",
                                "  " + Example("clustertool speech-extract -C samples archive/speech/voices.clu")})},
      {"speech-repack",
       Lines({"usage: clustertool speech-repack [--compact] [--dry-run] [--quiet]",
              "                                 [--allow-format-change] [--tsv | --json]",
              "                                 CLUSTER REPLACEMENTS OUTDIR",
              "",
              "writes the speech cluster into OUTDIR, each sample that has a WAVE",
              "file named as Tollwen names it (HHHHHHHH.wav) in REPLACEMENTS coded",
              "from it, so that Tollwen gives that file back byte for byte; a file",
              "as Tollwen wrote it keeps its sample as stored; the coded samples",
              "are appended to a copy of the cluster, or with --compact the",
              "cluster holds only the samples its table names; a replacement in",
              "another format than the sample it replaces is refused unless",
              "--allow-format-change is given; then a line OLD.wav -> NEW.wav for",
              "each sample whose name changes, or with --tsv or --json a listing;",
              "--dry-run prints the plan (the file, its size, each slot replaced or",
              "moved) and writes nothing",
              "",
              "Operands:",
              "  CLUSTER        a speech cluster file",
              "  REPLACEMENTS   a folder of WAVE files HHHHHHHH.wav, each a sample's new sound",
              "  OUTDIR         the folder the new speech cluster goes into",
              "",
              "Options:",
              "  --compact              the cluster holds only the samples its table names",
              "  --dry-run              prints what would be written, and writes nothing",
              "  -q, --quiet            no progress and no summary",
              "  --allow-format-change  takes a replacement in another format than its sample",
              "  --tsv                  the renamed samples tab-separated with a header line",
              "  --json                 the repack as one JSON document",
              "  -h, --help             this text",
              "",
              "Example, in the demo's folder (build/demo):",
              "  " + Example(
                         "clustertool speech-repack archive/speech/voices.clu archive/speech-edits speech-repacked")})},
      {"serve",
       Lines({"usage: clustertool serve [--port N] [--open] INDEX 'MASK'...",
              "                         [--speech 'MASK']...",
              "",
              "serves a read-only viewer of the archive in the browser, over HTTP on",
              "127.0.0.1 only: the cluster files that the masks find for the index,",
              "as check walks them, and the speech clusters of the --speech masks",
              "(either may be left out, not both); prints the address with its",
              "token, and serves until Ctrl+C; status 1 when the port is taken",
              "",
              "Operands:",
              "  INDEX          the archive's index (RIF file): its clusters and their entries",
              "  MASK           cluster files: a path, or a quoted mask such as 'dir/*.clu'",
              "",
              "Options:",
              "  --port N       on port N (without it: a free port)",
              "  --open         starts the system's browser on the address",
              "  --speech MASK  the speech clusters MASK finds too; repeatable",
              "  -h, --help     this text",
              "",
              "Example, in the demo's folder (build/demo):",
              "  " + Example("clustertool serve archive/demo.rif 'archive/*.clu' --speech 'archive/speech/*.clu'")})},
  };
}

// Asks for help in many positions and compares each answer with the same map from CommandHelps.
// The option and "help COMMAND" are thus held to one text and cannot drift apart.
std::vector<TToolCase> CommandHelpCases() {
  const TInputs inputs = MakeSmallArchive().Inputs();
  const std::map<std::string, std::string> helps = CommandHelps();
  std::vector<TToolCase> cases;
  // The help is asked for anywhere before "--", and wins over an unknown
  // option and a wrong operand count; the command itself does not run.
  const auto help = [&](const char* name, std::vector<std::string> arguments) {
    // The name is copied before the vector is moved into the case; read afterwards, it would come
    // from a vector already emptied. helps.at throws for a command without an entry in
    // CommandHelps, where operator[] would be refused on a const map.
    const std::string command = arguments.front();
    cases.push_back({.Name = name, .Inputs = inputs, .Arguments = std::move(arguments), .Stdout = helps.at(command)});
  };
  help("List", {"list", "--help"});
  // Without -h this is a complete, valid command that would print five entries. The help has to
  // replace that output, not come before or after it.
  help("ListAfterTheIndex", {"list", "idx.rif", "-h"});
  help("Check", {"check", "-h"});
  // check does not take --tsv, which alone ends with status 2 (see CheckTakesNoTsv). The whole
  // line therefore has to be searched for a help option before an unknown one is reported.
  help("CheckAfterAnUnknownOption", {"check", "--tsv", "--help"});
  help("Repack", {"repack", "--help"});
  // The help option stands in the middle of an otherwise complete repack, so an operand or option
  // before it must not have started any work.
  help("RepackAmongItsOperands", {"repack", "-q", "idx.rif", "in/*", "--help", "repl", "out"});
  // speech-list takes one operand and gets two, neither of which is among the files laid out. Help
  // comes before the count and before either file is opened.
  help("SpeechList", {"speech-list", "--help", "a.clu", "b.clu"});
  help("SpeechCheck", {"speech-check", "--tsv", "-h"});
  help("SpeechRepack", {"speech-repack", "-h"});
  // The mask is missing, so without --help this would be a usage error for the number of operands.
  help("Extract", {"extract", "idx.rif", "--help"});
  help("SpeechExtract", {"speech-extract", "-O", "-h"});
  help("Serve", {"serve", "--open", "--help"});
  // clustertool help COMMAND gives the same.
  for (const auto& [name, command] : std::vector<std::pair<const char*, const char*>>{
           {"HelpList", "list"}, {"HelpRepack", "repack"}, {"HelpSpeechCheck", "speech-check"}, {"HelpServe", "serve"}})
    cases.push_back({.Name = name, .Inputs = inputs, .Arguments = {"help", command}, .Stdout = helps.at(command)});
  // After "--", -h is an operand: here the index list cannot open.
  cases.push_back({.Name = "HelpAfterDoubleDashIsAnOperand",
                   .Inputs = inputs,
                   .Arguments = {"list", "--", "-h"},
                   .Status = 1,
                   .ReportNames = {"-h"}});
  return cases;
}

// The four fixtures add nothing to their base, but they have to be separate classes: GoogleTest
// ties a list of values to a fixture, so with one shared class each list would run through each of
// the four tests, and a failure would not say which table it came from.
class ListCase : public ClustertoolCase {};
class CheckCase : public ClustertoolCase {};
class CommandLineCase : public ClustertoolCase {};
class CommandHelpCase : public ClustertoolCase {};

TEST_P(ListCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(CheckCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(CommandLineCase, Run) {
  RunToolCase(GetParam());
}
TEST_P(CommandHelpCase, Run) {
  RunToolCase(GetParam());
}

// CaseName supplies the last part of the test's name. GoogleTest wants these names unique within
// an instantiation and made of letters, digits and underscores, which limits what a new case can
// be called. The same name in two tables, such as MissingIndex in both List and Check, is no clash
// because the suites differ.
INSTANTIATE_TEST_SUITE_P(List, ListCase, ::testing::ValuesIn(ListCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Check, CheckCase, ::testing::ValuesIn(CheckCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineCase, ::testing::ValuesIn(CommandLineCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(CommandHelp, CommandHelpCase, ::testing::ValuesIn(CommandHelpCases()), CaseName);

// For tests that don't fit a table of single runs: they run the tool several times in one test, or
// can work out the expected output only after the files have been laid out.
class ListAndCheck : public ClustertoolTest {};

// Every document the list cases expect is well-formed JSON.
TEST(ListJson, EveryExpectedDocumentIsJson) {
  // Builds the table again and runs no tool. What is tested is the expected text: a mistake in a
  // handwritten document would otherwise go unnoticed as long as the tool printed the same
  // mistake.
  for (const TToolCase& c : ListCases()) {
    // The status is looked at as well because MissingIndexAsJson passes --json but expects a
    // report and no document. Cases in the other formats are skipped for lack of the option.
    if (std::find(c.Arguments.begin(), c.Arguments.end(), "--json") == c.Arguments.end() || c.Status != 0) continue;
    SCOPED_TRACE(c.Name);
    // The result describes what is wrong, so comparing it with "" puts the reason into the failure
    // message. ToolLine("") is the bare line ending that the document is to finish with.
    EXPECT_EQ(JsonDocumentFault(c.Stdout, ToolLine("")), "");
  }
}

// Every cut of a valid index is not valid: list and check end with a report
// and print nothing.
TEST_F(ListAndCheck, EveryTruncatedIndexIsRefused) {
  const TSmallArchive small = MakeSmallArchive();
  // The cluster files are laid out once and stay whole, so the mask given to check does find them.
  // Only idx.rif is rewritten for each cut, which leaves the index as the one possible cause of a
  // failure.
  LayOut(small.Inputs());
  const TBytes index = small.Index();
  // Under wine, where a run takes far longer, every seventh cut and the last.
  const std::size_t step = WindowsPrograms() ? 7 : 1;
  std::vector<std::size_t> lengths;
  // Starts with the empty file and stops before the full length, since the uncut index is valid
  // and would be listed.
  for (std::size_t length = 0; length < index.size(); length += step) lengths.push_back(length);
  // The last cut, one byte short, is the easiest to accept by mistake, and a step of 7 can jump
  // over it. With 100 bytes the loop ends at 98, so 99 is added here; with a step of 1 it is
  // already there. The list is not empty at this point because length 0 was added for an index
  // that holds at least a byte.
  if (lengths.back() != index.size() - 1) lengths.push_back(index.size() - 1);
  for (const std::size_t length : lengths) {
    SCOPED_TRACE("index cut to " + std::to_string(length) + " bytes");
    WriteFile("idx.rif", Slice(index, 0, length));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list", "idx.rif"},
          std::vector<std::string>{"check", "idx.rif", ProgramPath("in/*")}}) {
      const TRunResult result = RunTool(arguments);
      CheckToolReport(result, 1, {"idx.rif"});
      // This rules out printing while reading: list must have read the whole index before its
      // header goes out, or a cut near the end would leave rows on standard output ahead of the
      // report.
      EXPECT_EQ(result.Stdout, "");
    }
    // The checks above don't end the test by themselves. Without this stop, one fault in the index
    // reader would fail again for each remaining length and start two more runs for each.
    if (HasFailure()) break;
  }
}

// A walk over a folder: every cluster file in the order the folder lists
// them, each problem under its file, files of no cluster passed over.
TEST_F(ListAndCheck, CheckWalksTheFolder) {
  const TSmallArchive small = MakeSmallArchive();
  std::vector<TClusterLayout> layout = small.Layout;
  // Sound's file has 12 bytes, so an entry at 12 with one byte starts at the end and runs one past
  // it. It becomes entry 2 of section 0, behind an empty entry at the same offset that is no
  // problem.
  layout[1].Sections[0].Entries.push_back({0x99, 12, 1});
  // other.clu holds the same bytes as sound.clu and still belongs to no cluster: files are matched
  // to the index by name and not by content. Case does not matter for the match, as maps.clu is
  // taken for MAPS.
  LayOut({.Directories = {"in"},
          .Files = {{"idx.rif", IndexImage(layout)},
                    {"in/maps.clu", small.Maps},
                    {"in/sound.clu", small.Sound},
                    {"in/other.clu", small.Sound}}});
  std::string expected;
  // The order in which a folder lists its files depends on the file system. The test asks for that
  // order and builds the expected lines along it; a fixed or sorted order would pass on one
  // machine and fail on another.
  for (const std::string& name : DirectoryOrder("in")) {
    const std::string path = ProgramPath("in/" + name);
    if (name == "maps.clu") expected += ToolLine(path + ": ok, 3 entries");
    if (name == "other.clu") expected += ToolLine(path + " does not match idx.rif");
    if (name == "sound.clu")
      expected +=
          ToolLine(path + ": 00000099.0 (section 0, entry 2) at 12, 1 byte: runs past the end of the file (12 bytes)");
  }
  // maps.clu brings 2 + 1 entries and sound.clu 3, which makes 6. other.clu counts neither as a
  // cluster file nor as a problem, although it has a line of its own.
  expected += ToolLine("2 cluster files, 6 entries checked: 1 problem");
  const TRunResult result = RunTool({"check", "idx.rif", ProgramPath("in/*")});
  CheckToolReport(result, 1, {});
  EXPECT_EQ(result.Stdout, expected);
}

// Each usage error in full: the first option the command does not take,
// else the operand count, then the command's usage line; -q belongs to the
// commands that take it only.
TEST_F(ListAndCheck, UsageErrorsShowTheCommandsUsage) {
  // The two usage lines that belong to no single command: the first for a missing or unknown
  // command, the second for misuse of help itself. Below they also decide that the closing hint
  // points to the general help.
  const std::string tool = "clustertool COMMAND [OPTIONS] ARGUMENTS";
  const std::string help = "clustertool help [COMMAND]";
  const std::string list = "clustertool list [--tsv | --json] [--only NAME]... INDEX";
  const std::string check = "clustertool check [--json] INDEX 'MASK'...";
  // A usage error prints this on one line, however long. The command's own help breaks the same
  // text over two lines, so a change to the options has to be made in both places.
  const std::string repack =
      "clustertool repack [--compact] [--partial] [--dry-run] [--quiet] INDEX 'MASK'... REPLACEMENTS OUTDIR";
  const std::string speechList = "clustertool speech-list [--tsv | --json] CLUSTER";
  const std::string speechCheck = "clustertool speech-check [--json] 'MASK'...";
  const std::string speechRepack =
      "clustertool speech-repack [--compact] [--dry-run] [--quiet] [--allow-format-change] [--tsv | --json] "
      "CLUSTER REPLACEMENTS OUTDIR";
  // Each row gives the arguments, the message after "clustertool: " and the usage line expected.
  // Rows with two faults fix which one is reported: "speech-repack --csv a.clu" also has too few
  // operands, but the option comes first, and of --fast and -x the earlier is named. The message
  // about --tsv and --json has one fixed wording, whichever came first on the command line.
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> errors{
      {{}, "no command given", tool},
      {{"bogus", "--help"}, "unknown command bogus", tool},  // no help for a command that does not exist
      {{"bogus", "idx.rif", "-h"}, "unknown command bogus", tool},
      {{"help", "bogus"}, "unknown command bogus", help},
      {{"help", "list", "check"}, "help takes one command", help},
      {{"-q", "list", "idx.rif"}, "unknown command -q", tool},
      {{"list", "-q", "idx.rif"}, "unknown option -q", list},
      {{"list"}, "list takes one index", list},
      {{"list", "--json", "idx.rif", "--tsv"}, "--tsv and --json cannot be given together", list},
      {{"check", "--quiet", "idx.rif", "in/*"}, "unknown option --quiet", check},
      {{"check", "idx.rif"}, "check takes an index and one or more masks", check},
      {{"check", "--tsv", "idx.rif", "in/*", "in/*"}, "unknown option --tsv", check},
      {{"repack", "--compact", "--fast", "-x", "idx.rif", "in/*", "repl", "out"}, "unknown option --fast", repack},
      {{"repack", "-q", "idx.rif", "in/*", "repl"},
       "repack takes an index, one or more masks, a replacements folder and an output folder",
       repack},
      {{"repack", "--partial", "--json", "idx.rif", "in/*", "in/*", "repl", "out"}, "unknown option --json", repack},
      {{"speech-list", "--compact", "a.clu"}, "unknown option --compact", speechList},
      {{"speech-list"}, "speech-list takes one speech cluster", speechList},
      {{"speech-list", "--tsv", "--json", "a.clu"}, "--tsv and --json cannot be given together", speechList},
      {{"speech-check", "--json"}, "speech-check takes one mask or more", speechCheck},
      {{"speech-check", "--tsv", "a.clu"}, "unknown option --tsv", speechCheck},
      {{"speech-repack", "--json", "--tsv", "a.clu", "rep", "out"},
       "--tsv and --json cannot be given together",
       speechRepack},
      {{"speech-repack", "--csv", "a.clu"}, "unknown option --csv", speechRepack},
      {{"speech-repack", "--allow-format-change", "a.clu", "repl"},
       "speech-repack takes a speech cluster, a replacements folder and an output folder",
       speechRepack}};
  // A command's usage error points to its own help, and an unknown command
  // gets the names of those there are.
  const std::string commands =
      "hint: the commands are list, check, extract, repack, speech-list, speech-check, speech-extract, "
      "speech-repack, serve\n";
  LayOut(MakeSmallArchive().Inputs());
  for (const auto& [arguments, message, usage] : errors) {
    SCOPED_TRACE(message);
    const TRunResult result = RunTool(arguments);
    CheckToolReport(result, 2, {});
    EXPECT_EQ(result.Stdout, "");
    // Besides choosing the hint, this guards the expression below: the row without arguments
    // expects the tool's usage line, so arguments.front() is not evaluated for it. Called on an
    // empty vector, front() would be undefined behaviour.
    const bool ofTheTool = usage == tool || usage == help;
    // The whole of standard error is compared, so an extra line fails too. For a lone "list" it is
    // the message "list takes one index", list's usage line and "Try 'clustertool list --help' for
    // more." The list of commands brings its own "\n" and goes between usage and hint, for an
    // unknown word after help as well.
    EXPECT_EQ(result.Stderr, "clustertool: " + message + "\nusage: " + usage + "\n" +
                                 (message.starts_with("unknown command") ? commands : "") + "Try 'clustertool " +
                                 (ofTheTool ? "" : arguments.front() + " ") + "--help' for more.\n");
  }
}

// The whole help: every command in its entry (the usage line, the paragraph
// and the lines of the options that have a short name), -q only in the
// entries of the commands that take it, and the program's own options.
TEST_F(ListAndCheck, HelpAndVersion) {
  struct TEntry {
    std::string Name;
    std::string Usage;  // the first line, after the name
    bool TakesQuiet = false;
  };
  // The order is that of the help, since entries are compared by position. Usage is just the first
  // line of a usage text that may be folded, and the folds differ from the command's own help:
  // without "usage: clustertool " in front more fits on a line, so repack has 'MASK'... here and
  // breaks before it there.
  const std::vector<TEntry> expected{
      {"list", "[--tsv | --json] [--only NAME]... INDEX"},
      {"check", "[--json] INDEX 'MASK'..."},
      {"extract", "[-C DIR] [-O] [--keep-old-files] [--only NAME]... [--quiet] INDEX", true},
      {"repack", "[--compact] [--partial] [--dry-run] [--quiet] INDEX 'MASK'...", true},
      {"speech-list", "[--tsv | --json] CLUSTER"},
      {"speech-check", "[--json] 'MASK'..."},
      {"speech-extract", "[-C DIR] [-O] [--keep-old-files] [--only HHHHHHHH.wav]...", true},
      {"speech-repack", "[--compact] [--dry-run] [--quiet] [--allow-format-change]", true},
      {"serve", "[--port N] [--open] INDEX 'MASK'... [--speech 'MASK']..."}};
  // Five ways of asking for the same text, "help" with a help option behind it included. The first
  // element spells out its type because the compiler deduces the type of the whole list from it; a
  // bare {"-h"} gives it nothing to go by.
  for (const std::vector<std::string>& ask :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"help", "--help"}, {"help", "-h"}}) {
    SCOPED_TRACE(ask.back());
    const TRunResult result = RunTool(ask);
    CheckToolReport(result, 0, {});
    EXPECT_TRUE(result.Stdout.starts_with(ToolLine("usage: clustertool COMMAND [OPTIONS] ARGUMENTS"))) << result.Stdout;
    // The entries under "Commands:", each from a line indented by two
    // spaces, and the lines under "Options:", up to a blank line each.
    std::vector<std::pair<std::string, std::string>> entries;
    std::string options;
    // The heading the loop is currently under. A line without indentation replaces it and a blank
    // line sets it to "", so lines after a blank one belong to no section until the next heading.
    std::string section;
    for (const std::string& line : SplitLines(result.Stdout)) {
      if (line.empty() || !line.starts_with(" ")) {
        section = line;
      } else if (section == "Commands:" && line.size() > 2 && line[2] != ' ') {
        // The name runs from column 2 to the next space: in "  list [--tsv" that space is at 6, so
        // substr takes 4 characters, "list". Exactly two spaces start an entry; a deeper line
        // falls through to the next branch.
        entries.emplace_back(line.substr(2, line.find(' ', 2) - 2), line + "\n");
      } else if (section == "Commands:" && !entries.empty()) {
        // Usage continuations, paragraph and option lines are collected under the latest entry
        // with their line ends, which the checks below search for. The test for an empty list in
        // the condition keeps back() from being called before the first entry.
        entries.back().second += line + "\n";
      } else if (section == "Options:") {
        options += line + "\n";
      }
    }
    // ASSERT and not EXPECT, because the loop indexes entries by the positions of expected. With
    // fewer entries than expected it would read past the end.
    ASSERT_EQ(entries.size(), expected.size()) << result.Stdout;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& [name, text] = entries[i];
      EXPECT_EQ(name, expected[i].Name);
      // The "\n" at the end matters: it makes the first line stop where expected says, so an
      // option added to the end of that line is noticed.
      EXPECT_TRUE(text.starts_with("  " + expected[i].Name + " " + expected[i].Usage + "\n")) << text;
      // The column of option names is as wide as the widest of the entry's.
      const std::size_t quiet = text.find("      -q, --quiet  ");
      // Checked in both directions: an entry must show -q when its command takes it and must not
      // when it does not. list and check are commands that refuse it as an unknown option.
      EXPECT_EQ(quiet != std::string::npos, expected[i].TakesQuiet) << text;
      if (quiet != std::string::npos) {
        // The six spaces and the 11 characters of "-q, --quiet" make 17, so the search starts
        // right behind the option and skips the padding, whose width depends on the entry's
        // longest option. The description then runs to the end of its line.
        const std::size_t description = text.find_first_not_of(' ', quiet + 17);
        EXPECT_EQ(text.substr(description, text.find('\n', description) - description), "no progress and no summary")
            << text;
      }
    }
    // Compared whole, so an option of one command that strayed into the program's own list would
    // fail here, as would a missing --version.
    EXPECT_EQ(options, "  -h, --help     this text\n  --version      the version\n");
  }
  const TRunResult version = RunTool({"--version"});
  CheckToolReport(version, 0, {});
  // The macro has to expand to a string literal, since it is joined to the literal before it at
  // compile time. The version goes to standard output as a single line, with status 0.
  EXPECT_EQ(version.Stdout, ToolLine("clustertool " CLUSTER_TOOLS_VERSION));
}

}  // namespace
