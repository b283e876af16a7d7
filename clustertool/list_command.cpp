// clustertool list: every entry of an index, in index order, with the name
// Varnock gives its output; for a terminal, with a line of totals under
// the table, tab-separated or as a JSON document, each row printed as it is
// made.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "entry_rows.h"
#include "json.h"
#include "listing.h"
#include "listing_form.h"
#include "resource_names.h"
#include "rif.h"
#include "run.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

// {"index": PATH, "entries": [{"cluster", "section", "entry", "id", "name",
// "offset", "size", "repeated"}...]}
void PrintDocument(const std::string& path, const TRIFInfo& index, const std::vector<std::uint64_t>& repeated) {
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

// Calls emit(cells, repeated) for every entry in index order.
template <class TEmit>
void ForEachRow(const TRIFInfo& index, const std::vector<std::uint64_t>& repeated, TEmit&& emit) {
  for (const TCLUInfo& cluster : index.Clusters) {
    const std::string clusterName = ClusterName(cluster);
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::string section = Decimal(s);
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const TResourceEntry& entry = entries[e];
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

// "N entries, B bytes": the rows of the table and their sizes added up.
void PrintTotals(const TRIFInfo& index) {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  for (const TCLUInfo& cluster : index.Clusters)
    for (const TSection& section : cluster.Sections)
      for (const TResourceEntry& entry : section.Entries) {
        ++count;
        bytes += entry.Size;
      }
  Print(Counted(count, "entry", "entries") + ", " + Counted(bytes, "byte", "bytes"));
  EndLine();
}

// The listing of the index in the form asked for.
void PrintEntries(const std::string& path, const TRIFInfo& index, TListingForm form) {
  const std::vector<std::uint64_t> repeated = RepeatedNames(index);
  if (form == TListingForm::Json) {
    PrintDocument(path, index, repeated);
    return;
  }

  TListingColumns columns;
  columns.Heading = {"CLUSTER", "SECTION", "ENTRY", "ID", "NAME", "OFFSET", "SIZE"};
  columns.MarkedColumn = 4;  // the output name
  columns.FirstColumnIsPath = true;
  const bool tabSeparated = form == TListingForm::TabSeparated;
  PrintListing(columns, tabSeparated, [&](auto&& emit) { ForEachRow(index, repeated, emit); });
  if (tabSeparated) return;
  PrintTotals(index);
  if (!repeated.empty()) {
    Print("* written by more than one entry: Varnock leaves the one extracted last");
    EndLine();
  }
}

}  // namespace

int RunList(const TCommandLine& line) {
  TListingForm form = TListingForm::Text;
  if (!ChooseListingForm(line, "list", form)) return kStatusUsage;
  const std::string& path = line.Operands[0];
  TFile file;
  TRIFInfo index;
  LoadIndex(path, file, index);
  // Memory that runs out on the repeated names of a long index is named as the listing's.
  WithHandledFile("the listing of " + path, [&] { PrintEntries(path, index, form); });
  return 0;
}
