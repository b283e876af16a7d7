// Writes speech clusters of our own: coded 16-bit sample data (by the
// product's encoder), WAVE images, and cluster files holding stored samples.
#pragma once

#include "archive_writer.h"

#include <cstdint>
#include <vector>

// Codes 16-bit sample data (an even number of bytes) as the product's
// encoder does (encoder.h), every sample, zeros at the end too. With
// zeroWords set, a zero control word is put in before every fifth block.
TBytes EncodeRLE(const TBytes& samples, bool zeroWords = false);

// A WAVE image: "RIFF", size, "WAVE", a 16-byte PCM format chunk, then a
// "data" chunk declaring dataSize and holding data. Extra chunks, if any, go
// between the format and the data chunk.
TBytes WaveImage(const TBytes& data, std::uint32_t dataSize, std::uint16_t channels = 1, std::uint32_t rate = 22050,
                 const TBytes& extraChunks = {}, std::uint16_t bits = 16);

// A plain WAVE image of samples, and the stored (coded) image that decodes to it.
TBytes PlainWave(const TBytes& samples);
TBytes StoredWave(const TBytes& samples, bool zeroWords = false);

struct TSpeechTableEntry {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

struct TSpeechCluster {
  TBytes Bytes;
  std::vector<TSpeechTableEntry> Table;  // in table order
};

// A speech cluster's start: DataOffset, TableOffset, then rest as it stands.
TBytes SpeechHeader(std::uint32_t dataOffset, std::uint32_t tableOffset, const TBytes& rest = {});

// The bytes of table entries, in the order given.
TBytes SpeechTable(const std::vector<TSpeechTableEntry>& table);

// A speech cluster laid out by hand: the two offsets, gap, the table as
// given, then data, so that TableOffset is 8 + gap and DataOffset follows
// the table.
TBytes SpeechFile(const std::vector<TSpeechTableEntry>& table, const TBytes& data, const TBytes& gap = {});

// A speech cluster: the 8-byte header, gap filler bytes, the table, then the
// stored samples. An empty sample makes an empty slot. Samples are stored in
// reverse table order when reversed is set, so storage order differs from
// table order.
TSpeechCluster SpeechClusterImage(const std::vector<TBytes>& samples, std::uint32_t gap = 0, bool reversed = false);

// 16-bit mono test signals: a tone with silences (runs), and noise (literals).
TBytes ToneWithSilence(std::size_t count, std::uint32_t seed);

// Speech-like sound: bursts of a few hundred milliseconds, each a decaying
// mix of tones with a little noise, between silences and near-silences of
// varying length. count frames of channels samples of bits (8 or 16) each,
// as a WAVE file holds them (8-bit unsigned around 128, 16-bit signed).
TBytes SpeechBursts(std::size_t count, std::uint32_t seed, std::uint16_t channels = 1, std::uint16_t bits = 16);
