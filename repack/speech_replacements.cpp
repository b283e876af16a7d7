#include "speech_replacements.h"

#include "console.h"
#include "file_steps.h"
#include "platform.h"
#include "positions.h"
#include "run.h"
#include "speech_cluster.h"
#include "worker_pool.h"

#include <algorithm>

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// What is wrong with a replacement, why it matters and what to do about it.
std::string WaveProblem(const TWaveCheck& check) {
  switch (check.Fault) {
    case TWaveFault::None:
      break;
    case TWaveFault::TooLarge:
      return Number(check.Length) + " bytes, more than a decoded sample can have (Tollwen's end below " +
             Decimal(kPositionLimit) + " bytes); shorten it";
    case TWaveFault::NotRiffWave:
      return "not a WAVE file: it does not begin with \"RIFF\", a size and \"WAVE\"; give a RIFF WAVE file";
    case TWaveFault::ChunkPastEnd:
      return "its \"" + check.ChunkId + "\" chunk at position " + Number(check.Position) + " declares " +
             Number(check.Declared) + " bytes, but only " + Number(check.Actual) +
             " follow its header; repair the file or save it anew";
    case TWaveFault::NoDataChunk:
      return "has no data chunk, so it holds no sound to store; give a WAVE file that ends with its data chunk";
    case TWaveFault::DataSizeCut:
      return "its data chunk at position " + Number(check.Position) +
             " ends before its size field is complete; repair the file or save it anew";
    case TWaveFault::NoFormatChunk:
      return "has no format chunk (\"fmt \") before its data chunk; save it anew as a complete WAVE file";
    case TWaveFault::ShortFormatChunk:
      return "its format chunk at position " + Number(check.Position) + " holds " + Number(check.Declared) +
             " bytes, fewer than the 16 of every format chunk; save it anew as a complete WAVE file";
    case TWaveFault::EarlyDataBytes:
      return "the bytes \"data\" occur at position " + Number(check.Position) + " (in the \"" + check.ChunkId + "\" " +
             (check.ChunkId == "RIFF" ? "header" : "chunk") + "), before its data chunk at " + Number(check.DataChunk) +
             "; Tollwen takes their first occurrence for the data chunk, so the file would not come back as it "
             "is: remove or change those bytes";
    case TWaveFault::DataPastEnd:
      return "its data chunk declares " + Number(check.Declared) + " bytes, but only " + Number(check.Actual) +
             " follow; the file is cut short or its data size is wrong: give the whole file or set the data size to " +
             Number(check.Actual);
    case TWaveFault::PadByteAfterData:
      return "its data chunk of odd size " + Number(check.Declared) +
             " is followed by a pad byte; Tollwen gives back exactly the declared data and nothing after it: "
             "drop the file's last byte and lower its RIFF size by one";
    case TWaveFault::BytesAfterData:
      return Number(check.Actual - check.Declared) +
             (check.Actual - check.Declared == 1 ? " byte follows" : " bytes follow") + " the " +
             Number(check.Declared) +
             " bytes its data chunk declares; Tollwen gives back nothing after the data, so the data chunk must "
             "be the last chunk and end the file: move the chunks after it before it, or drop them";
    case TWaveFault::OddLastByte:
      return "its data chunk has an odd size (" + Number(check.Declared) + " bytes) and its last byte is " +
             Number(check.LastByte) +
             ", not 0; Tollwen decodes 2-byte units and fills an odd last byte with 0: make that byte 0, or the "
             "data size even";
    case TWaveFault::RiffSizeWrong:
      return "its RIFF size field says " + Number(check.Declared) + ", but the file is " + Number(check.Length) +
             " bytes, which makes it " + Number(check.Actual) +
             "; Tollwen writes the true size there, so the file would not come back as it is: correct the field";
  }
  return {};
}

// The format problem of a replacement against the original of one slot; empty when there is none.
// known, when not null, is the stored header of the slot, read already.
TFileStep FormatProblem(const TFile& cluster, const TCLUHeader& header, std::uint64_t clusterSize, std::size_t slot,
                        const TWaveFormat& format, const TStoredHeader* known, std::string& problem) {
  const TSampleEntry& entry = header.Samples[slot];
  const std::string which = "the sample it replaces, slot " + std::to_string(slot);
  if (PlaceOfSample(header, entry, clusterSize) != TSamplePlace::Inside) {
    problem = which +
              ", lies outside the cluster file, so its format cannot be compared; give --allow-format-change "
              "to take the replacement all the same";
    return std::nullopt;
  }
  TStoredHeader original;
  if (known != nullptr) {
    original = *known;
  } else if (const TOutcome outcome = ReadStoredHeaderOf(cluster, header, entry, original); !IsValid(outcome)) {
    return FailureOf(outcome, cluster.Path);
  }
  if (!original.HasFormat) {
    problem = which +
              ", has no format chunk to compare with; give --allow-format-change to take the replacement "
              "all the same";
    return std::nullopt;
  }
  if (SameFormat(original.Format, format)) return std::nullopt;
  problem = "its format (" + DescribeFormat(format) + ") differs from that of " + which + " (" +
            DescribeFormat(original.Format) + "); convert it to the original format, or give --allow-format-change";
  return std::nullopt;
}

// Calls take(replacement, group) for each replacement of the set whose offset
// non-empty slots have, with the number of their group: one walk along both,
// which are in offset order.
template <class TSet, class TTake>
void WalkMatches(const TSlotGroups& groups, TSet& set, TTake take) {
  auto group = groups.Groups.begin();
  for (auto& [offset, replacement] : set) {
    while (group != groups.Groups.end() && group->Offset < offset) ++group;
    if (group == groups.Groups.end()) break;
    if (group->Offset == offset) take(replacement, static_cast<std::uint32_t>(group - groups.Groups.begin()));
  }
}

// Whether the replacement is byte for byte what Tollwen writes for a slot
// that lies inside the file: its stored sample (whose header is stored),
// decoded. Only a sample whose header gives the replacement's size as its
// decoded length is decoded, as far as the two are the same; the
// replacement is then read from its start again.
TFileStep IsDecodedSample(TReplacementRead& read, const TFile& cluster, const TCLUHeader& header,
                          const TSampleEntry& entry, const TStoredHeader& stored, bool& decoded) {
  decoded = false;
  if (stored.Decoded != read.File->Size) return std::nullopt;
  if (auto failed = SameAsDecoded(read, cluster, header, entry, stored, decoded)) return failed;
  if (decoded) return std::nullopt;
  return RewindReplacement(read);
}

// What every check of a replacement reads, and no check writes.
struct TCheckShared {
  const TFile& Cluster;
  const TCLUHeader& Header;
  std::uint64_t ClusterSize = 0;
  const TSlotGroups& Groups;
  bool FormatChanges = false;
};

// What one worker of the checks keeps from one replacement to the next.
struct TCheckWorker {
  TCodingPass Pass;
  TChoiceStore* Choices = nullptr;
};

// Checks one replacement that a slot takes (CheckSampleReplacements): its
// problem line into line, or none; a failure that is no problem of the
// replacement's (a read of the cluster, a file that changed while read).
TFileStep CheckReplacement(const TCheckShared& shared, TCheckWorker& worker, TSampleReplacement& replacement,
                           std::string& line) {
  const TFile& cluster = shared.Cluster;
  const TCLUHeader& header = shared.Header;
  const TReplacement& file = replacement.File;
  const std::span<const std::uint32_t> slots = SlotsOf(shared.Groups, shared.Groups.Groups[replacement.Group]);
  if (file.Size > kLargestPosition) {
    TWaveCheck tooLarge;
    tooLarge.Fault = TWaveFault::TooLarge;
    tooLarge.Length = file.Size;
    line = file.Shown + ": " + WaveProblem(tooLarge);
    return std::nullopt;
  }
  TReplacementRead read;
  if (const TOsError error = OpenReplacement(read, file); error != 0) {
    line = file.Shown + ": " + ReplacementFault("cannot be opened", error);
    return std::nullopt;
  }
  TWaveCheck check;
  TStoredHeader last;  // of the last slot at the offset, once read
  bool lastRead = false;
  // Any file Tollwen writes is taken back as it is, also one that could
  // not be coded from (an empty one, one without a format chunk). Tollwen
  // leaves the decoded sample of the last slot at the offset; the file
  // can be it only when every slot there lies inside the cluster file.
  const bool allInside = std::all_of(slots.begin(), slots.end(), [&](std::uint32_t slot) {
    return PlaceOfSample(header, header.Samples[slot], shared.ClusterSize) == TSamplePlace::Inside;
  });
  TFileStep failed;
  if (allInside) {
    if (const TOutcome outcome = ReadStoredHeaderOf(cluster, header, header.Samples[slots.back()], last);
        !IsValid(outcome))
      return FailureOf(outcome, cluster.Path);
    lastRead = true;
    bool decoded = false;
    failed = IsDecodedSample(read, cluster, header, header.Samples[slots.back()], last, decoded);
    if (!failed && decoded) {
      replacement.Unchanged = true;
      return std::nullopt;
    }
  }
  if (!failed)
    failed = WithMemoryOf(file.Path,
                          [&] { return CheckAndCode(read, worker.Pass, *worker.Choices, replacement.Coding, check); });
  // A read of the replacement that the system refuses is the replacement's problem.
  if (failed && read.Unreadable) {
    line = file.Shown + ": " + ReplacementFault("cannot be read", failed->Error);
    return std::nullopt;
  }
  if (failed) return failed;
  CloseInput(read.Input);
  if (check.Fault != TWaveFault::None) {
    line = file.Shown + ": " + WaveProblem(check);
    return std::nullopt;
  }
  replacement.StoredSize = check.DataStart + replacement.Coding.Coded.Size;
  if (shared.FormatChanges) return std::nullopt;
  for (const std::uint32_t slot : slots) {
    std::string problem;
    if (auto formatFailed = FormatProblem(cluster, header, shared.ClusterSize, slot, check.Format,
                                          lastRead && slot == slots.back() ? &last : nullptr, problem))
      return formatFailed;
    if (!problem.empty()) {
      line = file.Shown + ": " + problem;  // one line for a replacement
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ParseSampleFileName(std::string_view name, std::uint32_t& offset) {
  if (name.size() != 12 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (Lower(name[9 + i]) != "wav"[i]) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const int digit = HexDigitValue(name[i]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  offset = value;
  return true;
}

TFileStep ReadSampleReplacements(const std::string& folder, TSampleReplacements& set,
                                 std::vector<std::string>& problems) {
  std::vector<TOsEntry> entries;
  std::shared_ptr<const THeldReplacementFolder> held;
  if (auto failed = OpenReplacementFolder(nullptr, "", folder, entries, held)) return failed;
  for (const TOsEntry& entry : entries) {
    const std::string& shown = entry.Name;
    if (entry.Kind == TOsEntryKind::Directory) {
      problems.push_back(shown +
                         ": a folder; the replacements of a speech cluster lie directly in the replacements folder");
      continue;
    }
    std::uint32_t offset = 0;
    if (!ParseSampleFileName(entry.Name, offset)) {
      problems.push_back(shown +
                         ": not a sample name of the form HHHHHHHH.wav (the offset in 8 hexadecimal digits, "
                         "as Tollwen names its files)");
      continue;
    }
    if (entry.Kind != TOsEntryKind::File) {
      problems.push_back(shown + ": not a regular file");
      continue;
    }
    const auto [at, added] = set.try_emplace(offset);
    if (!added) {
      problems.push_back(shown + ": names the same sample as " + at->second.File.Shown);
      continue;
    }
    TReplacement& file = at->second.File;
    file.Path = PathInFolder(folder, entry.Name);
    file.Shown = shown;
    file.Folder = held;
    file.Name = entry.Name;
    file.Link = entry.Link;
    TFile opened;
    TOsError fault = OpenReplacement(opened, file);
    if (fault == 0) fault = QuerySize(opened, file.Size);
    if (fault != 0) {
      problems.push_back(
          shown + ": " +
          ReplacementFault(opened.Handle == kNoHandle ? "cannot be opened" : "its size cannot be read", fault));
      set.erase(at);  // it serves nothing, and is not opened again
      continue;
    }
    CloseInput(opened);
  }
  return std::nullopt;
}

void MatchSampleReplacements(const TSlotGroups& groups, const std::string& clusterPath, TSampleReplacements& set,
                             std::vector<std::string>& problems) {
  // Tollwen names no file after an empty slot, so only non-empty slots have groups.
  WalkMatches(groups, set, [](TSampleReplacement& replacement, std::uint32_t group) {
    replacement.File.Used = true;
    replacement.Group = group;
  });
  for (const auto& [offset, replacement] : set)
    if (!replacement.File.Used)
      problems.push_back(replacement.File.Shown + ": names no sample of " + clusterPath + " (no slot at offset " +
                         Hex8(offset) + " holds one)");
}

TFileStep CheckSampleReplacements(TFile& cluster, const TCLUHeader& header, const TSlotGroups& groups,
                                  bool formatChanges, TChoiceStores& choices, TSampleReplacements& set,
                                  std::vector<std::string>& problems) {
  std::uint64_t clusterSize = 0;
  if (auto failed = TryFileSize(cluster, clusterSize)) return failed;
  const TCheckShared shared{cluster, header, clusterSize, groups, formatChanges};
  std::vector<TSampleReplacement*> used;
  for (auto& [offset, replacement] : set)
    if (replacement.File.Used) used.push_back(&replacement);
  // Each worker codes into a store of its own; together they hold as many
  // choices in memory as one would.
  const std::size_t workers = WorkersFor(used.size());
  std::vector<TCheckWorker> states(workers);
  for (TCheckWorker& state : states) {
    state.Choices = &choices.emplace_back();
    state.Choices->MemoryLimit = kChoicesInMemory / workers;
  }
  std::vector<std::string> lines(used.size());
  if (auto failed = RunTasks(used.size(), workers, [&](std::size_t index, std::size_t worker) {
        return CheckReplacement(shared, states[worker], *used[index], lines[index]);
      }))
    return failed;
  for (std::string& line : lines)
    if (!line.empty()) problems.push_back(std::move(line));
  return std::nullopt;
}

std::vector<const TSampleReplacement*> TakenByGroup(const TSlotGroups& groups, const TSampleReplacements& set) {
  std::vector<const TSampleReplacement*> taken(groups.Groups.size(), nullptr);
  WalkMatches(groups, set, [&taken](const TSampleReplacement& replacement, std::uint32_t group) {
    if (!replacement.Unchanged) taken[group] = &replacement;
  });
  return taken;
}
