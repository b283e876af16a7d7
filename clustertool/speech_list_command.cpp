// clustertool speech-list: every slot of a speech cluster's table, in table
// order, with the name Tollwen gives its output, its sizes and the format
// its header declares; for a terminal, tab-separated or as a JSON document.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_or_fail.h"
#include "json.h"
#include "listing.h"
#include "run.h"
#include "speech_cluster.h"
#include "speech_slots.h"

#include <map>
#include <optional>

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

void PrintTable(const std::vector<TSlotRow>& rows, bool tabSeparated) {
  TListing listing;
  listing.Heading = {"SLOT", "OFFSET", "STORED", "DECODED", "RATE", "CHANNELS", "BITS", "DURATION", "STATUS"};
  listing.MarkedColumn = 1;  // the offset
  for (const TSlotRow& row : rows) {
    const TSlotValues values = ValuesOf(row);
    listing.Rows.push_back({Decimal(row.Slot), Hex8(row.Entry.Offset), Decimal(row.Entry.Size), Cell(values.Decoded),
                            Cell(values.Rate), Cell(values.Channels), Cell(values.Bits),
                            values.Duration.value_or(std::string(kNone)),
                            std::string(SlotStatusName(row.Judgement.Status))});
    listing.Repeated.push_back(row.Repeated);
  }
  PrintListing(listing, tabSeparated);
}

// {"cluster": PATH, "slots": [{"slot", "offset", "name", "stored", "decoded",
// "rate", "channels", "bits", "duration", "status", "repeated"}...]}
void PrintDocument(const std::string& path, const std::vector<TSlotRow>& rows) {
  TJsonWriter json;
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonText(json, path);
  JsonKey(json, "slots");
  JsonBeginArray(json);
  for (const TSlotRow& row : rows) {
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
  }
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
}

// The listing of the cluster's table in the form asked for.
void PrintSlots(const std::string& path, TFile& file, const TCLUHeader& header, TListingForm form) {
  const std::uint64_t fileSize = FileSize(file);
  std::vector<TSlotRow> rows;
  std::map<std::uint32_t, std::size_t> written;  // non-empty slots at each offset: Tollwen writes one file for them
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    rows.push_back({slot, header.Samples[slot], JudgeSlot(file, header, fileSize, slot), false});
    if (header.Samples[slot].Size != 0) ++written[header.Samples[slot].Offset];
  }
  bool anyRepeated = false;
  for (TSlotRow& row : rows) {
    row.Repeated = row.Entry.Size != 0 && written[row.Entry.Offset] > 1;
    anyRepeated = anyRepeated || row.Repeated;
  }

  if (form == TListingForm::Json) {
    PrintDocument(path, rows);
    return;
  }
  PrintTable(rows, form == TListingForm::TabSeparated);
  if (form == TListingForm::Text && anyRepeated) {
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
  // Memory that runs out on the rows of a long table is named as the listing's.
  WithHandledFile("the listing of " + path, [&] { PrintSlots(path, file, header, form); });
  return 0;
}
