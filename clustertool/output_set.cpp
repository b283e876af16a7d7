#include "output_set.h"

#include "fail.h"
#include "platform.h"

#include <vector>

namespace {

struct TOutput {
  std::string Temporary;
  std::string Final;
};

// One list for the run, which the failure path reads to remove the files.
std::vector<TOutput> gOutputs;

void RemoveTemporaries() {
  for (const TOutput& output : gOutputs) (void)OsRemove(output.Temporary);
}

}  // namespace

void PrepareOutputFolder(const std::string& folder) {
  const TOsError error = OsMakeDirectory(folder);
  if (error != 0 && !OsNameTaken(error)) FailOs("make folder", folder, error);
  // Whatever holds the name must be a folder that can be read.
  std::vector<TOsEntry> entries;
  const TOsError listing = OsListDirectory(folder, entries);
  if (listing != 0) FailOs("read directory", folder, listing);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == kOsDirectorySeparator || last == '/') return folder + name;
  return folder + kOsDirectorySeparator + name;
}

void CreateTemporaryFor(TFile& file, const std::string& finalPath) {
  SetFailureCleanup(RemoveTemporaries);
  // Room first, so that the list can always take the name of a file made.
  gOutputs.reserve(gOutputs.size() + 1);
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string temporary = finalPath + ".clustertool-" + std::to_string(attempt) + ".tmp";
    TOsHandle handle = kNoHandle;
    const TOsError error = OsCreateNew(temporary, handle);
    if (OsNameTaken(error)) continue;
    if (error != 0) FailOs("create", temporary, error);
    gOutputs.push_back({std::move(temporary), finalPath});
    file.Handle = handle;
    file.Path = gOutputs.back().Temporary;
    file.Position = 0;
    return;
  }
  Fail("create", finalPath, "every temporary name beside it is taken");
}

void CommitOutputs() {
  for (std::size_t i = 0; i < gOutputs.size(); ++i) {
    const TOsError error = OsRename(gOutputs[i].Temporary, gOutputs[i].Final);
    if (error != 0) {
      // Those renamed already stay; the others are removed by the failure path.
      gOutputs.erase(gOutputs.begin(), gOutputs.begin() + static_cast<std::ptrdiff_t>(i));
      FailOs("rename", gOutputs.front().Final, error);
    }
  }
  gOutputs.clear();
}
