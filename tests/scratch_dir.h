// A fresh temporary directory for every test, removed afterwards. Work is the
// directory the programs under test run in; Root, its parent, is there for
// anything that must lie outside it. ScanTree takes stock of a directory so
// that a test can tell which files appeared, changed or stayed as they were.
#pragma once

#include "archive_writer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

struct TNode {
  enum class TKind { File, Directory, Symlink, Other };
  TKind Kind = TKind::File;
  std::string Data;  // the bytes of a file, the target of a link
  bool operator==(const TNode&) const = default;
};

// Everything below a directory, by relative path with '/' between components.
// Links are recorded as links, not followed.
using TTree = std::map<std::string, TNode>;

TTree ScanTree(const std::filesystem::path& directory);

// A readable account of how actual differs from expected; empty when equal.
std::string DescribeTreeDifferences(const TTree& expected, const TTree& actual);

TNode FileNode(const TBytes& bytes);

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string InWork(const std::string& relative) const;
  // Each creates missing parent directories first.
  void WriteFile(const std::string& relative, const TBytes& bytes) const;
  void MakeDirectory(const std::string& relative) const;
  void MakeSymlink(const std::string& relative, const std::string& target) const;
  void MakeFifo(const std::string& relative) const;
  TBytes ReadFile(const std::string& relative) const;

  std::filesystem::path Root;
  std::filesystem::path Work;
};
