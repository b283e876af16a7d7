#include "entry_rows.h"

#include "listing.h"
#include "resource_names.h"

#include <span>

// The ids are sorted in groups of one section number each, so that an entry
// takes 4 bytes meanwhile.
std::vector<std::uint64_t> RepeatedNames(const TRIFInfo& index) {
  // first[s] to first[s + 1]: where the ids of section number s go.
  std::vector<std::size_t> first;
  for (const TCLUInfo& cluster : index.Clusters) {
    if (first.size() < cluster.Sections.size() + 1) first.resize(cluster.Sections.size() + 1);
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s) first[s + 1] += cluster.Sections[s].Entries.size();
  }
  for (std::size_t s = 1; s < first.size(); ++s) first[s] += first[s - 1];
  std::vector<std::uint32_t> ids(first.empty() ? 0 : first.back());
  std::vector<std::size_t> next(first);
  for (const TCLUInfo& cluster : index.Clusters)
    for (std::size_t s = 0; s < cluster.Sections.size(); ++s)
      for (const TResourceEntry& entry : cluster.Sections[s].Entries) ids[next[s]++] = entry.Id;
  std::vector<std::uint64_t> repeated;
  for (std::size_t s = 0; s + 1 < first.size(); ++s)
    ForEachRepeated(std::span(ids).subspan(first[s], first[s + 1] - first[s]),
                    [&](std::uint32_t id) { repeated.push_back(ResourceNameKey(id, s)); });
  return repeated;
}

bool IsRepeatedName(const std::vector<std::uint64_t>& repeated, const TResourceEntry& entry, std::size_t section) {
  return IsRepeated(repeated, ResourceNameKey(entry.Id, section));
}

void JsonEntryFields(TJsonWriter& json, std::string_view clusterName, std::size_t section, std::size_t entry,
                     const TResourceEntry& fields, bool repeated) {
  JsonKey(json, "cluster");
  JsonEncodedText(json, clusterName);
  JsonKey(json, "section");
  JsonNumber(json, section);
  JsonKey(json, "entry");
  JsonNumber(json, entry);
  JsonKey(json, "id");
  JsonNumber(json, fields.Id);
  JsonKey(json, "name");
  JsonText(json, ResourceFileName(fields.Id, section));
  JsonKey(json, "offset");
  JsonNumber(json, fields.Offset);
  JsonKey(json, "size");
  JsonNumber(json, fields.Size);
  JsonKey(json, "repeated");
  JsonBool(json, repeated);
}
