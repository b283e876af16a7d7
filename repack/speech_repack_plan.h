// What a speech repack writes, worked out before anything is written: the
// plan of the new cluster file, whose patches are the table entries that
// change. Every reason not to repack is collected as a problem line, so that
// all are shown at once.
// Planning reads the set and the table it is given: one plan a thread.
#pragma once

#include "clu_header.h"
#include "planned_file.h"
#include "repack_plan.h"
#include "slot_groups.h"
#include "speech_replacements.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A sample whose offset, and so the name Tollwen gives it, changes.
struct TSampleRename {
  std::size_t Slot = 0;  // the first slot of the table at the old offset
  std::uint32_t OldOffset = 0;
  std::uint32_t NewOffset = 0;
  bool Replaced = false;  // it takes a replacement; else its stored sample moved
};

// A non-empty slot that takes a replacement or whose stored sample moves:
// its new table entry, and the replacement (null: its own sample, moved).
struct TSlotChange {
  std::size_t Slot = 0;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  const TSampleReplacement* Replacement = nullptr;
};

struct TSpeechPlan {
  TPlannedFile Output;  // made from the original cluster file; one patch: the table from its first changed entry to
                        // its last, with the changes made
  std::vector<TFilePatch> Entries;     // each changed entry of the table, in table order
  std::size_t Replaced = 0;            // slots that take a replacement
  std::vector<TSampleRename> Renames;  // in table order, each old offset once
  std::vector<TSlotChange> Slots;      // in table order
};

// groups are those of header's table. The slots whose replacement is
// unchanged (TakenByGroup) keep their stored samples as if they had none.
// Append keeps the original file byte for byte, appends each replacement's
// stored image once and rewrites the entries of the slots that take it.
// Compact keeps the bytes before DataOffset (header, table) and lays out
// after them, in table order, each replacement once and each original sample
// once for all slots at its offset (the longest of them; the others are its
// first bytes); original bytes that follow each other in both files are one
// piece. problems gets a line for each non-empty slot outside the
// file without a replacement, for each table entry that lies over the
// header (a table that starts below 8) and whose rewriting would change the
// header's offsets, for each sample whose bytes would change because they
// hold a table entry that is rewritten, and for a new size of 2^31 or more.
TSpeechPlan PlanSpeechCluster(const std::string& path, const TCLUHeader& header, const TSlotGroups& groups,
                              std::uint64_t fileSize, TLayout layout, const TSampleReplacements& set,
                              std::vector<std::string>& problems);

// The same plan made slot by slot in table order, so that its pieces can be
// written while the replacements are still being checked: each slot whose
// offset has a replacement waits until that one is checked. The pieces
// before the last are final as they are planned; the last may still grow.
struct TSpeechPlanning {
  std::string Path;
  const TCLUHeader* Header = nullptr;
  const TSlotGroups* Groups = nullptr;
  std::uint64_t FileSize = 0;
  TLayout Layout = TLayout::Append;
  std::vector<const TSampleReplacement*> Replacement;  // of each group's slots, checked or not; null: none
  std::vector<std::uint64_t> Placed;                   // where each group lies in the new file, once placed
  std::size_t NextSlot = 0;                            // the first slot not yet planned
  TSpeechPlan Plan;
  std::vector<std::string> Problems;  // of the slots planned
};

void StartSpeechPlan(TSpeechPlanning& planning, const std::string& path, const TCLUHeader& header,
                     const TSlotGroups& groups, std::uint64_t fileSize, TLayout layout, const TSampleReplacements& set);
// Whether a replacement is checked, so that its slots can be planned.
using TCheckedTest = std::function<bool(const TSampleReplacement& replacement)>;
// Plans the slots from NextSlot on up to the first whose replacement is not
// checked yet; true once every slot is planned.
bool PlanNextSlots(TSpeechPlanning& planning, const TCheckedTest& checked);
// The whole plan, once every slot is planned; its problems go to problems.
TSpeechPlan EndSpeechPlan(TSpeechPlanning& planning, std::vector<std::string>& problems);
