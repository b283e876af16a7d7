// The journal of a repack (.clustertool-journal in its output folder): the
// folders it makes, the temporaries it writes and the moves of its commit,
// each recorded before it is made, so that a later run can finish or roll
// back a run that was stopped midway. One record a line, ending in a
// checksum of the line; this module makes the lines and reads them back.
// Pure functions, safe from any thread.
#pragma once

#include "platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kJournalName[] = ".clustertool-journal";

// A folder below the output folder that the outputs go into; its number is
// its place in TJournal::Folders plus one, 0 being the output folder.
struct TJournalFolder {
  std::size_t Parent = 0;
  std::string Name;
  bool Made = false;     // by the run: recorded once before it is made, then with its identity
  bool Known = false;    // Identity is recorded (always for a folder that was there)
  TOsIdentity Identity;  // as the run opened it
};

struct TJournalOutput {
  std::size_t Folder = 0;
  std::string Final;      // the output's name in its folder
  std::string Temporary;  // the new file's name until the commit
  std::string Aside;      // the old file's name during the commit
  bool Moving = false;    // the commit has recorded HadOld and the identities
  bool HadOld = false;    // a file held the final name when the commit began
  TOsIdentity Old;        // that file (when HadOld)
  TOsIdentity New;        // the new file, made under the temporary name
};

struct TJournal {
  bool Header = false;    // the header was read: a run stopped before it was whole recorded nothing
  bool RootMade = false;  // the output folder itself was made by the run
  TOsIdentity Root;       // the output folder, as the run held it
  std::vector<TJournalFolder> Folders;
  std::vector<TJournalOutput> Outputs;
  bool Begun = false;      // every move is recorded: the renames may have begun
  bool Committed = false;  // every new file took its name: only old files are left to remove
};

// The lines, each ending in '\n'. The header comes first; a folder's or an
// output's record may come again, and the last one counts.
std::string JournalHeader(bool rootMade, const TOsIdentity& root);
std::string FolderRecord(std::size_t number, const TJournalFolder& folder);
std::string OutputRecord(std::size_t index, const TJournalOutput& output);
std::string MoveRecord(std::size_t index, const TJournalOutput& output);
std::string BeginRecord(std::size_t outputs);
std::string CommittedRecord();

// Reads a journal. A last part that cannot be read (a line cut short or
// whose checksum fails, with no readable line after it) was being written
// when the run stopped, and so names no step that was taken: it is left
// out. Anything else that cannot be read (a readable line after an
// unreadable one, a record that does not fit those before it) is no torn
// write but damage: false, and problem says where and why. A journal of
// the first version, which recorded no identities, is refused as well:
// what its names lead to cannot be checked.
bool ParseJournal(std::string_view text, TJournal& journal, std::string& problem);

// Whether text begins as a journal of the first version does.
bool IsFirstVersionJournal(std::string_view text);
