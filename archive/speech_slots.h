// How clustertool's speech commands and the viewer judge a slot of a speech cluster's table
// (as Tollwen would read it) and how their messages name it and its faults.
// Safe from any thread on a source of its own.
#pragma once

#include "byte_source.h"
#include "clu_header.h"
#include "file.h"
#include "outcome.h"
#include "stored_sample.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TSlotStatus {
  Ok,               // Tollwen decodes it
  Empty,            // size 0: Tollwen skips it
  NoData,           // no data tag with its size: Tollwen writes an empty file
  TooLarge,         // it decodes to 2^31 bytes or more: Tollwen stops there
  PastEnd,          // its stored bytes run past the end of the file
  BeyondPositions,  // it starts at 2^31 or beyond
};

struct TSlotJudgement {
  TSlotStatus Status = TSlotStatus::Ok;
  bool HeaderRead = false;  // the slot lies inside the file and is not empty: Stored holds its header
  TStoredHeader Stored;
};

// Judges a slot of a cluster of fileSize bytes read through source,
// reading its stored header when it lies inside the file; a failed read is
// the outcome, judgement then not to be used. Safe from any thread on a
// source of its own.
TOutcome JudgeSlot(TSource& source, const TCLUHeader& header, std::uint64_t fileSize, std::size_t slot,
                   TSlotJudgement& judgement);

// "ok", "empty", "no data", "too large", "past end", "beyond 2 GiB".
std::string_view SlotStatusName(TSlotStatus status);

// Whether Tollwen cannot give the slot's sample back: every status but Ok and Empty.
bool IsSlotProblem(TSlotStatus status);

// What is wrong with a slot of a problem status, for a message:
// "runs past the end of the file (N bytes)" and the like.
std::string SlotProblemText(const TSlotJudgement& judgement, std::uint64_t fileSize);

// The same for a slot that lies outside the file: PastEnd or BeyondPositions.
std::string SlotPlaceText(TSamplePlace place, std::uint64_t fileSize);

// "slot N (offset HHHHHHHH, S bytes)": how messages name a slot.
std::string SlotText(std::size_t slot, const TSampleEntry& entry);
