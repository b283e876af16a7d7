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
std::string WaveProblem(const TWaveCheck& check, const TWaveFaultFound& found) {
  switch (found.Fault) {
    case TWaveFault::TooLarge:
      return Number(check.Length) + " bytes, more than a decoded sample can have (Tollwen's end below " +
             Decimal(kPositionLimit) + " bytes); shorten it";
    case TWaveFault::NotRiffWave:
      return "not a WAVE file: it does not begin with \"RIFF\", a size and \"WAVE\"; give a RIFF WAVE file";
    case TWaveFault::NoFormatChunk:
      return "has no format chunk (\"fmt \") before its data chunk; save it anew as a complete WAVE file";
    case TWaveFault::ShortFormatChunk:
      return "its format chunk at position " + Number(found.Position) + " holds " + Number(found.Declared) +
             " bytes, fewer than the 16 of every format chunk; save it anew as a complete WAVE file";
    case TWaveFault::ChunkPastEnd:
      return "its \"" + found.ChunkId + "\" chunk at position " + Number(found.Position) + " declares " +
             Number(found.Declared) + " bytes, but only " + Number(found.Actual) +
             " follow its header; repair the file or save it anew";
    case TWaveFault::NoDataChunk:
      return "has no data chunk, so it holds no sound to store; give a WAVE file whose sound is in a data chunk";
    case TWaveFault::DataSizeCut:
      return "its data chunk at position " + Number(found.Position) +
             " ends before its size field is complete; repair the file or save it anew";
    case TWaveFault::EarlyDataBytes:
      return "the bytes \"data\" occur at position " + Number(found.Position) + " (in the \"" + found.ChunkId + "\" " +
             (found.ChunkId == "RIFF" ? "header" : "chunk") + "), before its data chunk at " + Number(check.DataChunk) +
             "; Tollwen takes their first occurrence for the data chunk, so the file would not come back as it "
             "is: remove or change those bytes";
    case TWaveFault::DataPastEnd:
      return "its data chunk declares " + Number(found.Declared) + " bytes, but only " + Number(found.Actual) +
             " follow; the file is cut short or its data size is wrong: give the whole file or set the data size to " +
             Number(found.Actual);
    case TWaveFault::BytesAfterData:
      return "the " + Number(found.Actual) + (found.Actual == 1 ? " byte" : " bytes") + " after the " +
             Number(found.Declared) + " bytes its data chunk declares are not all whole chunks (from position " +
             Number(found.Position) +
             " on), so they may be sound that its data size leaves out; Tollwen gives back nothing after the "
             "data: set the data size to " +
             Number(found.Declared + found.Actual) + " if they are sound, else drop them";
    case TWaveFault::DataAfterData:
      return "a second data chunk follows its data, at position " + Number(found.Position) +
             "; a stored sample holds one: join their sound into one data chunk, or drop the second";
    case TWaveFault::OddLastByte:
      return "its data chunk has an odd size (" + Number(found.Declared) + " bytes) and its last byte is " +
             Number(found.LastByte) +
             ", not 0; Tollwen decodes 2-byte units and fills an odd last byte with 0: make that byte 0, or the "
             "data size even";
    case TWaveFault::RiffSizeWrong:
      return "its RIFF size field says " + Number(found.Declared) + ", but the file is " + Number(check.Length) +
             " bytes, which makes it " + Number(found.Actual) +
             "; a file whose size is not its RIFF size was cut short or added to: correct the field";
  }
  return {};
}

// The note for what the stored image of a replacement leaves out; empty
// when nothing follows its data.
std::string LeftOutNote(const std::string& shown, const TAfterData& after) {
  if (after.Bytes == 0) return {};
  std::string what = after.PadByte ? "its pad byte" : "";
  if (!after.ChunkIds.empty()) {
    if (!what.empty()) what += " and ";
    what += after.ChunkIds.size() == 1 && !after.MoreChunkIds ? "the chunk " : "the chunks ";
    for (std::size_t i = 0; i < after.ChunkIds.size(); ++i) {
      if (i > 0) what += i + 1 == after.ChunkIds.size() && !after.MoreChunkIds ? " and " : ", ";
      what += "\"" + after.ChunkIds[i] + "\"";
    }
    if (after.MoreChunkIds) what += " and others";
  }
  return shown + ": stored without the " + Number(after.Bytes) + (after.Bytes == 1 ? " byte" : " bytes") +
         " after its data (" + what + "), which " + (after.Bytes == 1 ? "holds" : "hold") +
         " no sound; Tollwen gives back the file up to the end of its data";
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

}  // namespace

TOsError OpenSampleReplacement(TReplacementRead& read, TSampleReplacement& replacement) {
  if (replacement.Held.Handle == kNoHandle) return OpenReplacement(read, replacement.File);
  StartReplacementRead(read, replacement.File, replacement.Held);
  return 0;
}

std::vector<TCheckWorker> StartCheckWorkers(std::size_t workers, TChoiceStores& choices) {
  // Each worker codes into a store of its own; together they hold as many
  // choices in memory as one would.
  std::vector<TCheckWorker> states(workers);
  for (TCheckWorker& state : states) {
    state.Choices = &choices.emplace_back();
    state.Choices->MemoryLimit = kChoicesInMemory / workers;
  }
  return states;
}

TFileStep CheckSampleReplacement(const TCheckShared& shared, TCheckWorker& worker, TSampleReplacement& replacement,
                                 TReplacementRead& read, std::vector<std::string>& lines) {
  const TFile& cluster = shared.Cluster;
  const TCLUHeader& header = shared.Header;
  const TReplacement& file = replacement.File;
  const std::span<const std::uint32_t> slots = SlotsOf(shared.Groups, shared.Groups.Groups[replacement.Group]);
  if (file.Size > kLargestPosition) {
    TWaveCheck tooLarge;
    tooLarge.Length = file.Size;
    lines.push_back(file.Shown + ": " + WaveProblem(tooLarge, {TWaveFault::TooLarge}));
    return std::nullopt;
  }
  if (const TOsError error = OpenSampleReplacement(read, replacement); error != 0) {
    lines.push_back(file.Shown + ": " + ReplacementFault("cannot be opened", error));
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
    lines.push_back(file.Shown + ": " + ReplacementFault("cannot be read", failed->Error));
    return std::nullopt;
  }
  if (failed) return failed;
  // The format first: a file in another format needs converting, which
  // makes anew what else is wrong with it.
  if (check.HasFormat && !shared.FormatChanges) {
    for (const std::uint32_t slot : slots) {
      std::string problem;
      if (auto formatFailed = FormatProblem(cluster, header, shared.ClusterSize, slot, check.Format,
                                            lastRead && slot == slots.back() ? &last : nullptr, problem))
        return formatFailed;
      if (!problem.empty()) {
        lines.push_back(file.Shown + ": " + problem);  // one line for the slots at the offset
        break;
      }
    }
  }
  for (const TWaveFaultFound& found : check.Faults) lines.push_back(file.Shown + ": " + WaveProblem(check, found));
  if (!check.Faults.empty()) return std::nullopt;
  replacement.StoredSize = check.DataStart + replacement.Coding.Coded.Size;
  replacement.Note = LeftOutNote(file.Shown, check.After);
  return std::nullopt;
}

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

TFileStep ReadSampleReplacements(const std::string& folder, std::size_t holdAtMost, TSampleReplacements& set,
                                 std::vector<std::string>& problems) {
  std::size_t kept = 0;  // files held open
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
    TFile& opened = at->second.Held;
    bool wasOpened = false;
    if (const TOsError fault = OpenListedReplacement(opened, file, file.Size, wasOpened); fault != 0) {
      problems.push_back(shown + ": " +
                         ReplacementFault(wasOpened ? "its size cannot be read" : "cannot be opened", fault));
      set.erase(at);  // it serves nothing, and is not opened again
      continue;
    }
    if (kept < holdAtMost)
      ++kept;
    else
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

std::vector<const TSampleReplacement*> ReplacementByGroup(const TSlotGroups& groups, const TSampleReplacements& set) {
  std::vector<const TSampleReplacement*> given(groups.Groups.size(), nullptr);
  WalkMatches(groups, set,
              [&given](const TSampleReplacement& replacement, std::uint32_t group) { given[group] = &replacement; });
  return given;
}

void LeaveOutUnchanged(std::vector<const TSampleReplacement*>& given) {
  for (const TSampleReplacement*& each : given)
    if (each != nullptr && each->Unchanged) each = nullptr;
}

std::vector<const TSampleReplacement*> TakenByGroup(const TSlotGroups& groups, const TSampleReplacements& set) {
  std::vector<const TSampleReplacement*> taken = ReplacementByGroup(groups, set);
  LeaveOutUnchanged(taken);
  return taken;
}
