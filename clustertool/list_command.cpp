// clustertool list: every entry of an index, in index order, with the name
// Varnock gives its output; for a terminal, tab-separated or as a JSON document.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "json.h"
#include "listing.h"
#include "resource_names.h"
#include "rif.h"
#include "run.h"

#include <map>

namespace {

// How many entries of the index write each output name.
std::map<std::string, std::size_t> WrittenNames(const TRIFInfo& index) {
  std::map<std::string, std::size_t> written;
  for (const TCLUInfo& cluster : index.Clusters)
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s)
      for (const TResourceEntry& entry : cluster.Sections[s].Entries) ++written[ResourceFileName(entry.Id, s)];
  return written;
}

// {"index": PATH, "entries": [{"cluster", "section", "entry", "id", "name",
// "offset", "size", "repeated"}...]}
void PrintDocument(const std::string& path, const TRIFInfo& index) {
  std::map<std::string, std::size_t> written = WrittenNames(index);
  TJsonWriter json;
  JsonBeginObject(json);
  JsonKey(json, "index");
  JsonText(json, path);
  JsonKey(json, "entries");
  JsonBeginArray(json);
  for (const TCLUInfo& cluster : index.Clusters) {
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const TResourceEntry& entry = entries[e];
        const std::string name = ResourceFileName(entry.Id, s);
        JsonBeginObject(json);
        JsonKey(json, "cluster");
        JsonText(json, ClusterName(cluster));
        JsonKey(json, "section");
        JsonNumber(json, s);
        JsonKey(json, "entry");
        JsonNumber(json, e);
        JsonKey(json, "id");
        JsonNumber(json, entry.Id);
        JsonKey(json, "name");
        JsonText(json, name);
        JsonKey(json, "offset");
        JsonNumber(json, entry.Offset);
        JsonKey(json, "size");
        JsonNumber(json, entry.Size);
        JsonKey(json, "repeated");
        JsonBool(json, written[name] > 1);
        JsonEndObject(json);
      }
    }
  }
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
}

// The listing of the index in the form asked for.
void PrintEntries(const std::string& path, const TRIFInfo& index, TListingForm form) {
  if (form == TListingForm::Json) {
    PrintDocument(path, index);
    return;
  }

  TListing listing;
  listing.Heading = {"CLUSTER", "SECTION", "ENTRY", "ID", "NAME", "OFFSET", "SIZE"};
  listing.MarkedColumn = 4;  // the output name
  listing.FirstColumnIsPath = true;
  std::map<std::string, std::size_t> written = WrittenNames(index);
  bool anyRepeated = false;
  for (const TCLUInfo& cluster : index.Clusters) {
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const TResourceEntry& entry = entries[e];
        const std::string name = ResourceFileName(entry.Id, s);
        listing.Rows.push_back({ClusterName(cluster), Decimal(s), Decimal(e), Hex8(entry.Id), name,
                                Decimal(entry.Offset), Decimal(entry.Size)});
        listing.Repeated.push_back(written[name] > 1);
        anyRepeated = anyRepeated || listing.Repeated.back();
      }
    }
  }
  const bool tabSeparated = form == TListingForm::TabSeparated;
  PrintListing(listing, tabSeparated);
  if (tabSeparated) return;
  if (anyRepeated) {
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
  // Memory that runs out on the rows of a long index is named as the listing's.
  WithHandledFile("the listing of " + path, [&] { PrintEntries(path, index, form); });
  return 0;
}
