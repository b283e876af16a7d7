#include "recovery.h"

#include "archive_layout.h"
#include "file.h"
#include "journal.h"
#include "outcome.h"
#include "platform.h"
#include "recovery_plan.h"

#include <cstdint>
#include <optional>

namespace {

// Far more than the journal of any archive a repack can write takes (a
// line of at most some 1 600 bytes for each of its files).
constexpr std::uint64_t kLargestJournal = std::uint64_t{256} << 20;

// A journal read and judged, with the folders it names held open; nothing
// in them changed yet.
struct TReadJournal {
  TOsHandle Handle = kNoHandle;
  std::vector<TOsFolder> Folders;  // [0]: the output folder; n: folder n of the journal
  TJournal Journal;
  TRecoveryPlan Plan;
};

enum class TReadKind { NoJournal, Busy, Failed, Damaged, Refused, Ready };

// What reading a journal gave: for Failed the operation and the system's
// error; for Damaged and Refused the reason.
struct TReadOutcome {
  TReadKind Kind = TReadKind::NoJournal;
  std::string Operation;
  TOsError Error = 0;
  std::string Reason;
};

TReadOutcome Outcome(TReadKind kind, std::string reason = {}) {
  return {kind, {}, 0, std::move(reason)};
}

TReadOutcome SystemFailure(const char* operation, TOsError error) {
  return {TReadKind::Failed, operation, error, {}};
}

void CloseAll(TReadJournal& read) {
  if (read.Handle != kNoHandle) (void)OsClose(read.Handle);
  read.Handle = kNoHandle;
  // Folder 0 is the caller's.
  for (std::size_t i = 1; i < read.Folders.size(); ++i) OsCloseFolder(read.Folders[i]);
}

TOsError ReadWhole(TOsHandle handle, std::string& text, bool& tooLarge) {
  char block[4096];
  for (;;) {
    std::size_t got = 0;
    if (const TOsError error = OsRead(handle, block, sizeof block, got); error != 0) return error;
    text.append(block, got);
    tooLarge = text.size() > kLargestJournal;
    if (got < sizeof block || tooLarge) return 0;
  }
}

// What holds name in the folder; false with the error when it cannot be looked at.
bool LookAt(const TOsFolder& folder, const std::string& name, TNameState& state, TOsError& error) {
  state = {};
  error = OsIdentityAt(folder, name, state.Identity);
  if (error == 0) state.Present = true;
  if (OsNoSuchFile(error)) error = 0;
  return error == 0;
}

// Reads the journal in root (the folder at path, held), when it holds one,
// takes its lock when lock, and plans its recovery from what the folders
// hold. Only reads: a journal that is refused is left as it is.
TReadOutcome ReadJournal(const TOsFolder& root, bool lock, TReadJournal& read) {
  const TOsError opening = OsOpenOwnFileAt(root, kJournalName, read.Handle);
  if (OsNoSuchFile(opening)) return Outcome(TReadKind::NoJournal);
  if (OsLockedElsewhere(opening)) return Outcome(TReadKind::Busy);
  if (OsIsLink(opening)) return Outcome(TReadKind::Refused, "a link, which a repack never leaves as its journal");
  if (OsNotOwned(opening))
    return Outcome(TReadKind::Refused, "owned by another user, so it is no journal of this user's repacks");
  if (opening != 0) return SystemFailure("open", opening);
  if (lock) {
    if (const TOsError locking = OsTryLock(read.Handle); locking != 0)
      return OsLockedElsewhere(locking) ? Outcome(TReadKind::Busy) : SystemFailure("lock", locking);
  }
  std::string text;
  bool tooLarge = false;
  if (const TOsError error = ReadWhole(read.Handle, text, tooLarge); error != 0) return SystemFailure("read", error);
  if (tooLarge) return Outcome(TReadKind::Refused, "larger than the journal of any repack");
  if (IsFirstVersionJournal(text))
    return Outcome(TReadKind::Refused,
                   "the journal of an earlier version of clustertool, which recorded too little to be checked");
  std::string problem;
  if (!ParseJournal(text, read.Journal, problem)) return Outcome(TReadKind::Damaged, problem);
  const TJournal& journal = read.Journal;
  // No name is used before every name is known to be one a run writes.
  if (std::string names = JournalNameProblem(journal, kOsPathStyle); !names.empty())
    return Outcome(TReadKind::Refused, "it names " + names);

  TRecoveryView view;
  if (const TOsError error = OsFolderIdentity(root, view.Root); error != 0) return SystemFailure("look at", error);
  read.Folders.assign(journal.Folders.size() + 1, {});
  read.Folders[0] = root;
  view.Folders.assign(journal.Folders.size(), {});
  for (std::size_t number = 1; number < read.Folders.size(); ++number) {
    const TJournalFolder& record = journal.Folders[number - 1];
    const TOsFolder& parent = read.Folders[record.Parent];
    if (parent.Handle == kNoHandle || !record.Known) continue;
    // A folder that was there may be a link to one, as the run followed it;
    // in the place of one the run made, a link is not followed.
    TOsError error = OsOpenFolderAt(parent, record.Name, false, read.Folders[number]);
    if (OsIsLink(error) && !record.Made) error = OsOpenFolderAt(parent, record.Name, true, read.Folders[number]);
    if (error != 0) continue;  // not there: nothing of the run's is in it
    if (const TOsError looking = OsFolderIdentity(read.Folders[number], view.Folders[number - 1].Identity);
        looking != 0)
      return SystemFailure("look at", looking);
    view.Folders[number - 1].Present = true;
  }
  view.Outputs.assign(journal.Outputs.size(), {});
  for (std::size_t i = 0; i < journal.Outputs.size(); ++i) {
    const TJournalOutput& output = journal.Outputs[i];
    const TOsFolder& folder = read.Folders[output.Folder];
    if (folder.Handle == kNoHandle) continue;
    TOutputState& state = view.Outputs[i];
    TOsError error = 0;
    if (!LookAt(folder, output.Temporary, state.Temporary, error) ||
        !LookAt(folder, output.Aside, state.Aside, error) || !LookAt(folder, output.Final, state.Final, error))
      return SystemFailure("look at", error);
  }
  read.Plan = PlanRecovery(journal, view, kOsPathStyle);
  if (!read.Plan.Problem.empty()) return Outcome(TReadKind::Refused, read.Plan.Problem);
  return Outcome(TReadKind::Ready);
}

// How the user gets out of a journal that is not followed.
std::string WayOut(const std::string& folder) {
  return "look at " + folder + ", then remove the journal by hand, which leaves the files as they are";
}

// Follows a plan: the outputs' steps, the journal's removal, then the
// folders. A step that fails stops it with the journal in place, so that
// the next run takes the step again.
std::optional<TFailure> FollowPlan(const std::string& path, TReadJournal& read) {
  std::vector<TOsFolder>& folders = read.Folders;
  for (const TRecoveryStep& step : read.Plan.Steps) {
    const TOsFolder& folder = folders[step.Folder];
    const std::string shown = PathInFolder(folder.Path, step.Name);
    if (step.Kind == TRecoveryStepKind::Rename) {
      if (const TOsError error = OsRenameAt(folder, step.Name, folder, step.To, true); error != 0)
        return OsFailureAt("rename", shown, error);
    } else if (step.Kind == TRecoveryStepKind::Remove) {
      if (const TOsError error = OsRemoveAt(folder, step.Name); error != 0 && !OsNoSuchFile(error))
        return OsFailureAt("remove", shown, error);
    }
  }
  (void)OsClose(read.Handle);
  read.Handle = kNoHandle;
  if (const TOsError error = OsRemoveAt(folders[0], kJournalName); error != 0 && !OsNoSuchFile(error))
    return OsFailureAt("remove", PathInFolder(path, kJournalName), error);
  (void)OsFlushFolder(folders[0]);
  // Only empty folders go; one that is not stays, as it is.
  for (const TRecoveryStep& step : read.Plan.Steps) {
    if (step.Kind == TRecoveryStepKind::RemoveFolder) {
      OsCloseFolder(folders[step.Closes]);  // Windows removes no folder held open
      (void)OsRemoveFolderAt(folders[step.Folder], step.Name);
    }
  }
  for (std::size_t i = 1; i < folders.size(); ++i) OsCloseFolder(folders[i]);
  OsCloseFolder(folders[0]);
  for (const TRecoveryStep& step : read.Plan.Steps)
    if (step.Kind == TRecoveryStepKind::RemoveRoot) (void)OsRemoveDirectory(path);
  return std::nullopt;
}

// The failure of a journal that is not followed; none for one that is
// (Ready) or for none at all.
std::optional<TFailure> FailureOf(const TReadOutcome& outcome, const std::string& path) {
  const std::string journalPath = PathInFolder(path, kJournalName);
  switch (outcome.Kind) {
    case TReadKind::NoJournal:
    case TReadKind::Ready:
      return std::nullopt;
    case TReadKind::Busy:
      return FailureAt("", journalPath, "another clustertool run is writing into " + path + "; let it end first");
    case TReadKind::Failed:
      return OsFailureAt(outcome.Operation, journalPath, outcome.Error);
    case TReadKind::Damaged:
      return FailureAt("read", journalPath,
                       outcome.Reason + "; it is damaged, so what the stopped repack left cannot be told: compare " +
                           path + " with the inputs, then remove the journal");
    case TReadKind::Refused:
      break;
  }
  return FailureAt("", journalPath, outcome.Reason + "; it is not followed and nothing was changed: " + WayOut(path));
}

}  // namespace

std::optional<TFailure> RecoverOutputFolder(const std::string& path, TRecovered& recovered) {
  recovered = TRecovered::Nothing;
  TOsFolder root;
  if (OsOpenFolder(path, root) != 0) return std::nullopt;  // no folder, nothing to finish: the run looks at it later
  TReadJournal read;
  const TReadOutcome outcome = ReadJournal(root, true, read);
  if (outcome.Kind == TReadKind::NoJournal) {
    CloseAll(read);
    OsCloseFolder(root);
    return std::nullopt;
  }
  if (auto failed = FailureOf(outcome, path)) return failed;
  OsBlockInterrupts();
  const bool completes = read.Plan.Completes;
  std::optional<TFailure> failed = FollowPlan(path, read);
  OsUnblockInterrupts();
  if (!failed) recovered = completes ? TRecovered::Completed : TRecovered::RolledBack;
  return failed;
}

std::optional<TFailure> PreviewRecovery(const std::string& path, TRecovered& wouldBe) {
  wouldBe = TRecovered::Nothing;
  TOsFolder root;
  if (OsOpenFolder(path, root) != 0) return std::nullopt;
  TReadJournal read;
  // Locked as RecoverOutputFolder locks it, so that a run writing into the
  // folder is told as it is there; the lock goes with the handle.
  const TReadOutcome outcome = ReadJournal(root, true, read);
  std::optional<TFailure> failed = FailureOf(outcome, path);
  if (!failed && outcome.Kind == TReadKind::Ready)
    wouldBe = read.Plan.Completes ? TRecovered::Completed : TRecovered::RolledBack;
  CloseAll(read);
  OsCloseFolder(root);
  return failed;
}

std::vector<TFoundJournal> JournalsAround(const std::string& path) {
  std::string absolute;
  if (OsAbsolutePath(path, absolute) != 0) return {};
  const TPathRules rules = OsPathRules();
  TPathParts parts = SplitAbsolutePath(absolute, rules);
  std::vector<TFoundJournal> found;
  while (!parts.Names.empty()) {
    parts.Names.pop_back();
    const std::string folder = NormalizedPath(parts, {rules.Separators, false, rules.DrivesAndShares});
    const std::string journal = PathInFolder(folder, kJournalName);
    TOsEntryKind kind;
    if (OsPathKind(journal, kind) != 0) continue;
    TFoundJournal each{journal, {}};
    TOsFolder root;
    if (const TOsError error = OsOpenFolder(folder, root); error == 0) {
      TReadJournal read;
      const TReadOutcome outcome = ReadJournal(root, false, read);
      if (outcome.Kind == TReadKind::Failed)
        each.Refusal = outcome.Operation + ": " + OsErrorString(outcome.Error);
      else if (outcome.Kind == TReadKind::Damaged)
        each.Refusal = "damaged (" + outcome.Reason + ")";
      else if (outcome.Kind == TReadKind::Refused)
        each.Refusal = outcome.Reason;
      if (!each.Refusal.empty()) each.Refusal += "; " + WayOut(folder);
      CloseAll(read);
      OsCloseFolder(root);
    }
    found.push_back(std::move(each));
  }
  return found;
}
