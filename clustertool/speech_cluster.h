// A speech cluster as clustertool's speech commands take it (clu_header.h):
// opening and checking it, where Tollwen looks for each slot's stored bytes,
// and what the header of a stored sample says.
#pragma once

#include <cstdint>
#include <string>

#include "clu_header.h"
#include "file.h"
#include "wave_file.h"

// Opens the cluster and loads its table; one that cannot be opened or is
// not a valid speech cluster ends the run with status 1 and a report.
void LoadSpeechCluster(const std::string& path, TFile& file, TCLUHeader& header);

// The file position Tollwen reads a slot's stored bytes from: the 32-bit
// sum of DataOffset and the slot's Offset.
std::uint32_t SamplePosition(const TCLUHeader& header, const TSampleEntry& entry);

// Where a non-empty slot's stored bytes lie as Tollwen reads them.
enum class TSamplePlace {
  Inside,
  BeyondPositions,  // the position is 2^31 or more, where positions end
  PastEnd,          // the bytes run past the end of the file
};
TSamplePlace PlaceOfSample(const TCLUHeader& header, const TSampleEntry& entry, std::uint64_t fileSize);

// What the header of a stored sample that lies inside its file says.
struct TStoredHeader {
  bool HasDataSize = false;    // a "data" tag with its whole size field: Tollwen decodes it
  std::uint32_t DataSize = 0;  // as declared
  std::uint64_t Decoded = 0;   // the decoded length; 0 without a data size
  bool HasFormat = false;
  TWaveFormat Format;
};

// Reads as much of the stored sample as its header takes (all of it when
// it has no data tag).
TStoredHeader ReadStoredHeader(TFile& cluster, const TCLUHeader& header, const TSampleEntry& entry);

// "tag 1, 22050 Hz, 1 channel, 16 bits": how messages show a format.
std::string DescribeFormat(const TWaveFormat& format);
