/*
 * Walks the masks, keeps the files it finds open and renders the result as one JSON text.
 * LoadViewerArchive takes the index first, then collects cluster files and speech files, and
 * builds the document last from all of them. A cluster's number is its place in both
 * Index.Clusters and Files, and the JSON gives the same number.
 */
#include "viewer_archive.h"

#include "byte_source.h"
#include "clu_header.h"
#include "cluster_files.h"
#include "entry_rows.h"
#include "json.h"
#include "resource_names.h"
#include "speech_cluster.h"
#include "text_format.h"
#include "walker.h"

#include <utility>

namespace {

// Whether an entry of cluster c writes an output name that another entry
// writes too: the page shows its column of repeated names only then.
bool RepeatsName(const TViewerArchive& archive, std::size_t c) {
  const std::vector<TSection>& sections = archive.Index.Clusters[c].Sections;
  // The first repeated name ends the search; a cluster that has none is read to its last entry.
  for (std::size_t s = 0; s < sections.size(); ++s)
    for (const TResourceEntry& entry : sections[s].Entries)
      if (IsRepeatedName(archive.Repeated, entry, s)) return true;
  return false;
}

// The first file found stands for the cluster: its path, size and problems are written, while
// later ones give only their paths. With files a and b, "file" is a and "other_files" holds b.
void JsonCluster(TJsonWriter& json, const TViewerArchive& archive, std::size_t c) {
  const TCLUInfo& cluster = archive.Index.Clusters[c];
  // Files must be as long as Index.Clusters here. LoadViewerArchive sizes it only with an index
  // path, so an index passed without one must have no clusters.
  const std::vector<TViewerClusterFile>& files = archive.Files[c];
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonNumber(json, c);
  JsonKey(json, "name");
  JsonText(json, ClusterName(cluster));
  JsonKey(json, "file");
  if (files.empty())
    JsonNull(json);
  else
    JsonText(json, files[0].Path);
  JsonKey(json, "other_files");
  JsonBeginArray(json);
  for (std::size_t k = 1; k < files.size(); ++k) JsonText(json, files[k].Path);
  JsonEndArray(json);
  JsonKey(json, "sections");
  JsonNumber(json, cluster.Sections.size());
  JsonKey(json, "entries");
  JsonNumber(json, EntryCount(cluster));
  JsonKey(json, "repeats");
  JsonBool(json, RepeatsName(archive, c));
  JsonKey(json, "bytes");
  // Null means no file or an unknown size; an empty file gives 0.
  if (!files.empty() && files[0].Size)
    JsonNumber(json, *files[0].Size);
  else
    JsonNull(json);
  JsonKey(json, "problems");
  JsonBeginArray(json);
  if (!files.empty())
    for (const TEntryProblem& problem : files[0].Problems) JsonEntryProblem(json, problem);
  JsonEndArray(json);
  JsonEndObject(json);
}

void JsonSpeech(TJsonWriter& json, const TViewerSpeechFile& file, std::size_t f) {
  JsonBeginObject(json);
  JsonKey(json, "speech");
  JsonNumber(json, f);
  JsonKey(json, "file");
  JsonText(json, file.Path);
  JsonKey(json, "slots");
  if (file.Slots)
    JsonNumber(json, *file.Slots);
  else
    JsonNull(json);
  JsonKey(json, "valid");
  JsonBool(json, file.Valid);
  JsonKey(json, "problem");
  if (file.Problem)
    JsonText(json, *file.Problem);
  else
    JsonNull(json);
  JsonEndObject(json);
}

std::string ArchiveDocument(const TViewerArchive& archive) {
  std::string text;
  TJsonWriter json(text);
  JsonBeginObject(json);
  JsonKey(json, "index");
  if (archive.IndexPath)
    JsonText(json, *archive.IndexPath);
  else
    JsonNull(json);
  JsonKey(json, "clusters");
  JsonBeginArray(json);
  for (std::size_t c = 0; c < archive.Index.Clusters.size(); ++c) JsonCluster(json, archive, c);
  JsonEndArray(json);
  JsonTexts(json, "files_not_in_index", archive.NotInIndex);
  JsonKey(json, "speech");
  JsonBeginArray(json);
  for (std::size_t f = 0; f < archive.Speech.size(); ++f) JsonSpeech(json, archive.Speech[f], f);
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
  return text;
}

// Takes the file the walk opened, which the walk then no longer closes.
std::shared_ptr<const TFile> HoldFile(TFile& file) {
  auto held = std::make_shared<TFile>();
  // Leaves kNoHandle in the walk's object, so the handle has one holder. Path and Identity are
  // copied, and the walk's own stay as they were.
  held->Handle = std::exchange(file.Handle, kNoHandle);
  held->Path = file.Path;
  held->Identity = file.Identity;
  return held;
}

// A speech cluster as the walk hands it: valid when its table lies inside it.
TViewerSpeechFile ReadSpeechFile(const std::string& path, TFile& file) {
  TViewerSpeechFile speech;
  speech.Path = path;
  TCLUHeader header;
  TSource source = PositionedSource(file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  if (IsValid(outcome)) {
    speech.Valid = true;
    speech.Slots = header.Samples.size();
  } else if (std::uint64_t size = 0; outcome.Kind == TOutcomeKind::NotValid || outcome.Kind == TOutcomeKind::Unbacked) {
    // QuerySize returns 0 on success, so a file of 700 bytes passes 700 to the reason, and one
    // whose size cannot be read passes 0.
    speech.Problem =
        std::string(kNotValidSpeech) + NotValidSpeechReason(outcome, header, QuerySize(file, size) == 0 ? size : 0);
  } else {
    speech.Problem = std::string(outcome.Operation) + ": " + OutcomeString(outcome);
  }
  return speech;
}

}  // namespace

void LoadViewerArchive(const std::optional<std::string>& indexPath, TRIFInfo index,
                       const std::vector<std::string>& masks, const std::vector<std::string>& speechMasks,
                       TViewerArchive& archive) {
  archive.IndexPath = indexPath;
  archive.Index = std::move(index);
  if (indexPath) {
    archive.Repeated = RepeatedNames(archive.Index);
    // Sized before the walk, because the callback below indexes Files by cluster number; a cluster
    // without a match keeps an empty list.
    archive.Files.resize(archive.Index.Clusters.size());
    const TMaskWalk walk = WalkMasks(masks, archive.Index, true, [&](const std::string& path, TFile& file, int k) {
      // A negative k is a file of no cluster: only its path is kept, and its handle stays with the
      // walk.
      if (k < 0) {
        archive.NotInIndex.push_back(path);
        return;
      }
      const TCLUInfo& cluster = archive.Index.Clusters[static_cast<std::size_t>(k)];
      TViewerClusterFile& found = archive.Files[static_cast<std::size_t>(k)].emplace_back();
      found.Path = path;
      found.File = HoldFile(file);
      std::uint64_t size = 0;
      // The size is asked of the held file, since file has given up its handle. On failure the
      // entry stays, open but with neither size nor problems.
      if (QuerySize(*found.File, size) != 0) return;
      found.Size = size;
      found.Problems = EntryProblems(cluster, size);
    });
    // A match that could not be opened is one of its cluster's files, unread.
    for (const std::string& path : walk.NotAccessible)
      if (const int k = FindCluster(walk.Names, path); k >= 0)
        archive.Files[static_cast<std::size_t>(k)].push_back({path, std::nullopt, {}, nullptr});
  }
  // One set for all the speech masks, so that a file matched by two of them is listed once.
  TMetFiles met;
  // The first kind of miss is dropped; the second still gets an entry, with no File and Valid
  // false, so that the document can tell the reason.
  const TWalkMisses misses{[](const std::string&) {},
                           [&](const std::string& path, TOsError error) {
                             TViewerSpeechFile& speech = archive.Speech.emplace_back();
                             speech.Path = path;
                             speech.Problem = "not accessible: " + OsErrorString(error);
                           }};
  TOpenInputs inputs;
  for (const std::string& mask : speechMasks)
    WalkClusterFiles(
        mask, inputs, misses,
        [&](const std::string& path, TFile& file) {
          // Reading the header has to come before HoldFile, which takes the handle out of file.
          TViewerSpeechFile& speech = archive.Speech.emplace_back(ReadSpeechFile(path, file));
          speech.File = HoldFile(file);
        },
        [&](const std::string& path) { return MeetFile(met, path); });
  // A copy of the state at this moment: later changes to the fields would not show in it.
  archive.Document = ArchiveDocument(archive);
}

const TViewerClusterFile* FirstFile(const TViewerArchive& archive, std::size_t c) {
  // Tested against Files, which is empty without an index path. With three clusters, c = 3 gives
  // null, and so does c = 1 when nothing matched it.
  if (c >= archive.Files.size() || archive.Files[c].empty()) return nullptr;
  return &archive.Files[c][0];
}
