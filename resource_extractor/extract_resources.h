// Varnock's extraction step: copies every resource of one cluster file out,
// each into a file of its own in the current directory named
// HEX8(Id) "." section-number, printing a line for each.
#pragma once

#include "file.h"
#include "rif.h"

#include <cstddef>

inline constexpr std::size_t CopyBlockSize = 65536;

// Writes every resource of cluster k of index, read from the open cluster
// file, printing one line per resource before its file is created; no
// output replaces one of inputs.
void ExtractCluster(const TRIFInfo& index, int k, TFile& cluster, const TOpenInputs& inputs);
