/*
 * Builds a small archive in memory and derives the expected output lines from the same entries its
 * index lists.
 */
#include "varnock_e2e.h"

#include "expected_lines.h"
#include "programs.h"

TInputs TMaps::Inputs() const {
  return {.Files = {{"idx.rif", Index}, {"maps.clu", Cluster}}};
}

// The suffix .0 is the section's position in the cluster, not its id, which is 2 here.
std::string TMaps::Stdout(const std::string& path) const {
  return FromLine(path) + ResourceLine("0000002A.0", First) + ResourceLine("0000002B.0", Second);
}

// After the 16-byte header, First takes 30 bytes at offset 16 and Second 5000 at 46, so Cluster is
// copied only once both are added.
TMaps MakeMaps(const std::string& name) {
  TMaps maps;
  TClusterFileBuilder builder;
  builder.Bytes = Text("cluster header..");
  const TBytes first = Text("The first map, as plain text.\n");
  const TBytes second = PseudoRandomBytes(5000, 1);
  maps.First = AddResource(builder, 0x2A, first);
  maps.Second = AddResource(builder, 0x2B, second);
  maps.Cluster = builder.Bytes;
  maps.Index = IndexImage({{name, 1, {{2, {maps.First, maps.Second}}}}});
  maps.Outputs = {{"0000002A.0", first}, {"0000002B.0", second}};
  return maps;
}

TBytes OneSectionIndex(const std::string& name, const std::vector<TEntryLayout>& entries) {
  return IndexImage({{name, 1, {{2, entries}}}});
}
