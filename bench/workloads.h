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

enum class TWorkloadKind { LargeResources, MediumResources, SmallResources, Speech, Entries, LongSpeech, Clusters };

// The workloads: large, 16 resources of 64 MiB in 2 clusters; medium, 4000
// resources of 16 KiB to 256 KiB in 4 clusters (around the size from which
// Varnock copies inside the system); small, 100 000 resources of 64 B to
// 8 KiB in 20 clusters; speech, 20 000 samples in one speech cluster;
// entries, 1 000 000 resources of 64 to 640 bytes in 4 clusters, an index
// of 12 MB for the commands that walk every entry; longspeech, one speech
// cluster holding one sample of 64 MiB decoded, for the throughput of one
// long download; clusters, 2 000 clusters of one resource of 40 to 100
// bytes each (ManySmallClusters), for the repacks of many small files.
// A workload is scaled down by Divider: the large one keeps its 16
// resources, each 1/Divider of the size; medium, small and entries keep
// their clusters with 1/Divider of the resources in each; speech has
// 1/Divider of the samples; longspeech's sample is 1/Divider as long;
// clusters has 1/Divider of the clusters. What is left is the start of the
// undivided workload, so a divider of 1 is the full workload and growth
// between dividers can be compared. Speech, entries and clusters are scaled
// up by Multiplier: Multiplier times the samples, the entries of each
// cluster or the clusters, the first of them those of the undivided
// workload.
struct TWorkload {
  TWorkloadKind Kind = TWorkloadKind::LargeResources;
  std::uint32_t Divider = 1;
  std::uint32_t Multiplier = 1;
};

// Reads "large", "medium", "small", "speech", "entries", "longspeech" or
// "clusters", optionally followed by ":DIVIDER"; or "speech*MULTIPLIER",
// "entries*MULTIPLIER" or "clusters*MULTIPLIER".
bool ParseWorkload(const std::string& text, TWorkload& workload);

// The output files of a workload, in the order the tool writes them; cheap,
// no content is made.
std::vector<TOutputFile> ExpectedOutputs(const TWorkload& workload);

// Writes the workload's archive into folder/archive and the files the tool
// must write into folder/expected; for entries and clusters the archive
// alone, since they are made for the index commands and the repacks, not
// for extraction (ExpectedOutputs gives none for clusters).
void WriteWorkload(const TWorkload& workload, const std::string& folder);
