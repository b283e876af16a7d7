// What the end-to-end tests of clustertool's speech commands share: the
// program and its lines, stored images made and decoded by the product's own
// coder, a cluster's table read back from its bytes, and the check that
// Tollwen on a cluster gives exactly the images expected of it. The same
// tests run on a Windows build under wine (programs.h).
#pragma once

#include "archive_writer.h"
#include "program_commands.h"
#include "run_program.h"
#include "speech_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Runs clustertool in folder with the programs' environment added.
TRunResult RunClustertoolIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

// The run ended with status, printed nothing and reported on standard error
// a line of clustertool's that holds named.
void ExpectRefused(const TRunResult& result, int status, const std::string& named);

// The lines as clustertool prints them, each with its platform's line end.
std::string ToolLines(const std::vector<std::string>& lines);

// A WAVE image of data in a format: channels, bits per sample, rate.
TBytes Wave(const TBytes& data, std::uint16_t channels = 1, std::uint16_t bits = 16, std::uint32_t rate = 22050,
            const TBytes& extraChunks = {});

// The stored image of a WAVE file that the encoder takes; and what Tollwen
// decodes a stored image to.
TBytes StoredImage(const TBytes& wave);
TBytes DecodedImage(const TBytes& stored);

struct TClusterTable {
  std::uint32_t DataOffset = 0;
  std::uint32_t TableOffset = 0;
  std::vector<TSpeechTableEntry> Entries;
};

TClusterTable ReadTable(const TBytes& cluster);

// A speech cluster whose table starts at tableOffset, below 8, so that its
// first entry lies over the header: that entry's Offset and Size are the
// header's bytes from tableOffset on and then firstEntryTail (tableOffset
// bytes, the file's bytes from 8). The other entries follow, then data;
// DataOffset is the end of the table.
TBytes ClusterOverTheHeader(std::uint32_t tableOffset, const TBytes& firstEntryTail,
                            const std::vector<TSpeechTableEntry>& more, const TBytes& data);

// A cluster with every kind of slot, stored one after another:
//   slot 0, A at 0: 16-bit mono at 22050 Hz, 2205 frames: five different
//     samples (a literal block of 12 bytes) and 2200 equal ones (a run of 4):
//     60 bytes stored, 4454 decoded, 0.100 s;
//   slot 1: empty, at 0;
//   slot 2, B at 60 (3C): 8-bit stereo at 11025 Hz, 1103 frames of silence
//     (128): one run, 48 bytes stored, 2250 decoded, 0.100 s;
//   slot 3: A again;
//   slot 4, C at 108 (6C): 11 bytes without a data tag: Tollwen writes an empty file;
//   slot 5, D at 119 (77): a tag but no format chunk, 24 bytes, 24 decoded;
//   slot 6, E at 143 (8F): 44 bytes whose declared data size makes the
//     decoded image 2147483691 bytes, larger than Tollwen makes one;
//   slot 7 at 187 (BB): 10 bytes past the end of the file (187 bytes of data
//     after a table that ends at 80: a file of 267 bytes);
//   slot 8 at 80000000: 4 bytes beyond 2 GiB.
TBytes EveryKindOfSlot();

// The stored bytes of a slot, as Tollwen reads them.
TBytes StoredBytes(const TBytes& cluster, const TClusterTable& table, std::size_t slot);

// Runs Tollwen in the empty folder folder on cluster (a path that works from
// there, written with '/'; the program is given it with its own separator)
// and expects for every non-empty slot of table, in table order, its
// line and images[slot] written as HHHHHHHH.wav of its offset (a later slot
// replacing an earlier one's file), and nothing else.
void ExpectTollwenGives(const std::filesystem::path& folder, const std::string& cluster, const TClusterTable& table,
                        const std::vector<TBytes>& images);
