// Writes the seed corpora of the fuzz targets into FOLDER/varnock,
// FOLDER/tollwen, FOLDER/decoder, FOLDER/clustertool, FOLDER/wave_encoder
// and FOLDER/journal, all made by our own sample writer and journal module.
#include "archive_writer.h"
#include "journal.h"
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
  // chunk, its last byte 0; and one that comes back up to the end of its data.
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
  // The same as sound editors write it: its pad byte, then chunks after the
  // data, which the stored image leaves out.
  TBytes edited = WaveImage(odd, 61, 1, 8000, list, 8);
  edited.push_back(0);
  Append(edited, list);
  Append(edited, TBytes{'i', 'd', '3', ' ', 3, 0, 0, 0, 'I', 'D', '3', 0});
  PatchLE32(edited, 4, static_cast<std::uint32_t>(edited.size() - 8));
  Write(folder, "chunks_after_odd_data", edited);
}

// A stopped commit's journal as a run writes it: a folder made, two
// outputs, one with an old file; with its listing, for fuzz_journal.
void JournalSeeds(const fs::path& folder) {
  TJournal journal;
  journal.Root = {1, 2};
  journal.Folders.push_back({0, "in", true, true, {1, 3}});
  TJournalOutput first;
  first.Final = "idx.rif";
  first.Temporary = ".clustertool-0.tmp";
  first.Aside = ".clustertool-0.old";
  first.Moving = true;
  first.HadOld = true;
  first.Old = {1, 10};
  first.New = {1, 11};
  TJournalOutput second = first;
  second.Folder = 1;
  second.Final = "maps.clu";
  second.Temporary = ".clustertool-1.tmp";
  second.Aside = ".clustertool-1.old";
  second.HadOld = false;
  second.Old = {};
  second.New = {1, 12};
  const std::string writing = JournalHeader(false, journal.Root) + FolderRecord(1, journal.Folders[0]) +
                              OutputRecord(0, first) + OutputRecord(1, second);
  const std::string begun = writing + MoveRecord(0, first) + MoveRecord(1, second) + BeginRecord(2);
  const auto seed = [&](const std::string& name, char choices, const std::string& listing, const std::string& text) {
    const std::string bytes = std::string(1, choices) + listing + "\n" + text;
    Write(folder, name, TBytes(bytes.begin(), bytes.end()));
  };
  // The listing's bytes: the output folder's identity, then the folder's
  // state, then each output's temporary, aside and final name.
  seed("writing", 0, std::string("\x01\x01\x01\x00\x00\x01\x00\x00", 8), writing);
  seed("begun", 0, std::string("\x01\x01\x00\x01\x01\x00\x00\x01", 8), begun);
  seed("committed", 1, std::string("\x01\x01\x00\x01\x01\x00\x00\x01", 8), begun + CommittedRecord());
  // The same records without their checksums, which the target adds.
  std::string bodies;
  for (std::size_t at = 0; at < begun.size();) {
    const std::size_t end = begun.find('\n', at);
    bodies += begun.substr(at, begun.rfind(" #", end) - at) + "\n";
    at = end + 1;
  }
  seed("bodies", 2, std::string("\x01\x01\x00\x01\x01\x00\x00\x01", 8), bodies);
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
    JournalSeeds(folder / "journal");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
