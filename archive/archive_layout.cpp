#include "archive_layout.h"

#include "platform.h"

#include <algorithm>

namespace {

bool IsSeparator(char c, const TPathRules& rules) {
  return rules.Separators.find(c) != std::string_view::npos;
}

bool SameNames(const std::vector<std::string>& a, const std::vector<std::string>& b, const TPathRules& rules) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](const auto& x, const auto& y) { return SameName(x, y, rules); });
}

}  // namespace

TPathRules OsPathRules() {
  if (kOsPathStyle == TOsPathStyle::Windows) return {"\\/", true, true};
  return {"/", false, false};
}

TPathParts SplitAbsolutePath(std::string_view absolute, const TPathRules& rules) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < absolute.size();) {
    std::size_t end = i;
    while (end < absolute.size() && !IsSeparator(absolute[end], rules)) ++end;
    if (end > i) names.emplace_back(absolute.substr(i, end - i));
    i = end + 1;
  }
  TPathParts parts;
  const bool leading = !absolute.empty() && IsSeparator(absolute[0], rules);
  const bool twoLeading = leading && absolute.size() > 1 && IsSeparator(absolute[1], rules);
  std::size_t first = 0;
  if (rules.DrivesAndShares && twoLeading && names.size() >= 2) {
    // A Windows share: "\\server\share" is the root.
    parts.Root = std::string(absolute.substr(0, 2)) + names[0] + absolute[0] + names[1];
    first = 2;
  } else if (leading) {
    parts.Root = std::string(1, absolute[0]);
  } else if (rules.DrivesAndShares && !names.empty() && names[0].size() == 2 && names[0][1] == ':') {
    parts.Root = names[0];  // a drive
    first = 1;
  }
  for (std::size_t i = first; i < names.size(); ++i) {
    if (names[i] == ".") continue;
    if (names[i] == "..") {
      if (!parts.Names.empty()) parts.Names.pop_back();
      continue;
    }
    parts.Names.push_back(names[i]);
  }
  return parts;
}

bool SameName(std::string_view a, std::string_view b, const TPathRules& rules) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  if (!rules.IgnoreCase) return false;
  std::string upperA(a);
  std::string upperB(b);
  OsUpperCase(upperA);
  OsUpperCase(upperB);
  return upperA == upperB;
}

std::string NormalizedPath(const TPathParts& parts, const TPathRules& rules) {
  const char separator = rules.Separators.empty() ? '/' : rules.Separators[0];
  std::string path = parts.Root;
  for (const std::string& name : parts.Names) {
    if (!path.empty() && !IsSeparator(path.back(), rules)) path += separator;
    path += name;
  }
  if (!rules.IgnoreCase) return path;
  OsUpperCase(path);
  for (char& c : path)
    if (IsSeparator(c, rules)) c = separator;
  return path;
}

bool BelowCommonFolder(const std::vector<TPathParts>& files, const TPathRules& rules,
                       std::vector<std::vector<std::string>>& below) {
  below.clear();
  if (files.empty()) return true;
  // The folder of the first file, cut back to what every other one shares.
  std::size_t common = files[0].Names.empty() ? 0 : files[0].Names.size() - 1;
  for (const TPathParts& file : files) {
    if (!SameName(file.Root, files[0].Root, rules)) return false;
    const std::size_t folder = file.Names.empty() ? 0 : file.Names.size() - 1;
    common = std::min(common, folder);
    for (std::size_t i = 0; i < common; ++i)
      if (!SameName(file.Names[i], files[0].Names[i], rules)) common = i;
  }
  for (const TPathParts& file : files)
    below.emplace_back(file.Names.begin() + static_cast<std::ptrdiff_t>(common), file.Names.end());
  return true;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) {
    if (!path.empty()) path += kOsDirectorySeparator;
    path += name;
  }
  return path;
}

std::vector<std::vector<std::string>> FoldersOf(const std::vector<std::vector<std::string>>& paths,
                                                const TPathRules& rules) {
  std::vector<std::vector<std::string>> folders;
  for (const std::vector<std::string>& path : paths) {
    for (std::size_t length = 1; length < path.size(); ++length) {
      const std::vector<std::string> folder(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
      const bool known = std::any_of(folders.begin(), folders.end(), [&](const std::vector<std::string>& each) {
        return SameNames(each, folder, rules);
      });
      if (!known) folders.push_back(folder);
    }
  }
  return folders;
}
