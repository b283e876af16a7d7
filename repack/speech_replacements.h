// The replacement files of a speech repack. They are named as Tollwen names
// its outputs, HHHHHHHH.wav: the offset of the slots they replace in 8
// hexadecimal digits (either case; ".wav" in any case too), and lie directly
// in the replacements folder. Each is a plain WAVE file, checked here for
// whether its stored image can give back its header and sound (wave_file.h)
// and whether it has the format of the samples it replaces; what follows its
// data is left out, with a note. A file byte for byte as Tollwen writes it
// for its offset is no edit: its slots keep their stored samples.
// The set is filled on the program's own thread; the checks run on worker
// threads (sample_pipeline.h), each with a coding pass and choice store of
// its own, each replacement on one of them.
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
  // The file opened when it was listed, held for its check and the making
  // of its stored image, so that it is opened once; closed when the run
  // holds too many files already (ReadSampleReplacements), and then
  // opened again by its check.
  TFile Held;
};

// By the offset they replace.
using TSampleReplacements = std::map<std::uint32_t, TSampleReplacement>;

// The offset in a name Tollwen gives its outputs.
bool ParseSampleFileName(std::string_view name, std::uint32_t& offset);

// Reads the replacements folder; every entry that is not a replacement
// file goes into problems, as a line. Each file is opened here and its size
// taken (OpenListedReplacement); the first holdAtMost stay open (Held).
// A folder that cannot be opened or listed is the failure.
[[nodiscard]] TFileStep ReadSampleReplacements(const std::string& folder, std::size_t holdAtMost,
                                               TSampleReplacements& set, std::vector<std::string>& problems);

// Marks the replacements that non-empty slots of the table take, each with
// the group of those slots, in one walk along the set and the groups; a line
// in problems for every one that none takes.
void MatchSampleReplacements(const TSlotGroups& groups, const std::string& clusterPath, TSampleReplacements& set,
                             std::vector<std::string>& problems);

// What every check of a replacement reads, and no check writes.
struct TCheckShared {
  const TFile& Cluster;
  const TCLUHeader& Header;
  std::uint64_t ClusterSize = 0;
  const TSlotGroups& Groups;
  bool FormatChanges = false;
};

// What one worker of the checks keeps from one replacement to the next.
struct TCheckWorker {
  TCodingPass Pass;
  TChoiceStore* Choices = nullptr;
};

// The states of workers that check at once, each coding into a store of
// its own added to choices, which together hold as many choices in memory
// as one store would.
std::vector<TCheckWorker> StartCheckWorkers(std::size_t workers, TChoiceStores& choices);

// Starts read on the replacement: from the file held since its listing
// (which read takes over), or opened anew; 0, or why it cannot be opened.
TOsError OpenSampleReplacement(TReplacementRead& read, TSampleReplacement& replacement);

// Checks one replacement that a slot takes (matched, with the groups of the
// table), read in blocks through read, started here (OpenSampleReplacement)
// and left open for the making of its stored image. One that is byte for
// byte the file Tollwen writes under its name (the decoded sample of the
// last non-empty slot at its offset), while every non-empty slot at that
// offset lies inside the file, is marked Unchanged and checked no further.
// Every other one is read to its end: checked that its header and sound come
// back from its stored image, and coded, the choices of its coding kept in
// the worker's store for the writing; and unless formatChanges are allowed,
// checked that it has the format of every original sample it replaces.
// Sets StoredSize, Coding and Note; its problem lines go to lines, one that
// its format differs first. The cluster is read at positions only. A failure
// that is no problem of the replacement's (a read of the cluster, a file that
// changed while read) is returned.
[[nodiscard]] TFileStep CheckSampleReplacement(const TCheckShared& shared, TCheckWorker& worker,
                                               TSampleReplacement& replacement, TReplacementRead& read,
                                               std::vector<std::string>& lines);

// For each group, the replacement named after its offset, unchanged or not:
// null when there is none. One walk along the set and the groups.
std::vector<const TSampleReplacement*> ReplacementByGroup(const TSlotGroups& groups, const TSampleReplacements& set);
// Leaves out of the replacements by group those that are Unchanged.
void LeaveOutUnchanged(std::vector<const TSampleReplacement*>& given);
// For each group, the replacement that its slots take: null when there is
// none, or when it is Unchanged.
std::vector<const TSampleReplacement*> TakenByGroup(const TSlotGroups& groups, const TSampleReplacements& set);
