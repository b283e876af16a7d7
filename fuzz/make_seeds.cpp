// Writes the seed corpora of the fuzz targets into FOLDER/varnock,
// FOLDER/tollwen, FOLDER/decoder, FOLDER/clustertool and FOLDER/wave_encoder,
// all made by our own sample writer.
#include "archive_writer.h"
#include "speech_writer.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& folder, const std::string& name, const TBytes& bytes) {
  fs::create_directories(folder);
  WriteFileBytes((folder / name).string(), bytes);
}

void VarnockSeeds(const fs::path& folder) {
  // Indexes whose entries point into the index itself, which is also the cluster.
  Write(folder, "empty", IndexImage({}));
  Write(folder, "one", IndexImage({{"MAPS", 1, {{2, {{0x2A, 0, 16}, {0x2B, 8, 0}}}}}}));
  Write(folder, "sections",
        IndexImage({{"A", 1, {{2, {{1, 4, 40}}}, {3, {{1, 0, 70000}, {2, 100, 3}}}, {4, {}}}}, {"B", 5, {}}}));
  Write(folder, "fullname", IndexImage({{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0, {{0, {{7, 0x80000000u, 0}}}}}}));
}

void TollwenSeeds(const fs::path& folder) {
  Write(folder, "empty_table", SpeechClusterImage({}).Bytes);
  Write(folder, "two",
        SpeechClusterImage({StoredWave(ToneWithSilence(300, 1)), TBytes{}, StoredWave(TBytes(64, 0))}, 4, true).Bytes);
  Write(folder, "no_tag", SpeechClusterImage({TBytes{'R', 'I', 'F', 'F', 1, 2, 3, 4}}).Bytes);
}

void DecoderSeeds(const fs::path& folder) {
  Write(folder, "tone", StoredWave(ToneWithSilence(400, 2), true));
  Write(folder, "noise", StoredWave(PseudoRandomBytes(200, 3)));
  Write(folder, "short", WaveImage({0xFE, 0xFF, 0x34, 0x12, 0x02, 0x00, 1, 2, 3}, 20));
}

}  // namespace

void WaveEncoderSeeds(const fs::path& folder) {
  // WAVE files that come back whole: none, runs and literals, a silent end
  // left to the zero fill, 8-bit stereo, and an odd data chunk after a list
  // chunk, its last byte 0.
  Write(folder, "no_samples", PlainWave({}));
  Write(folder, "tone", PlainWave(ToneWithSilence(300, 4)));
  TBytes silentEnd = SpeechBursts(60, 6, 2, 16);
  silentEnd.resize(500, 0);
  Write(folder, "silence_at_end", WaveImage(silentEnd, 500, 2, 44100));
  Write(folder, "speech_8bit_stereo", WaveImage(SpeechBursts(250, 5, 2, 8), 500, 2, 11025, {}, 8));
  TBytes odd = PseudoRandomBytes(61, 7);
  odd.back() = 0;
  const TBytes list{'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};
  Write(folder, "odd_after_list", WaveImage(odd, 61, 1, 8000, list, 8));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    VarnockSeeds(folder / "varnock");
    TollwenSeeds(folder / "tollwen");
    DecoderSeeds(folder / "decoder");
    VarnockSeeds(folder / "clustertool");  // indexes, which clustertool lists and checks
    WaveEncoderSeeds(folder / "wave_encoder");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
