// Writes resource archives of our own: indexes laid out as given, and
// cluster files that record where each resource went. Shared by the demo, the
// tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using TBytes = std::vector<unsigned char>;

void PutLE16(TBytes& out, std::uint16_t value);
void PutLE32(TBytes& out, std::uint32_t value);
void Append(TBytes& out, const TBytes& bytes);
void Append(TBytes& out, const std::string& text);

// Small pieces of images: the bytes of a text, a value as four little-endian
// bytes, count bytes from position from, and parts one after another.
TBytes Text(std::string_view text);
TBytes Le32(std::uint32_t value);
TBytes Slice(const TBytes& bytes, std::size_t from, std::size_t count);
TBytes Join(std::initializer_list<TBytes> parts);

// Overwrites the four bytes at position with value, little-endian.
void PatchLE32(TBytes& bytes, std::size_t position, std::uint32_t value);

struct TEntryLayout {
  std::uint32_t Id = 0;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

struct TSectionLayout {
  std::uint32_t HeaderValue = 0;
  std::vector<TEntryLayout> Entries;
};

struct TClusterLayout {
  std::string Name;  // up to 32 bytes; shorter names are padded with zeros
  std::uint32_t HeaderValue = 0;
  std::vector<TSectionLayout> Sections;
};

// The bytes of a resource index describing clusters.
TBytes IndexImage(const std::vector<TClusterLayout>& clusters);

// Lays resources out one after another in a cluster file, after an optional
// leading gap, and records where each one went.
struct TClusterFileBuilder {
  TBytes Bytes;
};

// Appends a resource and returns its entry (offset and size; id as given).
TEntryLayout AddResource(TClusterFileBuilder& builder, std::uint32_t id, const TBytes& data);

// An archive of many small clusters, as the tests of a repack's commit and
// the interruption loop use: cluster Cnnnn (n from 0) in the file
// cnnnn.clu, each holding one resource of id 0x100 + n and 40 to 100 bytes.
struct TManyClusters {
  TBytes Index;
  std::vector<std::pair<std::string, TBytes>> ClusterFiles;  // file name, bytes
};
TManyClusters ManySmallClusters(std::size_t count, std::uint32_t seed);

// Deterministic pseudo-random bytes (a fixed generator, the same everywhere).
TBytes PseudoRandomBytes(std::size_t count, std::uint32_t seed);

// Writes bytes to path, replacing it; throws std::runtime_error on failure.
void WriteFileBytes(const std::string& path, const TBytes& bytes);

// Reads a whole file; throws std::runtime_error when it cannot be read.
TBytes ReadFileBytes(const std::string& path);
