// The replacement files of a speech repack. They are named as Tollwen names
// its outputs, HHHHHHHH.wav: the offset of the slots they replace in 8
// hexadecimal digits (either case; ".wav" in any case too), and lie directly
// in the replacements folder. Each is a plain WAVE file, checked here for
// whether its stored image can give back its header and sound (wave_file.h)
// and whether it has the format of the samples it replaces; what follows its
// data is left out, with a note. A file byte for byte as Tollwen writes it
// for its offset is no edit: its slots keep their stored samples.
// For the program's own thread; the checks run on worker threads of their
// own (worker_pool.h), each with a coding pass and choice store of its own.
#pragma once

#include "choice_store.h"
#include "clu_header.h"
#include "file.h"
#include "replacement_coding.h"
#include "replacements.h"
#include "slot_groups.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TSampleReplacement {
  TReplacement File;               // its path, how messages name it, its size, whether a slot takes it
  std::uint32_t Group = kNoGroup;  // of the slots that take it, once matched
  std::uint64_t StoredSize = 0;    // of its stored image, once checked
  bool Unchanged = false;          // the file Tollwen writes for its offset, found so when checked
  TSampleCoding Coding;            // what the check's coding pass kept for the writing
  std::string Note;                // what its stored image leaves out, as a line; empty when nothing
};

// By the offset they replace.
using TSampleReplacements = std::map<std::uint32_t, TSampleReplacement>;

// The offset in a name Tollwen gives its outputs.
bool ParseSampleFileName(std::string_view name, std::uint32_t& offset);

// Reads the replacements folder; every entry that is not a replacement
// file goes into problems, as a line. Each file's size is taken here.
// A folder that cannot be opened or listed is the failure.
[[nodiscard]] TFileStep ReadSampleReplacements(const std::string& folder, TSampleReplacements& set,
                                               std::vector<std::string>& problems);

// Marks the replacements that non-empty slots of the table take, each with
// the group of those slots, in one walk along the set and the groups; a line
// in problems for every one that none takes.
void MatchSampleReplacements(const TSlotGroups& groups, const std::string& clusterPath, TSampleReplacements& set,
                             std::vector<std::string>& problems);

// Reads every replacement that a slot takes (matched, with the groups of the
// table), in blocks (replacement_coding.h).
// One that is byte for byte the file Tollwen writes under its name (the
// decoded sample of the last non-empty slot at its offset), while every
// non-empty slot at that offset lies inside the file, is marked Unchanged
// and checked no further. Every other one is read to its end: checked that
// its header and sound come back from its stored image, and coded, the
// choices of its coding kept in choices for the writing; and unless
// formatChanges are allowed, checked that it has the format of every
// original sample it replaces. Sets StoredSize, Coding and Note; for each
// one that fails, in the order of the set, a line in problems for each of
// its problems, one that its format differs first. The replacements are checked on a few
// threads (worker_pool.h), each coding into a store of its own that it adds
// to choices; the cluster is read at positions only. A failure that is no
// problem of a replacement's (a read of the cluster) is returned.
[[nodiscard]] TFileStep CheckSampleReplacements(TFile& cluster, const TCLUHeader& header, const TSlotGroups& groups,
                                                bool formatChanges, TChoiceStores& choices, TSampleReplacements& set,
                                                std::vector<std::string>& problems);

// For each group, the replacement that its slots take: null when there is
// none, or when it is Unchanged. One walk along the set and the groups.
std::vector<const TSampleReplacement*> TakenByGroup(const TSlotGroups& groups, const TSampleReplacements& set);
