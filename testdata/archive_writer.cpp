/*
 * Builds index images, cluster file bytes and repeatable filler in memory, and moves whole files
 * to and from disk. The Put and Append helpers only add at the end of a buffer, so the order of
 * calls is the layout of the image. AddResource has to run before IndexImage, because the entries
 * it returns carry the offsets that the index stores.
 */
#include "archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

void PutLE16(TBytes& out, std::uint16_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void PutLE32(TBytes& out, std::uint32_t value) {
  // The lowest byte goes first: 0x12345678 is written as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void Append(TBytes& out, const TBytes& bytes) {
  // The source must be another buffer than out, since a vector cannot insert a range of itself.
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void Append(TBytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

TBytes Text(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

TBytes Le32(std::uint32_t value) {
  TBytes bytes;
  PutLE32(bytes, value);
  return bytes;
}

TBytes Slice(const TBytes& bytes, std::size_t from, std::size_t count) {
  // The caller must keep from + count within bytes; the range is not checked here.
  return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes bytes;
  for (const TBytes& part : parts) Append(bytes, part);
  return bytes;
}

void PatchLE32(TBytes& bytes, std::size_t position, std::uint32_t value) {
  // at() throws std::out_of_range past the end, but the bytes patched before that point stay
  // changed.
  for (std::size_t i = 0; i < 4; ++i) bytes.at(position + i) = static_cast<unsigned char>(value >> (8 * i));
}

TBytes IndexImage(const std::vector<TClusterLayout>& clusters) {
  TBytes out;
  PutLE32(out, static_cast<std::uint32_t>(clusters.size()));
  for (const TClusterLayout& cluster : clusters) PutLE32(out, cluster.HeaderValue);
  for (const TClusterLayout& cluster : clusters) {
    TBytes name(32, 0);
    // A longer name is cut at 32 bytes, and one of exactly 32 has no zero after it.
    std::copy_n(cluster.Name.begin(), std::min<std::size_t>(cluster.Name.size(), 32), name.begin());
    Append(out, name);
    PutLE32(out, static_cast<std::uint32_t>(cluster.Sections.size()));
    for (const TSectionLayout& section : cluster.Sections) PutLE32(out, section.HeaderValue);
    for (const TSectionLayout& section : cluster.Sections) {
      PutLE32(out, static_cast<std::uint32_t>(section.Entries.size()));
      for (const TEntryLayout& entry : section.Entries) PutLE32(out, entry.Id);
      for (const TEntryLayout& entry : section.Entries) {
        PutLE32(out, entry.Offset);
        PutLE32(out, entry.Size);
      }
    }
  }
  return out;
}

TEntryLayout AddResource(TClusterFileBuilder& builder, std::uint32_t id, const TBytes& data) {
  // The offset is taken before the data is appended, so bytes already in the builder, such as a
  // leading gap, count towards it. Empty data gets size 0, and the next resource then has the same
  // offset.
  TEntryLayout entry{id, static_cast<std::uint32_t>(builder.Bytes.size()), static_cast<std::uint32_t>(data.size())};
  Append(builder.Bytes, data);
  return entry;
}

TBytes PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  TBytes out(count);
  // The added 1 keeps seed 0 from starting at state zero, which the shifts below would never
  // leave.
  std::uint32_t state = seed * 2654435761u + 1;
  for (unsigned char& byte : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<unsigned char>(state >> 24);
  }
  return out;
}

void WriteFileBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // at the end.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

TBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TManyClusters ManySmallClusters(std::size_t count, std::uint32_t seed) {
  TManyClusters archive;
  std::vector<TClusterLayout> layout;
  for (std::size_t n = 0; n < count; ++n) {
    char number[32];
    std::snprintf(number, sizeof number, "%04lu", static_cast<unsigned long>(n));
    TClusterFileBuilder file;
    const auto id = static_cast<std::uint32_t>(0x100 + n);
    // The remainder is 0 to 60; with n = 3 and seed = 1 it is 22, which gives 62 bytes.
    const TBytes data = PseudoRandomBytes(40 + (n * 7 + seed) % 61, seed + static_cast<std::uint32_t>(n));
    // AddResource fills file.Bytes here, so this has to come before the move below.
    layout.push_back({std::string("C") + number, 1, {{1, {AddResource(file, id, data)}}}});
    archive.ClusterFiles.emplace_back(std::string("c") + number + ".clu", std::move(file.Bytes));
  }
  archive.Index = IndexImage(layout);
  return archive;
}
