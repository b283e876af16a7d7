// clustertool speech-list: every slot of a speech cluster's table, in table
// order, with the name Tollwen gives its output, its sizes and the format
// its header declares.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_or_fail.h"
#include "listing.h"
#include "positions.h"
#include "speech_cluster.h"

#include <map>

namespace {

constexpr std::string_view kNone = "-";

struct TSlotRow {
  std::string Slot;
  std::string Offset;
  std::string Stored;
  std::string Decoded{kNone};
  std::string Rate{kNone};
  std::string Channels{kNone};
  std::string Bits{kNone};
  std::string Duration{kNone};
  std::string Status;
  bool Repeated = false;
};

// Seconds with three decimals, from the data size and the format; none when
// the format gives no frame size or rate.
std::string Duration(std::uint32_t dataSize, const TWaveFormat& format) {
  if (format.BlockAlign == 0 || format.SampleRate == 0) return std::string(kNone);
  const std::uint64_t frames = dataSize / format.BlockAlign;
  const std::uint64_t milliseconds = frames * 1000 / format.SampleRate;
  const std::string fraction = Decimal(milliseconds % 1000);
  return Decimal(milliseconds / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

TSlotRow Row(TFile& file, const TCLUHeader& header, std::uint64_t fileSize, std::size_t slot) {
  const TSampleEntry& entry = header.Samples[slot];
  TSlotRow row;
  row.Slot = Decimal(slot);
  row.Offset = Hex8(entry.Offset);
  row.Stored = Decimal(entry.Size);
  if (entry.Size == 0) {
    row.Status = "empty";
    return row;
  }
  switch (PlaceOfSample(header, entry, fileSize)) {
    case TSamplePlace::BeyondPositions:
      row.Status = "beyond 2 GiB";
      return row;
    case TSamplePlace::PastEnd:
      row.Status = "past end";
      return row;
    case TSamplePlace::Inside:
      break;
  }
  const TStoredHeader stored = StoredHeaderOf(file, header, entry);
  row.Decoded = Decimal(stored.Decoded);
  if (!stored.HasDataSize)
    row.Status = "no data";  // Tollwen writes an empty file
  else if (stored.Decoded > kLargestPosition)
    row.Status = "too large";  // Tollwen stops there
  else
    row.Status = "ok";
  if (stored.HasFormat) {
    row.Rate = Decimal(stored.Format.SampleRate);
    row.Channels = Decimal(stored.Format.Channels);
    row.Bits = Decimal(stored.Format.BitsPerSample);
    if (stored.HasDataSize) row.Duration = Duration(stored.DataSize, stored.Format);
  }
  return row;
}

}  // namespace

int RunSpeechList(const TCommandLine& line) {
  const std::string& path = line.Operands[0];
  TFile file;
  TCLUHeader header;
  LoadSpeechCluster(path, file, header);
  const std::uint64_t fileSize = FileSize(file);

  std::vector<TSlotRow> rows;
  std::map<std::uint32_t, std::size_t> written;  // non-empty slots at each offset: Tollwen writes one file for them
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    rows.push_back(Row(file, header, fileSize, slot));
    if (header.Samples[slot].Size != 0) ++written[header.Samples[slot].Offset];
  }
  bool anyRepeated = false;
  for (std::size_t slot = 0; slot < rows.size(); ++slot) {
    const TSampleEntry& entry = header.Samples[slot];
    rows[slot].Repeated = entry.Size != 0 && written[entry.Offset] > 1;
    anyRepeated = anyRepeated || rows[slot].Repeated;
  }

  TListing listing;
  listing.Heading = {"SLOT", "OFFSET", "STORED", "DECODED", "RATE", "CHANNELS", "BITS", "DURATION", "STATUS"};
  listing.MarkedColumn = 1;  // the offset
  for (const TSlotRow& row : rows) {
    listing.Rows.push_back(
        {row.Slot, row.Offset, row.Stored, row.Decoded, row.Rate, row.Channels, row.Bits, row.Duration, row.Status});
    listing.Repeated.push_back(row.Repeated);
  }
  const bool tabSeparated = HasOption(line, "--tsv");
  PrintListing(listing, tabSeparated);
  if (tabSeparated) return 0;
  if (anyRepeated) {
    Print("* offset of more than one slot: Tollwen writes the last of them; speech-repack gives all one replacement");
    EndLine();
  }
  return 0;
}
