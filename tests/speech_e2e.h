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

// The stored bytes of a slot, as Tollwen reads them.
TBytes StoredBytes(const TBytes& cluster, const TClusterTable& table, std::size_t slot);

// Runs Tollwen in the empty folder folder on cluster (a path that works from
// there, written with '/'; the program is given it with its own separator)
// and expects for every non-empty slot of table, in table order, its
// line and images[slot] written as HHHHHHHH.wav of its offset (a later slot
// replacing an earlier one's file), and nothing else.
void ExpectTollwenGives(const std::filesystem::path& folder, const std::string& cluster, const TClusterTable& table,
                        const std::vector<TBytes>& images);
