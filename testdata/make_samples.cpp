// Writes the demo archive into a folder: an index demo.rif naming three
// cluster files (two beside it, one in more/), a fourth cluster file that the
// index does not name, and in speech/ a speech cluster and a file that is not
// one; and in speech-edits/ a re-recorded sample for the speech cluster, named
// as Tollwen names the sample it replaces. With --small-clusters N, writes
// instead an archive of N small clusters (archive_writer.h): idx.rif and the
// cluster files in in/. With --wave-resources, writes instead waves.rif, an
// index of one cluster WAVES in waves.clu: a text and a WAVE resource, one
// and a half seconds of a 16-bit mono tone with silences.
#include "archive_writer.h"
#include "speech_writer.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

void WriteResourceArchive(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "more");

  TClusterFileBuilder maps;
  TSectionLayout mapTexts{1,
                          {AddResource(maps, 0x2A, Text("The first map, as plain text.\n")),
                           AddResource(maps, 0x2B, Text("The second map.\n"))}};
  TSectionLayout mapData{2,
                         {AddResource(maps, 0x2A, PseudoRandomBytes(70000, 1)), AddResource(maps, 0x1A2B, TBytes{})}};

  TClusterFileBuilder sounds;
  sounds.Bytes = Text("sound cluster header, not a resource\n");
  TSectionLayout soundData{3,
                           {AddResource(sounds, 0x100, PseudoRandomBytes(4096, 2)),
                            AddResource(sounds, 0x101, PseudoRandomBytes(65536, 3))}};

  TClusterFileBuilder extra;
  TSectionLayout extraTexts{4, {AddResource(extra, 0xBEEF, Text("A resource from a cluster in a subfolder.\n"))}};

  const std::vector<TClusterLayout> clusters{
      {"MAPS", 10, {mapTexts, mapData}},
      {"Sounds", 11, {soundData}},
      {"EXTRA", 12, {extraTexts}},
  };
  WriteFileBytes((folder / "demo.rif").string(), IndexImage(clusters));
  WriteFileBytes((folder / "maps.clu").string(), maps.Bytes);
  WriteFileBytes((folder / "SOUNDS.clu").string(), sounds.Bytes);
  WriteFileBytes((folder / "more" / "extra.clu").string(), extra.Bytes);
  WriteFileBytes((folder / "stray.clu").string(), Text("a cluster file the index does not know\n"));
}

void WriteSpeechArchive(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "speech");
  const std::vector<TBytes> samples{
      StoredWave(ToneWithSilence(22050, 1), true),  // one second
      TBytes{},                                     // an empty slot
      StoredWave(ToneWithSilence(11025, 2)),
      StoredWave(ToneWithSilence(33075, 3)),
  };
  const TSpeechCluster voices = SpeechClusterImage(samples, 24, true);
  WriteFileBytes((folder / "speech" / "voices.clu").string(), voices.Bytes);
  // The third sample again, recorded anew and shorter, in the same format.
  char name[16];
  std::snprintf(name, sizeof name, "%08X.wav", static_cast<unsigned>(voices.Table[2].Offset));
  std::filesystem::create_directories(folder / "speech-edits");
  WriteFileBytes((folder / "speech-edits" / name).string(), PlainWave(ToneWithSilence(8000, 7)));
  WriteFileBytes((folder / "speech" / "notes.clu").string(), Text("Not a speech cluster: too short.\n"));
}

void WriteManyClusters(const std::filesystem::path& folder, std::size_t count) {
  std::filesystem::create_directories(folder / "in");
  const TManyClusters archive = ManySmallClusters(count, 1);
  WriteFileBytes((folder / "idx.rif").string(), archive.Index);
  for (const auto& [name, bytes] : archive.ClusterFiles) WriteFileBytes((folder / "in" / name).string(), bytes);
}

void WriteWaveResources(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  TClusterFileBuilder waves;
  TSectionLayout section{1,
                         {AddResource(waves, 0x10, Text("Not a sound: a text beside the WAVE resource.\n")),
                          AddResource(waves, 0x11, PlainWave(ToneWithSilence(33075, 4)))}};
  WriteFileBytes((folder / "waves.rif").string(), IndexImage({{"WAVES", 20, {section}}}));
  WriteFileBytes((folder / "waves.clu").string(), waves.Bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const bool many = argc == 4 && std::string(argv[1]) == "--small-clusters";
  const bool waves = argc == 3 && std::string(argv[1]) == "--wave-resources";
  if (argc != 2 && !many && !waves) {
    std::fprintf(stderr,
                 "usage: make_samples FOLDER | make_samples --small-clusters N FOLDER | "
                 "make_samples --wave-resources FOLDER\n");
    return 2;
  }
  try {
    if (many) {
      WriteManyClusters(argv[3], std::stoul(argv[2]));
      return 0;
    }
    if (waves) {
      WriteWaveResources(argv[2]);
      return 0;
    }
    WriteResourceArchive(argv[1]);
    WriteSpeechArchive(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_samples: %s\n", error.what());
    return 1;
  }
  return 0;
}
