// What a file's bytes read as, for the messages that name the command a
// file was meant for: a speech cluster given where an index goes, or an
// index where a speech cluster goes. Pure functions of what they read;
// sources of their own may be read from any thread.
#pragma once

#include "byte_source.h"
#include "clu_header.h"

#include <cstdint>
#include <string>

// Whether a speech cluster's table makes sense in a file of fileSize bytes:
// it lies after the header's two offsets and holds at least one non-empty
// slot, and every non-empty slot's stored bytes lie inside the file.
bool HoldsItsSamples(const TCLUHeader& header, std::uint64_t fileSize);

// Whether the bytes at the source's start are a speech cluster by the test
// above: a valid header whose table holds its samples.
bool ReadsAsSpeechCluster(TSource& source);

// An index's fields may end this many bytes (padding) before the file does.
inline constexpr std::uint64_t kIndexSlack = 16;

// Whether the bytes at the source's start are a resource index: a valid
// index of at least one cluster whose last field ends at the end of the file
// or fewer than kIndexSlack bytes before it. An index has no signature, but
// its counts chain its fields together, so that other bytes read as one and
// end there by chance almost never.
bool ReadsAsResourceIndex(TSource& source);

// The same tests on the file at path from its first byte; false when it
// cannot be opened.
bool FileReadsAsSpeechCluster(const std::string& path);
bool FileReadsAsResourceIndex(const std::string& path);
