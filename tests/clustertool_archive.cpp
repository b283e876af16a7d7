/*
 * Builds a random archive in memory from a seed and works out, from that model alone, what
 * extracting or repacking it must give. RandomArchive draws the clusters first, then the
 * replacement files that fit their entries, and last, now and then, files and folders that must be
 * refused. Inputs turns the model into directories and files to write to disk. The functions after
 * it take a finished archive and a place (cluster, section, entry) and tell which replacement
 * applies, whether the entry lies inside its file and which bytes are expected. All draws come
 * from one generator in a fixed sequence, so a draw added or removed anywhere changes what the
 * later ones give for the same seed.
 */
#include "clustertool_archive.h"

#include "clustertool_e2e.h"
#include "expected_lines.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace {

// splitmix64: the same numbers on every platform.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : State(seed) {}
  // The state steps by a fixed odd number modulo 2^64 and only the returned copy is mixed, so
  // unsigned wraparound is part of the method.
  std::uint64_t Next() {
    State += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = State;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1. For n = 0 it returns 0 and draws nothing, so such a call does not
  // move the sequence on.
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
  // True for percent of the 100 possible values: 0 is never true, 100 always is, and either way
  // one number is drawn.
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    // The list must not be empty: Below(0) gives 0, and items[0] would then be read out of range.
    return items[Below(items.size())];
  }
  // Takes one draw whatever the count, even 0, and its low 32 bits seed the bytes.
  TBytes Bytes(std::size_t count) { return PseudoRandomBytes(count, static_cast<std::uint32_t>(Next())); }

 private:
  std::uint64_t State;
};

// No two names are equal when case is ignored, so two clusters share a name only where
// RandomArchive adds a twin on purpose.
const std::vector<std::string> kClusterNames{"MAPS", "Sound", "gfx", "A.B", "fonts", "Tiles", "m", "Speech01"};
// So few ids that the same one often turns up in several sections and clusters. 0x00ABCDEF must
// stay out of this list: AddBadReplacements uses it as an id that no cluster has.
const std::vector<std::uint32_t> kIds{0x2A, 0x2B, 0x2C, 0x1A2B, 0xDEADBEEF, 0x80000000, 0x7FFFFFFF, 0};
// Names that are not of the resource form, each safe in a Windows file system too.
const std::vector<std::string> kMalformedNames{"readme.txt",     "0000002A",  "0000002A.01", "0000002G.0",
                                               "0000002A.0.bak", "000002A.0", "0000002A.-1", "0000002A.99999999999"};

// One of four spellings with equal chance: as given, lower case, upper case, or alternating from
// an upper-case first letter, so that "Sound" becomes "SoUnD". The results differ in case only, so
// Upper makes them equal again.
std::string CaseVariant(TRandom& random, const std::string& name) {
  std::string text = name;
  switch (random.Below(4)) {
    case 0:
      break;
    case 1:
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    case 2:
      text = Upper(text);
      break;
    default:
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(i % 2 == 0 ? std::toupper(c) : std::tolower(c));
      }
  }
  return text;
}

// The section is written in decimal without leading zeros. Three names in ten are put in lower
// case, which shows only where the id has hex digits above 9.
std::string ResourceFileNameIn(TRandom& random, std::uint32_t id, std::uint32_t section) {
  std::string name = Hex8(id) + "." + std::to_string(section);
  if (random.Chance(30))
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Picks a kind from 0 to 99 and tries the branches in order. A branch that cannot serve (pastEnd
// is false, no pieces, no earlier entries) lets the kind fall to the next one that accepts it:
// without pieces, kind 30 copies an earlier entry, and without those too it becomes a free range.
// With pastEnd false, every result ends within size bytes.
TEntryLayout RandomEntry(TRandom& random, const std::vector<TEntryLayout>& pieces,
                         const std::vector<TEntryLayout>& earlier, std::uint64_t size, bool pastEnd) {
  const std::uint32_t id = random.Pick(kIds);
  const auto fileSize = static_cast<std::uint32_t>(size);
  const std::size_t kind = random.Below(100);
  if (pastEnd && kind < 10) {
    switch (random.Below(5)) {
      // The end lies 1 to 20 bytes beyond the file: with 30 bytes and offset 12, the smallest size
      // is 30 - 12 + 1 = 19, which ends at 31.
      case 0: {  // starts inside, ends after the end
        const auto offset = static_cast<std::uint32_t>(random.Below(size + 1));
        return {id, offset, fileSize - offset + 1 + static_cast<std::uint32_t>(random.Below(20))};
      }
      // Though it holds no bytes, its offset alone is above the file size, so InsideFile is false
      // for it.
      case 1:  // empty, but beyond the end
        return {id, fileSize + 1 + static_cast<std::uint32_t>(random.Below(50)), 0};
      case 2:  // starts where positions end
        return {id, 0x80000000u + static_cast<std::uint32_t>(random.Below(1000)),
                static_cast<std::uint32_t>(random.Below(10))};
      // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32 bits cut to 0x10. A check made in 32 bits would
      // take that for a place near the start of the file.
      case 3:  // its end wraps around in 32 bits
        return {id, 0xFFFFFFF0u + static_cast<std::uint32_t>(random.Below(16)), 0x20};
      default:  // at the last position there is
        return {id, 0x7FFFFFFF, 1};
    }
  }
  // The entry covers one whole piece. Pieces were made with id 0, so the id drawn above is put in
  // its place.
  if (kind < 50 && !pieces.empty()) {
    TEntryLayout entry = random.Pick(pieces);
    entry.Id = id;
    return entry;
  }
  // With pastEnd set, the earlier entry may itself lie outside the file, so more than a tenth of
  // the entries can end up there.
  if (kind < 70 && !earlier.empty()) {  // exactly the range of an earlier entry
    TEntryLayout entry = random.Pick(earlier);
    entry.Id = id;
    return entry;
  }
  if (kind < 85) {  // a range that may overlap others
    const auto offset = static_cast<std::uint32_t>(random.Below(size + 1));
    // The size is at most what is left after offset: with 30 bytes and offset 12 it is 0 to 18. An
    // offset equal to the file size leaves only size 0.
    return {id, offset, static_cast<std::uint32_t>(random.Below(size - offset + 1))};
  }
  return {id, static_cast<std::uint32_t>(random.Below(size + 1)), 0};  // empty, anywhere in the file
}

// A cluster file's bytes and the entries of its sections; an entry outside
// the file only when pastEnd allows it and it lies within the file otherwise.
void RandomContents(TRandom& random, TArchiveCluster& cluster, bool pastEnd) {
  TClusterFileBuilder builder;
  // Up to 23 bytes that belong to no piece, so the first piece need not start at offset 0.
  builder.Bytes = random.Bytes(random.Below(24));
  std::vector<TEntryLayout> pieces;
  const std::size_t pieceCount = random.Below(7);
  for (std::size_t i = 0; i < pieceCount; ++i)
    pieces.push_back(AddResource(builder, 0, random.Bytes(random.Chance(20) ? 0 : random.Below(48))));
  // Up to 11 bytes after the last piece, so the file need not end where a piece does.
  Append(builder.Bytes, random.Bytes(random.Below(12)));
  // Taken once the builder has all its bytes and before any entry is drawn, because RandomEntry
  // measures its ranges against this size.
  cluster.Bytes = builder.Bytes;
  // Kept across all sections of the cluster, so entries of different sections can share one range.
  std::vector<TEntryLayout> earlier;
  // At most 3 sections, numbered 0 to 2. AddBadReplacements relies on this when it names section 7
  // as one that no cluster has.
  const std::size_t sections = random.Below(4);
  for (std::size_t s = 0; s < sections; ++s) {
    TSectionLayout section{static_cast<std::uint32_t>(random.Next()), {}};
    const std::size_t entries = random.Below(6);
    for (std::size_t e = 0; e < entries; ++e) {
      section.Entries.push_back(RandomEntry(random, pieces, earlier, cluster.Bytes.size(), pastEnd));
      earlier.push_back(section.Entries.back());
    }
    cluster.Layout.Sections.push_back(std::move(section));
  }
}

using TKey = std::pair<std::uint32_t, std::uint32_t>;  // id, section

// An id that stands twice in a section gives one key, and entries outside the file count too. The
// set also fixes the order in which callers draw for the keys.
std::set<TKey> KeysOf(const TArchiveCluster& cluster) {
  std::set<TKey> keys;
  for (std::size_t s = 0; s < cluster.Layout.Sections.size(); ++s)
    for (const TEntryLayout& entry : cluster.Layout.Sections[s].Entries)
      keys.insert({entry.Id, static_cast<std::uint32_t>(s)});
  return keys;
}

// Folder is compared letter by letter, unlike in ReplacementOf, so pass it as it is spelled in the
// archive; an empty one means the files for every cluster.
bool HasReplacement(const TRandomArchive& archive, const std::string& folder, const TKey& key) {
  return std::any_of(archive.Replacements.begin(), archive.Replacements.end(), [&](const TReplacementFile& file) {
    return file.Folder == folder && file.Id == key.first && file.Section == key.second;
  });
}

// Does not look for a file already there, so the caller must not ask twice for one folder and key.
// When source is given, key must come from its own KeysOf, since key.second indexes its sections.
// If several entries have the id, the last one inside the file gives the copied bytes; if none is
// inside, the replacement stays empty.
void AddReplacement(TRandom& random, TRandomArchive& archive, const std::string& folder, const TKey& key,
                    const TArchiveCluster* source) {
  TReplacementFile file{folder, key.first, key.second, ResourceFileNameIn(random, key.first, key.second), {}};
  if (source != nullptr && random.Chance(10)) {
    // The same bytes as an entry of that name already has.
    for (const TEntryLayout& entry : source->Layout.Sections[key.second].Entries)
      if (entry.Id == key.first && std::uint64_t{entry.Offset} + entry.Size <= source->Bytes.size())
        file.Bytes = Slice(source->Bytes, entry.Offset, entry.Size);
  } else {
    file.Bytes = random.Bytes(random.Chance(15) ? 0 : random.Below(64));
  }
  archive.Replacements.push_back(std::move(file));
}

// Gives the folder as it was spelled when created, or an empty string when the cluster has none.
std::string FolderOf(const TRandomArchive& archive, const TArchiveCluster& cluster) {
  for (const std::string& folder : archive.Folders)
    if (Upper(folder) == Upper(cluster.Layout.Name)) return folder;
  return {};
}

// Adds 1 to 3 faults, and for each the text to be found in Refusals: the file's path below the
// replacement folder, or a folder name with a slash at its end. One such entry is enough for
// MustRefuse.
void AddBadReplacements(TRandom& random, TRandomArchive& archive) {
  const std::size_t count = 1 + random.Below(3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t kind = random.Below(6);
    std::string shown;
    if (kind == 0) {  // not of the resource form
      shown = random.Pick(kMalformedNames);
      archive.BadFiles.push_back({shown, random.Bytes(5)});
    } else if (kind == 1) {  // an id that no cluster has
      shown = ResourceFileNameIn(random, 0x00ABCDEF, static_cast<std::uint32_t>(random.Below(3)));
      archive.BadFiles.push_back({shown, random.Bytes(5)});
    } else if (kind == 2) {  // a section that no cluster has
      shown = ResourceFileNameIn(random, random.Pick(kIds), 7);
      archive.BadFiles.push_back({shown, random.Bytes(5)});
    } else if (kind == 3) {  // in a cluster's folder, a name that cluster does not have
      // Never empty: RandomArchive makes the first cluster it draws a repacked one.
      std::vector<std::size_t> repacked;
      for (std::size_t c = 0; c < archive.Clusters.size(); ++c)
        if (archive.Clusters[c].Repacked) repacked.push_back(c);
      const TArchiveCluster& cluster = archive.Clusters[random.Pick(repacked)];
      std::string folder = FolderOf(archive, cluster);
      // An existing folder is used again under its own spelling, since a second one that differs
      // only in case would be the same folder on Windows. A new one is added to Folders so that
      // Inputs creates it.
      if (folder.empty()) {
        folder = CaseVariant(random, cluster.Layout.Name);
        archive.Folders.push_back(folder);
      }
      shown = folder + "/" + ResourceFileNameIn(random, 0x00ABCDEF, 1);
      archive.BadFiles.push_back({shown, random.Bytes(5)});
    } else if (kind == 4) {  // a folder of no cluster at all
      archive.BadFolders.push_back("Nothing");
      shown = "Nothing/";
      archive.BadFiles.push_back({"Nothing/" + ResourceFileNameIn(random, 0x2A, 0), random.Bytes(3)});
    } else {  // a folder of a cluster that is not repacked, or of a name no cluster has
      // "Elsewhere" stays unless a cluster without a file fits. Such a cluster must have no folder
      // yet and share its name with no repacked cluster, or the folder would be a valid one. If
      // several fit, the last one gives the name. The folder gets no file here.
      std::string name = "Elsewhere";
      for (const TArchiveCluster& cluster : archive.Clusters)
        if (cluster.FileName.empty() && FolderOf(archive, cluster).empty() &&
            std::none_of(archive.Clusters.begin(), archive.Clusters.end(), [&](const TArchiveCluster& other) {
              return other.Repacked && Upper(other.Layout.Name) == Upper(cluster.Layout.Name);
            }))
          name = CaseVariant(random, cluster.Layout.Name);
      archive.BadFolders.push_back(name);
      shown = name + "/";
    }
    if (std::find(archive.Refusals.begin(), archive.Refusals.end(), shown) == archive.Refusals.end())
      archive.Refusals.push_back(shown);
  }
  // The same file or folder may have been picked twice.
  std::sort(archive.BadFolders.begin(), archive.BadFolders.end());
  // unique drops only equal neighbours, which is why the names are sorted first.
  archive.BadFolders.erase(std::unique(archive.BadFolders.begin(), archive.BadFolders.end()), archive.BadFolders.end());
  // The map keeps the first bytes given for a name and ignores later ones, so each path is written
  // once.
  std::map<std::string, TBytes> files(archive.BadFiles.begin(), archive.BadFiles.end());
  archive.BadFiles.assign(files.begin(), files.end());
}

}  // namespace

// Lists every cluster, also those without a file, which is how an index can name clusters that are
// not repacked.
TBytes TRandomArchive::IndexBytes() const {
  std::vector<TClusterLayout> layouts;
  for (const TArchiveCluster& cluster : Clusters) layouts.push_back(cluster.Layout);
  return IndexImage(layouts);
}

std::string TRandomArchive::IndexName() const {
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name.
  return IndexPath.substr(IndexPath.rfind('/') + 1);
}

TInputs TRandomArchive::Inputs() const {
  // Every folder is listed by itself, because some hold no file from which it could be derived.
  TInputs inputs{.Directories = {kClusterFolder, kReplacementFolder}};
  for (const std::string& folder : Folders)
    inputs.Directories.push_back(std::string(kReplacementFolder) + "/" + folder);
  for (const std::string& folder : BadFolders)
    inputs.Directories.push_back(std::string(kReplacementFolder) + "/" + folder);
  inputs.Files.push_back({IndexPath, IndexBytes()});
  for (const TArchiveCluster& cluster : Clusters)
    if (!cluster.FileName.empty())
      inputs.Files.push_back({std::string(kClusterFolder) + "/" + cluster.FileName, cluster.Bytes});
  for (const auto& stray : Strays) inputs.Files.push_back(stray);
  for (const TReplacementFile& file : Replacements)
    inputs.Files.push_back(
        {std::string(kReplacementFolder) + "/" + (file.Folder.empty() ? "" : file.Folder + "/") + file.Name,
         file.Bytes});
  for (const auto& [name, bytes] : BadFiles)
    inputs.Files.push_back({std::string(kReplacementFolder) + "/" + name, bytes});
  return inputs;
}

TRandomArchive RandomArchive(std::uint32_t seed) {
  TRandom random(seed);
  TRandomArchive archive;
  archive.Seed = seed;
  // Drawn once for the whole archive, so about three in five have no entry outside its file in any
  // repacked cluster.
  const bool pastEnd = random.Chance(40);

  std::vector<std::string> names = kClusterNames;
  // Shuffles the names, so that taking them from the front below gives different names and no
  // repeats.
  for (std::size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[random.Below(i)]);
  const std::size_t count = 1 + random.Below(4);
  for (std::size_t i = 0; i < count; ++i) {
    TArchiveCluster cluster;
    cluster.Layout.Name = names[i];
    cluster.Layout.HeaderValue = static_cast<std::uint32_t>(random.Next());
    // The first cluster always has a file, so every archive has something to repack.
    if (i == 0 || random.Chance(85)) {
      const std::string base = CaseVariant(random, names[i]);
      static const std::vector<std::string> extensions{".clu", ".CLU", ".dat", ".Clu", ""};
      std::string extension = random.Pick(extensions);
      // "A.B" with nothing added would read as the name "A" with the extension ".B", so it gets a
      // real extension; a name without a dot may stay bare.
      if (extension.empty() && base.find('.') != std::string::npos) extension = ".clu";
      cluster.FileName = base + extension;
      cluster.Repacked = true;
    }
    RandomContents(random, cluster, pastEnd);
    archive.Clusters.push_back(std::move(cluster));
  }
  // The index order is not the order in which the names were picked.
  for (std::size_t i = archive.Clusters.size(); i > 1; --i)
    std::swap(archive.Clusters[i - 1], archive.Clusters[random.Below(i)]);
  // A second cluster of a name that a cluster before it takes: never matched.
  if (random.Chance(15)) {
    const std::size_t first = random.Below(archive.Clusters.size());
    TArchiveCluster twin;
    twin.Layout.Name = CaseVariant(random, archive.Clusters[first].Layout.Name);
    twin.Layout.HeaderValue = static_cast<std::uint32_t>(random.Next());
    // May hold entries outside its bytes even when the rest of the archive has none;
    // EntriesPastTheEnd looks at repacked clusters only.
    RandomContents(random, twin, true);
    // Any place after the first of that name, the end included: with 3 clusters and first = 1, at
    // is 2 or 3. Before it, the twin would be the one that takes the name.
    const std::size_t at = first + 1 + random.Below(archive.Clusters.size() - first);
    archive.Clusters.insert(archive.Clusters.begin() + static_cast<std::ptrdiff_t>(at), std::move(twin));
  }

  archive.IndexPath =
      std::string(random.Chance(35) ? kClusterFolder : "meta") + "/" + (random.Chance(50) ? "game.rif" : "GAME.RIF");
  if (random.Chance(25)) archive.Strays.push_back({std::string(kClusterFolder) + "/readme.txt", random.Bytes(30)});

  // Replacements for every cluster, then in the clusters' own folders.
  std::set<TKey> keys;
  for (const TArchiveCluster& cluster : archive.Clusters)
    if (cluster.Repacked)
      for (const TKey& key : KeysOf(cluster)) keys.insert(key);
  for (const TKey& key : keys)
    if (random.Chance(30)) AddReplacement(random, archive, "", key, nullptr);
  for (const TArchiveCluster& cluster : archive.Clusters) {
    if (!cluster.Repacked) continue;
    // Drawn once per cluster, so that all its replacements share one spelling of the folder.
    const std::string folder = CaseVariant(random, cluster.Layout.Name);
    // Now and then the folder is there although no replacement lies in it.
    bool any = random.Chance(8);
    for (const TKey& key : KeysOf(cluster)) {
      if (!random.Chance(25)) continue;
      AddReplacement(random, archive, folder, key, &cluster);
      any = true;
    }
    if (any) archive.Folders.push_back(folder);
  }
  // Most archives with entries outside their files get replacements for them.
  if (random.Chance(75)) {
    // The list is a copy made before the loop, so adding replacements does not disturb it.
    for (const TEntryPlace& place : EntriesPastTheEnd(archive)) {
      // Asked anew for each entry, since a file added for an earlier one also serves later entries
      // with the same id and section.
      if (ReplacementOf(archive, place) != nullptr) continue;
      const TArchiveCluster& cluster = archive.Clusters[place.Cluster];
      const TKey key{EntryAt(archive, place).Id, static_cast<std::uint32_t>(place.Section)};
      std::string folder = FolderOf(archive, cluster);
      if (random.Chance(50) && !HasReplacement(archive, "", key)) {
        AddReplacement(random, archive, "", key, nullptr);
      } else {
        if (folder.empty()) {
          folder = CaseVariant(random, cluster.Layout.Name);
          archive.Folders.push_back(folder);
        }
        AddReplacement(random, archive, folder, key, nullptr);
      }
    }
  }
  // Comes last because the bad folders are chosen by which clusters already have a folder of their
  // own.
  if (random.Chance(12)) AddBadReplacements(random, archive);
  return archive;
}

// The place must exist in the archive; nothing is checked. The reference points into the archive
// and lasts only while its vectors are unchanged.
const TEntryLayout& EntryAt(const TRandomArchive& archive, const TEntryPlace& place) {
  return archive.Clusters[place.Cluster].Layout.Sections[place.Section].Entries[place.Entry];
}

// Null when the cluster is not repacked or no file fits. The pointer is into Replacements, so
// adding another file may make it invalid.
const TReplacementFile* ReplacementOf(const TRandomArchive& archive, const TEntryPlace& place) {
  const TArchiveCluster& cluster = archive.Clusters[place.Cluster];
  if (!cluster.Repacked) return nullptr;
  const TEntryLayout& entry = EntryAt(archive, place);
  const TReplacementFile* common = nullptr;
  for (const TReplacementFile& file : archive.Replacements) {
    if (file.Id != entry.Id || file.Section != place.Section) continue;
    if (file.Folder.empty()) {
      // Only remembered, as a file in the cluster's own folder may still follow and goes before
      // this one whatever their order.
      common = &file;
    } else if (Upper(file.Folder) == Upper(cluster.Layout.Name)) {
      return &file;
    }
  }
  return common;
}

bool InsideFile(const TRandomArchive& archive, const TEntryPlace& place) {
  const TEntryLayout& entry = EntryAt(archive, place);
  // Added in 64 bits so that the end cannot wrap. An end equal to the file size is still inside,
  // so an empty entry may stand right at the end.
  return std::uint64_t{entry.Offset} + entry.Size <= archive.Clusters[place.Cluster].Bytes.size();
}

bool TakesReplacement(const TRandomArchive& archive, const TEntryPlace& place) {
  const TReplacementFile* file = ReplacementOf(archive, place);
  if (file == nullptr) return false;
  // InsideFile must be asked first: an entry outside the file has no bytes to compare, and any
  // replacement changes it. Inside, a replacement with the same bytes counts as no change.
  return !InsideFile(archive, place) || file->Bytes != ExpectedBytes(archive, place, false);
}

std::vector<std::size_t> LeftOut(const TRandomArchive& archive) {
  std::vector<std::size_t> clusters;
  for (std::size_t c = 0; c < archive.Clusters.size(); ++c)
    if (!archive.Clusters[c].Repacked) clusters.push_back(c);
  return clusters;
}

// Any earlier cluster of the same name counts, whether or not it is repacked, and case is ignored.
bool Shadowed(const TRandomArchive& archive, std::size_t cluster) {
  const std::string name = Upper(archive.Clusters[cluster].Layout.Name);
  for (std::size_t c = 0; c < cluster; ++c)
    if (Upper(archive.Clusters[c].Layout.Name) == name) return true;
  return false;
}

std::vector<TEntryPlace> EntriesPastTheEnd(const TRandomArchive& archive) {
  std::vector<TEntryPlace> places;
  for (std::size_t c = 0; c < archive.Clusters.size(); ++c) {
    if (!archive.Clusters[c].Repacked) continue;
    const auto& sections = archive.Clusters[c].Layout.Sections;
    for (std::size_t s = 0; s < sections.size(); ++s)
      for (std::size_t e = 0; e < sections[s].Entries.size(); ++e)
        if (!InsideFile(archive, {c, s, e})) places.push_back({c, s, e});
  }
  return places;
}

// An entry outside its file is acceptable only when a replacement supplies its bytes, and one
// without is enough to refuse the archive.
bool MustRefuse(const TRandomArchive& archive) {
  if (!archive.Refusals.empty()) return true;
  for (const TEntryPlace& place : EntriesPastTheEnd(archive))
    if (ReplacementOf(archive, place) == nullptr) return true;
  return false;
}

// A replacement counts in full, also when it is empty or differs in length from the entry. Without
// one, the entry must lie inside the file, as its range is cut straight from the cluster's bytes.
TBytes ExpectedBytes(const TRandomArchive& archive, const TEntryPlace& place, bool withReplacements) {
  if (withReplacements)
    if (const TReplacementFile* file = ReplacementOf(archive, place)) return file->Bytes;
  const TEntryLayout& entry = EntryAt(archive, place);
  return Slice(archive.Clusters[place.Cluster].Bytes, entry.Offset, entry.Size);
}

// The cluster is not part of the name, so entries of two clusters with the same id and section get
// the same one.
std::string OutputName(const TEntryPlace& place, const TEntryLayout& entry) {
  return Hex8(entry.Id) + "." + std::to_string(place.Section);
}

// Outputs are put in the order of walkOrder and then of the tables, which matters where names are
// equal. Names in walkOrder that match no repacked cluster's file exactly add nothing. Each entry
// visited needs bytes inside its file or, with withReplacements, a replacement.
TNamedBytes ExpectedExtraction(const TRandomArchive& archive, const std::vector<std::string>& walkOrder,
                               bool withReplacements) {
  TNamedBytes outputs;
  for (const std::string& name : walkOrder) {
    for (std::size_t c = 0; c < archive.Clusters.size(); ++c) {
      const TArchiveCluster& cluster = archive.Clusters[c];
      if (!cluster.Repacked || cluster.FileName != name) continue;
      for (std::size_t s = 0; s < cluster.Layout.Sections.size(); ++s)
        for (std::size_t e = 0; e < cluster.Layout.Sections[s].Entries.size(); ++e)
          PutOutput(outputs, OutputName({c, s, e}, cluster.Layout.Sections[s].Entries[e]),
                    ExpectedBytes(archive, {c, s, e}, withReplacements));
    }
  }
  return outputs;
}
