// The archive a viewer shows, loaded once at its start: the index and the
// cluster files its masks found (the walk of check), the speech clusters
// that the speech masks found, and the archive's document. Read-only once
// loaded, so that any number of threads may read it at once. Every file
// found is opened once, by the walk, and held for the viewer's life: the
// answers read it at positions through that handle, so that a name that
// leads elsewhere later (a link put in its place, another file renamed
// over it) changes nothing served, while a file that is cut short or grows
// is answered as it is now.
#pragma once

#include "entry_problems.h"
#include "file.h"
#include "rif.h"
#include "row_orders.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A cluster file the masks found for a cluster of the index.
struct TViewerClusterFile {
  std::string Path;
  std::optional<std::uint64_t> Size;  // none when it could not be opened
  std::vector<TEntryProblem> Problems;
  std::shared_ptr<const TFile> File;  // as the walk opened it; null when it could not be
};

struct TViewerSpeechFile {
  std::string Path;
  std::shared_ptr<const TFile> File;   // as the walk opened it; null when it could not be
  bool Valid = false;                  // a speech cluster whose table lies inside it
  std::optional<std::size_t> Slots;    // when valid
  std::optional<std::string> Problem;  // why not
};

struct TViewerArchive {
  std::optional<std::string> IndexPath;  // none when only speech clusters are shown
  TRIFInfo Index;
  std::vector<std::uint64_t> Repeated;                 // RepeatedNames of the index
  std::vector<std::vector<TViewerClusterFile>> Files;  // for each cluster of the index, in walk order
  std::vector<std::string> NotInIndex;                 // files whose base name is no cluster
  std::vector<TViewerSpeechFile> Speech;               // in walk order, each file once
  std::string Document;                                // the answer of /api/archive
  // The sorted orders of clusters' rows that the entries' pages keep; the
  // one part that changes while the viewer runs, safe from any thread.
  std::shared_ptr<TRowOrders> Orders = std::make_shared<TRowOrders>();
};

// Takes the index its command loaded (none without indexPath) and walks the
// masks, then the speech masks, quietly; for the command's own step, before
// the server starts.
void LoadViewerArchive(const std::optional<std::string>& indexPath, TRIFInfo index,
                       const std::vector<std::string>& masks, const std::vector<std::string>& speechMasks,
                       TViewerArchive& archive);

// The first file found for cluster c, or null when it has none (or c is no cluster).
const TViewerClusterFile* FirstFile(const TViewerArchive& archive, std::size_t c);
