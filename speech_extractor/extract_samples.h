// Writing the samples of a speech cluster out, each decoded into a WAVE file
// of its own in the current directory named HEX8(Offset) ".wav".
#pragma once

#include "clu_header.h"
#include "file.h"

#include <string>

std::string SampleFileName(std::uint32_t offset);

// Writes every non-empty sample of header, read from the open cluster file,
// in table order, each with its progress line.
void ExtractSamples(const TCLUHeader& header, TFile& cluster);
