// Random archives for clustertool's round-trip test, made from a seed: an
// index with clusters, sections and entries (shared and overlapping byte
// ranges, empty resources, entries that run past the end of their file or
// start beyond 2^31, the same output name in several clusters, a second
// cluster of a name the first one takes), the cluster files the mask finds,
// other files beside them, and a replacements folder (files for every
// cluster, files in a cluster's own folder whose name is written in another
// case, and sometimes files and folders that serve nothing or are not
// named as resources). The model says what each entry must hold after a
// repack, independently of the program.
//
// Layout below the working directory: the cluster files in in/ (the mask is
// in/*), the index in in/ or meta/, the replacements in repl/.
#pragma once

#include "archive_writer.h"
#include "tool_case.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kClusterFolder = "in";
inline constexpr const char* kReplacementFolder = "repl";

struct TArchiveCluster {
  TClusterLayout Layout;
  std::string FileName;   // in in/; empty when the mask finds no file of it
  TBytes Bytes;           // the file's bytes (what its entries were made for, when it has no file)
  bool Repacked = false;  // it has a file, and no cluster before it has its name
};

struct TReplacementFile {
  std::string Folder;  // empty: directly in repl/; else the cluster's folder, as written
  std::uint32_t Id = 0;
  std::uint32_t Section = 0;
  std::string Name;  // HHHHHHHH.S, the digits in either case
  TBytes Bytes;
};

struct TEntryPlace {
  std::size_t Cluster = 0;
  std::size_t Section = 0;
  std::size_t Entry = 0;
};

struct TRandomArchive {
  std::uint32_t Seed = 0;
  std::string IndexPath;                  // below the working directory, with '/'
  std::vector<TArchiveCluster> Clusters;  // in index order
  TNamedBytes Strays;                     // other files that the mask finds
  std::vector<TReplacementFile> Replacements;
  std::vector<std::string> Folders;  // every cluster folder in repl/, empty ones too
  // Files and folders below repl/ that make a repack refuse (names not of
  // the resource form, names that serve no entry, folders of no repacked
  // cluster), with the name the report shows for each: relative to repl/,
  // a folder with '/' after it.
  TNamedBytes BadFiles;
  std::vector<std::string> BadFolders;
  std::vector<std::string> Refusals;

  TBytes IndexBytes() const;
  std::string IndexName() const;  // its last component
  TInputs Inputs() const;
};

TRandomArchive RandomArchive(std::uint32_t seed);

// The replacement the entry takes: the file of its name in the
// cluster's own folder (folder and cluster name compared without regard to
// case), else the one directly in repl/; null when there is none, and for
// every cluster that is not repacked.
const TReplacementFile* ReplacementOf(const TRandomArchive& archive, const TEntryPlace& place);

// Whether the entry lies inside its cluster's file.
bool InsideFile(const TRandomArchive& archive, const TEntryPlace& place);

// Whether a repack gives the entry its replacement: it has one, and that is
// not the same as the entry's own bytes (an entry inside its file whose
// replacement holds exactly those bytes stays as it was).
bool TakesReplacement(const TRandomArchive& archive, const TEntryPlace& place);

// The clusters of the index that have no file the mask finds (a cluster
// without a file, and the second cluster of a name), in index order; and
// whether an earlier cluster has the name of one.
std::vector<std::size_t> LeftOut(const TRandomArchive& archive);
bool Shadowed(const TRandomArchive& archive, std::size_t cluster);

// Every entry of the repacked clusters that lies outside its file.
std::vector<TEntryPlace> EntriesPastTheEnd(const TRandomArchive& archive);

// Whether a repack must refuse the archive: a bad replacement file or
// folder, or an entry outside its file that takes no replacement.
bool MustRefuse(const TRandomArchive& archive);

const TEntryLayout& EntryAt(const TRandomArchive& archive, const TEntryPlace& place);

// The bytes the entry must have after a repack: its replacement's, or its
// original bytes (when it has no replacement, it lies inside its file).
TBytes ExpectedBytes(const TRandomArchive& archive, const TEntryPlace& place, bool withReplacements = true);

// Varnock's output name of an entry.
std::string OutputName(const TEntryPlace& place, const TEntryLayout& entry);

// The files Varnock must leave when it walks files of the given names (in
// that order) of a folder where the clusters keep their file names: for each
// repacked cluster among them, every entry's expected bytes under its output
// name, a later one replacing an earlier one.
TNamedBytes ExpectedExtraction(const TRandomArchive& archive, const std::vector<std::string>& walkOrder,
                               bool withReplacements);
