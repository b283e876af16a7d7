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
