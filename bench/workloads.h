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

enum class TWorkload { LargeResources, SmallResources, Speech };

bool ParseWorkload(const std::string& name, TWorkload& workload);

// The output files of a workload, in the order the tool writes them; cheap,
// no content is made.
std::vector<TOutputFile> ExpectedOutputs(TWorkload workload);

// Writes the workload's archive into folder/archive and the files the tool
// must write into folder/expected.
void WriteWorkload(TWorkload workload, const std::string& folder);
