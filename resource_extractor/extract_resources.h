// Looking a cluster file up in the index and copying its resources out, each
// into a file of its own in the current directory named
// HEX8(Id) "." section-number.
#pragma once

#include "file.h"
#include "rif.h"

#include <string>

inline constexpr std::size_t CopyBlockSize = 65536;

// The name a cluster file is looked up by: the last component of its full
// path name, cut before its last '.'.
std::string ClusterBaseName(const std::string& path);

// The first cluster of index whose name equals the base name of path, both
// upper-cased; -1 when there is none.
int FindCluster(const TRIFInfo& index, const std::string& path);

// Prints "PATH does not match INDEX" for a cluster file whose base name no
// cluster of the index has, without ending the line.
void PrintDoesNotMatch(const std::string& path, const std::string& indexPath);

// The output name of a resource: its id as 8 hexadecimal digits, '.', and the
// zero-based section number.
std::string ResourceFileName(std::uint32_t id, std::size_t section);

// Writes every resource of cluster k of index, read from the open cluster
// file, printing one line per resource before its file is created.
void ExtractCluster(const TRIFInfo& index, int k, TFile& cluster);
