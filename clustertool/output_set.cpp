#include "output_set.h"

#include "command_line.h"
#include "fail.h"
#include "file_or_fail.h"
#include "platform.h"
#include "text_format.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Where an output stands. Each moves forward only: written under its
// temporary name; the old file of its final name (if any) moved aside;
// placed under its final name.
enum TStage : int { kWritten, kMovedAside, kPlaced };

struct TOutput {
  std::string Temporary;
  std::string Final;
  std::string Aside;  // empty while the old file is where it was, or when there was none
  std::atomic<int> Stage{kWritten};
};

// One list for the run, which the failure path and an interruption read to
// put everything back. An interruption can come at any moment, so an output
// counts only once it is whole (gMade), its stage is atomic, and the list
// never grows past the room made at the start.
std::unique_ptr<TOutput[]> gOutputs;
std::size_t gRoom = 0;
std::atomic<std::size_t> gMade{0};
std::atomic<bool> gCommitted{false};
// The folders below the output folder that the run made, parents first;
// like the outputs, one counts only once it is made.
std::unique_ptr<std::string[]> gFolders;
std::atomic<std::size_t> gFoldersMade{0};

// Puts the output folder back as it was before the run: the new files go,
// the old ones come back to their names, the folders made go. Allocates
// nothing.
void PutBack() {
  if (gCommitted.load()) return;
  for (std::size_t i = gMade.load(); i-- > 0;) {
    TOutput& output = gOutputs[i];
    const int stage = output.Stage.load();
    if (stage == kPlaced) (void)OsRemove(output.Final);
    if (stage >= kMovedAside && !output.Aside.empty()) (void)OsRename(output.Aside, output.Final);
    (void)OsRemove(output.Temporary);
  }
  for (std::size_t i = gFoldersMade.load(); i-- > 0;) (void)OsRemoveDirectory(gFolders[i]);
}

// Makes a folder, or takes what holds the name; ends the run when it
// cannot be made. Whether it was made.
bool MakeFolder(const std::string& folder) {
  const TOsError error = OsMakeDirectory(folder);
  if (error != 0 && !OsNameTaken(error)) FailOs("make folder", folder, error);
  return error == 0;
}

// Whatever holds the name must be a folder that can be read.
void CheckFolder(const std::string& folder) {
  std::vector<TOsEntry> entries;
  const TOsError listing = OsListDirectory(folder, entries);
  if (listing != 0) FailOs("read directory", folder, listing);
}

// Makes a new empty file under a free name beside path and gives its name;
// its handle goes to open, or is closed when open is null. A name taken by
// anything is passed over, so no file of the user's is ever touched.
std::string CreateBeside(const std::string& path, std::string_view kind, TOsHandle* open) {
  constexpr unsigned kTries = 100;
  for (unsigned attempt = 0; attempt < kTries; ++attempt) {
    std::string name = path + ".clustertool-" + std::string(kind) + Decimal(attempt) + ".tmp";
    TOsHandle handle = kNoHandle;
    const TOsError error = OsCreateNew(name, handle);
    if (OsNameTaken(error)) continue;
    if (error != 0) FailOs("create", name, error);
    if (open != nullptr) {
      *open = handle;
      return name;
    }
    const TOsError closing = OsClose(handle);
    if (closing != 0) FailOs("close", name, closing);
    return name;
  }
  Fail("create", path, "every temporary name beside it is taken");
}

}  // namespace

void PrepareOutputFolder(const std::string& folder, const std::vector<std::string>& subfolders, std::size_t outputs) {
  gOutputs = std::make_unique<TOutput[]>(outputs);
  gRoom = outputs;
  gFolders = std::make_unique<std::string[]>(subfolders.size());
  // From here on a failure or an interruption puts the folder back.
  SetFailureCleanup(PutBack);
  OsOnInterrupt(PutBack);
  (void)MakeFolder(folder);
  CheckFolder(folder);
  for (const std::string& subfolder : subfolders) {
    const std::size_t made = gFoldersMade.load();
    gFolders[made] = subfolder;  // before it is made: the handler reads it once it counts
    if (MakeFolder(subfolder)) gFoldersMade.store(made + 1);
    CheckFolder(subfolder);
  }
}

TOutputFolder IdentifyOutputFolder(const std::string& folder) {
  TOutputFolder output;
  output.Exists = OsIdentity(folder, output.Identity) == 0;
  return output;
}

bool OutputFolderHolds(const TOutputFolder& output, const std::string& path) {
  TOsIdentity holder;
  return output.Exists && OsHoldingDirectory(path, holder) == 0 && holder == output.Identity;
}

bool IsOutputFolder(const TOutputFolder& output, const std::string& path) {
  TOsIdentity folder;
  return output.Exists && OsIdentity(path, folder) == 0 && folder == output.Identity;
}

void CreateTemporaryFor(TFile& file, const std::string& finalPath) {
  const std::size_t made = gMade.load();
  if (made == gRoom) Fail("create", finalPath, "more outputs than the run prepared for");
  TOutput& output = gOutputs[made];
  output.Final = finalPath;
  TOsHandle handle = kNoHandle;
  output.Temporary = CreateBeside(finalPath, "", &handle);
  gMade.store(made + 1);
  file.Handle = handle;
  file.Path = output.Temporary;
  file.Position = 0;
}

void CommitOutputs() {
  const std::size_t made = gMade.load();
  // First every old file moves aside, then every new one takes its name:
  // a move that fails, in either round, finds everything still in place to
  // be put back, so the folder holds the old archive or the whole new one.
  for (std::size_t i = 0; i < made; ++i) {
    TOutput& output = gOutputs[i];
    // A reserved name that the old file then takes, replacing the empty one.
    output.Aside = CreateBeside(output.Final, "old-", nullptr);
    const TOsError error = OsRename(output.Final, output.Aside);
    if (OsNoSuchFile(error)) {
      (void)OsRemove(output.Aside);
      output.Aside.clear();
    } else if (error != 0) {
      (void)OsRemove(output.Aside);
      output.Aside.clear();
      FailOs("rename", output.Final, error);
    }
    output.Stage.store(kMovedAside);
  }
  for (std::size_t i = 0; i < made; ++i) {
    TOutput& output = gOutputs[i];
    const TOsError error = OsRename(output.Temporary, output.Final);
    if (error != 0) FailOs("rename", output.Temporary, error);
    output.Stage.store(kPlaced);
  }
  gCommitted.store(true);
  // The old files are no longer needed; one that cannot be removed (held
  // open elsewhere, on Windows) stays under its temporary name, said so.
  for (std::size_t i = 0; i < made; ++i) {
    const TOutput& output = gOutputs[i];
    if (output.Aside.empty()) continue;
    if (OsRemove(output.Aside) != 0)
      ReportProblem("the old " + output.Final + " could not be removed; it is now " + output.Aside);
  }
}
