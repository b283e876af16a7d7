// One open cluster file read by 8 threads at once through positioned reads:
// every thread reads the index and the speech table anew from sources of
// its own and gets every resource's and every sample's exact bytes. Run
// under ThreadSanitizer in CI, which reports any shared state the readers
// or the file layer keep.
#include "archive_writer.h"
#include "clu_header.h"
#include "decoder.h"
#include "rif.h"
#include "scratch_dir.h"
#include "speech_writer.h"
#include "stored_sample.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The index test spaces its threads 25 entries apart, so 8 threads cover its 200 entries evenly;
// change these numbers together.
constexpr int kThreads = 8;

class SharedReads : public ScratchDirTest {};

TEST_F(SharedReads, EightThreadsReadOneClusterAndIndex) {
  TClusterFileBuilder builder;
  std::vector<TBytes> resources;
  TSectionLayout section{1, {}};
  // Sizes grow from 1000 to 8363 bytes (1000 + 37 * 199), and the index i also goes in as the
  // second argument. The bytes are kept in resources for the comparison in the threads.
  for (std::uint32_t i = 0; i < 200; ++i) {
    resources.push_back(PseudoRandomBytes(1000 + 37 * i, i));
    section.Entries.push_back(AddResource(builder, i, resources.back()));
  }
  WriteFile("index.rif", IndexImage({{"MAPS", 1, {section}}}));
  WriteFile("maps.clu", builder.Bytes);
  // Both files are opened once and shared by reference; they must outlive the threads, which are
  // joined before the end of the test.
  TFile index;
  TFile cluster;
  ASSERT_EQ(OpenForReading(index, InWork("index.rif")), 0);
  ASSERT_EQ(OpenForReading(cluster, InWork("maps.clu")), 0);

  // The threads only count failures here, and the one expectation is checked on the main thread
  // after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads may still be
    // running.
    threads.emplace_back([&, t] {
      TSource indexSource = PositionedSource(index);
      TRIFInfo info;
      if (!IsValid(ReadRIF(indexSource, info)) || info.Clusters.size() != 1) {
        ++wrong;
        return;
      }
      const std::vector<TResourceEntry>& entries = info.Clusters[0].Sections[0].Entries;
      TSource clusterSource = PositionedSource(cluster);
      // Each thread starts elsewhere, so that reads of all parts overlap.
      for (std::size_t n = 0; n < entries.size(); ++n) {
        // Thread 7 starts at entry 175 and wraps to 0 after 25 reads, so each thread still visits
        // every entry once.
        const std::size_t e = (n + static_cast<std::size_t>(t) * 25) % entries.size();
        std::vector<unsigned char> bytes(entries[e].Size);
        std::size_t got = 0;
        // The order matters: the read needs the seek before it, and the bytes are compared only
        // after a full read.
        if (SourceSeek(clusterSource, entries[e].Offset) != 0 ||
            SourceRead(clusterSource, bytes.data(), bytes.size(), got) != 0 || got != bytes.size() ||
            bytes != resources[e])
          ++wrong;
      }
    });
  }
  // Destroying a thread that is still joinable would terminate the process, and the count is final
  // only after the last join.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SharedReads, EightThreadsDecodeOneSpeechCluster) {
  std::vector<TBytes> samples;
  std::vector<TBytes> stored;
  for (std::uint32_t i = 0; i < 40; ++i) {
    samples.push_back(ToneWithSilence(500 + 50 * i, i));
    stored.push_back(StoredWave(samples.back()));
  }
  const TSpeechCluster image = SpeechClusterImage(stored, 16, true);
  WriteFile("voices.clu", image.Bytes);
  TFile cluster;
  ASSERT_EQ(OpenForReading(cluster, InWork("voices.clu")), 0);

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      TSource source = PositionedSource(cluster);
      TCLUHeader header;
      std::uint64_t size = 0;
      // The sample counts must agree before the loop below, which indexes samples by the header's
      // slots.
      if (!IsValid(ReadCLUHeader(source, header)) || SourceSize(source, size) != 0 ||
          header.Samples.size() != samples.size()) {
        ++wrong;
        return;
      }
      // Reused from slot to slot, but local to the thread, so no two threads write to the same
      // buffer.
      TBuffer bytes;
      TBuffer decoded;
      for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
        // Decoding runs only after a valid read, and the result is compared with the plain form of
        // the original sample, not the stored one.
        if (!IsValid(ReadStoredSample(source, header, header.Samples[slot], size, bytes)) ||
            !DecodeSample(bytes, decoded) || TBytes(decoded.begin(), decoded.end()) != PlainWave(samples[slot]))
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
