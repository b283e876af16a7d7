// The replacement files of a repack. They are named as Varnock names its
// outputs (HHHHHHHH.S: the id in 8 hexadecimal digits, '.', the section
// number): directly in the replacements folder, a file serves every entry of
// that name in every cluster; in a subfolder named after a cluster (compared
// as Varnock compares cluster names), it serves that cluster only and wins.
// A set is filled on one thread; once filled, its files may be opened from
// any number of threads at once.
#pragma once

#include "file.h"
#include "file_steps.h"
#include "output_set.h"
#include "platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TResourceKey {
  std::uint32_t Id = 0;
  std::uint32_t Section = 0;
  auto operator<=>(const TResourceKey&) const = default;
};

// A folder of replacements, opened once and held while any of its files
// may still be read: the files are opened relative to it, so that the
// folder's name leading elsewhere later changes nothing.
struct THeldReplacementFolder {
  TOsFolder Os;
  bool Identified = false;  // Identity is the folder's, taken as it was opened
  TOsIdentity Identity;
  THeldReplacementFolder() = default;
  THeldReplacementFolder(const THeldReplacementFolder&) = delete;
  THeldReplacementFolder& operator=(const THeldReplacementFolder&) = delete;
  ~THeldReplacementFolder() { OsCloseFolder(Os); }
};

struct TReplacement {
  std::string Path;   // the file, as messages about its bytes name it
  std::string Shown;  // how messages name it: the folder-relative name
  std::uint64_t Size = 0;
  bool Used = false;
  std::shared_ptr<const THeldReplacementFolder> Folder;  // null: opened by Path
  std::string Name;                                      // in Folder
  bool Link = false;                                     // Name holds a link, or may (TOsEntry)
};

// Opens a replacement for reading: relative to its folder, a link at its
// name followed as for any input; 0 or why it cannot be opened.
TOsError OpenReplacement(TFile& file, const TReplacement& replacement);

// Opens a replacement just listed and takes its size: one open and one look
// at the file opened for a name that the listing gave as a file, not a link
// (OsOpenListedFileAt); else as OpenReplacement, then sized. opened tells
// whether the failure came after the file was opened (it is then left open).
TOsError OpenListedReplacement(TFile& file, const TReplacement& replacement, std::uint64_t& size, bool& opened);

// Adds the folder that holds the replacement's file (links followed), when it
// can be found: the held folder it was listed in, unless its name holds a
// link or may (TOsEntry), whose path is then followed. So on POSIX the
// folders that hold replacements are looked at once each, not once for
// every file.
void KeepHolderOfReplacement(std::vector<TKeptFolder>& kept, const TReplacement& replacement, const std::string& what);

// Opens a folder of replacements (at path, or when parent is given its
// subfolder name), takes its identity and lists it into opened and
// entries; a failure names path.
[[nodiscard]] TFileStep OpenReplacementFolder(const THeldReplacementFolder* parent, const std::string& name,
                                              const std::string& path, std::vector<TOsEntry>& entries,
                                              std::shared_ptr<const THeldReplacementFolder>& opened);

struct TReplacementFolder {
  std::string Name;       // as found; empty for the replacements folder itself
  std::string UpperName;  // upper-cased as cluster names are, for the lookup
  std::map<TResourceKey, TReplacement> Files;
  bool Used = false;  // names a repacked cluster
};

struct TReplacementSet {
  TReplacementFolder Common;
  std::vector<TReplacementFolder> ClusterFolders;
  std::unordered_map<std::string, std::size_t> FolderOf;  // the places in ClusterFolders by UpperName
};

// The key of a name Varnock gives its outputs: exactly 8 hexadecimal digits
// (either case), '.', and a section number in decimal without leading zeros.
bool ParseResourceFileName(std::string_view name, TResourceKey& key);

// Reads the replacements folder and its subfolders; every entry that is not
// a replacement file or a cluster subfolder goes into problems, as a line.
// Each file's size is taken here: a file that cannot be opened, or one the
// system gives as empty that reads as more, is a problem too, and is left out.
// A folder that cannot be opened or listed is the failure.
[[nodiscard]] TFileStep ReadReplacements(const std::string& folder, TReplacementSet& set,
                                         std::vector<std::string>& problems);

// The text of a problem line, after the file's name, for a replacement that
// the system does not let be opened, sized or read: what, then its reason.
std::string ReplacementFault(std::string_view what, TOsError error);

// The replacement of an entry of the cluster whose subfolder is own (null
// when it has none); null when there is none. The files of the entry's name
// in both folders are marked used, the common one also when own overrides it.
const TReplacement* FindReplacement(TReplacementSet& set, TReplacementFolder* own, TResourceKey key);
