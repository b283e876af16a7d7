// clustertool list: every entry of an index, in index order, with the name
// Varnock gives its output, or those that --only picks (picked_names.h);
// for a terminal, with a line of totals under the table, tab-separated or
// as a JSON document, each row printed as it is made.
#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "console.h"
#include "entry_rows.h"
#include "json.h"
#include "listing.h"
#include "listing_form.h"
#include "picked_names.h"
#include "resource_names.h"
#include "rif.h"
#include "run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// {"index": PATH, "entries": [{"cluster", "section", "entry", "id", "name",
// "offset", "size", "repeated"}...]}
void PrintDocument(const std::string& path, const TRIFInfo& index, const std::vector<std::uint64_t>& repeated,
                   TPicks& picks) {
  TJsonWriter json = TJsonWriter::ToConsole();
  JsonBeginObject(json);
  JsonKey(json, "index");
  JsonText(json, path);
  JsonKey(json, "entries");
  JsonBeginArray(json);
  for (const TCLUInfo& cluster : index.Clusters) {
    const std::string clusterName = JsonString(ClusterName(cluster));
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!PicksResource(picks, entries[e].Id, s)) continue;
        JsonBeginObject(json);
        JsonEntryFields(json, clusterName, s, e, entries[e], IsRepeatedName(repeated, entries[e], s));
        JsonEndObject(json);
      }
    }
  }
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
}

// Calls emit(cells, repeated) for every entry picked, in index order.
template <class TEmit>
void ForEachRow(const TRIFInfo& index, const std::vector<std::uint64_t>& repeated, TPicks& picks, TEmit&& emit) {
  for (const TCLUInfo& cluster : index.Clusters) {
    const std::string clusterName = ClusterName(cluster);
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::string section = Decimal(s);
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const TResourceEntry& entry = entries[e];
        if (!PicksResource(picks, entry.Id, s)) continue;
        const std::string number = Decimal(e);
        const std::string id = Hex8(entry.Id);
        const std::string name = ResourceFileName(entry.Id, s);
        const std::string offset = Decimal(entry.Offset);
        const std::string size = Decimal(entry.Size);
        const std::array<std::string_view, 7> cells{clusterName, section, number, id, name, offset, size};
        emit(TListingCells(cells), IsRepeatedName(repeated, entry, s));
      }
    }
  }
}

// The columns of the list's table.
enum : std::size_t { kClusterColumn, kSectionColumn, kEntryColumn, kIdColumn, kNameColumn, kOffsetColumn, kSizeColumn };

// Widens the columns to the rows ForEachRow will make, from the entries'
// largest numbers, each written once; a cluster's name is measured once for
// all its rows.
void MeasureRows(const TListingColumns& columns, const TRIFInfo& index, TPicks& picks, TColumnWidths& widths) {
  bool any = false;
  std::uint64_t lastSection = 0;
  std::uint64_t lastEntry = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  for (const TCLUInfo& cluster : index.Clusters) {
    bool listed = false;
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!PicksResource(picks, entries[e].Id, s)) continue;
        listed = true;
        lastSection = std::max<std::uint64_t>(lastSection, s);
        lastEntry = std::max<std::uint64_t>(lastEntry, e);
        offset = std::max<std::uint64_t>(offset, entries[e].Offset);
        size = std::max<std::uint64_t>(size, entries[e].Size);
      }
    }
    if (listed) WidenColumn(columns, kClusterColumn, PrintedPathWidth(ClusterName(cluster)), widths);
    any = any || listed;
  }
  if (!any) return;
  WidenColumn(columns, kSectionColumn, Decimal(lastSection).size(), widths);
  WidenColumn(columns, kEntryColumn, Decimal(lastEntry).size(), widths);
  WidenColumn(columns, kIdColumn, Hex8(0).size(), widths);
  WidenColumn(columns, kNameColumn, ResourceFileName(0, lastSection).size(), widths);
  WidenColumn(columns, kOffsetColumn, Decimal(offset).size(), widths);
  WidenColumn(columns, kSizeColumn, Decimal(size).size(), widths);
}

// "N entries, B bytes": the rows of the table and their sizes added up;
// gives whether any of the rows is marked as repeated.
bool PrintTotals(const TRIFInfo& index, const std::vector<std::uint64_t>& repeated, TPicks& picks) {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  bool marked = false;
  for (const TCLUInfo& cluster : index.Clusters)
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s)
      for (const TResourceEntry& entry : cluster.Sections[s].Entries) {
        if (!PicksResource(picks, entry.Id, s)) continue;
        ++count;
        bytes += entry.Size;
        marked = marked || IsRepeatedName(repeated, entry, s);
      }
  Print(Counted(count, "entry", "entries") + ", " + Counted(bytes, "byte", "bytes"));
  EndLine();
  return marked;
}

// The listing of the index in the form asked for.
void PrintEntries(const std::string& path, const TRIFInfo& index, TListingForm form, TPicks& picks) {
  const std::vector<std::uint64_t> repeated = RepeatedNames(index);
  if (form == TListingForm::Json) {
    PrintDocument(path, index, repeated, picks);
    return;
  }

  TListingColumns columns;
  columns.Heading = {"CLUSTER", "SECTION", "ENTRY", "ID", "NAME", "OFFSET", "SIZE"};
  columns.MarkedColumn = kNameColumn;  // the output name
  columns.FirstColumnIsPath = true;
  const bool tabSeparated = form == TListingForm::TabSeparated;
  PrintListing(
      columns, tabSeparated, [&](TColumnWidths& widths) { MeasureRows(columns, index, picks, widths); },
      [&](auto&& emit) { ForEachRow(index, repeated, picks, emit); });
  if (tabSeparated) return;
  if (PrintTotals(index, repeated, picks)) {
    Print("* written by more than one entry: Varnock leaves the one extracted last");
    EndLine();
  }
}

}  // namespace

int RunList(const TCommandLine& line) {
  TListingForm form = TListingForm::Text;
  if (!ChooseListingForm(line, "list", form)) return kStatusUsage;
  TPicks picks;
  for (const std::string& given : OptionValues(line, "--only")) {
    if (!ParseResourcePick(given, picks.emplace_back()))
      return UsageError("--only " + given + ": " + std::string(kNotAResourcePick), UsageLine(*FindCommand("list")));
  }
  const std::string& path = line.Operands[0];
  TFile file;
  TRIFInfo index;
  LoadIndex(path, file, index);
  // Memory that runs out on the repeated names of a long index is named as the listing's.
  WithHandledFile("the listing of " + path, [&] { PrintEntries(path, index, form, picks); });
  // As tar -t says of a member it does not find, once the rest is listed.
  int status = 0;
  for (const TPick& pick : picks) {
    if (pick.Matched) continue;
    ReportProblem("--only " + pick.Given + ": " + std::string(PickVerb(pick)) + " no entry of the index");
    status = kStatusProblems;
  }
  return status;
}
