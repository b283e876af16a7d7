// clustertool list: every entry of an index, in index order, with the name
// Varnock gives its output.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "extract_resources.h"
#include "index_layout.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::string_view kUsage = "clustertool list [--tsv] INDEX";

struct TRow {
  std::string Cluster;
  std::string Section;
  std::string Entry;
  std::string Id;
  std::string Name;
  std::string Offset;
  std::string Size;
  bool Repeated = false;
};

// The width a text takes once printed: escaped bytes take four columns.
std::size_t PrintedWidth(std::string_view text) {
  std::size_t width = 0;
  ForEachEscapedPiece(text, [&width](std::string_view piece) { width += piece.size(); });
  return width;
}

void PrintPadded(std::string_view text, std::size_t width, bool path) {
  if (path)
    PrintPath(text);
  else
    Print(text);
  const std::size_t used = PrintedWidth(text);
  if (used < width) Print(std::string(width - used, ' '));
}

}  // namespace

int RunList(const std::vector<std::string>& arguments) {
  const TCommandLine line = SplitCommandLine(arguments);
  if (!OnlyKnownOptions(line, {"--tsv"}, kUsage)) return kStatusUsage;
  if (line.Operands.size() != 1) return UsageError("list takes one index", kUsage);
  TFile file;
  TRIFInfo index;
  LoadIndex(line.Operands[0], file, index);

  std::vector<TRow> rows;
  std::map<std::string, std::size_t> written;  // how many entries write each output name
  for (const TCLUInfo& cluster : index.Clusters) {
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
      const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const TResourceEntry& entry = entries[e];
        const std::string name = ResourceFileName(entry.Id, s);
        ++written[name];
        rows.push_back({ClusterName(cluster), std::to_string(s), std::to_string(e), Hex8(entry.Id), name,
                        Decimal(entry.Offset), Decimal(entry.Size)});
      }
    }
  }
  bool anyRepeated = false;
  for (TRow& row : rows) {
    row.Repeated = written[row.Name] > 1;
    anyRepeated = anyRepeated || row.Repeated;
  }

  if (HasOption(line, "--tsv")) {
    Print("cluster\tsection\tentry\tid\tname\toffset\tsize\trepeated");
    EndLine();
    for (const TRow& row : rows) {
      PrintPath(row.Cluster);
      for (const std::string* field : {&row.Section, &row.Entry, &row.Id, &row.Name, &row.Offset, &row.Size}) {
        Print("\t");
        Print(*field);
      }
      Print(row.Repeated ? "\tyes" : "\tno");
      EndLine();
    }
    return 0;
  }

  const std::vector<std::string> heading{"CLUSTER", "SECTION", "ENTRY", "ID", "NAME", "OFFSET", "SIZE"};
  std::vector<std::size_t> width;
  for (const std::string& title : heading) width.push_back(title.size());
  for (const TRow& row : rows) {
    const std::string* fields[] = {&row.Cluster, &row.Section, &row.Entry, &row.Id, &row.Name, &row.Offset, &row.Size};
    for (std::size_t i = 0; i < width.size(); ++i) width[i] = std::max(width[i], PrintedWidth(*fields[i]) + (i == 4 ? 1 : 0));
  }
  for (std::size_t i = 0; i < heading.size(); ++i) {
    PrintPadded(heading[i], i + 1 < heading.size() ? width[i] + 2 : 0, false);
  }
  EndLine();
  for (const TRow& row : rows) {
    const std::string* fields[] = {&row.Cluster, &row.Section, &row.Entry, &row.Id, &row.Name, &row.Offset, &row.Size};
    for (std::size_t i = 0; i < heading.size(); ++i) {
      const std::string text = i == 4 && row.Repeated ? *fields[i] + "*" : *fields[i];
      PrintPadded(text, i + 1 < heading.size() ? width[i] + 2 : 0, i == 0);
    }
    EndLine();
  }
  if (anyRepeated) {
    Print("* written by more than one entry: Varnock leaves the one extracted last");
    EndLine();
  }
  return 0;
}
