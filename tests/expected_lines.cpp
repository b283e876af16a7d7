/*
 * Builds the exact text the tests compare with the programs' output: Line ends each whole line,
 * Hex8 underlies the file names, and overloads taking an entry pass its fields on, so that a
 * format is spelled once.
 */
#include "expected_lines.h"

#include <cstdio>

std::string Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return line;
}

std::string IncorrectLine() {
  return Line("Incorrect number of parameters.");
}

std::string FromLine(const std::string& path) {
  return Line("Extracting from " + path + " ...");
}

std::string Hex8(std::uint32_t value) {
  // Eight digits and the terminating zero: 0x2A becomes 0000002A, and the largest value, FFFFFFFF,
  // still fits.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string ResourceName(std::uint32_t id, unsigned section) {
  return Hex8(id) + "." + std::to_string(section);
}

std::string ResourceLine(const std::string& name, std::uint32_t offset, std::uint32_t size) {
  // The offset is decimal here, unlike in a sample's line, where Hex8 writes it.
  return Line("Extracting " + name + " @ " + std::to_string(offset) + " (" + std::to_string(size) + " bytes)");
}

std::string ResourceLine(const std::string& name, const TEntryLayout& entry) {
  return ResourceLine(name, entry.Offset, entry.Size);
}

std::string ResourceLine(const TEntryLayout& entry) {
  return ResourceLine(ResourceName(entry.Id), entry);
}

std::string WavName(std::uint32_t offset) {
  return Hex8(offset) + ".wav";
}

std::string NotValidLine(const std::string& path) {
  return Line(path + " is not a valid speech CLU file.");
}

std::string OpenSampleLine(std::uint32_t offset, std::uint32_t size) {
  // The parenthesis stays open and no CR LF follows, because SampleLine appends the decoded size
  // and the line end to this same prefix.
  return "Extracting @" + Hex8(offset) + " (" + std::to_string(size) + " --> ";
}

std::string OpenSampleLine(const TSpeechTableEntry& entry) {
  return OpenSampleLine(entry.Offset, entry.Size);
}

std::string SampleLine(std::uint32_t offset, std::uint32_t size, std::size_t decoded) {
  return OpenSampleLine(offset, size) + Line(std::to_string(decoded) + " bytes)");
}

std::string SampleLine(const TSpeechTableEntry& entry, std::size_t decoded) {
  return SampleLine(entry.Offset, entry.Size, decoded);
}
