// The resource index reader, the cluster lookup and the extraction, with the
// input as both the index and the cluster file.
#include "extract_resources.h"
#include "fuzz_support.h"
#include "resource_names.h"
#include "rif.h"

#include <new>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PrepareFuzzProcess();
  const TMemoryFile input(data, size);
  const TAllocationLimit limit(std::size_t{8} << 20);
  try {
    TFile indexFile;
    if (OpenForReading(indexFile, input.Path) != 0) std::abort();
    TRIFInfo index;
    TSource source = StreamSource(indexFile);
    TOpenInputs inputs;
    AddOpenInput(inputs, indexFile);
    if (IsValid(ReadRIF(source, index)) && !index.Clusters.empty()) {
      // Look the first cluster up by a path of its own name, then extract it.
      const std::string path = "dir/" + ClusterName(index.Clusters[0]) + ".dat";
      const TClusterNames names = ClusterNamesOf(index);
      const int k = FindCluster(names, path);
      if (k < 0 && path.find('/', 4) == std::string::npos) std::abort();  // its own name must match
      (void)FindCluster(names, input.Path);
      TFile cluster;
      if (OpenForReading(cluster, input.Path) != 0) std::abort();
      ExtractCluster(index, k < 0 ? 0 : k, cluster, inputs);
    }
  } catch (const TRunFailure&) {
  } catch (const std::bad_alloc&) {  // the run frame reports it and ends the run
  }
  EmptyScratchDirectory();
  return 0;
}
