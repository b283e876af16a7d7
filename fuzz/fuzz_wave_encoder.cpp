// The sample encoder on hostile input: every input that the WAVE check takes
// comes back byte for byte from its stored image, through the strict decoder
// (which refuses every outcome the coding leaves open) and through the
// product's decoder; and the input's bytes taken as samples are coded so that
// the strict decoder gives them back, trailing zeros and all.
#include "decoder.h"
#include "encoder.h"
#include "speech_writer.h"
#include "strict_decoder.h"
#include "wave_file.h"

#include <cstdlib>

namespace {

void CheckStored(const TBytes& stored, const TBytes& expected) {
  const TStrictDecoding strict = StrictDecode(stored);
  if (!strict.Fixed || strict.ZeroWords != 0 || strict.Image != expected) std::abort();
  TBuffer decoded;
  if (!DecodeSample(stored, decoded) || decoded != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes input(data, data + size);

  const TWaveCheck check = CheckWave(input);
  TWaveFormat format;
  const bool hasFormat = ReadWaveFormat(input.data(), input.size(), format);
  if (check.Fault == TWaveFault::None) {
    // A file the check takes has the format chunk the decoder's header holds.
    if (!hasFormat || !SameFormat(format, check.Format)) std::abort();
    TBuffer stored;
    EncodeSample(input, check, stored);
    if (StoredSize(input, check) != stored.size()) std::abort();
    CheckStored(stored, input);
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
