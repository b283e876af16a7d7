// Where a repack puts each file of an archive: at its path below the
// deepest folder that holds the index and every cluster file, so that an
// archive kept in several folders keeps its layout. Paths are compared as
// they are written, made absolute and normalized without looking at the
// disk (a link's ".." is taken as a name's), by the system's rules: on
// Windows without regard to case and with either separator.
// Pure functions of their arguments, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TPathRules {
  std::string_view Separators;  // between the components of a path
  bool IgnoreCase = false;
  bool DrivesAndShares = false;  // a root may be a drive "C:" or a share "\\server\share"
};

// The rules of this system.
TPathRules OsPathRules();

// An absolute path in parts: its root (a separator; with DrivesAndShares
// also a drive "C:" or a share "\\server\share") and the names below it, with "." and empty names
// dropped and each ".." taking away the name before it.
struct TPathParts {
  std::string Root;
  std::vector<std::string> Names;
};
TPathParts SplitAbsolutePath(std::string_view absolute, const TPathRules& rules);

// Whether two names (or roots) are one by the rules.
bool SameName(std::string_view a, std::string_view b, const TPathRules& rules);

// The normalized absolute path, made of its parts again, for comparing
// paths by their text.
std::string NormalizedPath(const TPathParts& parts, const TPathRules& rules);

// Each file below the deepest folder that holds them all: the names of its
// path after that folder (at least its file name). False when no folder
// holds them all (files on two drives).
bool BelowCommonFolder(const std::vector<TPathParts>& files, const TPathRules& rules,
                       std::vector<std::vector<std::string>>& below);

// Names joined by the system's separator.
std::string JoinNames(const std::vector<std::string>& names);

// The folders that the relative paths need, each once (the first spelling
// of it), every folder after the folders that hold it.
std::vector<std::vector<std::string>> FoldersOf(const std::vector<std::vector<std::string>>& paths,
                                                const TPathRules& rules);
