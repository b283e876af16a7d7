// What the recovery of a stopped repack does, decided from its journal and
// from what the folders hold, before anything is touched. A journal is
// input like any other file: it may come with a folder copied from
// elsewhere or be written by someone else, so its names must be ones a run
// of ours writes (one plain component each; temporaries and asides of the
// reserved pattern), and a file or folder is acted on only when its
// identity is the one the journal recorded. Pure functions of their
// arguments, safe from any thread; the steps of one output allocate
// nothing, so that an interruption handler can decide with them too.
#pragma once

#include "journal.h"
#include "platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether name is one plain component, as a journal may name a folder or a
// final name: not empty, not "." or "..", no '/', '\\' or NUL, at most 255
// bytes; with the Windows style also none of the characters Windows keeps
// (control characters, ':', '*', '?', '"', '<', '>', '|'), no ending dot or
// space, and no device name (CON, NUL, COM1, LPT1, ... with any extension).
bool IsPlainName(std::string_view name, TOsPathStyle style);

// The start of the problem of an output whose name is not plain (on POSIX,
// one that holds a backslash), which the journal could not record so that
// a recovery follows it; the input's path ends it.
inline constexpr char kUnrecordableName[] =
    "a name that the journal of a repack cannot record (it holds a backslash or a character the system keeps); rename ";

// Whether the two are the temporary and the aside name of one output as a
// run makes them: ".clustertool-N.tmp" and ".clustertool-N.old", the same
// decimal number N.
bool IsRunTemporaryPair(std::string_view temporary, std::string_view aside);

// Empty when every name the journal holds is one that a run of ours could
// have written, and every output lies in a folder whose identity it
// records; else what it names, for a message ("an output named
// \"../victim\""). Nothing in the folders is looked at.
std::string JournalNameProblem(const TJournal& journal, TOsPathStyle style);

// What holds a name in a folder: nothing, or an entry of this identity.
struct TNameState {
  bool Present = false;
  TOsIdentity Identity;
};

struct TOutputState {
  TNameState Temporary;
  TNameState Aside;
  TNameState Final;
};

// The steps for one output, in this order: the old file back under the
// final name (from the aside), the final name removed (a new file that had
// no old one), the aside removed (the old file, after a commit), the
// temporary removed. Problem, when not null, says why the output cannot be
// put back (a name holds a file the run did not leave there); no step is
// then given but the temporary's removal, whose name only runs make.
struct TOutputSteps {
  bool RestoreAside = false;
  bool RemoveFinal = false;
  bool RemoveAside = false;
  bool RemoveTemporary = false;
  const char* Problem = nullptr;
};

// Putting an output back as it was before the run (a commit not recorded
// as done); begun tells whether the journal records the commit's start.
TOutputSteps RollBackSteps(const TJournalOutput& output, bool begun, const TOutputState& state);
// Ending a commit recorded as done: the old files go.
TOutputSteps FinishSteps(const TJournalOutput& output, const TOutputState& state);

// What recovery found in the folders: the output folder's identity;
// Folders[n - 1] for folder n of the journal, as it was opened below its
// parent (a link in its place followed for a folder that was there, refused
// for one the run made; a folder made whose identity the journal lacks is
// never opened); Outputs[i] for output i (all absent when its folder is not
// there).
struct TRecoveryView {
  TOsIdentity Root;
  std::vector<TNameState> Folders;
  std::vector<TOutputState> Outputs;
};

enum class TRecoveryStepKind {
  Rename,        // Name to To in Folder, replacing what holds To
  Remove,        // the file Name in Folder
  RemoveFolder,  // the empty folder Name in Folder (the folder itself closed first)
  RemoveRoot,    // the output folder, when empty
};

struct TRecoveryStep {
  TRecoveryStepKind Kind = TRecoveryStepKind::Remove;
  std::size_t Folder = 0;  // 0: the output folder; n: folder n of the journal
  std::string Name;
  std::string To;
  std::size_t Closes = 0;  // RemoveFolder: the folder's own number
};

struct TRecoveryPlan {
  std::string Problem;     // empty when the plan may be followed
  bool Completes = false;  // the commit is finished, not rolled back
  std::vector<TRecoveryStep> Steps;
};

// The whole recovery: the steps of every output (the last first when
// rolling back), then the folders the run made, the deepest first, then
// the output folder when the run made it; none for a journal whose header
// was never written whole. A problem of any output, a name
// that JournalNameProblem refuses or an output folder that is not the one
// recorded gives a plan with no steps.
TRecoveryPlan PlanRecovery(const TJournal& journal, const TRecoveryView& view, TOsPathStyle style);
