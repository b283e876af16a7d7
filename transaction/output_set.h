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
//
// The run's state is a TOutputSet that its command holds for the whole run;
// PrepareOutputFolder gives the process's failure path and interruption
// handler a pointer to it, so that either puts the folder back. A step that
// fails returns the failure with interruptions held back: the command
// reports it at once (FailWith), and the failure path's clean-up puts the
// folder back. One set a process, on its own thread.
#pragma once

#include "file.h"
#include "journal.h"
#include "outcome.h"
#include "platform.h"
#include "writeback.h"

#include <optional>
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

// An output: its folder's number (as for FolderHoldsName) and its name there.
struct TOutputName {
  std::size_t Folder = 0;
  std::string Name;
};

enum class TOutputPhase { Idle, Writing, Committing, Committed, Done };

struct THeldFolder {
  TOutputFolder Shown;
  std::vector<std::string> Upper;  // the outputs' names in it, upper-cased
};

// The run's state, which the failure path and an interruption handler read
// to put everything back. Every change is made with interruptions held
// back, and no vector grows past the room made before the handler is set.
struct TOutputSet {
  std::vector<THeldFolder> Held;            // 0: the output folder
  std::vector<TOsFolder> Handles;           // the handles of Held, in one array for the steps of a roll-back
  std::vector<std::string> SubfolderNames;  // each held folder's name below its parent
  std::vector<std::size_t> Parents;
  std::vector<TOutputFolder> Shown;      // as OpenOutputFolders gives them
  std::vector<TOutputName> OutputNames;  // as PrepareOutputFolder was given them
  std::vector<TKeptFolder> Kept;         // checked once more before the commit
  std::string RootPath;
  TJournal Journal;
  TOsHandle JournalFile = kNoHandle;
  bool JournalMade = false;
  TOutputPhase Phase = TOutputPhase::Idle;
  bool FlushToDisk = true;  // off only in a program built for benchmarks and tests
  unsigned long NextName = 0;
  // Starts the temporaries' writeback as they are written, until the commit
  // flushes them; the roll-back has no need of it.
  TWriteback Writeback;
};

// Opens the output folder and each of subfolders (names below it, every
// folder after the folders that hold it) that is there, links at their names
// followed, and holds them for the rest of the run.
const std::vector<TOutputFolder>& OpenOutputFolders(TOutputSet& set, const std::string& folder,
                                                    const std::vector<std::vector<std::string>>& subfolders);
// A line in problems for each folder held that is one of kept.
void CheckOutputFolders(const TOutputSet& set, const std::vector<TKeptFolder>& kept,
                        std::vector<std::string>& problems);
// What holds name in the held folder number folder (0: the output folder;
// i: subfolders[i - 1]), a link not followed: what an output of that name
// replaces. Nothing, too, in a folder that is not there.
enum class TNameHolder { Nothing, File, Folder, Other };
TNameHolder WhatHoldsName(const TOutputSet& set, std::size_t folder, const std::string& name);
// Whether a folder (not a link to one) holds name there.
bool FolderHoldsName(const TOutputSet& set, std::size_t folder, const std::string& name);
// Whether a name cannot be an output's, since the output folder keeps it for the journal.
bool IsReservedName(const std::string& name);

// For a run that writes nothing: the failure that making the missing output
// folder would meet, as far as looking tells (the folder it goes into is
// not there); none when it is there.
[[nodiscard]] std::optional<TFailure> CheckOutputFolderCanBeMade(const TOutputSet& set);

// Makes the output folder when it is missing and each missing subfolder,
// opens them, checks each against kept once more, and starts the journal.
// From here on a failure or an interruption puts the folder back as it was
// before the run (the folders made are removed again).
[[nodiscard]] std::optional<TFailure> PrepareOutputFolder(TOutputSet& set, const std::vector<TOutputName>& outputs,
                                                          const std::vector<TKeptFolder>& kept);

// Creates the temporary file of output number index (of those given to
// PrepareOutputFolder) and opens it in file, under a name that no output of
// the run has.
[[nodiscard]] std::optional<TFailure> CreateTemporaryFor(TOutputSet& set, TFile& file, std::size_t index);
// For an output written while the run may still refuse to go on: opens in
// file a file without a name in the held folder number folder (as for
// FolderHoldsName), which a refusal, a failure or an interruption leaves
// nothing of, before PrepareOutputFolder. False, with nothing made, when
// the folder is not there or the system or its file system makes no such
// file (Windows); the output is then written once the run goes on.
bool CreateUnnamedTemporary(const TOutputSet& set, std::size_t folder, TFile& file);
// CreateTemporaryFor for output number index, whose file was written
// already, unnamed (CreateUnnamedTemporary, in that output's folder): it
// takes the temporary's name. Where the system gives no way to name it, a
// temporary made as CreateTemporaryFor makes one takes a copy of its bytes.
[[nodiscard]] std::optional<TFailure> NameTemporaryFor(TOutputSet& set, TFile& file, std::size_t index);
// Closes a temporary, its bytes started on their way to the disk (as they
// were while it was written, when it is large); the commit waits for them.
[[nodiscard]] std::optional<TFailure> FinishTemporary(TFile& file);

// Puts every temporary in place: records the moves and flushes the journal,
// moves the old file of each output's name aside, renames each temporary
// onto its name, flushes the folders, records the commit, then removes the
// old files and the journal; interruptions wait until it is done. A step
// that fails is returned, and the failure path rolls everything back. Adds
// to leftOver a line for each old file that could not be removed (held open
// elsewhere, on Windows), for the command to report.
[[nodiscard]] std::optional<TFailure> CommitOutputs(TOutputSet& set, std::vector<std::string>& leftOver);
