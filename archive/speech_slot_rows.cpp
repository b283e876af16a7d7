/*
 * Gathers what a listing shows of each slot and writes the whole table as one JSON document.
 * RepeatedOffsets must run first, since its result goes into the TSlotSource from which
 * ForEachSlot marks repeated rows. ForEachSlot then judges each slot and hands over a row,
 * ValuesOf takes the optional values from that row's judgement, and the writer puts null where a
 * value is absent.
 */
#include "speech_slot_rows.h"

#include "listing.h"
#include "text_format.h"

#include <span>

namespace {

// Seconds with three decimals, from the data size and the format; none when
// the format gives no frame size or rate.
std::optional<std::string> Duration(std::uint32_t dataSize, const TWaveFormat& format) {
  // Both are divisors below, so a zero in either must end here.
  if (format.BlockAlign == 0 || format.SampleRate == 0) return std::nullopt;
  const std::uint64_t frames = dataSize / format.BlockAlign;
  // Multiplied in 64 bits, as 32 could overflow. Fractions are dropped, not rounded: 2205 bytes of
  // 2-byte frames at 22050 Hz are 1102 frames, hence 49 ms.
  const std::uint64_t milliseconds = frames * 1000 / format.SampleRate;
  const std::string fraction = Decimal(milliseconds % 1000);
  // The remainder is below 1000, so it has at most three digits and the padding count cannot go
  // negative; 49 ms becomes "0.049".
  return Decimal(milliseconds / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

void JsonNumberOrNull(TJsonWriter& json, const std::optional<std::uint64_t>& value) {
  if (value)
    JsonNumber(json, *value);
  else
    JsonNull(json);
}

}  // namespace

TSlotValues ValuesOf(const TSlotRow& row) {
  TSlotValues values;
  if (!row.Judgement.HeaderRead) return values;
  const TStoredHeader& stored = row.Judgement.Stored;
  // Taken before the format is looked at, so a sample without a format still shows its decoded
  // size.
  values.Decoded = stored.Decoded;
  if (!stored.HasFormat) return values;
  values.Rate = stored.Format.SampleRate;
  values.Channels = stored.Format.Channels;
  values.Bits = stored.Format.BitsPerSample;
  if (stored.HasDataSize) values.Duration = Duration(stored.DataSize, stored.Format);
  return values;
}

std::vector<std::uint32_t> RepeatedOffsets(const TCLUHeader& header) {
  std::vector<std::uint32_t> offsets;
  // Empty slots are left out, so an offset shared only with an empty slot does not count as
  // repeated.
  for (const TSampleEntry& entry : header.Samples)
    if (entry.Size != 0) offsets.push_back(entry.Offset);
  std::vector<std::uint32_t> repeated;
  // Sorts offsets in place and yields ascending values, the order IsRepeated's binary search
  // relies on: 40, 8, 40, 8, 8 gives 8, 40.
  ForEachRepeated(std::span(offsets), [&repeated](std::uint32_t offset) { repeated.push_back(offset); });
  return repeated;
}

TOutcome JsonSlotDocument(TJsonWriter& json, const std::string& path, TSlotSource& source) {
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonText(json, path);
  JsonKey(json, "slots");
  JsonBeginArray(json);
  const TOutcome outcome = ForEachSlot(source, [&](const TSlotRow& row) {
    const TSlotValues values = ValuesOf(row);
    JsonBeginObject(json);
    JsonKey(json, "slot");
    JsonNumber(json, row.Slot);
    JsonKey(json, "offset");
    JsonNumber(json, row.Entry.Offset);
    JsonKey(json, "name");  // Tollwen writes no file for an empty slot
    if (row.Entry.Size == 0)
      JsonNull(json);
    else
      JsonText(json, SampleFileName(row.Entry.Offset));
    JsonKey(json, "stored");
    JsonNumber(json, row.Entry.Size);
    JsonKey(json, "decoded");
    JsonNumberOrNull(json, values.Decoded);
    JsonKey(json, "rate");
    JsonNumberOrNull(json, values.Rate);
    JsonKey(json, "channels");
    JsonNumberOrNull(json, values.Channels);
    JsonKey(json, "bits");
    JsonNumberOrNull(json, values.Bits);
    JsonKey(json, "duration");
    if (values.Duration)
      JsonDecimalText(json, *values.Duration);
    else
      JsonNull(json);
    JsonKey(json, "status");
    JsonText(json, SlotStatusName(row.Judgement.Status));
    JsonKey(json, "repeated");
    JsonBool(json, row.Repeated);
    JsonEndObject(json);
  });
  // Returns before the array and object are closed, so the caller must check the outcome before
  // using the text.
  if (!IsValid(outcome)) return outcome;
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
  return ValidOutcome();
}
