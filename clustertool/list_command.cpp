// clustertool list: every entry of an index, in index order, with the name
// Varnock gives its output.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "listing.h"
#include "resource_names.h"
#include "rif.h"

#include <map>

int RunList(const TCommandLine& line) {
  TFile file;
  TRIFInfo index;
  LoadIndex(line.Operands[0], file, index);

  TListing listing;
  listing.Heading = {"CLUSTER", "SECTION", "ENTRY", "ID", "NAME", "OFFSET", "SIZE"};
  listing.MarkedColumn = 4;  // the output name
  listing.FirstColumnIsPath = true;
  std::map<std::string, std::size_t> written;  // how many entries write each output name
  for (const TCLUInfo& cluster : index.Clusters) {
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const TResourceEntry& entry = entries[e];
        const std::string name = ResourceFileName(entry.Id, s);
        ++written[name];
        listing.Rows.push_back({ClusterName(cluster), Decimal(s), Decimal(e), Hex8(entry.Id), name,
                                Decimal(entry.Offset), Decimal(entry.Size)});
      }
    }
  }
  bool anyRepeated = false;
  for (const std::vector<std::string>& row : listing.Rows) {
    listing.Repeated.push_back(written[row[4]] > 1);
    anyRepeated = anyRepeated || listing.Repeated.back();
  }
  const bool tabSeparated = HasOption(line, "--tsv");
  PrintListing(listing, tabSeparated);
  if (tabSeparated) return 0;
  if (anyRepeated) {
    Print("* written by more than one entry: Varnock leaves the one extracted last");
    EndLine();
  }
  return 0;
}
