// The speech sample encoder, the way back from the decoder (decoder.h): turns
// a plain WAVE image that CheckWave (wave_file.h) accepts into a stored image
// that DecodeSample gives back byte for byte, with the shortest coded data.
// Pure functions, safe from any thread.
//
// The stored image is the WAVE file's header up to and with the data chunk's
// size field, its RIFF size set to the stored length less 8, then the coded
// data. Only what the coding fixes is used: every control word and sample is
// whole, nothing decodes past the declared data size, and no zero control
// word is written. Zero samples at the end are not coded: the decoder fills
// the rest of the data with zeros (an odd last byte, always 0 here, too).
//
// A run (control word -n, then the sample, n of 1 to 32768) takes 4 bytes
// whatever its length; a literal block (control word n, then n samples, n of
// 1 to 32767) takes 2 + 2n bytes. The shortest series of blocks comes from a
// dynamic programme over the samples in linear time: the cheapest coding of
// the first i samples ends either in the longest run that can end there or
// in a literal block whose best start is kept in a sliding-window minimum.
#pragma once

#include "decoder.h"
#include "wave_file.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLongestRun = 32768;
inline constexpr std::size_t kLongestLiteral = 32767;

// How many of the samples in bytes (2-byte units, an odd last byte left out)
// must be coded: those up to and with the last one that is not zero.
std::size_t SamplesToCode(const std::uint8_t* data, std::size_t bytes);

// The length of the shortest coding of count samples.
std::uint64_t CodedSize(const std::uint8_t* samples, std::size_t count);

// Appends the shortest coding of count samples to out.
void CodeSamples(const std::uint8_t* samples, std::size_t count, TBuffer& out);

// For a WAVE image that check found without fault: the length of its stored
// image, and the stored image itself.
std::uint64_t StoredSize(const TBuffer& wave, const TWaveCheck& check);
void EncodeSample(const TBuffer& wave, const TWaveCheck& check, TBuffer& stored);
