/*
 * Claims a randomly named directory for a test, writes files, links and FIFOs into it, and
 * compares the content of directories. gtest calls SetUp before the test body, which the writers
 * rely on: they place everything below the Work path set there. ScanTree turns a directory into a
 * map from relative path to node, and DescribeTreeDifferences walks two such maps to report what
 * is missing, changed or unexpected. The std::filesystem calls report failure by exceptions,
 * except the removal in TearDown.
 */
#include "scratch_dir.h"

#include <cstdio>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

void MakeParents(const fs::path& path) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
}

std::string KindName(TNode::TKind kind) {
  switch (kind) {
    case TNode::TKind::File:
      return "file";
    case TNode::TKind::Directory:
      return "directory";
    case TNode::TKind::Symlink:
      return "symlink";
    case TNode::TKind::Other:
      return "FIFO, socket or device";
  }
  return "?";
}

std::string Describe(const TNode& node) {
  std::string text = KindName(node.Kind);
  if (node.Kind == TNode::TKind::File) text += " of " + std::to_string(node.Data.size()) + " bytes";
  if (node.Kind == TNode::TKind::Symlink) text += " to " + node.Data;
  return text;
}

// Where two files of equal kind first differ.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  // When one string is a prefix of the other, the scan stops at the shorter length: "abc" against
  // "abcd" gives byte 3.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return "first difference at byte " + std::to_string(i);
}

// A directory of a new name below the temporary directory; making it is what
// claims the name, so tests running side by side never share one.
fs::path MakeUniqueDirectory() {
  // Static, so that later calls in the same process continue one random sequence instead of
  // seeding anew.
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path temporary = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Room for the 16 hexadecimal digits of a 64-bit number and the terminating null.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const fs::path candidate = temporary / ("cluster-tools-test-" + std::string(suffix));
    // False means that the directory already exists, and another name is drawn; other errors throw
    // at once.
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("cannot make a scratch directory in " + temporary.string());
}

}  // namespace

TNode FileNode(const TBytes& bytes) {
  return {TNode::TKind::File, std::string(bytes.begin(), bytes.end())};
}

TTree ScanTree(const fs::path& directory) {
  TTree tree;
  // By default the iterator does not descend into linked directories, so a link back to a parent
  // cannot make the walk endless.
  for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const std::string name = path.lexically_relative(directory).generic_string();
    // Looks at the link itself. Following it would record the target's kind instead, and a
    // dangling link would not show as a link.
    const fs::file_status status = it->symlink_status();
    TNode node;
    if (fs::is_symlink(status)) {
      node.Kind = TNode::TKind::Symlink;
      node.Data = fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      node.Kind = TNode::TKind::Directory;
    } else if (fs::is_regular_file(status)) {
      // Kind is not set here because File is its default.
      const TBytes bytes = ReadFileBytes(path.string());
      node.Data.assign(bytes.begin(), bytes.end());
    } else {
      node.Kind = TNode::TKind::Other;
    }
    tree.emplace(name, std::move(node));
  }
  return tree;
}

std::string DescribeTreeDifferences(const TTree& expected, const TTree& actual) {
  std::ostringstream out;
  for (const auto& [name, node] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      out << "  missing: " << name << " (" << Describe(node) << ")\n";
    } else if (!(found->second == node)) {
      out << "  differs: " << name << ": expected " << Describe(node) << ", found " << Describe(found->second);
      if (node.Kind == found->second.Kind && node.Kind == TNode::TKind::File)
        out << ", " << FirstDifference(node.Data, found->second.Data);
      out << "\n";
    }
  }
  // The first pass visits only expected names, so entries found in actual alone need a pass of
  // their own.
  for (const auto& [name, node] : actual)
    if (expected.find(name) == expected.end()) out << "  unexpected: " << name << " (" << Describe(node) << ")\n";
  return out.str();
}

void ScratchDirTest::SetUp() {
  Root = MakeUniqueDirectory();
  Work = Root / "work";
  fs::create_directory(Work);
}

void ScratchDirTest::TearDown() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal through it, so clean-up does not
  // throw after the test body.
  fs::remove_all(Root, ignored);
}

std::string ScratchDirTest::InWork(const std::string& relative) const {
  return (Work / relative).string();
}

void ScratchDirTest::WriteFile(const std::string& relative, const TBytes& bytes) const {
  MakeParents(Work / relative);
  WriteFileBytes(InWork(relative), bytes);
}

void ScratchDirTest::MakeDirectory(const std::string& relative) const {
  fs::create_directories(Work / relative);
}

void ScratchDirTest::MakeSymlink(const std::string& relative, const std::string& target) const {
  MakeParents(Work / relative);
  // The target is stored as given and need not exist; the system resolves a relative one from the
  // link's own directory.
  fs::create_symlink(target, Work / relative);
}

void ScratchDirTest::MakeFifo(const std::string& relative) const {
#ifdef _WIN32
  throw std::runtime_error("no FIFOs on this platform: " + relative);
#else
  MakeParents(Work / relative);
  // The process's umask may take permissions away from 0666.
  if (::mkfifo(InWork(relative).c_str(), 0666) != 0) throw std::runtime_error("cannot make a FIFO " + relative);
#endif
}

TBytes ScratchDirTest::ReadFile(const std::string& relative) const {
  return ReadFileBytes(InWork(relative));
}
