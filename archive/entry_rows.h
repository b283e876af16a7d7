// The rows of an index's entries as list gives them: which output names more
// than one entry writes, and the fields of a row in a JSON document, shared
// by list --json and the viewer. Pure functions of their arguments.
// Pure functions of the index; a document goes into the caller's writer,
// which belongs to one thread.
#pragma once

#include "json.h"
#include "rif.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The keys (ResourceNameKey) of the output names more than one entry of the
// index writes, in ascending order.
std::vector<std::uint64_t> RepeatedNames(const TRIFInfo& index);

bool IsRepeatedName(const std::vector<std::uint64_t>& repeated, const TResourceEntry& entry, std::size_t section);

// The fields of one entry's row, inside its object: "cluster" (clusterName
// as JsonString made it), "section", "entry", "id", "name", "offset",
// "size", "repeated".
void JsonEntryFields(TJsonWriter& json, std::string_view clusterName, std::size_t section, std::size_t entry,
                     const TResourceEntry& fields, bool repeated);
