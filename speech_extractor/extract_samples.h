// Tollwen's extraction step: writes the samples of a speech cluster out,
// each decoded into a WAVE file of its own in the current directory named
// HEX8(Offset) ".wav", with a progress line for each.
#pragma once

#include "clu_header.h"
#include "file.h"

// Writes every non-empty sample of header, read from the open cluster file,
// in table order, each with its progress line; no output replaces one of inputs.
void ExtractSamples(const TCLUHeader& header, TFile& cluster, const TOpenInputs& inputs);
