#include "replacement_coding.h"

#include "bytes.h"
#include "decoding_stream.h"
#include "file_steps.h"
#include "outcome.h"
#include "wave_scan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kDataTagWord = 0x61746164;  // "data" read as a little-endian number
constexpr std::string_view kChangedWhileRead = "the file changed while read";
constexpr std::string_view kChangedDuringRepack = "the file changed during the repack";

// A block for a file of size bytes: no larger than it needs to be, but
// large enough to find out that a file gives bytes it was not said to have.
std::size_t BlockFor(std::uint64_t size) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 4096, kBlockSize));
}

// Reads up to count bytes of a replacement at position into got; fewer only at its end.
TFileStep ReadSomeAt(TFile& file, std::uint64_t position, std::uint8_t* bytes, std::size_t count, std::size_t& got) {
  got = 0;
  if (const TOsError error = MoveTo(file, static_cast<std::int64_t>(position)); error != 0)
    return OsFailureAt("seek", file.Path, error);
  return TryReadSome(file, bytes, count, got);
}

// Reads exactly count bytes of a replacement at position: the file's end
// comes no earlier than it did in the check.
TFileStep ReadPiece(TFile& file, std::uint64_t position, std::uint8_t* bytes, std::size_t count) {
  std::size_t got = 0;
  if (auto failed = ReadSomeAt(file, position, bytes, count, got)) return failed;
  if (got != count) return FailureAt("read", file.Path, std::string(kChangedWhileRead));
  return std::nullopt;
}

}  // namespace

TOsError OpenReplacement(TReplacementRead& read, const TReplacement& file) {
  read.File = &file;
  TFile opened;
  if (const TOsError error = OpenReplacement(opened, file); error != 0) return error;
  StartReplacementRead(read, file, opened);
  return 0;
}

void StartReplacementRead(TReplacementRead& read, const TReplacement& file, TFile& opened) {
  read.File = &file;
  read.Input.Handle = std::exchange(opened.Handle, kNoHandle);
  read.Input.Path = opened.Path;
  read.Input.Position = opened.Position;
  read.Input.Identity = opened.Identity;
  read.Done = 0;
  read.Replay = 0;
  read.Block.resize(BlockFor(file.Size));
}

TFileStep ReadNextBlock(TReplacementRead& read, std::size_t& got) {
  got = 0;
  if (read.Replay != 0) {
    got = std::exchange(read.Replay, 0);
    return std::nullopt;
  }
  const std::uint64_t size = read.File->Size;
  if (auto failed = TryReadSome(read.Input, read.Block.data(), read.Block.size(), got)) {
    read.Unreadable = true;
    return failed;
  }
  if (got > size - read.Done)
    return FailureAt("read", read.Input.Path, std::string(size == 0 ? "its size is not known" : kChangedWhileRead));
  if (got == 0 && read.Done != size) return FailureAt("read", read.Input.Path, std::string(kChangedWhileRead));
  read.Done += got;
  return std::nullopt;
}

TFileStep SameAsDecoded(TReplacementRead& read, const TFile& cluster, const TCLUHeader& header,
                        const TSampleEntry& entry, const TStoredHeader& stored, bool& same) {
  same = false;
  const std::uint64_t position = SamplePosition(header, entry);
  TFileStep clusterFailed;
  TDecodingStream decoding;
  StartDecodingStream(decoding, entry.Size, stored.Decoded - stored.DataSize, stored.Decoded,
                      [&](std::uint64_t at, std::uint8_t* bytes, std::size_t count) {
                        clusterFailed = TryReadAllAt(cluster, position + at, bytes, count);
                        return !clusterFailed;
                      });
  std::vector<std::uint8_t> decoded(read.Block.size());
  for (;;) {
    std::size_t got = 0;
    if (auto failed = ReadNextBlock(read, got)) return failed;
    if (got == 0) {
      same = true;
      return std::nullopt;
    }
    if (!NextDecodedBytes(decoding, decoded.data(), got)) return clusterFailed;
    if (std::memcmp(decoded.data(), read.Block.data(), got) != 0) return std::nullopt;
  }
}

TFileStep RewindReplacement(TReplacementRead& read) {
  // A first read fills the block unless the file ends first, so bytes read
  // that fit in it were read in one block and are all there.
  if (read.Done <= read.Block.size()) {
    read.Replay = static_cast<std::size_t>(read.Done);
    return std::nullopt;
  }
  if (auto failed = TrySeekToOffset(read.Input, 0)) return failed;
  read.Done = 0;
  return std::nullopt;
}

TFileStep CheckAndCode(TReplacementRead& read, TCodingPass& pass, TChoiceStore& choices, TSampleCoding& coding,
                       TWaveCheck& check) {
  const std::uint64_t firstChoice = choices.Count;
  TWaveScan scan;
  StartWaveScan(scan, read.File->Size);
  bool codingStarted = false;
  for (;;) {
    std::size_t got = 0;
    if (auto failed = ReadNextBlock(read, got)) return failed;
    if (got == 0) break;
    const TSoundPiece sound = ScanWaveBytes(scan, read.Block.data(), got);
    if (!scan.SoundToCode || sound.Count == 0) continue;
    if (!codingStarted) {
      StartCodingPass(pass, scan.SoundSize,
                      [&choices](const TChoice* block, std::size_t count) { AddChoices(choices, block, count); });
      codingStarted = true;
    }
    PassSound(pass, read.Block.data() + sound.First, sound.Count);
  }
  // A choice that could not be kept (its scratch file refused) fails the check.
  if (choices.Failure) return choices.Failure;
  check = EndWaveScan(scan);
  if (!check.Faults.empty()) return KeepChoices(choices, firstChoice);
  coding.Length = check.Length;
  coding.DataStart = check.DataStart;
  coding.DataSize = check.DataSize;
  coding.Coded = codingStarted ? EndCodingPass(pass) : TCodingSize{};
  coding.Choices = &choices;
  coding.FirstChoice = firstChoice;
  return std::nullopt;
}

TFileStep WriteStoredImage(TFile& input, const TReplacement& file, const TSampleCoding& coding,
                           std::uint64_t storedSize, const TImageSink& sink) {
  std::vector<std::uint8_t> block(BlockFor(std::max(coding.DataStart, coding.Length - coding.DataStart)));

  // The header, checked again as it is copied: the same data chunk must
  // follow it. The stored image is a RIFF file of its own length; only where
  // that length would spell "data" there, ahead of the real tag, does it
  // keep the WAVE file's RIFF size, which never does.
  TWaveScan scan;
  StartWaveScan(scan, coding.Length);
  std::uint8_t riff[4];
  StoreLE32(riff, static_cast<std::uint32_t>(storedSize - 8));
  const bool ownRiffSize = LoadLE32(riff) != kDataTagWord;
  for (std::uint64_t done = 0; done < coding.DataStart;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), coding.DataStart - done));
    if (auto failed = ReadPiece(input, done, block.data(), count)) return failed;
    (void)ScanWaveBytes(scan, block.data(), count);
    for (std::uint64_t at = 4; ownRiffSize && at < 8; ++at)
      if (at >= done && at < done + count) block[static_cast<std::size_t>(at - done)] = riff[at - 4];
    if (auto failed = sink(done, block.data(), count)) return failed;
    done += count;
  }
  if (!scan.SoundToCode || scan.SoundStart != coding.DataStart || scan.SoundSize != coding.DataSize)
    return FailureAt("read", file.Path, std::string(kChangedDuringRepack));

  // The sound after the coded samples is zeros (an odd last byte too), up to
  // the end of the data; what follows it is left out.
  const std::uint64_t soundEnd = coding.DataStart + std::uint64_t{coding.DataSize};
  for (std::uint64_t at = coding.DataStart + 2 * coding.Coded.Samples; at < soundEnd;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), soundEnd - at));
    if (auto failed = ReadPiece(input, at, block.data(), count)) return failed;
    if (std::any_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count),
                    [](std::uint8_t b) { return b != 0; }))
      return FailureAt("read", file.Path, std::string(kChangedDuringRepack));
    at += count;
  }
  // The coding, from its end back.
  const std::uint64_t codedAt = coding.DataStart;
  // A read or write that fails keeps its failure here and ends the pass.
  TFileStep ioFailed;
  TCodingIo io;
  io.ReadChoices = [&](std::uint64_t first, std::size_t count, TChoice* choices) {
    ioFailed = ReadChoices(*coding.Choices, coding.FirstChoice + first, count, choices);
    return !ioFailed;
  };
  io.ReadSamples = [&](std::uint64_t first, std::size_t count, std::uint8_t* bytes) {
    ioFailed = ReadPiece(input, coding.DataStart + 2 * first, bytes, 2 * count);
    return !ioFailed;
  };
  io.WriteCoded = [&](std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
    ioFailed = sink(codedAt + at, bytes, count);
    return !ioFailed;
  };
  if (coding.DataStart + coding.Coded.Size != storedSize || !WriteCodingBackwards(coding.Coded, io)) {
    if (ioFailed) return ioFailed;
    return FailureAt("read", file.Path, std::string(kChangedDuringRepack));
  }
  // The last read finds the end of the file where it was.
  std::size_t got = 0;
  if (auto failed = ReadSomeAt(input, coding.Length, block.data(), 1, got)) return failed;
  if (got != 0) return FailureAt("read", file.Path, std::string(kChangedWhileRead));
  return std::nullopt;
}
