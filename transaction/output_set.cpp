#include "output_set.h"

#include "archive_layout.h"
#include "console.h"
#include "fail.h"
#include "file_or_fail.h"
#include "journal.h"
#include "recovery_plan.h"
#include "text_format.h"

#include <cstdlib>
#include <string_view>

namespace {

// ---- Steps of a roll-back and of a commit's end, shared by the run itself
// and by the recovery of a run that was stopped. Each is driven by the
// journal and by what is on the disk, so that any of them may be taken
// again without harm; none allocates on POSIX, so that an interruption
// handler can take them.

// What holds name in the folder; absent when it cannot be looked at.
TNameState StateAt(const TOsFolder& folder, const std::string& name) {
  TNameState state;
  state.Present = OsIdentityAt(folder, name, state.Identity) == 0;
  return state;
}

TOutputState OutputState(const TOsFolder& folder, const TJournalOutput& output) {
  return {StateAt(folder, output.Temporary), StateAt(folder, output.Aside), StateAt(folder, output.Final)};
}

// Takes an output's steps; a name the run did not leave as it recorded is
// left alone, but for the temporary, whose name only runs make.
void TakeSteps(const TOsFolder& folder, const TJournalOutput& output, const TOutputSteps& steps) {
  if (steps.RestoreAside) (void)OsRenameAt(folder, output.Aside, folder, output.Final, true);
  if (steps.RemoveFinal) (void)OsRemoveAt(folder, output.Final);
  if (steps.RemoveAside) (void)OsRemoveAt(folder, output.Aside);
  if (steps.RemoveTemporary) (void)OsRemoveAt(folder, output.Temporary);
}

// The old files back under their names, the new ones and the temporaries
// gone. folders[n] is the folder number n.
void RollBackOutputs(const TJournal& journal, TOsFolder* folders, std::size_t count) {
  for (std::size_t i = journal.Outputs.size(); i-- > 0;) {
    const TJournalOutput& output = journal.Outputs[i];
    if (output.Temporary.empty() || output.Folder >= count || folders[output.Folder].Handle == kNoHandle) continue;
    const TOsFolder& folder = folders[output.Folder];
    TakeSteps(folder, output, RollBackSteps(output, journal.Begun, OutputState(folder, output)));
  }
}

// The journal goes once its steps are done; its folder's entry is flushed.
void RemoveJournal(TOsFolder& root, TOsHandle& journal, bool flush) {
  if (journal != kNoHandle) (void)OsClose(journal);
  journal = kNoHandle;
  (void)OsRemoveAt(root, kJournalName);
  if (flush) (void)OsFlushFolder(root);
}

// The folders the run made, the deepest first, and the output folder when
// the run made it; only empty ones go.
void RemoveMadeFolders(const TJournal& journal, TOsFolder* folders, std::size_t count, const std::string& rootPath) {
  for (std::size_t number = journal.Folders.size(); number > 0; --number) {
    const TJournalFolder& folder = journal.Folders[number - 1];
    if (number >= count) continue;
    OsCloseFolder(folders[number]);  // Windows removes no folder held open
    if (folder.Made && folders[folder.Parent].Handle != kNoHandle)
      (void)OsRemoveFolderAt(folders[folder.Parent], folder.Name);
  }
  OsCloseFolder(folders[0]);
  if (journal.RootMade) (void)OsRemoveDirectory(rootPath);
}

// ---- The run's own transaction

enum TPhase : int { kIdle, kWriting, kCommitting, kCommitted, kDone };

struct THeldFolder {
  TOutputFolder Shown;
  std::vector<std::string> Upper;  // the outputs' names in it, upper-cased
};

// The run's state, which the failure path and an interruption handler read
// to put everything back. Every change is made with interruptions held
// back, and no vector grows past the room made before the handler is set.
std::vector<THeldFolder> gHeld;   // 0: the output folder
std::vector<TOsFolder> gHandles;  // the handles of gHeld, in one array for the steps above
std::string gRootPath;
TJournal gJournal;
TOsHandle gJournalFile = kNoHandle;
bool gJournalMade = false;
TPhase gPhase = kIdle;
bool gFlush = true;
unsigned long gNextName = 0;

std::string FolderPath(std::size_t folder) {
  return gHeld[folder].Shown.Path;
}

std::string JournalPath() {
  return PathInFolder(gRootPath, kJournalName);
}

void Flush(TOsHandle handle, const std::string& path) {
  if (!gFlush) return;
  if (const TOsError error = OsFlush(handle); error != 0) FailOs("flush", path, error);
}

void FlushFolder(std::size_t folder) {
  if (!gFlush) return;
  if (const TOsError error = OsFlushFolder(gHandles[folder]); error != 0) FailOs("flush", FolderPath(folder), error);
}

void Record(const std::string& line) {
  if (const TOsError error = OsWrite(gJournalFile, line.data(), line.size()); error != 0)
    FailOs("write", JournalPath(), error);
}

// Puts the output folder back as it was before the run, or, once the commit
// has put every new name in place, ends it. From the failure path and from
// an interruption; a second call finds nothing left to do.
void PutBack() {
  OsBlockInterrupts();
  if (gPhase == kWriting || gPhase == kCommitting) {
    RollBackOutputs(gJournal, gHandles.data(), gHandles.size());
    if (gJournalMade) RemoveJournal(gHandles[0], gJournalFile, gFlush);
    RemoveMadeFolders(gJournal, gHandles.data(), gHandles.size(), gRootPath);
    gPhase = kDone;
  } else if (gPhase == kCommitted) {
    for (const TJournalOutput& output : gJournal.Outputs) {
      const TOsFolder& folder = gHandles[output.Folder];
      TakeSteps(folder, output, FinishSteps(output, OutputState(folder, output)));
    }
    RemoveJournal(gHandles[0], gJournalFile, gFlush);
    gPhase = kDone;
  }
  OsUnblockInterrupts();
}

std::string Upper(std::string name) {
  OsUpperCase(name);
  return name;
}

// Whether name is free for a temporary in the folder: no output of the run
// has it, nor the journal, and nothing holds it.
bool FreeName(std::size_t folder, const std::string& name) {
  const std::string upper = Upper(name);
  for (const std::string& output : gHeld[folder].Upper)
    if (output == upper) return false;
  if (upper == Upper(kJournalName)) return false;
  TOsEntryKind kind;
  const TOsError error = OsEntryKindAt(gHandles[folder], name, kind);
  if (error == 0) return false;
  if (!OsNoSuchFile(error)) FailOs("look at", PathInFolder(FolderPath(folder), name), error);
  return true;
}

void CheckKept(std::size_t folder, const std::vector<TKeptFolder>& kept) {
  TOsIdentity identity;
  if (const TOsError error = OsFolderIdentity(gHandles[folder], identity); error != 0)
    FailOs("look at", FolderPath(folder), error);
  for (const TKeptFolder& each : kept)
    if (each.Identity == identity) Fail("", FolderPath(folder), each.What);
}

// Opens a folder of the layout below its parent. A link at its name is
// followed, once: the folder it leads to is held and checked, so that what
// the name leads to later does not matter.
TOsError OpenBelow(std::size_t parent, const std::string& name, TOsFolder& folder) {
  return OsOpenFolderAt(gHandles[parent], name, true, folder);
}

std::vector<std::string> gSubfolderNames;  // each held folder's name below its parent
std::vector<std::size_t> gParents;
std::vector<TOutputName> gOutputNames;  // as PrepareOutputFolder was given them
std::vector<TKeptFolder> gKept;         // checked once more before the commit

}  // namespace

void KeepHolderOf(std::vector<TKeptFolder>& kept, const std::string& path, const std::string& what) {
  TOsIdentity holder;
  if (OsHoldingDirectory(path, holder) == 0) kept.push_back({holder, what});
}

void KeepFolder(std::vector<TKeptFolder>& kept, const std::string& path, const std::string& what) {
  TOsIdentity folder;
  if (OsIdentity(path, folder) == 0) kept.push_back({folder, what});
}

const std::vector<TOutputFolder>& OpenOutputFolders(const std::string& folder,
                                                    const std::vector<std::vector<std::string>>& subfolders) {
  gRootPath = folder;
  gHeld.assign(subfolders.size() + 1, {});
  gHandles.assign(subfolders.size() + 1, {});
  gSubfolderNames.assign(subfolders.size() + 1, {});
  gParents.assign(subfolders.size() + 1, 0);
  gHeld[0].Shown.Path = folder;
  const TOsError error = OsOpenFolder(folder, gHandles[0]);
  gHeld[0].Shown.State = error == 0            ? TFolderState::Folder
                         : OsNoSuchFile(error) ? TFolderState::Missing
                                               : TFolderState::NotFolder;
  const TPathRules rules = OsPathRules();
  for (std::size_t i = 0; i < subfolders.size(); ++i) {
    const std::vector<std::string>& names = subfolders[i];
    const std::size_t number = i + 1;
    // The parent: the folder of every name but the last, listed before it.
    std::size_t parent = 0;
    for (std::size_t j = 0; j < i; ++j) {
      const std::vector<std::string>& other = subfolders[j];
      if (other.size() + 1 != names.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < other.size(); ++k) same = same && SameName(other[k], names[k], rules);
      if (same) parent = j + 1;
    }
    gParents[number] = parent;
    gSubfolderNames[number] = names.back();
    gHeld[number].Shown.Path = PathInFolder(folder, JoinNames(names));
    if (gHandles[parent].Handle == kNoHandle) continue;
    const TOsError opening = OpenBelow(parent, names.back(), gHandles[number]);
    gHeld[number].Shown.State = opening == 0            ? TFolderState::Folder
                                : OsNoSuchFile(opening) ? TFolderState::Missing
                                                        : TFolderState::NotFolder;
  }
  static std::vector<TOutputFolder> shown;
  shown.clear();
  for (const THeldFolder& held : gHeld) shown.push_back(held.Shown);
  return shown;
}

void CheckOutputFolders(const std::vector<TKeptFolder>& kept, std::vector<std::string>& problems) {
  for (std::size_t i = 0; i < gHeld.size(); ++i) {
    if (gHandles[i].Handle == kNoHandle) continue;
    TOsIdentity identity;
    if (OsFolderIdentity(gHandles[i], identity) != 0) continue;
    for (const TKeptFolder& each : kept)
      if (each.Identity == identity) problems.push_back(FolderPath(i) + ": " + each.What);
  }
}

bool FolderHoldsName(std::size_t folder, const std::string& name) {
  if (folder >= gHandles.size() || gHandles[folder].Handle == kNoHandle) return false;
  TOsEntryKind kind;
  return OsEntryKindAt(gHandles[folder], name, kind) == 0 && kind == TOsEntryKind::Directory;
}

bool IsReservedName(const std::string& name) {
  return Upper(name) == Upper(kJournalName);
}

void PrepareOutputFolder(const std::vector<TOutputName>& outputs, const std::vector<TKeptFolder>& kept) {
  gFlush = std::getenv("CLUSTERTOOL_BENCH_NO_FLUSH") == nullptr;
  for (const TOutputName& output : outputs) gHeld[output.Folder].Upper.push_back(Upper(output.Name));
  gJournal = {};
  gJournal.Folders.reserve(gHeld.size() - 1);
  gJournal.Outputs.reserve(outputs.size());
  // From here on a failure or an interruption puts the folder back.
  SetFailureCleanup(PutBack);
  OsOnInterrupt(PutBack);

  OsBlockInterrupts();
  gPhase = kWriting;
  if (gHandles[0].Handle == kNoHandle) {
    const TOsError making = OsMakeDirectory(gRootPath);
    if (making != 0 && !OsNameTaken(making)) FailOs("make folder", gRootPath, making);
    gJournal.RootMade = making == 0;
    if (const TOsError error = OsOpenFolder(gRootPath, gHandles[0]); error != 0) FailOs("open", gRootPath, error);
  }
  CheckKept(0, kept);
  if (const TOsError error = OsFolderIdentity(gHandles[0], gJournal.Root); error != 0)
    FailOs("look at", gRootPath, error);
  if (const TOsError error = OsCreateNewAt(gHandles[0], kJournalName, gJournalFile); error != 0) {
    if (OsNameTaken(error)) Fail("create", JournalPath(), "another clustertool run is writing into this folder");
    FailOs("create", JournalPath(), error);
  }
  gJournalMade = true;
  if (const TOsError error = OsTryLock(gJournalFile); error != 0) FailOs("lock", JournalPath(), error);
  Record(JournalHeader(gJournal.RootMade, gJournal.Root));
  OsUnblockInterrupts();

  for (std::size_t number = 1; number < gHeld.size(); ++number) {
    OsBlockInterrupts();
    TJournalFolder record{gParents[number], gSubfolderNames[number], false, false, {}};
    if (gHandles[number].Handle == kNoHandle) {
      // Recorded before it is made, so that a run stopped right after it
      // leaves no folder that nothing names.
      record.Made = true;
      Record(FolderRecord(number, record));
      gJournal.Folders.push_back(record);
      const TOsError making = OsMakeFolderAt(gHandles[record.Parent], record.Name);
      if (making != 0 && !OsNameTaken(making)) FailOs("make folder", FolderPath(number), making);
      if (making != 0) record.Made = false;  // another process made it meanwhile
      // The folder made is opened as it is: a link in its place is refused.
      const TOsError error = record.Made ? OsOpenFolderAt(gHandles[record.Parent], record.Name, false, gHandles[number])
                                         : OpenBelow(record.Parent, record.Name, gHandles[number]);
      if (error != 0) FailOs("open", FolderPath(number), error);
    }
    // The folder as it was opened, made or found: recovery touches nothing
    // in a folder that is not this one.
    if (const TOsError error = OsFolderIdentity(gHandles[number], record.Identity); error != 0)
      FailOs("look at", FolderPath(number), error);
    record.Known = true;
    Record(FolderRecord(number, record));
    if (gJournal.Folders.size() < number)
      gJournal.Folders.push_back(record);
    else
      gJournal.Folders[number - 1] = record;
    CheckKept(number, kept);
    OsUnblockInterrupts();
  }
  gOutputNames = outputs;
  gKept = kept;
}

void CreateTemporaryFor(TFile& file, std::size_t index) {
  if (index >= gOutputNames.size()) Fail("create", gRootPath, "more outputs than the run prepared for");
  const TOutputName& name = gOutputNames[index];
  OsBlockInterrupts();
  TJournalOutput output{name.Folder, name.Name, {}, {}, false, false, {}, {}};
  for (;;) {
    const std::string stem = ".clustertool-" + Decimal(gNextName++);
    output.Temporary = stem + ".tmp";
    output.Aside = stem + ".old";
    if (!FreeName(name.Folder, output.Temporary) || !FreeName(name.Folder, output.Aside)) continue;
    // Recorded before the file is made: a run stopped in between leaves a
    // name in the journal that nothing holds, never a file that nothing names.
    Record(OutputRecord(index, output));
    if (gJournal.Outputs.size() <= index)
      gJournal.Outputs.push_back(output);
    else
      gJournal.Outputs[index] = output;
    TOsHandle handle = kNoHandle;
    const TOsError error = OsCreateNewAt(gHandles[name.Folder], output.Temporary, handle);
    if (OsNameTaken(error)) {
      // Taken meanwhile, by someone else: never removed; the next record names another.
      gJournal.Outputs[index].Temporary.clear();
      continue;
    }
    if (error != 0) FailOs("create", PathInFolder(FolderPath(name.Folder), output.Temporary), error);
    file.Handle = handle;
    // Kept for the record of the move, by which recovery knows the new file.
    if (const TOsError looking = OsFileIdentity(handle, gJournal.Outputs[index].New); looking != 0)
      FailOs("look at", PathInFolder(FolderPath(name.Folder), output.Temporary), looking);
    file.Path = PathInFolder(FolderPath(name.Folder), name.Name);  // reports name the output, not its temporary
    file.Position = 0;
    break;
  }
  OsUnblockInterrupts();
}

void FinishTemporary(TFile& file) {
  // Flushed to the disk at the commit, all together: a flush of one file
  // then takes the others' records with it, where a flush as each is
  // closed would wait for the disk once a file.
  CloseOutput(file);
}

std::vector<std::string> CommitOutputs() {
  // The bytes of every new file are on the disk before any name leads to
  // them; an interruption meanwhile still rolls back at once.
  for (const TJournalOutput& output : gJournal.Outputs) {
    if (!gFlush) break;
    if (const TOsError error = OsFlushFileAt(gHandles[output.Folder], output.Temporary); error != 0)
      FailOs("flush", PathInFolder(FolderPath(output.Folder), output.Final), error);
  }
  OsBlockInterrupts();
  // Windows goes by the folders' paths: each must still lead to the folder
  // held, and that folder must still be none of the inputs'.
  for (std::size_t i = 0; i < gHandles.size(); ++i) {
    if (const TOsError error = OsVerifyFolder(gHandles[i]); error != 0) FailOs("look at", FolderPath(i), error);
    CheckKept(i, gKept);
  }
  // Every move is recorded, and the journal is on the disk, before the first name changes.
  std::string moves;
  for (std::size_t i = 0; i < gJournal.Outputs.size(); ++i) {
    TJournalOutput& output = gJournal.Outputs[i];
    const TOsError error = OsIdentityAt(gHandles[output.Folder], output.Final, output.Old);
    if (error != 0 && !OsNoSuchFile(error))
      FailOs("look at", PathInFolder(FolderPath(output.Folder), output.Final), error);
    output.HadOld = error == 0;
    output.Moving = true;
    moves += MoveRecord(i, output);
  }
  moves += BeginRecord(gJournal.Outputs.size());
  Record(moves);
  Flush(gJournalFile, JournalPath());
  FlushFolder(0);
  gJournal.Begun = true;
  gPhase = kCommitting;
  // First every old file moves aside, then every new one takes its name: a
  // move that fails, in either round, finds everything in place to be put
  // back, so the folder holds the old archive or the whole new one.
  for (const TJournalOutput& output : gJournal.Outputs) {
    if (!output.HadOld) continue;
    const TOsFolder& folder = gHandles[output.Folder];
    if (const TOsError error = OsRenameAt(folder, output.Final, folder, output.Aside, false); error != 0)
      FailOs("rename", PathInFolder(FolderPath(output.Folder), output.Final), error);
  }
  for (const TJournalOutput& output : gJournal.Outputs) {
    const TOsFolder& folder = gHandles[output.Folder];
    if (const TOsError error = OsRenameAt(folder, output.Temporary, folder, output.Final, true); error != 0)
      FailOs("rename", PathInFolder(FolderPath(output.Folder), output.Temporary), error);
  }
  for (std::size_t i = 0; i < gHandles.size(); ++i) FlushFolder(i);
  Record(CommittedRecord());
  Flush(gJournalFile, JournalPath());
  gJournal.Committed = true;
  gPhase = kCommitted;
  // The old files are no longer needed; one that cannot be removed (held
  // open elsewhere, on Windows) stays under its temporary name, said so.
  std::vector<std::string> leftOver;
  for (const TJournalOutput& output : gJournal.Outputs) {
    if (!output.HadOld) continue;
    if (OsRemoveAt(gHandles[output.Folder], output.Aside) != 0)
      leftOver.push_back("the old " + PathInFolder(FolderPath(output.Folder), output.Final) +
                         " could not be removed; it is now " + PathInFolder(FolderPath(output.Folder), output.Aside));
  }
  for (std::size_t i = 0; i < gHandles.size(); ++i) FlushFolder(i);
  RemoveJournal(gHandles[0], gJournalFile, gFlush);
  gPhase = kDone;
  OsUnblockInterrupts();
  return leftOver;
}
