#include "output_set.h"

#include "archive_layout.h"
#include "copy.h"
#include "fail.h"
#include "journal.h"
#include "outcome.h"
#include "recovery_plan.h"
#include "text_format.h"
#include "walker.h"
#include "worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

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
// The journal's name as the folder calls take it, made before the run: the
// interruption handler removes the journal by it and may not allocate.
const std::string kJournalFileName = kJournalName;

void RemoveJournal(TOsFolder& root, TOsHandle& journal, bool flush) {
  if (journal != kNoHandle) (void)OsClose(journal);
  journal = kNoHandle;
  (void)OsRemoveAt(root, kJournalFileName);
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

std::string Upper(std::string name) {
  OsUpperCase(name);
  return name;
}

// A failure met with interruptions held back, as the steps return it.
std::optional<TFailure> Held(TFailure failure) {
  OsBlockInterrupts();
  return failure;
}

// Puts the output folder back as it was before the run, or, once the commit
// has put every new name in place, ends it. From the failure path and from
// an interruption; a second call finds nothing left to do.
void PutBack(TOutputSet& set) {
  OsBlockInterrupts();
  if (set.Phase == TOutputPhase::Writing || set.Phase == TOutputPhase::Committing) {
    RollBackOutputs(set.Journal, set.Handles.data(), set.Handles.size());
    if (set.JournalMade) RemoveJournal(set.Handles[0], set.JournalFile, set.FlushToDisk);
    RemoveMadeFolders(set.Journal, set.Handles.data(), set.Handles.size(), set.RootPath);
    set.Phase = TOutputPhase::Done;
  } else if (set.Phase == TOutputPhase::Committed) {
    for (const TJournalOutput& output : set.Journal.Outputs) {
      const TOsFolder& folder = set.Handles[output.Folder];
      TakeSteps(folder, output, FinishSteps(output, OutputState(folder, output)));
    }
    RemoveJournal(set.Handles[0], set.JournalFile, set.FlushToDisk);
    set.Phase = TOutputPhase::Done;
  }
  OsUnblockInterrupts();
}

void PutBackFrom(void* set) {
  PutBack(*static_cast<TOutputSet*>(set));
}

std::string FolderPath(const TOutputSet& set, std::size_t folder) {
  return set.Held[folder].Shown.Path;
}

std::string JournalPath(const TOutputSet& set) {
  return PathInFolder(set.RootPath, kJournalName);
}

std::optional<TFailure> Flush(const TOutputSet& set, TOsHandle handle, const std::string& path) {
  if (!set.FlushToDisk) return std::nullopt;
  if (const TOsError error = OsFlush(handle); error != 0) return Held(OsFailureAt("flush", path, error));
  return std::nullopt;
}

std::optional<TFailure> FlushFolder(const TOutputSet& set, std::size_t folder) {
  if (!set.FlushToDisk) return std::nullopt;
  if (const TOsError error = OsFlushFolder(set.Handles[folder]); error != 0)
    return Held(OsFailureAt("flush", FolderPath(set, folder), error));
  return std::nullopt;
}

// Threads at most that flush the new files: each mostly waits for the
// disk, and flushes that wait together share its cache's flushes.
constexpr std::size_t kFlushThreads = 16;

// The bytes of every new file on the disk, each file flushed by itself (so
// that nothing waits for other programs' writes), on several threads; the
// writeback that their writing and closing started has done most of it.
// Interruptions are not held back meanwhile; a failure, the earliest
// output's, is returned with them held back.
std::optional<TFailure> FlushNewFiles(TOutputSet& set) {
  // Stretches whose writeback has not started yet are left to the flushes.
  EndWriteback(set.Writeback);
  if (!set.FlushToDisk) return std::nullopt;
  const std::vector<TJournalOutput>& outputs = set.Journal.Outputs;
  const std::size_t threads = std::min(outputs.size(), kFlushThreads);
  if (auto failed = RunTasks(outputs.size(), threads, [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
        const TJournalOutput& output = outputs[index];
        if (const TOsError error = OsFlushFileAt(set.Handles[output.Folder], output.Temporary); error != 0)
          return OsFailureAt("flush", PathInFolder(FolderPath(set, output.Folder), output.Final), error);
        return std::nullopt;
      }))
    return Held(std::move(*failed));
  return std::nullopt;
}

std::optional<TFailure> Record(const TOutputSet& set, const std::string& line) {
  if (const TOsError error = OsWrite(set.JournalFile, line.data(), line.size()); error != 0)
    return Held(OsFailureAt("write", JournalPath(set), error));
  return std::nullopt;
}

// Whether name is free for a temporary in the folder: no output of the run
// has it, nor the journal, and nothing holds it.
std::optional<TFailure> FreeName(const TOutputSet& set, std::size_t folder, const std::string& name, bool& free) {
  free = false;
  const std::string upper = Upper(name);
  for (const std::string& output : set.Held[folder].Upper)
    if (output == upper) return std::nullopt;
  if (upper == Upper(kJournalName)) return std::nullopt;
  TOsEntryKind kind;
  const TOsError error = OsEntryKindAt(set.Handles[folder], name, kind);
  if (error == 0) return std::nullopt;
  if (!OsNoSuchFile(error)) return Held(OsFailureAt("look at", PathInFolder(FolderPath(set, folder), name), error));
  free = true;
  return std::nullopt;
}

std::optional<TFailure> CheckKept(const TOutputSet& set, std::size_t folder, const std::vector<TKeptFolder>& kept) {
  TOsIdentity identity;
  if (const TOsError error = OsFolderIdentity(set.Handles[folder], identity); error != 0)
    return Held(OsFailureAt("look at", FolderPath(set, folder), error));
  for (const TKeptFolder& each : kept)
    if (each.Identity == identity) return Held(FailureAt("", FolderPath(set, folder), each.What));
  return std::nullopt;
}

// Opens a folder of the layout below its parent. A link at its name is
// followed, once: the folder it leads to is held and checked, so that what
// the name leads to later does not matter.
TOsError OpenBelow(const TOutputSet& set, std::size_t parent, const std::string& name, TOsFolder& folder) {
  return OsOpenFolderAt(set.Handles[parent], name, true, folder);
}

}  // namespace

void KeepHolderOf(std::vector<TKeptFolder>& kept, const std::string& path, const std::string& what) {
  TOsIdentity holder;
  if (OsHoldingDirectory(path, holder) == 0) kept.push_back({holder, what});
}

void KeepFolder(std::vector<TKeptFolder>& kept, const std::string& path, const std::string& what) {
  TOsIdentity folder;
  if (OsIdentity(path, folder) == 0) kept.push_back({folder, what});
}

const std::vector<TOutputFolder>& OpenOutputFolders(TOutputSet& set, const std::string& folder,
                                                    const std::vector<std::vector<std::string>>& subfolders) {
  set.RootPath = folder;
  set.Held.assign(subfolders.size() + 1, {});
  set.Handles.assign(subfolders.size() + 1, {});
  set.SubfolderNames.assign(subfolders.size() + 1, {});
  set.Parents.assign(subfolders.size() + 1, 0);
  set.Held[0].Shown.Path = folder;
  const TOsError error = OsOpenFolder(folder, set.Handles[0]);
  set.Held[0].Shown.State = error == 0            ? TFolderState::Folder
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
    set.Parents[number] = parent;
    set.SubfolderNames[number] = names.back();
    set.Held[number].Shown.Path = PathInFolder(folder, JoinNames(names));
    if (set.Handles[parent].Handle == kNoHandle) continue;
    const TOsError opening = OpenBelow(set, parent, names.back(), set.Handles[number]);
    set.Held[number].Shown.State = opening == 0            ? TFolderState::Folder
                                   : OsNoSuchFile(opening) ? TFolderState::Missing
                                                           : TFolderState::NotFolder;
  }
  set.Shown.clear();
  for (const THeldFolder& held : set.Held) set.Shown.push_back(held.Shown);
  return set.Shown;
}

void CheckOutputFolders(const TOutputSet& set, const std::vector<TKeptFolder>& kept,
                        std::vector<std::string>& problems) {
  for (std::size_t i = 0; i < set.Held.size(); ++i) {
    if (set.Handles[i].Handle == kNoHandle) continue;
    TOsIdentity identity;
    if (OsFolderIdentity(set.Handles[i], identity) != 0) continue;
    for (const TKeptFolder& each : kept)
      if (each.Identity == identity) problems.push_back(FolderPath(set, i) + ": " + each.What);
  }
}

TNameHolder WhatHoldsName(const TOutputSet& set, std::size_t folder, const std::string& name) {
  if (folder >= set.Handles.size() || set.Handles[folder].Handle == kNoHandle) return TNameHolder::Nothing;
  TOsEntryKind kind;
  if (OsEntryKindAt(set.Handles[folder], name, kind) != 0) return TNameHolder::Nothing;
  return kind == TOsEntryKind::File        ? TNameHolder::File
         : kind == TOsEntryKind::Directory ? TNameHolder::Folder
                                           : TNameHolder::Other;
}

bool FolderHoldsName(const TOutputSet& set, std::size_t folder, const std::string& name) {
  return WhatHoldsName(set, folder, name) == TNameHolder::Folder;
}

std::optional<TFailure> CheckOutputFolderCanBeMade(const TOutputSet& set) {
  if (set.Held.empty() || set.Held[0].Shown.State != TFolderState::Missing) return std::nullopt;
  std::string_view root = set.RootPath;
  while (root.size() > 1 && std::string_view(kOsPathSeparators).find(root.back()) != std::string_view::npos)
    root.remove_suffix(1);
  const std::string above = DirectoryPrefix(root);
  if (above.empty()) return std::nullopt;  // the current folder
  // Its "." is looked at, so that a file in the way fails as making the folder would.
  TOsEntryKind kind;
  if (const TOsError error = OsPathKind(above + ".", kind); error != 0)
    return OsFailureAt("make folder", set.RootPath, error);
  return std::nullopt;
}

bool IsReservedName(const std::string& name) {
  return Upper(name) == Upper(kJournalName);
}

std::optional<TFailure> PrepareOutputFolder(TOutputSet& set, const std::vector<TOutputName>& outputs,
                                            const std::vector<TKeptFolder>& kept) {
  for (const TOutputName& output : outputs) set.Held[output.Folder].Upper.push_back(Upper(output.Name));
  set.Journal = {};
  set.Journal.Folders.reserve(set.Held.size() - 1);
  set.Journal.Outputs.reserve(outputs.size());
  // From here on a failure or an interruption puts the folder back.
  SetFailureCleanup(PutBackFrom, &set);
  OsOnInterrupt(PutBackFrom, &set);

  OsBlockInterrupts();
  set.Phase = TOutputPhase::Writing;
  if (set.Handles[0].Handle == kNoHandle) {
    const TOsError making = OsMakeDirectory(set.RootPath);
    if (making != 0 && !OsNameTaken(making)) return OsFailureAt("make folder", set.RootPath, making);
    set.Journal.RootMade = making == 0;
    if (const TOsError error = OsOpenFolder(set.RootPath, set.Handles[0]); error != 0)
      return OsFailureAt("open", set.RootPath, error);
  }
  if (auto failed = CheckKept(set, 0, kept)) return failed;
  if (const TOsError error = OsFolderIdentity(set.Handles[0], set.Journal.Root); error != 0)
    return OsFailureAt("look at", set.RootPath, error);
  if (const TOsError error = OsCreateNewAt(set.Handles[0], kJournalName, set.JournalFile); error != 0) {
    if (OsNameTaken(error))
      return FailureAt("create", JournalPath(set), "another clustertool run is writing into this folder");
    return OsFailureAt("create", JournalPath(set), error);
  }
  set.JournalMade = true;
  if (const TOsError error = OsTryLock(set.JournalFile); error != 0)
    return OsFailureAt("lock", JournalPath(set), error);
  if (auto failed = Record(set, JournalHeader(set.Journal.RootMade, set.Journal.Root))) return failed;
  OsUnblockInterrupts();

  for (std::size_t number = 1; number < set.Held.size(); ++number) {
    OsBlockInterrupts();
    TJournalFolder record{set.Parents[number], set.SubfolderNames[number], false, false, {}};
    if (set.Handles[number].Handle == kNoHandle) {
      // Recorded before it is made, so that a run stopped right after it
      // leaves no folder that nothing names.
      record.Made = true;
      if (auto failed = Record(set, FolderRecord(number, record))) return failed;
      set.Journal.Folders.push_back(record);
      const TOsError making = OsMakeFolderAt(set.Handles[record.Parent], record.Name);
      if (making != 0 && !OsNameTaken(making)) return OsFailureAt("make folder", FolderPath(set, number), making);
      if (making != 0) record.Made = false;  // another process made it meanwhile
      // The folder made is opened as it is: a link in its place is refused.
      const TOsError error = record.Made
                                 ? OsOpenFolderAt(set.Handles[record.Parent], record.Name, false, set.Handles[number])
                                 : OpenBelow(set, record.Parent, record.Name, set.Handles[number]);
      if (error != 0) return OsFailureAt("open", FolderPath(set, number), error);
    }
    // The folder as it was opened, made or found: recovery touches nothing
    // in a folder that is not this one.
    if (const TOsError error = OsFolderIdentity(set.Handles[number], record.Identity); error != 0)
      return OsFailureAt("look at", FolderPath(set, number), error);
    record.Known = true;
    if (auto failed = Record(set, FolderRecord(number, record))) return failed;
    if (set.Journal.Folders.size() < number)
      set.Journal.Folders.push_back(record);
    else
      set.Journal.Folders[number - 1] = record;
    if (auto failed = CheckKept(set, number, kept)) return failed;
    OsUnblockInterrupts();
  }
  set.OutputNames = outputs;
  set.Kept = kept;
  return std::nullopt;
}

namespace {

// Makes the temporary of output number index with make(folder, name,
// handle), under a name that no output of the run has, recorded before it is
// made; a name that make finds taken (OsNameTaken) gives way to the next.
template <class TMake>
std::optional<TFailure> MakeTemporary(TOutputSet& set, TFile& file, std::size_t index, TMake make) {
  if (index >= set.OutputNames.size())
    return Held(FailureAt("create", set.RootPath, "more outputs than the run prepared for"));
  const TOutputName& name = set.OutputNames[index];
  OsBlockInterrupts();
  TJournalOutput output{name.Folder, name.Name, {}, {}, false, false, {}, {}};
  for (;;) {
    const std::string stem = ".clustertool-" + Decimal(set.NextName++);
    output.Temporary = stem + ".tmp";
    output.Aside = stem + ".old";
    bool free = false;
    if (auto failed = FreeName(set, name.Folder, output.Temporary, free)) return failed;
    if (!free) continue;
    if (auto failed = FreeName(set, name.Folder, output.Aside, free)) return failed;
    if (!free) continue;
    // Recorded before the file is made: a run stopped in between leaves a
    // name in the journal that nothing holds, never a file that nothing names.
    if (auto failed = Record(set, OutputRecord(index, output))) return failed;
    if (set.Journal.Outputs.size() <= index)
      set.Journal.Outputs.push_back(output);
    else
      set.Journal.Outputs[index] = output;
    TOsHandle handle = kNoHandle;
    const TOsError error = make(set.Handles[name.Folder], output.Temporary, handle);
    if (OsNameTaken(error)) {
      // Taken meanwhile, by someone else: never removed; the next record names another.
      set.Journal.Outputs[index].Temporary.clear();
      continue;
    }
    if (error != 0) return OsFailureAt("create", PathInFolder(FolderPath(set, name.Folder), output.Temporary), error);
    file.Handle = handle;
    // Kept for the record of the move, by which recovery knows the new file.
    if (const TOsError looking = OsFileIdentity(handle, set.Journal.Outputs[index].New); looking != 0)
      return OsFailureAt("look at", PathInFolder(FolderPath(set, name.Folder), output.Temporary), looking);
    file.Path = PathInFolder(FolderPath(set, name.Folder), name.Name);  // reports name the output, not its temporary
    file.Position = 0;
    file.Writeback = set.FlushToDisk ? &set.Writeback : nullptr;  // on its way to the disk before the commit
    break;
  }
  OsUnblockInterrupts();
  return std::nullopt;
}

}  // namespace

std::optional<TFailure> CreateTemporaryFor(TOutputSet& set, TFile& file, std::size_t index) {
  return MakeTemporary(set, file, index, [](const TOsFolder& folder, const std::string& name, TOsHandle& handle) {
    return OsCreateNewAt(folder, name, handle);
  });
}

bool CreateUnnamedTemporary(const TOutputSet& set, std::size_t folder, TFile& file) {
  if (folder >= set.Handles.size() || set.Handles[folder].Handle == kNoHandle) return false;
  TOsHandle handle = kNoHandle;
  if (OsCreateUnnamedAt(set.Handles[folder], handle) != 0) return false;
  file.Handle = handle;
  file.Path = FolderPath(set, folder);
  file.Position = 0;
  return true;
}

std::optional<TFailure> NameTemporaryFor(TOutputSet& set, TFile& file, std::size_t index) {
  TFile unnamed;
  unnamed.Handle = std::exchange(file.Handle, kNoHandle);
  unnamed.Path = file.Path;
  bool copying = false;
  auto failed =
      MakeTemporary(set, file, index, [&](const TOsFolder& folder, const std::string& name, TOsHandle& handle) {
        const TOsError naming = OsNameUnnamedAt(unnamed.Handle, folder, name);
        if (naming == 0) handle = std::exchange(unnamed.Handle, kNoHandle);
        if (naming == 0 || OsNameTaken(naming)) return naming;
        // A file that cannot take its name (the system gives no way to it) is
        // copied into a temporary made as any other.
        copying = true;
        return OsCreateNewAt(folder, name, handle);
      });
  if (failed || !copying) return failed;
  std::uint64_t size = 0;
  if (const TOsError error = OsFileSize(unnamed.Handle, size); error != 0)
    return Held(OsFailureAt("look at", file.Path, error));
  TCopyBlock block;
  StartCopyBlock(block, std::size_t{1} << 20);
  if (auto copyFailed = TryCopyBytesAt(unnamed, 0, file, 0, size, block, true)) return Held(*copyFailed);
  CloseInput(unnamed);
  return std::nullopt;
}

std::optional<TFailure> FinishTemporary(TFile& file) {
  // What is left of it is started on its way to the disk, without waiting:
  // the commit waits for all the new files at once (FlushNewFiles), where
  // a flush as each is closed would wait for the disk once a file.
  StartWritebackFrom(file, 0);
  if (const TOsError error = CloseFile(file); error != 0) return Held(OsFailureAt("close", file.Path, error));
  return std::nullopt;
}

std::optional<TFailure> CommitOutputs(TOutputSet& set, std::vector<std::string>& leftOver) {
  // The bytes of every new file are on the disk before any name leads to
  // them; an interruption meanwhile still rolls back at once.
  if (auto failed = FlushNewFiles(set)) return failed;
  OsBlockInterrupts();
  // Windows goes by the folders' paths: each must still lead to the folder
  // held, and that folder must still be none of the inputs'.
  for (std::size_t i = 0; i < set.Handles.size(); ++i) {
    if (const TOsError error = OsVerifyFolder(set.Handles[i]); error != 0)
      return OsFailureAt("look at", FolderPath(set, i), error);
    if (auto failed = CheckKept(set, i, set.Kept)) return failed;
  }
  // Every move is recorded, and the journal is on the disk, before the first name changes.
  std::string moves;
  for (std::size_t i = 0; i < set.Journal.Outputs.size(); ++i) {
    TJournalOutput& output = set.Journal.Outputs[i];
    const TOsError error = OsIdentityAt(set.Handles[output.Folder], output.Final, output.Old);
    if (error != 0 && !OsNoSuchFile(error))
      return OsFailureAt("look at", PathInFolder(FolderPath(set, output.Folder), output.Final), error);
    output.HadOld = error == 0;
    output.Moving = true;
    moves += MoveRecord(i, output);
  }
  moves += BeginRecord(set.Journal.Outputs.size());
  if (auto failed = Record(set, moves)) return failed;
  if (auto failed = Flush(set, set.JournalFile, JournalPath(set))) return failed;
  if (auto failed = FlushFolder(set, 0)) return failed;
  set.Journal.Begun = true;
  set.Phase = TOutputPhase::Committing;
  // First every old file moves aside, then every new one takes its name: a
  // move that fails, in either round, finds everything in place to be put
  // back, so the folder holds the old archive or the whole new one.
  for (const TJournalOutput& output : set.Journal.Outputs) {
    if (!output.HadOld) continue;
    const TOsFolder& folder = set.Handles[output.Folder];
    if (const TOsError error = OsRenameAt(folder, output.Final, folder, output.Aside, false); error != 0)
      return OsFailureAt("rename", PathInFolder(FolderPath(set, output.Folder), output.Final), error);
  }
  for (const TJournalOutput& output : set.Journal.Outputs) {
    const TOsFolder& folder = set.Handles[output.Folder];
    if (const TOsError error = OsRenameAt(folder, output.Temporary, folder, output.Final, true); error != 0)
      return OsFailureAt("rename", PathInFolder(FolderPath(set, output.Folder), output.Temporary), error);
  }
  for (std::size_t i = 0; i < set.Handles.size(); ++i)
    if (auto failed = FlushFolder(set, i)) return failed;
  if (auto failed = Record(set, CommittedRecord())) return failed;
  if (auto failed = Flush(set, set.JournalFile, JournalPath(set))) return failed;
  set.Journal.Committed = true;
  set.Phase = TOutputPhase::Committed;
  // The old files are no longer needed; one that cannot be removed (held
  // open elsewhere, on Windows) stays under its temporary name, said so.
  for (const TJournalOutput& output : set.Journal.Outputs) {
    if (!output.HadOld) continue;
    if (OsRemoveAt(set.Handles[output.Folder], output.Aside) != 0)
      leftOver.push_back("the old " + PathInFolder(FolderPath(set, output.Folder), output.Final) +
                         " could not be removed; it is now " +
                         PathInFolder(FolderPath(set, output.Folder), output.Aside));
  }
  for (std::size_t i = 0; i < set.Handles.size(); ++i)
    if (auto failed = FlushFolder(set, i)) return failed;
  RemoveJournal(set.Handles[0], set.JournalFile, set.FlushToDisk);
  set.Phase = TOutputPhase::Done;
  OsUnblockInterrupts();
  return std::nullopt;
}
