// The files a repack writes, as one transaction. The output folder, and
// each folder below it that the outputs go into, is opened once and held for
// the run: every check of it is made on the folder held, and every file is
// created, renamed and removed through its handle. Each output is written
// under a temporary name in its folder and flushed to the disk; the commit
// then renames them all into place. A journal in the output folder
// (journal.h) records every folder made, temporary written and move, each
// before it is made, and the commit runs with interruptions held back, so
// that a failure or an interruption leaves the old files or the whole new
// archive, and a run stopped harder (killed, a crash, a loss of power)
// leaves what the next run needs to finish it or roll it back.
#pragma once

#include "file.h"
#include "platform.h"

#include <string>
#include <vector>

// A folder that no output folder may be: one that holds an input, or an
// input folder itself; What says which, as messages say it ("holds the
// index idx.rif").
struct TKeptFolder {
  TOsIdentity Identity;
  std::string What;
};
// Adds the folder that holds the file at path (links followed), when it can be found.
void KeepHolderOf(std::vector<TKeptFolder>& kept, const std::string& path, const std::string& what);
// Adds the folder at path itself (links followed), when it can be found.
void KeepFolder(std::vector<TKeptFolder>& kept, const std::string& path, const std::string& what);

// The output folder (first) and each folder below it that the layout needs,
// as they are before anything is written.
enum class TFolderState { Missing, Folder, NotFolder };
struct TOutputFolder {
  std::string Path;  // as messages name it
  TFolderState State = TFolderState::Missing;
};

// Opens the output folder and each of subfolders (names below it, every
// folder after the folders that hold it) that is there, links at their names
// followed, and holds them for the rest of the run.
const std::vector<TOutputFolder>& OpenOutputFolders(const std::string& folder,
                                                    const std::vector<std::vector<std::string>>& subfolders);
// A line in problems for each folder held that is one of kept.
void CheckOutputFolders(const std::vector<TKeptFolder>& kept, std::vector<std::string>& problems);
// Whether a folder (not a link to one) holds name in the held folder number
// folder (0: the output folder; i: subfolders[i - 1]).
bool FolderHoldsName(std::size_t folder, const std::string& name);
// Whether a name cannot be an output's, since the output folder keeps it for the journal.
bool IsReservedName(const std::string& name);

// An output: its folder's number (as for FolderHoldsName) and its name there.
struct TOutputName {
  std::size_t Folder = 0;
  std::string Name;
};

// Makes the output folder when it is missing and each missing subfolder,
// opens them, checks each against kept once more, and starts the journal.
// From here on a failure or an interruption puts the folder back as it was
// before the run (the folders made are removed again).
void PrepareOutputFolder(const std::vector<TOutputName>& outputs, const std::vector<TKeptFolder>& kept);

// Creates the temporary file of output number index (of those given to
// PrepareOutputFolder) and opens it in file, under a name that no output of
// the run has.
void CreateTemporaryFor(TFile& file, std::size_t index);
// Flushes a temporary to the disk and closes it; a failure ends the run.
void FinishTemporary(TFile& file);

// Puts every temporary in place: records the moves and flushes the journal,
// moves the old file of each output's name aside, renames each temporary
// onto its name, flushes the folders, records the commit, then removes the
// old files and the journal; interruptions wait until it is done. A step
// that fails rolls everything back and ends the run. Gives a line for each
// old file that could not be removed (held open elsewhere, on Windows), for
// the command to report.
std::vector<std::string> CommitOutputs();
