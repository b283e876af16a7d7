// clustertool speech-list: every slot of a speech cluster's table, in table
// order, with the name Tollwen gives its output, its sizes and the format
// its header declares; for a terminal, tab-separated or as a JSON document,
// each row printed as its slot is judged (a table judges them twice, first
// for its widths).
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_or_fail.h"
#include "json.h"
#include "listing.h"
#include "run.h"
#include "speech_cluster.h"
#include "speech_slots.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kNone = "-";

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
  std::optional<std::string> Duration;
};

// Seconds with three decimals, from the data size and the format; none when
// the format gives no frame size or rate.
std::optional<std::string> Duration(std::uint32_t dataSize, const TWaveFormat& format) {
  if (format.BlockAlign == 0 || format.SampleRate == 0) return std::nullopt;
  const std::uint64_t frames = dataSize / format.BlockAlign;
  const std::uint64_t milliseconds = frames * 1000 / format.SampleRate;
  const std::string fraction = Decimal(milliseconds % 1000);
  return Decimal(milliseconds / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

TSlotValues ValuesOf(const TSlotRow& row) {
  TSlotValues values;
  if (!row.Judgement.HeaderRead) return values;
  const TStoredHeader& stored = row.Judgement.Stored;
  values.Decoded = stored.Decoded;
  if (!stored.HasFormat) return values;
  values.Rate = stored.Format.SampleRate;
  values.Channels = stored.Format.Channels;
  values.Bits = stored.Format.BitsPerSample;
  if (stored.HasDataSize) values.Duration = Duration(stored.DataSize, stored.Format);
  return values;
}

std::string Cell(const std::optional<std::uint64_t>& value) {
  return value ? Decimal(*value) : std::string(kNone);
}

void JsonNumberOrNull(TJsonWriter& json, const std::optional<std::uint64_t>& value) {
  if (value)
    JsonNumber(json, *value);
  else
    JsonNull(json);
}

// The offsets that more than one non-empty slot has, in ascending order:
// Tollwen writes one file for the slots of each.
std::vector<std::uint32_t> RepeatedOffsets(const TCLUHeader& header) {
  std::vector<std::uint32_t> offsets;
  for (const TSampleEntry& entry : header.Samples)
    if (entry.Size != 0) offsets.push_back(entry.Offset);
  std::vector<std::uint32_t> repeated;
  ForEachRepeated(std::span(offsets), [&repeated](std::uint32_t offset) { repeated.push_back(offset); });
  return repeated;
}

// What every listing of a cluster takes: its open file and size, its table,
// and the offsets that repeat.
struct TSlotSource {
  TFile& File;
  std::uint64_t FileSize = 0;
  const TCLUHeader& Header;
  std::vector<std::uint32_t> Repeated;  // from RepeatedOffsets
};

// Judges every slot in table order and calls visit(row) for each.
template <class TVisit>
void ForEachSlot(TSlotSource& source, TVisit&& visit) {
  const TCLUHeader& header = source.Header;
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    const TSampleEntry& entry = header.Samples[slot];
    const bool isRepeated = entry.Size != 0 && IsRepeated(source.Repeated, entry.Offset);
    visit(TSlotRow{slot, entry, JudgeSlot(source.File, header, source.FileSize, slot), isRepeated});
  }
}

void PrintTable(TSlotSource& source, bool tabSeparated) {
  TListingColumns columns;
  columns.Heading = {"SLOT", "OFFSET", "STORED", "DECODED", "RATE", "CHANNELS", "BITS", "DURATION", "STATUS"};
  columns.MarkedColumn = 1;  // the offset
  PrintListing(columns, tabSeparated, [&](auto&& emit) {
    ForEachSlot(source, [&](const TSlotRow& row) {
      const TSlotValues values = ValuesOf(row);
      const std::string slot = Decimal(row.Slot);
      const std::string offset = Hex8(row.Entry.Offset);
      const std::string stored = Decimal(row.Entry.Size);
      const std::string decoded = Cell(values.Decoded);
      const std::string rate = Cell(values.Rate);
      const std::string channels = Cell(values.Channels);
      const std::string bits = Cell(values.Bits);
      const std::string_view duration = values.Duration ? std::string_view(*values.Duration) : kNone;
      const std::array<std::string_view, 9> cells{
          slot, offset, stored, decoded, rate, channels, bits, duration, SlotStatusName(row.Judgement.Status)};
      emit(TListingCells(cells), row.Repeated);
    });
  });
}

// {"cluster": PATH, "slots": [{"slot", "offset", "name", "stored", "decoded",
// "rate", "channels", "bits", "duration", "status", "repeated"}...]}
void PrintDocument(const std::string& path, TSlotSource& source) {
  TJsonWriter json;
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonText(json, path);
  JsonKey(json, "slots");
  JsonBeginArray(json);
  ForEachSlot(source, [&](const TSlotRow& row) {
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
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
}

// The listing of the cluster's table in the form asked for.
void PrintSlots(const std::string& path, TFile& file, const TCLUHeader& header, TListingForm form) {
  TSlotSource source{file, FileSize(file), header, RepeatedOffsets(header)};
  if (form == TListingForm::Json) {
    PrintDocument(path, source);
    return;
  }
  PrintTable(source, form == TListingForm::TabSeparated);
  if (form == TListingForm::Text && !source.Repeated.empty()) {
    Print("* offset of more than one slot: Tollwen writes the last of them; speech-repack gives all one replacement");
    EndLine();
  }
}

}  // namespace

int RunSpeechList(const TCommandLine& line) {
  TListingForm form = TListingForm::Text;
  if (!ChooseListingForm(line, "speech-list", form)) return kStatusUsage;
  const std::string& path = line.Operands[0];
  TFile file;
  TCLUHeader header;
  LoadSpeechCluster(path, file, header);
  // Memory that runs out on the repeated offsets of a long table is named as the listing's.
  WithHandledFile("the listing of " + path, [&] { PrintSlots(path, file, header, form); });
  return 0;
}
