#include "output_set.h"

#include "fail.h"
#include "platform.h"

#include <atomic>
#include <vector>

namespace {

struct TOutput {
  std::string Temporary;
  std::string Final;
};

// One list for the run, which the failure path and an interruption read to
// remove the temporaries. Only the entries in [gFirstPending, gMade) are
// temporaries still there; an interruption can come at any moment, so the
// bounds are atomic and an entry counts only once it is whole.
std::vector<TOutput> gOutputs;
std::atomic<std::size_t> gFirstPending{0};
std::atomic<std::size_t> gMade{0};

void RemoveTemporaries() {
  const std::size_t made = gMade.load();
  for (std::size_t i = gFirstPending.load(); i < made; ++i) (void)OsRemove(gOutputs[i].Temporary);
}

}  // namespace

void PrepareOutputFolder(const std::string& folder, std::size_t outputs) {
  gOutputs.reserve(outputs);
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
  OsOnInterrupt(RemoveTemporaries);
  // Room first, so that the list can always take the name of a file made,
  // and never moves while an interruption reads it.
  if (gOutputs.size() == gOutputs.capacity()) Fail("create", finalPath, "more outputs than the run prepared for");
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string temporary = finalPath + ".clustertool-" + std::to_string(attempt) + ".tmp";
    TOsHandle handle = kNoHandle;
    const TOsError error = OsCreateNew(temporary, handle);
    if (OsNameTaken(error)) continue;
    if (error != 0) FailOs("create", temporary, error);
    gOutputs.push_back({std::move(temporary), finalPath});
    gMade.store(gOutputs.size());
    file.Handle = handle;
    file.Path = gOutputs.back().Temporary;
    file.Position = 0;
    return;
  }
  Fail("create", finalPath, "every temporary name beside it is taken");
}

void CommitOutputs() {
  for (std::size_t i = gFirstPending.load(); i < gMade.load(); ++i) {
    const TOsError error = OsRename(gOutputs[i].Temporary, gOutputs[i].Final);
    // Those renamed already stay; the failure path removes the others.
    if (error != 0) FailOs("rename", gOutputs[i].Final, error);
    gFirstPending.store(i + 1);
  }
}
