// The check, coding and writing of a speech repack as one pipeline. Worker
// threads check and code each replacement that a slot takes
// (CheckSampleReplacement) and, when there is an output, make its stored
// image in memory at once from the same open file; meanwhile the calling
// thread plans the new cluster file slot by slot (TSpeechPlanning) as far as
// the checks have come and writes it front to back: short runs of the
// original and the images gathered in one block and written together, long
// runs of the original copied inside the system a piece at a time while it
// waits for the workers. The replacements are taken in the order the plan
// comes to them, so that the writing follows the checks closely. An image
// too large to hold goes out from its worker, at its place once the plan has
// come to it. A worker holds at most kImagesHeld bytes of images that wait
// to be written, so that memory stays flat whatever the number and the size
// of the replacements. For the program's own thread.
#pragma once

#include "choice_store.h"
#include "clu_header.h"
#include "file.h"
#include "file_steps.h"
#include "planned_file.h"
#include "repack_plan.h"
#include "slot_groups.h"
#include "speech_repack_plan.h"
#include "speech_replacements.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of images that wait to be written a worker holds at most; an image
// of more than a quarter of that is written by its worker itself.
inline constexpr std::size_t kImagesHeld = std::size_t{4} << 20;

// What the pipeline reads: the cluster (read at positions only) and its
// table, and how it is repacked.
struct TSpeechSource {
  const TFile& Cluster;
  const TCLUHeader& Header;
  const TSlotGroups& Groups;
  std::uint64_t ClusterSize = 0;
  TLayout Layout = TLayout::Append;
  bool FormatChanges = false;
  std::string Path;  // of the cluster, as the plan's lines name it
};

// Where it writes.
struct TSpeechWriting {
  TFile* Output = nullptr;  // the new file, just created and empty; null: the checks alone
  bool Checked = false;     // an earlier run of the pipeline, without an output, checked every replacement
  TProgressShown Progress;
};

struct TSpeechOutcome {
  TSpeechPlan Plan;        // once every check is done
  bool Written = false;    // the output holds the whole plan, its patches too: nothing was found wrong
  TFileStep WriteFailure;  // a failure of the writing, which the checks went on past
};

// Checks every replacement that a slot takes, and plans the new file;
// problems gets the checks' lines, replacement by replacement in the order
// of the set, then the plan's. With an output, writes the plan into it as
// the checks go, once they are done (Checked), and stops writing at the
// first problem found or failure of the writing (kept in WriteFailure, for
// after the problems). A failure that ends the run is returned: a read of
// the cluster in a check, a replacement that changed while read, memory for
// the plan ("the plan of PATH").
[[nodiscard]] TFileStep CheckAndWriteSpeech(const TSpeechSource& source, const TSpeechWriting& writing,
                                            TChoiceStores& choices, TSampleReplacements& set, TSpeechOutcome& outcome,
                                            std::vector<std::string>& problems);
