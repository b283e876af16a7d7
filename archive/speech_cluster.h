// A speech cluster as clustertool's speech commands take it (clu_header.h):
// why one is not valid, its stored samples' headers, and how formats are shown.
// Safe from any thread: a cluster is read at positions.
#pragma once

#include "clu_header.h"
#include "file.h"
#include "stored_sample.h"
#include "wave_format.h"

#include <cstdint>
#include <string>

// What the speech commands and the viewer say of a file whose header does
// not read as a speech cluster's (an outcome NotValid or Unbacked of
// ReadCLUHeader, whose header holds the offsets it read): kNotValidSpeech,
// then the reason, with the numbers that break the check: the size of the
// file, of fileSize bytes, and where its table would start and end.
inline constexpr std::string_view kNotValidSpeech = "not a valid speech CLU file: ";
std::string NotValidSpeechReason(const TOutcome& outcome, const TCLUHeader& header, std::uint64_t fileSize);

// What the header of a stored sample that lies inside its file says, read
// at positions of the cluster (so that several threads may read at once);
// a failed read is the outcome.
TOutcome ReadStoredHeaderOf(const TFile& cluster, const TCLUHeader& header, const TSampleEntry& entry,
                            TStoredHeader& stored);

// "tag 1, 22050 Hz, 1 channel, 16 bits": how messages show a format.
std::string DescribeFormat(const TWaveFormat& format);
