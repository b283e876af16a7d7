/*
 * Turns a folder of files named by resource, with subfolders one level deep, into a lookup table,
 * and opens those files again when their bytes are wanted. ReadReplacements walks the tree through
 * ReadFolder, which parses each file's name into its key and opens the file briefly to take its
 * size. A mistake in a name or a single file becomes a problem line and the walk goes on; a folder
 * that cannot be opened or listed ends it. Each kept replacement shares ownership of the held
 * folder it was listed in, and later opens go through that folder.
 */
#include "replacements.h"

#include "file.h"
#include "file_steps.h"
#include "platform.h"
#include "text_format.h"

#include <algorithm>
#include <limits>

namespace {

// Opens a replacement and takes its size; the problem with it, or an empty
// text when there is none. A file the system gives as empty is read, since
// some give bytes all the same (those of /proc): its size is then not known.
std::string TakeSize(const TReplacement& replacement, std::uint64_t& size) {
  TFile file;
  if (const TOsError error = OpenReplacement(file, replacement); error != 0)
    return ReplacementFault("cannot be opened", error);
  if (const TOsError error = QuerySize(file, size); error != 0)
    return ReplacementFault("its size cannot be read", error);
  std::string problem;
  // One byte is asked for: got stays 0 for a file that is truly empty, which is accepted, and
  // becomes 1 when the reported size is wrong.
  if (size == 0) {
    unsigned char byte = 0;
    std::size_t got = 0;
    if (const TOsError error = ReadUpTo(file, &byte, 1, got); error != 0)
      problem = ReplacementFault("cannot be read", error);
    else if (got != 0)
      problem =
          "its size is not known: the system gives it as 0 bytes, yet it reads as more (as the files of /proc do); "
          "copy it into a regular file first";
  }
  CloseInput(file);
  return problem;
}

// set also tells the depth. It is given for the top folder, whose subfolders go into
// set->ClusterFolders, and is null in the nested call, where a directory is a problem line
// instead.
TFileStep ReadFolder(const THeldReplacementFolder* parent, const std::string& name, const std::string& path,
                     const std::string& shownPrefix, TReplacementFolder& folder, TReplacementSet* set,
                     std::vector<std::string>& problems) {
  std::vector<TOsEntry> entries;
  // Shared by every replacement kept from this folder. When none is kept, the last reference goes
  // on return and the folder is closed.
  std::shared_ptr<const THeldReplacementFolder> held;
  if (auto failed = OpenReplacementFolder(parent, name, path, entries, held)) return failed;
  for (const TOsEntry& entry : entries) {
    const std::string shown = shownPrefix + entry.Name;
    const std::string full = PathInFolder(path, entry.Name);
    if (entry.Kind == TOsEntryKind::Directory) {
      if (set == nullptr) {
        problems.push_back(shown + ": a folder inside a cluster's folder; replacements lie at most one level deep");
        continue;
      }
      std::string upper = entry.Name;
      OsUpperCase(upper);
      // Folder names are compared as cluster names are: two that compare
      // equal would both serve one cluster, and only one could.
      const auto [same, added] = set->FolderOf.try_emplace(upper, set->ClusterFolders.size());
      if (!added) {
        problems.push_back(set->ClusterFolders[same->second].Name + "/ and " + shown +
                           "/ name the same cluster; put their files into one of them");
        continue;
      }
      // The reference holds through the nested call, because that call gets a null set and cannot
      // grow ClusterFolders.
      TReplacementFolder& sub = set->ClusterFolders.emplace_back();
      sub.Name = entry.Name;
      sub.UpperName = upper;
      if (auto failed = ReadFolder(held.get(), entry.Name, full, shown + "/", sub, nullptr, problems)) return failed;
      continue;
    }
    TResourceKey key;
    if (!ParseResourceFileName(entry.Name, key)) {
      problems.push_back(
          shown + ": not a resource name of the form HHHHHHHH.S (8 hexadecimal digits, a dot, the section number)");
      continue;
    }
    if (entry.Kind != TOsEntryKind::File) {
      problems.push_back(shown + ": not a regular file");
      continue;
    }
    // Two names in one folder can give one key when they differ only in the case of their digits,
    // as 0000ABCD.3 and 0000abcd.3 do. The first one listed stays.
    const auto [at, added] = folder.Files.try_emplace(key);
    if (!added) {
      problems.push_back(shown + ": names the same resource as " + at->second.Shown);
      continue;
    }
    // Path, Folder and Name must be set before TakeSize, which opens the file through them.
    at->second.Path = full;
    at->second.Shown = shown;
    at->second.Folder = held;
    at->second.Name = entry.Name;
    at->second.Link = entry.Link;
    if (const std::string problem = TakeSize(at->second, at->second.Size); !problem.empty()) {
      problems.push_back(shown + ": " + problem);
      folder.Files.erase(at);  // it serves nothing, and is not opened again
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ReplacementFault(std::string_view what, TOsError error) {
  return std::string(what) + ": " + OsErrorString(error);
}

bool ParseResourceFileName(std::string_view name, TResourceKey& key) {
  // The shortest name is 8 digits, a dot and one section digit. Testing the length first makes
  // name[8] and section[0] below exist.
  if (name.size() < 10 || name[8] != '.') return false;
  std::uint32_t id = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const int digit = HexDigitValue(name[i]);
    if (digit < 0) return false;
    // Each digit adds 4 bits, so 8 digits fill the 32 bits of id exactly.
    id = id << 4 | static_cast<std::uint32_t>(digit);
  }
  const std::string_view section = name.substr(9);
  // "0" passes but "07" does not, so a section has one spelling. At most 10 digits keep number far
  // below the 64-bit limit until it is compared with 2147483647.
  if (section.size() > 10 || (section.size() > 1 && section[0] == '0')) return false;
  std::uint64_t number = 0;
  for (const char c : section) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return false;  // section numbers count a signed 32-bit count
  // key is written only on success: 0001A2B3.12 gives id 0x0001A2B3 and section 12.
  key = {id, static_cast<std::uint32_t>(number)};
  return true;
}

TOsError OpenReplacement(TFile& file, const TReplacement& replacement) {
  if (replacement.Folder == nullptr) return OpenForReading(file, replacement.Path);
  TOsHandle handle = kNoHandle;
  TOsIdentity identity;
  const TOsError error = OsOpenReadAt(replacement.Folder->Os, replacement.Name, handle, identity);
  if (error != 0) return error;
  // file is filled in only once the open has succeeded. Path serves messages here, since the open
  // went by Name.
  file.Handle = handle;
  file.Path = replacement.Path;
  file.Position = 0;
  file.Identity = identity;
  return 0;
}

TOsError OpenListedReplacement(TFile& file, const TReplacement& replacement, std::uint64_t& size, bool& opened) {
  opened = false;
  if (replacement.Folder == nullptr || replacement.Link) {
    if (const TOsError error = OpenReplacement(file, replacement); error != 0) return error;
    // Set between the two calls, so that a failed QuerySize returns its error with opened true.
    opened = true;
    return QuerySize(file, size);
  }
  TOsHandle handle = kNoHandle;
  TOsIdentity identity;
  if (const TOsError error = OsOpenListedFileAt(replacement.Folder->Os, replacement.Name, handle, identity, size);
      error != 0)
    return error;
  file.Handle = handle;
  file.Path = replacement.Path;
  file.Position = 0;
  file.Identity = identity;
  opened = true;
  return 0;
}

TFileStep OpenReplacementFolder(const THeldReplacementFolder* parent, const std::string& name, const std::string& path,
                                std::vector<TOsEntry>& entries, std::shared_ptr<const THeldReplacementFolder>& opened) {
  auto held = std::make_shared<THeldReplacementFolder>();
  const TOsError opening =
      parent == nullptr ? OsOpenFolder(path, held->Os) : OsOpenFolderAt(parent->Os, name, true, held->Os);
  if (opening != 0) return OsFailureAt("read directory", path, opening);
  // A folder without an identity is still usable: KeepHolderOfReplacement then goes by the file's
  // path.
  held->Identified = OsFolderIdentity(held->Os, held->Identity) == 0;
  if (const TOsError error = OsListFolder(held->Os, entries); error != 0)
    return OsFailureAt("read directory", path, error);
  // Handed over only after the listing succeeds; on an earlier return held closes the folder
  // itself.
  opened = std::move(held);
  return std::nullopt;
}

void KeepHolderOfReplacement(std::vector<TKeptFolder>& kept, const TReplacement& replacement, const std::string& what) {
  // A link's target may lie in another folder than the one listed, so the held identity would name
  // the wrong holder.
  if (replacement.Folder != nullptr && replacement.Folder->Identified && !replacement.Link)
    kept.push_back({replacement.Folder->Identity, what});
  else
    KeepHolderOf(kept, replacement.Path, what);
}

TFileStep ReadReplacements(const std::string& folder, TReplacementSet& set, std::vector<std::string>& problems) {
  return ReadFolder(nullptr, "", folder, "", set.Common, &set, problems);
}

// This lookup writes Used, so calls on one set must not run at the same time on several threads.
const TReplacement* FindReplacement(TReplacementSet& set, TReplacementFolder* own, TResourceKey key) {
  const TReplacement* found = nullptr;
  // own comes first and found is set once, so the cluster's file wins while the loop still reaches
  // Common.
  for (TReplacementFolder* folder : {own, &set.Common}) {
    if (folder == nullptr) continue;
    const auto at = folder->Files.find(key);
    if (at == folder->Files.end()) continue;
    // A common file that the cluster's own one overrides still names an
    // entry of a repacked cluster: it is no mistake of the user's.
    at->second.Used = true;
    if (found == nullptr) found = &at->second;
  }
  return found;
}
