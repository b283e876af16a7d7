#include "extract_resources.h"

#include "console.h"
#include "copy.h"
#include "file_or_fail.h"
#include "resource_names.h"

void ExtractCluster(const TRIFInfo& index, int k, TFile& cluster, const TOpenInputs& inputs) {
  // One block for every resource of the cluster file, and one answer of the
  // system on whether it can copy from it.
  TCopyBlock block;
  StartCopyBlock(block, CopyBlockSize);
  const TCLUInfo& info = index.Clusters[static_cast<std::size_t>(k)];
  for (std::size_t s = 0; s < info.Sections.size(); ++s) {
    for (const TResourceEntry& entry : info.Sections[s].Entries) {
      const std::string name = ResourceFileName(entry.Id, s);
      Print("Extracting ");
      Print(name);
      Print(" @ ");
      PrintDecimal(entry.Offset);
      Print(" (");
      PrintDecimal(entry.Size);
      Print(" bytes)");
      EndLine();
      // Positions are signed 32-bit: an offset with its top bit set is refused.
      SeekTo(cluster, static_cast<std::int32_t>(entry.Offset));
      TFile output;
      CreateOutputFile(output, name, inputs);
      CopyBytes(cluster, output, entry.Size, block, entry.Size >= kSystemCopyThreshold);
      CloseOutput(output);
    }
  }
}
