/*
 * Judges one slot of a cluster's table and words the result for listings and messages. JudgeSlot
 * settles what the table entry and file size alone can tell, and reads the stored header just for
 * slots that lie inside the file. The status it leaves then selects the short name or the longer
 * problem text, which for a too large sample also needs the decoded size from the judgement.
 */
#include "speech_slots.h"

#include "entry_problems.h"
#include "positions.h"
#include "speech_cluster.h"
#include "text_format.h"

TOutcome JudgeSlot(TSource& source, const TCLUHeader& header, std::uint64_t fileSize, std::size_t slot,
                   TSlotJudgement& judgement) {
  const TSampleEntry& entry = header.Samples[slot];
  // Clears what an earlier slot may have left, as the early returns below set nothing but the
  // status.
  judgement = {};
  // Tested before the place, so an empty slot counts as Empty even when its offset lies outside
  // the file.
  if (entry.Size == 0) {
    judgement.Status = TSlotStatus::Empty;
    return ValidOutcome();
  }
  // A slot outside the file is a finding, not a failure: the outcome stays valid and a listing
  // goes on to the next slot.
  switch (PlaceOfSample(header, entry, fileSize)) {
    case TSamplePlace::BeyondPositions:
      judgement.Status = TSlotStatus::BeyondPositions;
      return ValidOutcome();
    case TSamplePlace::PastEnd:
      judgement.Status = TSlotStatus::PastEnd;
      return ValidOutcome();
    case TSamplePlace::Inside:
      break;
  }
  // Set before the read, so it is true even when that read fails; the outcome has to be checked
  // first.
  judgement.HeaderRead = true;
  if (const TOutcome read = ReadStoredHeader(source, header, entry, judgement.Stored); !IsValid(read)) return read;
  // A missing data size takes precedence: the decoded size is compared with the limit only when
  // there is one.
  if (!judgement.Stored.HasDataSize)
    judgement.Status = TSlotStatus::NoData;
  else if (judgement.Stored.Decoded > kLargestPosition)
    judgement.Status = TSlotStatus::TooLarge;
  else
    judgement.Status = TSlotStatus::Ok;
  return ValidOutcome();
}

std::string_view SlotStatusName(TSlotStatus status) {
  switch (status) {
    case TSlotStatus::Ok:
      return "ok";
    case TSlotStatus::Empty:
      return "empty";
    case TSlotStatus::NoData:
      return "no data";
    case TSlotStatus::TooLarge:
      return "too large";
    case TSlotStatus::PastEnd:
      return "past end";
    case TSlotStatus::BeyondPositions:
      return "beyond 2 GiB";
  }
  return {};
}

bool IsSlotProblem(TSlotStatus status) {
  return status != TSlotStatus::Ok && status != TSlotStatus::Empty;
}

std::string SlotPlaceText(TSamplePlace place, std::uint64_t fileSize) {
  // Every place but PastEnd is worded as BeyondPositions, so Inside must not be passed.
  return EntryFaultText(place == TSamplePlace::PastEnd ? TEntryFault::PastEnd : TEntryFault::BeyondPositions, fileSize);
}

std::string SlotProblemText(const TSlotJudgement& judgement, std::uint64_t fileSize) {
  switch (judgement.Status) {
    case TSlotStatus::Ok:
    case TSlotStatus::Empty:
      break;
    case TSlotStatus::NoData:
      return "has no data tag with its size, so Tollwen writes an empty file for it";
    case TSlotStatus::TooLarge:
      return "would decode to " + Decimal(judgement.Stored.Decoded) + " bytes, but decoded samples end below " +
             Decimal(kPositionLimit) + " (2 GiB); Tollwen stops there";
    case TSlotStatus::PastEnd:
      return SlotPlaceText(TSamplePlace::PastEnd, fileSize);
    case TSlotStatus::BeyondPositions:
      return SlotPlaceText(TSamplePlace::BeyondPositions, fileSize);
  }
  // Reached for Ok and Empty, which have no problem to tell: the text is empty.
  return {};
}

std::string SlotText(std::size_t slot, const TSampleEntry& entry) {
  return "slot " + Decimal(slot) + " (offset " + Hex8(entry.Offset) + ", " + Decimal(entry.Size) + " bytes)";
}
