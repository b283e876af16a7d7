// The recovery of a repack that was stopped: the journal it left in its
// output folder (journal.h) is read through the folder's handle, checked
// (recovery_plan.h) and then followed, or refused with nothing touched.
// A journal is followed only when it is a regular file of the user's own
// (not a link), every name in it is one a run writes, and every folder and
// file it acts on is the one it recorded.
#pragma once

#include <string>
#include <vector>

// Before anything else: when the folder holds the journal of a repack that
// was stopped, finishes its commit (once the journal records every new name
// in place) or rolls it back (otherwise), removes every temporary it names,
// and says which in one line, on standard error when toStandardError (a run
// whose standard output carries a listing), else on standard output. A
// journal that cannot be read, that is refused or that another run holds
// ends the run.
void RecoverOutputFolder(const std::string& folder, bool toStandardError);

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
