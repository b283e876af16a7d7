#include "viewer_bodies.h"

#include "byte_source.h"
#include "clu_header.h"
#include "decoding_stream.h"
#include "json.h"
#include "positions.h"
#include "resource_names.h"
#include "speech_cluster.h"
#include "speech_slot_rows.h"
#include "stored_sample.h"
#include "text_format.h"

#include <memory>
#include <vector>

namespace {

// Decoded bytes are read in pieces of this size, and skipped in them.
constexpr std::size_t kStoredBlock = std::size_t{1} << 16;

// The size an archive file held since the start has now; an error answer
// when it cannot be taken, or the file could not be opened at the start.
std::optional<TAnswer> SizeOfHeld(const std::string& path, const std::shared_ptr<const TFile>& file,
                                  std::uint64_t& size) {
  if (file == nullptr) return ErrorAnswer(kStatusArchiveFault, "cannot open " + path);
  if (const TOsError error = QuerySize(*file, size); error != 0)
    return ErrorAnswer(kStatusArchiveFault, "cannot take the size of " + path + ": " + OsErrorString(error));
  return std::nullopt;
}

// Reads count bytes at position, all of them; false when a read fails or the file ends first.
bool ReadWhole(const TFile& file, std::uint64_t position, std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t got = 0;
    if (ReadAt(file, position, bytes, count, got) != 0 || got == 0) return false;
    position += got;
    bytes += got;
    count -= got;
  }
  return true;
}

// The speech cluster f, held, and its table read; an error answer when not.
std::optional<TAnswer> OpenSpeech(const TViewerArchive& archive, std::size_t f, std::shared_ptr<const TFile>& file,
                                  std::uint64_t& size, TCLUHeader& header) {
  if (f >= archive.Speech.size()) return ErrorAnswer(404, "no such speech cluster");
  const std::string& path = archive.Speech[f].Path;
  file = archive.Speech[f].File;
  if (std::optional<TAnswer> refused = SizeOfHeld(path, file, size)) return refused;
  TSource source = PositionedSource(*file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  if (outcome.Kind == TOutcomeKind::NotValid || outcome.Kind == TOutcomeKind::Unbacked)
    return ErrorAnswer(kStatusArchiveFault,
                       path + ": " + std::string(kNotValidSpeech) + NotValidSpeechReason(outcome, header, size));
  if (!IsValid(outcome)) return ErrorAnswer(kStatusArchiveFault, path + ": " + OutcomeString(outcome));
  return std::nullopt;
}

// A decoding of one sample, from the file it reads.
struct TSampleDecoding {
  std::shared_ptr<const TFile> File;
  TDecodingStream Stream;
  std::uint64_t Skip = 0;  // decoded bytes before the first one sent
};

}  // namespace

TAnswer ResourceAnswer(const TViewerArchive& archive, std::size_t c, std::size_t s, std::size_t e,
                       const std::optional<std::string_view>& range) {
  if (c >= archive.Index.Clusters.size()) return ErrorAnswer(404, "no such cluster");
  const TCLUInfo& cluster = archive.Index.Clusters[c];
  if (s >= cluster.Sections.size()) return ErrorAnswer(404, "no such section");
  if (e >= cluster.Sections[s].Entries.size()) return ErrorAnswer(404, "no such entry");
  const TResourceEntry& entry = cluster.Sections[s].Entries[e];
  const TViewerClusterFile* found = FirstFile(archive, c);
  if (found == nullptr) return ErrorAnswer(404, "no cluster file was found for this cluster");
  const std::shared_ptr<const TFile> file = found->File;
  std::uint64_t fileSize = 0;
  if (std::optional<TAnswer> refused = SizeOfHeld(found->Path, file, fileSize)) return *refused;
  const std::string name = ResourceFileName(entry.Id, s);
  // Varnock cannot position to the entry, or its copy comes short: it ends
  // there, so no file of it is given whole.
  if (TEntryFault fault = TEntryFault::PastEnd; EntryFault(entry, fileSize, fault))
    return ErrorAnswer(kStatusArchiveFault, name + " " + EntryFaultText(fault, fileSize));
  return FileRangeAnswer(name, file, entry.Offset, entry.Size, range);
}

TAnswer SlotsAnswer(const TViewerArchive& archive, std::size_t f) {
  std::shared_ptr<const TFile> file;
  std::uint64_t size = 0;
  TCLUHeader header;
  if (std::optional<TAnswer> refused = OpenSpeech(archive, f, file, size, header)) return *refused;
  const std::string& path = archive.Speech[f].Path;
  TSource reader = PositionedSource(*file);
  TSlotSource source{reader, size, header, RepeatedOffsets(header)};
  std::string document;
  TJsonWriter json(document);
  if (const TOutcome outcome = JsonSlotDocument(json, path, source); !IsValid(outcome))
    return ErrorAnswer(kStatusArchiveFault, path + ": " + OutcomeString(outcome));
  return JsonAnswer(std::move(document));
}

TAnswer SlotWaveAnswer(const TViewerArchive& archive, std::size_t f, std::size_t n,
                       const std::optional<std::string_view>& range) {
  auto decoding = std::make_shared<TSampleDecoding>();
  std::uint64_t size = 0;
  TCLUHeader header;
  if (std::optional<TAnswer> refused = OpenSpeech(archive, f, decoding->File, size, header)) return *refused;
  if (n >= header.Samples.size()) return ErrorAnswer(404, "no such slot");
  const std::string& path = archive.Speech[f].Path;
  TSource source = PositionedSource(*decoding->File);
  TSlotJudgement judgement;
  if (const TOutcome outcome = JudgeSlot(source, header, size, n, judgement); !IsValid(outcome))
    return ErrorAnswer(kStatusArchiveFault, path + ": " + OutcomeString(outcome));
  const TSampleEntry& entry = header.Samples[n];
  if (judgement.Status == TSlotStatus::Empty)
    return ErrorAnswer(404, "the slot is empty: Tollwen writes no file for it");
  if (judgement.Status != TSlotStatus::Ok && judgement.Status != TSlotStatus::NoData)
    return ErrorAnswer(kStatusArchiveFault, SlotText(n, entry) + ": " + SlotProblemText(judgement, size));
  // Without a data tag and its size Tollwen writes an empty file.
  const TStoredHeader& stored = judgement.Stored;
  const std::uint64_t decoded = judgement.Status == TSlotStatus::Ok ? stored.Decoded : 0;
  const std::uint64_t position = SamplePosition(header, entry);
  return BytesAnswer(SampleFileName(entry.Offset), decoded, range, [&](std::uint64_t first) -> TBodyReader {
    decoding->Skip = first;
    if (decoded != 0) {
      const TFile* file = decoding->File.get();
      StartDecodingStream(
          decoding->Stream, entry.Size, stored.Decoded - stored.DataSize, stored.Decoded,
          [file, position](std::uint64_t at, std::uint8_t* bytes, std::size_t count) {
            return ReadWhole(*file, position + at, bytes, count);
          },
          kStoredBlock);
    }
    return [decoding](std::uint8_t* bytes, std::size_t count) {
      // A range that starts midway is decoded from the start, the bytes before it dropped.
      if (decoding->Skip > 0) {
        std::vector<std::uint8_t> dropped(
            static_cast<std::size_t>(std::min<std::uint64_t>(decoding->Skip, kStoredBlock)));
        while (decoding->Skip > 0) {
          const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(decoding->Skip, dropped.size()));
          if (!NextDecodedBytes(decoding->Stream, dropped.data(), piece)) return false;
          decoding->Skip -= piece;
        }
      }
      return NextDecodedBytes(decoding->Stream, bytes, count);
    };
  });
}
