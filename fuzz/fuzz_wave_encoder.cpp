// The sample encoder on hostile input: every input that the WAVE check takes
// comes back from its stored image byte for byte up to the end of its data
// (what follows it left out, the RIFF size of that length), through the strict decoder
// (which refuses every outcome the coding leaves open) and through the
// product's decoder; and the input's bytes taken as samples are coded so that
// the strict decoder gives them back, trailing zeros and all. The forms for
// files never held whole agree: the streaming check, given the input in
// pieces, finds what CheckWave finds; the coder's two passes give what
// CodeSamples gives.
#include "bytes.h"
#include "coding_pass.h"
#include "decoder.h"
#include "encoder.h"
#include "speech_writer.h"
#include "strict_decoder.h"
#include "wave_file.h"
#include "wave_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckStored(const TBytes& stored, const TBytes& expected) {
  const TStrictDecoding strict = StrictDecode(stored);
  if (!strict.Fixed || strict.ZeroWords != 0 || strict.Image != expected) std::abort();
  TBuffer decoded;
  if (!DecodeSample(stored, decoded) || decoded != expected) std::abort();
}

// The streaming check of the input in pieces of a size its length chooses.
void CheckScan(const std::uint8_t* data, std::size_t size, const TWaveCheck& whole) {
  TWaveScan scan;
  StartWaveScan(scan, size);
  const std::size_t piece = 1 + size % 7;
  for (std::size_t at = 0; at < size; at += piece) (void)ScanWaveBytes(scan, data + at, std::min(piece, size - at));
  if (!(EndWaveScan(scan) == whole)) std::abort();
}

// The two passes over the bytes as samples, in pieces of 3 bytes and on
// blocks of a few, against what CodeSamples gives for them.
void CheckPasses(const std::uint8_t* data, std::size_t size) {
  std::vector<TChoice> choices;
  TCodingPass pass;
  StartCodingPass(pass, size, [&](const TChoice* block, std::size_t count) {
    choices.insert(choices.end(), block, block + count);
  });
  for (std::size_t at = 0; at < size; at += 3) PassSound(pass, data + at, std::min<std::size_t>(3, size - at));
  const TCodingSize coding = EndCodingPass(pass);
  TBuffer expected;
  CodeSamples(data, SamplesToCode(data, size), expected);
  TBuffer coded(static_cast<std::size_t>(coding.Size));
  TCodingIo io;
  io.ReadChoices = [&](std::uint64_t first, std::size_t count, TChoice* out) {
    std::copy_n(choices.begin() + static_cast<std::ptrdiff_t>(first), count, out);
    return true;
  };
  io.ReadSamples = [&](std::uint64_t first, std::size_t count, std::uint8_t* out) {
    std::memcpy(out, data + 2 * first, 2 * count);
    return true;
  };
  io.WriteCoded = [&](std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(coded.data() + at, bytes, count);
    return true;
  };
  if (choices.size() != coding.Samples || !WriteCodingBackwards(coding, io, {2, 3, 5}) || coded != expected)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes input(data, data + size);

  const TWaveCheck check = CheckWave(input);
  CheckScan(data, size, check);
  CheckPasses(data, size);
  TWaveFormat format;
  const bool hasFormat = ReadWaveFormat(input.data(), input.size(), format);
  if (check.Faults.empty()) {
    // A file the check takes has the format chunk the decoder's header holds.
    if (!hasFormat || !SameFormat(format, check.Format)) std::abort();
    TBuffer stored;
    EncodeSample(input, check, stored);
    if (StoredSize(input, check) != stored.size()) std::abort();
    // It comes back up to the end of its data, with the RIFF size of that length.
    TBytes kept(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(check.DataStart + check.DataSize));
    if (kept.size() + check.After.Bytes != input.size()) std::abort();
    StoreLE32(kept.data() + 4, static_cast<std::uint32_t>(kept.size() - 8));
    CheckStored(stored, kept);
  }

  // The bytes as samples (an odd last byte left out), every one coded.
  const std::size_t count = size / 2;
  TBuffer coded;
  CodeSamples(data, count, coded);
  if (CodedSize(data, count) != coded.size()) std::abort();
  const TBytes samples(data, data + 2 * count);
  CheckStored(WaveImage(coded, static_cast<std::uint32_t>(samples.size())),
              WaveImage(samples, static_cast<std::uint32_t>(samples.size())));
  return 0;
}
