#include "entry_problems.h"

#include "positions.h"
#include "resource_names.h"
#include "text_format.h"

bool EntryFault(const TResourceEntry& entry, std::uint64_t fileSize, TEntryFault& fault) {
  if (entry.Offset >= kPositionLimit) {
    fault = TEntryFault::BeyondPositions;
    return true;
  }
  if (std::uint64_t{entry.Offset} + entry.Size > fileSize) {
    fault = TEntryFault::PastEnd;
    return true;
  }
  return false;
}

std::string EntryFaultText(TEntryFault fault, std::uint64_t fileSize) {
  if (fault == TEntryFault::BeyondPositions)
    return "starts at " + Decimal(kPositionLimit) + " or beyond, where positions end";
  return "runs past the end of the file (" + Decimal(fileSize) + " bytes)";
}

std::vector<TEntryProblem> EntryProblems(const TCLUInfo& cluster, std::uint64_t fileSize) {
  std::vector<TEntryProblem> problems;
  for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
    for (std::size_t e = 0; e < cluster.Sections[s].Entries.size(); ++e) {
      const TResourceEntry& entry = cluster.Sections[s].Entries[e];
      TEntryFault fault = TEntryFault::PastEnd;
      if (EntryFault(entry, fileSize, fault)) problems.push_back({s, e, entry, fault});
    }
  }
  return problems;
}

std::size_t EntryCount(const TCLUInfo& cluster) {
  std::size_t count = 0;
  for (const TSection& section : cluster.Sections) count += section.Entries.size();
  return count;
}

void JsonEntryProblem(TJsonWriter& json, const TEntryProblem& problem) {
  JsonBeginObject(json);
  JsonKey(json, "section");
  JsonNumber(json, problem.Section);
  JsonKey(json, "entry");
  JsonNumber(json, problem.Entry);
  JsonKey(json, "name");
  JsonText(json, ResourceFileName(problem.Fields.Id, problem.Section));
  JsonKey(json, "offset");
  JsonNumber(json, problem.Fields.Offset);
  JsonKey(json, "size");
  JsonNumber(json, problem.Fields.Size);
  JsonKey(json, "problem");
  JsonText(json, problem.Fault == TEntryFault::BeyondPositions ? "beyond_position_limit" : "past_end");
  JsonEndObject(json);
}
