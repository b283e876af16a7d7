// A stored sample of a speech cluster (clu_header.h): where Tollwen reads a
// slot's bytes from, reading them, and what the header of a stored image
// says. Readers keep no state: any number may run at once on sources of
// their own.
#pragma once

#include "byte_source.h"
#include "clu_header.h"
#include "decoder.h"
#include "outcome.h"
#include "wave_format.h"

#include <cstdint>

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

// Reads a slot's stored bytes into stored, as Tollwen does: a position of
// 2^31 or more is refused as the system refuses it ("seek"), bytes that run
// past fileSize are unbacked (found before stored grows), a short read too.
TOutcome ReadStoredSample(TSource& source, const TCLUHeader& header, const TSampleEntry& entry, std::uint64_t fileSize,
                          TBuffer& stored);

// What the header of a stored sample that lies inside its file says.
struct TStoredHeader {
  bool HasDataSize = false;    // a "data" tag with its whole size field: Tollwen decodes it
  std::uint32_t DataSize = 0;  // as declared
  std::uint64_t Decoded = 0;   // the decoded length; 0 without a data size
  bool HasFormat = false;
  TWaveFormat Format;
};

// Reads as much of a stored sample that lies inside its file as its header
// takes (all of it when it has no data tag).
TOutcome ReadStoredHeader(TSource& source, const TCLUHeader& header, const TSampleEntry& entry, TStoredHeader& result);
