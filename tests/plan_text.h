// A planned file (planned_file.h) as values that tests compare and print:
// each piece as a line of text, each patch as the (offset, size) pair it writes.
#pragma once

#include "planned_file.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// "original 120 +40" for 40 bytes of the input from 120; "replacement
// maps/0000002A.0 +7" and "coded 0000B492.wav +70" name the file by how
// messages show it.
std::vector<std::string> PieceTexts(const TPlannedFile& file);

// Position, offset, size of each patch; a patch that is not 8 bytes fails the test.
using TRangePatchFields = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>;
std::vector<TRangePatchFields> RangePatchFields(const TPlannedFile& file);
std::vector<TRangePatchFields> RangePatchFields(const std::vector<TFilePatch>& patches);
