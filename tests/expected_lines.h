// The lines the programs print, as the end-to-end and fault tests expect
// them, and the names of the files they write: every console line ends in
// CR LF, and ids and offsets in names are eight upper-case hexadecimal digits.
#pragma once

#include "archive_writer.h"
#include "speech_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A console line: text, then CR LF.
std::string Line(std::string_view text);

// What either program prints for a command line of the wrong length.
std::string IncorrectLine();

// The line that starts the handling of a matched file.
std::string FromLine(const std::string& path);

// value as eight upper-case hexadecimal digits.
std::string Hex8(std::uint32_t value);

// ---- Varnock

// The file of resource id from the section of the given number.
std::string ResourceName(std::uint32_t id, unsigned section = 0);

// The line of a resource, printed before it is copied.
std::string ResourceLine(const std::string& name, std::uint32_t offset, std::uint32_t size);
std::string ResourceLine(const std::string& name, const TEntryLayout& entry);
// The same for a resource of the first section, named by its id.
std::string ResourceLine(const TEntryLayout& entry);

// ---- Tollwen

// The file of the sample at a table offset.
std::string WavName(std::uint32_t offset);

std::string NotValidLine(const std::string& path);

// The start of a sample's line, as it stands while the sample is read and
// decoded; and the whole line, once the decoded image of that many bytes is made.
std::string OpenSampleLine(std::uint32_t offset, std::uint32_t size);
std::string OpenSampleLine(const TSpeechTableEntry& entry);
std::string SampleLine(std::uint32_t offset, std::uint32_t size, std::size_t decoded);
std::string SampleLine(const TSpeechTableEntry& entry, std::size_t decoded);
