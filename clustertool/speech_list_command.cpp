// clustertool speech-list: every slot of a speech cluster's table, in table
// order, with the name Tollwen gives its output, its sizes and the format
// its header declares; for a terminal (with a line of totals under the
// table), tab-separated or as a JSON document,
// each row printed as its slot is judged (a table judges them twice, first
// for the largest value of each column, its widths).
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "fail.h"
#include "file_or_fail.h"
#include "json.h"
#include "listing.h"
#include "listing_form.h"
#include "run.h"
#include "speech_cluster.h"
#include "speech_slot_rows.h"
#include "speech_slots.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kNone = "-";

std::string Cell(const std::optional<std::uint64_t>& value) {
  return value ? Decimal(*value) : std::string(kNone);
}

// Judges every slot in table order and calls visit(row) for each; a failed
// read ends the run.
template <class TVisit>
void ForEachSlotOrFail(TSlotSource& source, const std::string& path, TVisit&& visit) {
  if (const TOutcome outcome = ForEachSlot(source, visit); !IsValid(outcome)) FailOn(outcome, path);
}

// The slots of the table and their sizes added up, for the line under it.
struct TSlotTotals {
  std::size_t Slots = 0;
  std::uint64_t Stored = 0;
  std::uint64_t Decoded = 0;  // of the slots that have a decoded size
};

// The columns of speech-list's table.
enum : std::size_t {
  kSlotColumn,
  kOffsetColumn,
  kStoredColumn,
  kDecodedColumn,
  kRateColumn,
  kChannelsColumn,
  kBitsColumn,
  kDurationColumn,
  kStatusColumn
};

// Widens the columns to the rows of the table, from the slots' largest
// values, each written once (a missing value's "-" is as wide as a digit).
void MeasureSlots(const TListingColumns& columns, TSlotSource& source, const std::string& path, TColumnWidths& widths) {
  bool any = false;
  std::uint64_t lastSlot = 0;
  std::uint64_t stored = 0;
  std::uint64_t decoded = 0;
  std::uint64_t rate = 0;
  std::uint64_t channels = 0;
  std::uint64_t bits = 0;
  std::size_t duration = kNone.size();
  std::size_t status = 0;
  ForEachSlotOrFail(source, path, [&](const TSlotRow& row) {
    const TSlotValues values = ValuesOf(row);
    any = true;
    lastSlot = row.Slot;
    stored = std::max<std::uint64_t>(stored, row.Entry.Size);
    decoded = std::max(decoded, values.Decoded.value_or(0));
    rate = std::max(rate, values.Rate.value_or(0));
    channels = std::max(channels, values.Channels.value_or(0));
    bits = std::max(bits, values.Bits.value_or(0));
    if (values.Duration) duration = std::max(duration, values.Duration->size());
    status = std::max(status, SlotStatusName(row.Judgement.Status).size());
  });
  if (!any) return;
  WidenColumn(columns, kSlotColumn, Decimal(lastSlot).size(), widths);
  WidenColumn(columns, kOffsetColumn, Hex8(0).size(), widths);
  WidenColumn(columns, kStoredColumn, Decimal(stored).size(), widths);
  WidenColumn(columns, kDecodedColumn, Decimal(decoded).size(), widths);
  WidenColumn(columns, kRateColumn, Decimal(rate).size(), widths);
  WidenColumn(columns, kChannelsColumn, Decimal(channels).size(), widths);
  WidenColumn(columns, kBitsColumn, Decimal(bits).size(), widths);
  WidenColumn(columns, kDurationColumn, duration, widths);
  WidenColumn(columns, kStatusColumn, status, widths);
}

void PrintTable(TSlotSource& source, const std::string& path, bool tabSeparated) {
  TListingColumns columns;
  columns.Heading = {"SLOT", "OFFSET", "STORED", "DECODED", "RATE", "CHANNELS", "BITS", "DURATION", "STATUS"};
  columns.MarkedColumn = kOffsetColumn;
  TSlotTotals totals;
  PrintListing(
      columns, tabSeparated, [&](TColumnWidths& widths) { MeasureSlots(columns, source, path, widths); },
      [&](auto&& emit) {
        ForEachSlotOrFail(source, path, [&](const TSlotRow& row) {
          const TSlotValues values = ValuesOf(row);
          ++totals.Slots;
          totals.Stored += row.Entry.Size;
          totals.Decoded += values.Decoded.value_or(0);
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
  if (tabSeparated) return;
  Print(Counted(totals.Slots, "slot", "slots") + ", " + Counted(totals.Stored, "byte", "bytes") + " stored, " +
        Counted(totals.Decoded, "byte", "bytes") + " decoded");
  EndLine();
}

// The listing of the cluster's table in the form asked for.
void PrintSlots(const std::string& path, TFile& file, const TCLUHeader& header, TListingForm form) {
  TSource reader = StreamSource(file);
  TSlotSource source{reader, FileSize(file), header, RepeatedOffsets(header)};
  if (form == TListingForm::Json) {
    TJsonWriter json = TJsonWriter::ToConsole();
    if (const TOutcome outcome = JsonSlotDocument(json, path, source); !IsValid(outcome)) FailOn(outcome, path);
    return;
  }
  PrintTable(source, path, form == TListingForm::TabSeparated);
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
