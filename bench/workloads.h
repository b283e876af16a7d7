// The benchmark workloads, made with fixed seeds: the archives the tools
// read and, for each, the list of files the tools write.
#pragma once

#include "archive_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct TOutputFile {
  std::string Name;
  std::uint64_t Size = 0;
};

enum class TWorkloadKind { LargeResources, SmallResources, Speech };

// A workload, scaled down by Divider: the large one keeps its 16 resources,
// each 1/Divider of the size; the small one keeps its 20 clusters with
// 1/Divider of the resources in each; speech has 1/Divider of the samples.
// What is left is the start of the undivided workload, so a divider of 1
// is the full workload and growth between dividers can be compared.
struct TWorkload {
  TWorkloadKind Kind = TWorkloadKind::LargeResources;
  std::uint32_t Divider = 1;
};

// Reads "large", "small" or "speech", optionally followed by ":DIVIDER".
bool ParseWorkload(const std::string& text, TWorkload& workload);

// The output files of a workload, in the order the tool writes them; cheap,
// no content is made.
std::vector<TOutputFile> ExpectedOutputs(const TWorkload& workload);

// Writes the workload's archive into folder/archive and the files the tool
// must write into folder/expected.
void WriteWorkload(const TWorkload& workload, const std::string& folder);
