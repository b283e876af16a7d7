// The format readers fed broken images from memory: each one reports its
// outcome (not valid, unbacked, a failure with its operation and reason, or
// the system's error) and the process goes on.
#include "archive_writer.h"
#include "clu_header.h"
#include "rif.h"
#include "scratch_dir.h"
#include "speech_writer.h"
#include "stored_sample.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Kind is compared in every case; the other two only where they say something, so a table leaves
// them empty for the outcomes that carry none.
struct TExpected {
  TOutcomeKind Kind;
  std::string Operation;  // for Unbacked and Failed
  std::string Reason;     // empty: not looked at
};

// For readers over memory only: it demands a system error of 0, so a case that expects the
// system's code has to compare the fields itself.
void ExpectOutcome(const TOutcome& outcome, const TExpected& expected, const std::string& what) {
  EXPECT_EQ(outcome.Kind, expected.Kind) << what;
  // For Valid and NotValid the operation is not looked at, and the empty string in the tables
  // claims nothing about it.
  if (expected.Kind == TOutcomeKind::Unbacked || expected.Kind == TOutcomeKind::Failed) {
    EXPECT_EQ(outcome.Operation, expected.Operation) << what;
  }
  if (!expected.Reason.empty()) {
    EXPECT_EQ(outcome.Reason, expected.Reason) << what;
  }
  EXPECT_EQ(outcome.Error, 0) << what << ": no system error from memory";
}

struct TImageCase {
  std::string What;
  TBytes Image;
  TExpected Expected;
};

// The image is taken by value, so one whole image can be the base of many broken ones without a
// case disturbing the next.
TBytes WithLE32(TBytes image, std::size_t position, std::uint32_t value) {
  PatchLE32(image, position, value);
  return image;
}

TEST(ReaderOutcomes, BrokenIndexes) {
  const TBytes one = IndexImage({{"MAPS", 1, {{2, {{0x2A, 0, 30}}}}}});
  // Offset 40 in the image. The cluster count is at offset 0, and this second count comes after 36
  // more bytes.
  const std::size_t sectionCount = 4 + 4 + 32;
  // Offset 48, right for this image alone, as it has a single cluster with a single section.
  const std::size_t entryCount = sectionCount + 4 + 4;
  // Two kinds of bad count are kept apart. One with its top bit set is negative as a signed number
  // (0xFFFFFFFE is -2) and fails as an allocation; a positive one too large for the bytes that
  // follow, such as 2 where one entry is stored, makes the index not valid.
  const std::vector<TImageCase> cases{
      {"whole", one, {TOutcomeKind::Valid, "", ""}},
      {"empty", {}, {TOutcomeKind::NotValid, "", std::string(kIndexEndsEarly)}},
      {"cut in the last field",
       Slice(one, 0, one.size() - 1),
       {TOutcomeKind::NotValid, "", std::string(kIndexEndsEarly)}},
      {"a cluster count the file cannot hold", WithLE32(one, 0, 1000000), {TOutcomeKind::NotValid, "", ""}},
      {"a negative cluster count", WithLE32(one, 0, 0xFFFFFFFF), {TOutcomeKind::Failed, "allocate", "negative count"}},
      {"a negative section count",
       WithLE32(one, sectionCount, 0x80000000),
       {TOutcomeKind::Failed, "allocate", "negative count"}},
      {"a negative entry count",
       WithLE32(one, entryCount, 0xFFFFFFFE),
       {TOutcomeKind::Failed, "allocate", "negative count"}},
      {"an entry count the file cannot hold", WithLE32(one, entryCount, 2), {TOutcomeKind::NotValid, "", ""}},
  };
  for (const TImageCase& c : cases) {
    TSource source = MemorySource(c.Image.data(), c.Image.size());
    TRIFInfo info;
    ExpectOutcome(ReadRIF(source, info), c.Expected, c.What);
  }
}

TEST(ReaderOutcomes, BrokenSpeechHeaders) {
  const TSpeechCluster cluster = SpeechClusterImage({StoredWave(ToneWithSilence(100, 1)), {}});
  // The reasons also pin the order of the checks. The image cut to 20 bytes loses part of its
  // table, yet it is refused for its data offset, 24, which lies past the end, before the table is
  // read.
  const std::vector<TImageCase> cases{
      {"whole", cluster.Bytes, {TOutcomeKind::Valid, "", ""}},
      {"three bytes", Slice(cluster.Bytes, 0, 3), {TOutcomeKind::NotValid, "", std::string(kSpeechShorterThanOffsets)}},
      {"a data offset of 0 and nothing after it",
       Le32(0),
       {TOutcomeKind::NotValid, "", std::string(kSpeechShorterThanOffsets)}},
      // The data offset is checked before the table offset is read.
      {"four bytes", Slice(cluster.Bytes, 0, 4), {TOutcomeKind::NotValid, "", std::string(kSpeechDataPastEnd)}},
      {"data offset beyond the file",
       SpeechHeader(100, 8),
       {TOutcomeKind::NotValid, "", std::string(kSpeechDataPastEnd)}},
      {"table offset above the data offset",
       SpeechHeader(8, 9, TBytes(8, 0)),
       {TOutcomeKind::NotValid, "", std::string(kSpeechTableAfterData)}},
      // A data offset of 2^31 passes the signed size check, and so may a
      // table offset below it, which the file does not reach.
      {"a table offset beyond the file",
       SpeechHeader(0x80000000, 0x7FFFFFF0, TBytes(8, 0)),
       {TOutcomeKind::NotValid, "", std::string(kSpeechTablePastEnd)}},
      // Its table then runs past the end.
      {"a table past the end", SpeechHeader(0x80000000, 8, TBytes(8, 0)), {TOutcomeKind::Unbacked, "read", ""}},
      {"a table cut by the end of the file",
       Slice(SpeechHeader(24, 8, SpeechTable({{0, 1}, {1, 1}})), 0, 20),
       {TOutcomeKind::NotValid, "", std::string(kSpeechDataPastEnd)}},
  };
  for (const TImageCase& c : cases) {
    TSource source = MemorySource(c.Image.data(), c.Image.size());
    TCLUHeader header;
    ExpectOutcome(ReadCLUHeader(source, header), c.Expected, c.What);
  }
}

TEST(ReaderOutcomes, StoredSamples) {
  const TBytes stored = StoredWave(ToneWithSilence(300, 2));
  const TSpeechCluster cluster = SpeechClusterImage({stored});
  TSource headerSource = MemorySource(cluster.Bytes.data(), cluster.Bytes.size());
  TCLUHeader header;
  ASSERT_TRUE(IsValid(ReadCLUHeader(headerSource, header)));
  ASSERT_EQ(header.Samples.size(), 1u);
  const std::uint64_t size = cluster.Bytes.size();

  // The entry and the file's size are given separately from the bytes in memory, so a case can
  // claim more than the memory holds.
  struct TSampleCase {
    std::string What;
    TSampleEntry Entry;
    // What the reader is told, not what the source has: the last case says 4 bytes more than are
    // there.
    std::uint64_t FileSize;
    TExpected Expected;
  };
  // The entry as the header reader gave it, the base of the broken ones. It is the cluster's only
  // sample, and one byte more than its size already runs past the end.
  const TSampleEntry whole = header.Samples[0];
  const std::vector<TSampleCase> cases{
      {"inside", whole, size, {TOutcomeKind::Valid, "", ""}},
      {"runs past the end", {whole.Offset, whole.Size + 1}, size, {TOutcomeKind::Unbacked, "read", ""}},
      {"larger than memory could hold", {whole.Offset, 0xFFFFFFF0}, size, {TOutcomeKind::Unbacked, "read", ""}},
      {"bytes that the memory does not hold",
       {static_cast<std::uint32_t>(size), 4},
       size + 4,
       {TOutcomeKind::Unbacked, "read", ""}},
  };
  for (const TSampleCase& c : cases) {
    TSource source = MemorySource(cluster.Bytes.data(), cluster.Bytes.size());
    TBuffer bytes;
    ExpectOutcome(ReadStoredSample(source, header, c.Entry, c.FileSize, bytes), c.Expected, c.What);
    // Only a valid read promises its bytes; after the other outcomes the buffer is not looked at.
    if (c.Expected.Kind == TOutcomeKind::Valid) {
      EXPECT_EQ(TBytes(bytes.begin(), bytes.end()), stored) << c.What;
    }
  }

  // A position of 2^31 or more is refused as the system refuses a negative one.
  TSource source = MemorySource(cluster.Bytes.data(), cluster.Bytes.size());
  // Compared field by field below, since ExpectOutcome would refuse the system error that belongs
  // to this outcome.
  TBuffer bytes;
  // An entry's offset counts from the data offset. Taking that away here makes the position come
  // to exactly 2^31, the first that is negative as a signed 32-bit number.
  const TOutcome beyond = ReadStoredSample(source, header, {0x80000000u - header.DataOffset, 4}, size, bytes);
  EXPECT_EQ(beyond.Kind, TOutcomeKind::Failed);
  EXPECT_EQ(beyond.Operation, "seek");
  EXPECT_EQ(beyond.Error, kOsInvalidPosition);

  // The same sample read for its description alone, through a new source, as the one above was
  // left after a failed seek.
  TStoredHeader described;
  TSource again = MemorySource(cluster.Bytes.data(), cluster.Bytes.size());
  ASSERT_TRUE(IsValid(ReadStoredHeader(again, header, whole, described)));
  EXPECT_TRUE(described.HasDataSize);
  EXPECT_TRUE(described.HasFormat);
  EXPECT_EQ(described.Format.SampleRate, 22050u);
  EXPECT_EQ(described.DataSize, 600u);
}

class ReaderSystemErrors : public ScratchDirTest {};

// A read the system refuses comes back with its error code, from a file
// whose handle is no longer valid.
TEST_F(ReaderSystemErrors, AFailedReadGivesTheSystemsError) {
  WriteFile("index.rif", IndexImage({{"MAPS", 1, {}}}));
  TFile file;
  ASSERT_EQ(OpenForReading(file, InWork("index.rif")), 0);
  // A second record of the same handle, taken before the close, so that the stale number stays at
  // hand whatever closing does to file.
  TFile closed;
  closed.Path = file.Path;
  closed.Handle = file.Handle;
  CloseInput(file);  // the handle now names no open file
  TSource source = PositionedSource(closed);
  TRIFInfo info;
  const TOutcome outcome = ReadRIF(source, info);
  EXPECT_EQ(outcome.Kind, TOutcomeKind::Failed);
  // The reader asks for the size before it reads anything, so the dead handle shows up there and
  // not at a read.
  EXPECT_EQ(outcome.Operation, "size");
  EXPECT_NE(outcome.Error, 0);
  // The system may give the same number to a file opened later, so the stale handle is dropped
  // before closed goes out of scope.
  closed.Handle = kNoHandle;
}

// Opening tells why a file cannot be opened, in the system's words.
TEST_F(ReaderSystemErrors, OpeningGivesTheReason) {
  MakeDirectory("folder");
  TFile missing;
  const TOsError absent = OpenForReading(missing, InWork("missing.rif"));
  EXPECT_TRUE(OsNoSuchFile(absent));
  TFile folder;
  const TOsError directory = OpenForReading(folder, InWork("folder"));
  // POSIX lets a folder be opened for reading and fails only when it is read, so the refusal has
  // to come from opening here, with a code that does not pass for a missing file.
  EXPECT_NE(directory, 0);
  EXPECT_FALSE(OsNoSuchFile(directory));
  char text[256];
  EXPECT_NE(OsErrorText(absent, text, sizeof text), OsErrorText(directory, text + 128, 128))
      << "a missing file and a folder are told apart";
}

}  // namespace
