// The rows of a speech cluster's table as speech-list gives them: each slot
// judged in table order with what its header declares, the offsets that
// more than one slot has, and speech-list's JSON document. Shared by
// speech-list and the viewer; a failed read is an outcome, never the end of
// the run. A TSlotSource is one reader's.
// Safe from any thread on a source and a writer of its own.
#pragma once

#include "byte_source.h"
#include "clu_header.h"
#include "json.h"
#include "listing.h"
#include "outcome.h"
#include "speech_slots.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TSlotRow {
  std::size_t Slot = 0;
  TSampleEntry Entry;
  TSlotJudgement Judgement;
  bool Repeated = false;
};

// What a row shows beyond the table entry; none where the slot has no such value.
struct TSlotValues {
  std::optional<std::uint64_t> Decoded;
  std::optional<std::uint64_t> Rate;
  std::optional<std::uint64_t> Channels;
  std::optional<std::uint64_t> Bits;
  std::optional<std::string> Duration;  // seconds with three decimals
};

TSlotValues ValuesOf(const TSlotRow& row);

// The offsets that more than one non-empty slot has, in ascending order:
// Tollwen writes one file for the slots of each.
std::vector<std::uint32_t> RepeatedOffsets(const TCLUHeader& header);

// What every listing of a cluster takes: a reader of its bytes and its
// size, its table, and the offsets that repeat.
struct TSlotSource {
  TSource& Reader;
  std::uint64_t FileSize = 0;
  const TCLUHeader& Header;
  std::vector<std::uint32_t> Repeated;  // from RepeatedOffsets
};

// Judges every slot in table order and calls visit(row) for each; stops at
// the first read that fails and gives its outcome.
template <class TVisit>
TOutcome ForEachSlot(TSlotSource& source, TVisit&& visit) {
  const TCLUHeader& header = source.Header;
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    const TSampleEntry& entry = header.Samples[slot];
    TSlotRow row{slot, entry, {}, entry.Size != 0 && IsRepeated(source.Repeated, entry.Offset)};
    if (const TOutcome judged = JudgeSlot(source.Reader, header, source.FileSize, slot, row.Judgement);
        !IsValid(judged))
      return judged;
    visit(row);
  }
  return ValidOutcome();
}

// speech-list's document: {"cluster": PATH, "slots": [{"slot", "offset",
// "name", "stored", "decoded", "rate", "channels", "bits", "duration",
// "status", "repeated"}...]}, ended by JsonEnd; a failed read leaves it
// unfinished and is the outcome.
TOutcome JsonSlotDocument(TJsonWriter& json, const std::string& path, TSlotSource& source);
