// The one limit of positions and lengths in every file format here: they
// are signed 32-bit numbers, so a byte at 2^31 or beyond cannot be reached
// and no file, piece or decoded sample may be 2^31 bytes or longer.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kPositionLimit = std::uint64_t{1} << 31;

// The largest position, or length, there can be.
inline constexpr std::uint64_t kLargestPosition = kPositionLimit - 1;
