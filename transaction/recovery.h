// The recovery of a repack that was stopped: the journal it left in its
// output folder (journal.h) is read through the folder's handle, checked
// (recovery_plan.h) and then followed, or refused with nothing touched.
// A journal is followed only when it is a regular file of the user's own
// (not a link), every name in it is one a run writes, and every folder and
// file it acts on is the one it recorded. For a program's own thread: the
// steps hold interruptions back.
#pragma once

#include "outcome.h"

#include <optional>
#include <string>
#include <vector>

enum class TRecovered {
  Nothing,     // no journal: no repack into the folder was stopped
  RolledBack,  // the files are as they were before the stopped repack
  Completed,   // the stopped repack's new files are in place
};

// Before anything else: when the folder holds the journal of a repack that
// was stopped, finishes its commit (once the journal records every new name
// in place) or rolls it back (otherwise), removes every temporary it names,
// and says which in recovered. A journal that cannot be read, that is
// refused or that another run holds is the failure, with nothing changed.
[[nodiscard]] std::optional<TFailure> RecoverOutputFolder(const std::string& folder, TRecovered& recovered);

// What RecoverOutputFolder would do in the folder, found by reading alone
// (for a repack that writes nothing): in wouldBe, what a journal there
// would be followed to; the failure it would end with, the same, for one
// that would not be followed.
[[nodiscard]] std::optional<TFailure> PreviewRecovery(const std::string& folder, TRecovered& wouldBe);

// A journal found by JournalsAround: its path, and why the next repack into
// its folder would refuse to follow it (empty when it would follow it).
struct TFoundJournal {
  std::string Path;
  std::string Refusal;
};

// The journals of interrupted repacks in the folder that holds path or in a
// folder above it, for check to report; each is read and judged, and
// nothing is changed.
std::vector<TFoundJournal> JournalsAround(const std::string& path);
