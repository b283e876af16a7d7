// What check finds wrong with the entries of a cluster file: an entry that
// starts at 2^31 or beyond, where positions end, or runs past the end of its
// file; and how a problem is written in a JSON document. Shared by check and
// the viewer; pure functions of their arguments.
// Pure functions; a document goes into the caller's writer, which belongs
// to one thread.
#pragma once

#include "json.h"
#include "rif.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TEntryFault {
  BeyondPositions,  // starts at 2^31 or beyond
  PastEnd,          // ends after the last byte of its file
};

struct TEntryProblem {
  std::size_t Section = 0;
  std::size_t Entry = 0;
  TResourceEntry Fields;
  TEntryFault Fault = TEntryFault::PastEnd;
};

// The fault of one entry in a file of fileSize bytes, if it has one.
bool EntryFault(const TResourceEntry& entry, std::uint64_t fileSize, TEntryFault& fault);

// What the fault is, as every message says it: "starts at 2147483648 or
// beyond, where positions end" or "runs past the end of the file (N bytes)".
std::string EntryFaultText(TEntryFault fault, std::uint64_t fileSize);

// Every problem of the cluster's entries in a file of fileSize bytes, in index order.
std::vector<TEntryProblem> EntryProblems(const TCLUInfo& cluster, std::uint64_t fileSize);

// How many entries the cluster has, over all its sections.
std::size_t EntryCount(const TCLUInfo& cluster);

// {"section", "entry", "name", "offset", "size", "problem":
// "beyond_position_limit" or "past_end"}
void JsonEntryProblem(TJsonWriter& json, const TEntryProblem& problem);
