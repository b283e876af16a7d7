// clustertool speech-repack from end to end: every refusal, with its exact
// lines on standard error and nothing written; and the repacks that go
// through, in both layouts, with Tollwen on their output giving back every
// replacement byte for byte and every other sample as before, also for
// replacements and samples larger than the blocks they are read in and the
// rings of the coder; and replacements that change while read, or whose
// size the system does not know, refused.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "fault_preload.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The cluster most cases use, c.clu: slot 0 a 16-bit mono sample at 22050 Hz
// (T, at offset 0), slot 1 empty (its offset 00000500), slot 2 an 8-bit
// stereo sample at 11025 Hz (S), slot 3 the same entry as slot 0.
struct TBase {
  TBytes T = Wave(SpeechBursts(3000, 1));
  TBytes S = Wave(SpeechBursts(2000, 2, 2, 8), 2, 8, 11025);
  TBytes StoredT = StoredImage(T);
  TBytes StoredS = StoredImage(S);
  std::uint32_t OffsetS = static_cast<std::uint32_t>(StoredT.size());
  std::vector<TSpeechTableEntry> Table{{0, static_cast<std::uint32_t>(StoredT.size())},
                                       {0x500, 0},
                                       {OffsetS, static_cast<std::uint32_t>(StoredS.size())},
                                       {0, static_cast<std::uint32_t>(StoredT.size())}};
  TBytes Data = Join({StoredT, StoredS});
  TBytes Cluster = SpeechFile(Table, Data);
  std::string NameT = "00000000.wav";
  std::string NameS = WavName(OffsetS);

  // The cluster with one more slot.
  TBytes With(TSpeechTableEntry extra, const TBytes& moreData = {}) const {
    std::vector<TSpeechTableEntry> table = Table;
    table.push_back(extra);
    return SpeechFile(table, Join({Data, moreData}));
  }
  static std::string WavName(std::uint32_t offset) {
    char text[13];
    std::snprintf(text, sizeof text, "%08X.wav", static_cast<unsigned>(offset));
    return text;
  }
};

const TBase& Base() {
  static const TBase base;
  return base;
}

// A replacement for T: other sound in T's format.
TBytes NewT() {
  return Wave(SpeechBursts(1500, 11));
}

TBytes Chunk(const std::string& id, const TBytes& body) {
  TBytes out = Text(id);
  PutLE32(out, static_cast<std::uint32_t>(body.size()));
  Append(out, body);
  if (body.size() % 2 == 1) out.push_back(0);
  return out;
}

TBytes Riff(const TBytes& chunks) {
  return Join({Text("RIFF"), Le32(static_cast<std::uint32_t>(chunks.size() + 4)), Text("WAVE"), chunks});
}

// ScanTree, but a large file (a sparse one of 2 GiB) is taken by its size
// alone rather than read.
TTree ScanTreeBySize(const fs::path& directory) {
  constexpr std::uintmax_t kLarge = std::uintmax_t{1} << 24;
  TTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().lexically_relative(directory).generic_string();
    TNode node;
    if (entry.is_symlink()) {
      node = {TNode::TKind::Symlink, fs::read_symlink(entry.path()).string()};
    } else if (entry.is_directory()) {
      node.Kind = TNode::TKind::Directory;
    } else if (!entry.is_regular_file()) {
      node.Kind = TNode::TKind::Other;
    } else if (entry.file_size() > kLarge) {
      node.Data = "a large file of " + std::to_string(entry.file_size()) + " bytes";
    } else {
      const TBytes bytes = ReadFileBytes(entry.path().string());
      node.Data.assign(bytes.begin(), bytes.end());
    }
    tree.emplace(name, std::move(node));
  }
  return tree;
}

class SpeechRepack : public ToolCaseTest {
 protected:
  TRunResult Run(const std::vector<std::string>& arguments) const { return RunClustertoolIn(Work, arguments); }
};

// ---- Refusals: each lists every problem, writes nothing and ends with status 1.

struct TRefusal {
  std::string Name;
  TNamedBytes Files;  // below the working directory; c.clu is the base cluster unless given
  std::vector<std::string> Options;
  // On standard error, after "clustertool: ", before "nothing written"; a path
  // is written with '/' and shown with the programs' separator.
  std::vector<std::string> Lines;
  std::vector<std::string> Directories = {};
  std::vector<std::string> Fifos = {};
  std::vector<std::pair<std::string, std::string>> Symlinks = {};  // link, target
  std::vector<std::pair<std::string, std::uint64_t>> Sparse = {};  // files of that many zero bytes, or grown to it
  std::string Outdir = "out";
};

void PrintTo(const TRefusal& refusal, std::ostream* os) {
  *os << refusal.Name;
}

std::vector<TRefusal> Refusals() {
  const TBase& base = Base();
  const TBytes samples = ToneWithSilence(100, 4);  // 200 bytes
  const TBytes good = Wave(samples);
  const TBytes fmt(good.begin() + 12, good.begin() + 36);
  const TBytes odd = [] {
    TBytes bytes = PseudoRandomBytes(201, 5);
    bytes.back() = 0;
    return bytes;
  }();
  TBytes longer = good;
  PatchLE32(longer, 40, 202);
  PatchLE32(longer, 4, static_cast<std::uint32_t>(good.size() - 8 + 2));
  TBytes oddNotZero = Wave(odd);
  oddNotZero.back() = 7;
  TBytes riffOff = good;
  PatchLE32(riffOff, 4, static_cast<std::uint32_t>(good.size() - 7));
  TBytes float32 = NewT();
  float32[20] = 3;  // the format tag
  const TBytes fmt8 = Slice(Wave({}, 1, 8), 12, 24);
  const TBytes fmt8stereo = Slice(Wave({}, 2, 8, 11025), 12, 24);
  const TBytes oddNotZeroData = [&] {
    TBytes bytes = odd;
    bytes.back() = 7;
    return bytes;
  }();
  const TBytes list = Chunk("LIST", Text("INFOICMTcomment"));  // 24 bytes
  TBytes streamed = good;
  PatchLE32(streamed, 40, 0x7FFFF000);
  PatchLE32(streamed, 4, 0x7FFFF024);
  TBytes riffWithoutList = Riff(Join({fmt, Chunk("data", samples), list}));
  PatchLE32(riffWithoutList, 4, 236);
  TBytes shortData = good;
  PatchLE32(shortData, 40, 100);
  TBytes everyProblem =
      Riff(Join({fmt8, Chunk("LIST", Text("INFOICMT the data")), Chunk("data", oddNotZeroData), TBytes{1, 2, 3}}));
  PatchLE32(everyProblem, 4, 5);
  TBytes shortFormat = Riff(Join({Chunk("fmt ", Slice(fmt, 8, 14)), Chunk("data", samples)}));
  PatchLE32(shortFormat, 4, 0);

  const std::string t = base.NameT;
  const std::string s = base.NameS;
  const std::string sizeT = std::to_string(base.StoredT.size());
  const std::string clusterSize = std::to_string(base.Cluster.size() + 8);  // one more slot
  const std::string slot4 = [&] {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(base.Data.size()));
    return std::string(text);
  }();
  // The table of c.clu starts at 8; a slot whose offset wraps round to it
  // holds the whole table of five entries.
  const std::uint32_t dataOffset = 8 + 5 * 8;
  const auto tooLargeSize = static_cast<std::uint64_t>(0x7FFFFFF0) + StoredImage(NewT()).size();

  std::vector<TRefusal> cases;
  // ---- Names
  cases.push_back({"NotASampleName",
                   {{"rep/readme.txt", Text("x")}},
                   {},
                   {"readme.txt: not a sample name of the form HHHHHHHH.wav (the offset in 8 hexadecimal digits, as "
                    "Tollwen names its files)"}});
  cases.push_back({"SevenDigits",
                   {{"rep/0000000.wav", NewT()}},
                   {},
                   {"0000000.wav: not a sample name of the form HHHHHHHH.wav (the offset in 8 hexadecimal digits, as "
                    "Tollwen names its files)"}});
  cases.push_back({"AFolder",
                   {},
                   {},
                   {"sub: a folder; the replacements of a speech cluster lie directly in the replacements folder"},
                   {"rep/sub"}});
  cases.push_back({"NotARegularFile", {}, {}, {t + ": not a regular file"}, {"rep"}, {"rep/" + t}});
  // Names of no sample, also that of the empty slot, which Tollwen never writes.
  cases.push_back({"NamesOfNoSample",
                   {{"rep/12345678.wav", NewT()}, {"rep/00000500.wav", NewT()}},
                   {},
                   {"00000500.wav: names no sample of c.clu (no slot at offset 00000500 holds one)",
                    "12345678.wav: names no sample of c.clu (no slot at offset 12345678 holds one)"}});

  // ---- Files that would not come back
  cases.push_back(
      {"NotAWaveFile",
       {{"rep/" + t, Text("hello")}},
       {},
       {t + ": not a WAVE file: it does not begin with \"RIFF\", a size and \"WAVE\"; give a RIFF WAVE file"}});
  cases.push_back({"ChunkPastTheEnd",
                   {{"rep/" + t, Riff(Join({fmt, Text("LIST"), Le32(1000), Text("INFO")}))}},
                   {},
                   {t + ": its \"LIST\" chunk at position 36 declares 1000 bytes, but only 4 follow its header; repair "
                        "the file or save it anew"}});
  cases.push_back({"NoDataChunk",
                   {{"rep/" + t, Riff(fmt)}},
                   {},
                   {t + ": has no data chunk, so it holds no sound to store; give a WAVE file whose sound is in a "
                        "data chunk"}});
  cases.push_back({"DataSizeCutShort",
                   {{"rep/" + t, Riff(Join({fmt, Text("data"), TBytes{8, 0}}))}},
                   {},
                   {t + ": its data chunk at position 36 ends before its size field is complete; repair the file or "
                        "save it anew"}});
  cases.push_back(
      {"NoFormatChunk",
       {{"rep/" + t, Riff(Chunk("data", samples))}},
       {},
       {t + ": has no format chunk (\"fmt \") before its data chunk; save it anew as a complete WAVE file"}});
  cases.push_back({"ShortFormatChunk",
                   {{"rep/" + t, Riff(Join({Chunk("fmt ", Slice(fmt, 8, 14)), Chunk("data", samples)}))}},
                   {},
                   {t + ": its format chunk at position 12 holds 14 bytes, fewer than the 16 of every format chunk; "
                        "save it anew as a complete WAVE file"}});
  cases.push_back({"DataBytesBeforeTheDataChunk",
                   {{"rep/" + t, Wave(samples, 1, 16, 22050, Chunk("LIST", Text("INFOICMT the data")))}},
                   {},
                   {t + ": the bytes \"data\" occur at position 57 (in the \"LIST\" chunk), before its data chunk at "
                        "62; Tollwen takes their first occurrence for the data chunk, so the file would not come "
                        "back as it is: remove or change those bytes"}});
  // Every problem of one file, each on a line.
  cases.push_back({"DataSizeBeyondTheFileAndTheRiffSize",
                   {{"rep/" + t, longer}},
                   {},
                   {t + ": its data chunk declares 202 bytes, but only 200 follow; the file is cut short or its data "
                        "size is wrong: give the whole file or set the data size to 200",
                    t + ": its RIFF size field says 238, but the file is 244 bytes, which makes it 236; a file whose "
                        "size is not its RIFF size was cut short or added to: correct the field"}});
  // As a program writes a WAVE file into a pipe, where it cannot go back to set the sizes.
  cases.push_back({"SizesOfAStream",
                   {{"rep/" + t, streamed}},
                   {},
                   {t + ": its data chunk declares 2147479552 bytes, but only 200 follow; the file is cut short or its "
                        "data size is wrong: give the whole file or set the data size to 200",
                    t + ": its RIFF size field says 2147479588, but the file is 244 bytes, which makes it 236; a file "
                        "whose size is not its RIFF size was cut short or added to: correct the field"}});
  cases.push_back({"OddDataEndingInAByteNotZero",
                   {{"rep/" + t, oddNotZero}},
                   {},
                   {t + ": its data chunk has an odd size (201 bytes) and its last byte is 7, not 0; Tollwen decodes "
                        "2-byte units and fills an odd last byte with 0: make that byte 0, or the data size even"}});
  // An 8-bit file as sound editors write it, its odd data size padded: the
  // pad byte is no problem, the last sample is.
  cases.push_back({"OddDataEndingInAByteNotZeroBeforeItsPadByte",
                   {{"rep/" + s, Riff(Join({fmt8stereo, Chunk("data", oddNotZeroData)}))}},
                   {},
                   {s + ": its data chunk has an odd size (201 bytes) and its last byte is 7, not 0; Tollwen decodes "
                        "2-byte units and fills an odd last byte with 0: make that byte 0, or the data size even"}});
  // The same for a 16-bit sample: the format is named first, as converting
  // makes the file anew.
  cases.push_back({"EightBitsOddAndPaddedForSixteen",
                   {{"rep/" + t, Riff(Join({fmt8, Chunk("data", oddNotZeroData)}))}},
                   {},
                   {t + ": its format (tag 1, 22050 Hz, 1 channel, 8 bits) differs from that of the sample it "
                        "replaces, slot 0 (tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the original format, or "
                        "give --allow-format-change",
                    t + ": its data chunk has an odd size (201 bytes) and its last byte is 7, not 0; Tollwen decodes "
                        "2-byte units and fills an odd last byte with 0: make that byte 0, or the data size even"}});
  cases.push_back({"EightBitsOddAndPaddedForSixteenAllowed",
                   {{"rep/" + t, Riff(Join({fmt8, Chunk("data", oddNotZeroData)}))}},
                   {"--allow-format-change"},
                   {t + ": its data chunk has an odd size (201 bytes) and its last byte is 7, not 0; Tollwen decodes "
                        "2-byte units and fills an odd last byte with 0: make that byte 0, or the data size even"}});
  cases.push_back({"RiffSizeOff",
                   {{"rep/" + t, riffOff}},
                   {},
                   {t + ": its RIFF size field says 237, but the file is 244 bytes, which makes it 236; a file whose "
                        "size is not its RIFF size was cut short or added to: correct the field"}});
  cases.push_back({"RiffSizeWithoutTheChunkAfterTheData",
                   {{"rep/" + t, riffWithoutList}},
                   {},
                   {t + ": its RIFF size field says 236, but the file is 268 bytes, which makes it 260; a file whose "
                        "size is not its RIFF size was cut short or added to: correct the field"}});
  cases.push_back({"BytesAfterTheDataThatAreNoChunk",
                   {{"rep/" + t, Riff(Join({fmt, Chunk("data", samples), list, Text("ID3")}))}},
                   {},
                   {t + ": the 27 bytes after the 200 bytes its data chunk declares are not all whole chunks (from "
                        "position 268 on), so they may be sound that its data size leaves out; Tollwen gives back "
                        "nothing after the data: set the data size to 227 if they are sound, else drop them"}});
  cases.push_back({"SoundBeyondTheDataSize",
                   {{"rep/" + t, shortData}},
                   {},
                   {t + ": the 100 bytes after the 100 bytes its data chunk declares are not all whole chunks (from "
                        "position 144 on), so they may be sound that its data size leaves out; Tollwen gives back "
                        "nothing after the data: set the data size to 200 if they are sound, else drop them"}});
  cases.push_back(
      {"SecondDataChunk",
       {{"rep/" + t, Riff(Join({fmt, Chunk("data", samples), Chunk("data", samples)}))}},
       {},
       {t + ": a second data chunk follows its data, at position 244; a stored sample holds one: join their "
            "sound into one data chunk, or drop the second"}});
  // The format first, then the layout, in the order of the file.
  cases.push_back(
      {"EveryProblemOfOneFile",
       {{"rep/" + t, everyProblem}},
       {},
       {t + ": its format (tag 1, 22050 Hz, 1 channel, 8 bits) differs from that of the sample it replaces, slot 0 "
            "(tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the original format, or give --allow-format-change",
        t + ": the bytes \"data\" occur at position 57 (in the \"LIST\" chunk), before its data chunk at 62; Tollwen "
            "takes their first occurrence for the data chunk, so the file would not come back as it is: remove or "
            "change those bytes",
        t + ": its data chunk has an odd size (201 bytes) and its last byte is 7, not 0; Tollwen decodes 2-byte units "
            "and fills an odd last byte with 0: make that byte 0, or the data size even",
        t + ": the 4 bytes after the 201 bytes its data chunk declares are not all whole chunks (from position 272 "
            "on), so they may be sound that its data size leaves out; Tollwen gives back nothing after the data: set "
            "the data size to 205 if they are sound, else drop them",
        t + ": its RIFF size field says 5, but the file is 275 bytes, which makes it 267; a file whose size is not "
            "its RIFF size was cut short or added to: correct the field"}});
  // A format chunk too short, and what else is wrong.
  cases.push_back({"ShortFormatChunkAndTheRiffSize",
                   {{"rep/" + t, shortFormat}},
                   {},
                   {t + ": its format chunk at position 12 holds 14 bytes, fewer than the 16 of every format chunk; "
                        "save it anew as a complete WAVE file",
                    t + ": its RIFF size field says 0, but the file is 242 bytes, which makes it 234; a file whose "
                        "size is not its RIFF size was cut short or added to: correct the field"}});
  cases.push_back({"LongerThanASample",
                   {},
                   {},
                   {t + ": 2147483648 bytes, more than a decoded sample can have (Tollwen's end below 2147483648 "
                        "bytes); shorten it"},
                   {"rep"},
                   {},
                   {},
                   {{"rep/" + t, std::uint64_t{0x80000000}}}});

  // ---- Formats
  // What follows the data is no problem; the format is.
  cases.push_back({"OtherRateWithChunksAfterTheData",
                   {{"rep/" + t, Riff(Join({Slice(Wave(samples, 1, 16, 44100), 12, 24), Chunk("data", samples), list,
                                            Chunk("id3 ", Text("ID3"))}))}},
                   {},
                   {t + ": its format (tag 1, 44100 Hz, 1 channel, 16 bits) differs from that of the sample it "
                        "replaces, slot 0 (tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the original format, or "
                        "give --allow-format-change"}});
  cases.push_back({"OtherRate",
                   {{"rep/" + t, Wave(SpeechBursts(1500, 11), 1, 16, 44100)}},
                   {},
                   {t + ": its format (tag 1, 44100 Hz, 1 channel, 16 bits) differs from that of the sample it "
                        "replaces, slot 0 (tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the original format, or "
                        "give --allow-format-change"}});
  cases.push_back({"OtherBits",
                   {{"rep/" + s, Wave(SpeechBursts(1500, 12, 2), 2, 16, 11025)}},
                   {},
                   {s + ": its format (tag 1, 11025 Hz, 2 channels, 16 bits) differs from that of the sample it "
                        "replaces, slot 2 (tag 1, 11025 Hz, 2 channels, 8 bits); convert it to the original format, or "
                        "give --allow-format-change"}});
  cases.push_back({"OtherChannels",
                   {{"rep/" + s, Wave(SpeechBursts(1500, 13, 1, 8), 1, 8, 11025)}},
                   {},
                   {s + ": its format (tag 1, 11025 Hz, 1 channel, 8 bits) differs from that of the sample it "
                        "replaces, slot 2 (tag 1, 11025 Hz, 2 channels, 8 bits); convert it to the original format, or "
                        "give --allow-format-change"}});
  cases.push_back({"OtherFormatTag",
                   {{"rep/" + t, float32}},
                   {},
                   {t + ": its format (tag 3, 22050 Hz, 1 channel, 16 bits) differs from that of the sample it "
                        "replaces, slot 0 (tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the original format, or "
                        "give --allow-format-change"}});
  cases.push_back({"OriginalWithoutFormat",
                   {{"c.clu", SpeechFile({{0, 24}}, Join({Text("RIFF"), Le32(16), Text("WAVEdata"), Le32(4),
                                                          TBytes{0xFE, 0xFF, 1, 2}}))},
                    {"rep/" + t, NewT()}},
                   {},
                   {t + ": the sample it replaces, slot 0, has no format chunk to compare with; give "
                        "--allow-format-change to take the replacement all the same"}});
  cases.push_back(
      {"OriginalOutsideTheFile",
       {{"c.clu", base.With({static_cast<std::uint32_t>(base.Data.size()), 10})}, {"rep/" + slot4 + ".wav", NewT()}},
       {},
       {slot4 + ".wav: the sample it replaces, slot 4, lies outside the cluster file, so its format cannot "
                "be compared; give --allow-format-change to take the replacement all the same"}});

  // ---- The cluster
  cases.push_back({"UnreplacedSamplePastTheEnd",
                   {{"c.clu", base.With({static_cast<std::uint32_t>(base.Data.size()), 10})}, {"rep/" + t, NewT()}},
                   {},
                   {"c.clu: slot 4 (offset " + slot4 + ", 10 bytes) runs past the end of the file (" + clusterSize +
                    " bytes); give it a replacement " + slot4 + ".wav or mend the cluster first"}});
  cases.push_back({"UnreplacedSampleBeyondPositions",
                   {{"c.clu", base.With({0x80000000, 4})}, {"rep/" + t, NewT()}},
                   {"--compact"},
                   {"c.clu: slot 4 (offset 80000000, 4 bytes) starts at 2147483648 or beyond, where positions end; "
                    "give it a replacement 80000000.wav or mend the cluster first"}});
  cases.push_back({"SampleHoldingARewrittenEntry",
                   {{"c.clu", base.With({static_cast<std::uint32_t>(8 - dataOffset), 40})}, {"rep/" + t, NewT()}},
                   {},
                   {"c.clu: the stored bytes of slot 4 (offset FFFFFFD8, 40 bytes) hold the table entry of slot 0, "
                    "which the repack rewrites; repack with --compact, which moves every sample after the table"}});
  cases.push_back({"RepackedClusterTooLarge",
                   {{"rep/" + t, NewT()}},
                   {},
                   {"c.clu: the repacked cluster would be " + std::to_string(tooLargeSize) +
                    " bytes, but positions in a cluster file end below 2147483648 (2 GiB)"},
                   {},
                   {},
                   {},
                   {{"c.clu", std::uint64_t{0x7FFFFFF0}}}});

  // ---- The output folder
  cases.push_back(
      {"OutdirHoldsTheCluster", {{"rep/" + t, NewT()}}, {}, {".: holds the cluster file c.clu"}, {}, {}, {}, {}, "."});
  cases.push_back({"OutdirLinksToTheClustersFolder",
                   {{"rep/" + t, NewT()}},
                   {},
                   {"link: holds the cluster file c.clu"},
                   {},
                   {},
                   {{"link", "."}},
                   {},
                   "link"});
  cases.push_back({"OutdirIsTheReplacementsFolder",
                   {{"rep/" + t, NewT()}},
                   {},
                   {"rep: is the replacements folder", "rep: holds the replacement " + ProgramPath("rep/" + t)},
                   {},
                   {},
                   {},
                   {},
                   "rep"});
  cases.push_back({"OutdirHoldsAReplacementThroughALink",
                   {{"out/new.wav", NewT()}},
                   {},
                   {"out: holds the replacement " + ProgramPath("rep/" + t)},
                   {"rep"},
                   {},
                   {{"rep/" + t, "../out/new.wav"}}});

  // ---- Every problem at once, each named
  cases.push_back(
      {"EveryProblemListed",
       {{"c.clu", base.With({static_cast<std::uint32_t>(base.Data.size()), 10})},
        {"rep/notes.txt", Text("x")},
        {"rep/" + t, Wave(SpeechBursts(1500, 11), 1, 16, 8000)},
        {"rep/" + s, Text("hello")},
        {"rep/ABCDEF00.wav", NewT()}},
       {},
       {"notes.txt: not a sample name of the form HHHHHHHH.wav (the offset in 8 hexadecimal digits, as "
        "Tollwen names its files)",
        "ABCDEF00.wav: names no sample of c.clu (no slot at offset ABCDEF00 holds one)",
        t + ": its format (tag 1, 8000 Hz, 1 channel, 16 bits) differs from that of the sample it "
            "replaces, slot 0 (tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the original format, or "
            "give --allow-format-change",
        s + ": not a WAVE file: it does not begin with \"RIFF\", a size and \"WAVE\"; give a RIFF WAVE file",
        "c.clu: slot 4 (offset " + slot4 + ", 10 bytes) runs past the end of the file (" + clusterSize +
            " bytes); give it a replacement " + slot4 + ".wav or mend the cluster first"}});
  return cases;
}

class SpeechRefusal : public SpeechRepack, public testing::WithParamInterface<TRefusal> {
 protected:
  // Lays out the case; gives its command line, with --dry-run when asked.
  std::vector<std::string> LayOutRefusal(const TRefusal& c, bool dryRun = false) const {
    WriteFile("c.clu", Base().Cluster);
    for (const std::string& directory : c.Directories) MakeDirectory(directory);
    for (const auto& [name, bytes] : c.Files) WriteFile(name, bytes);
    for (const std::string& fifo : c.Fifos) MakeFifo(fifo);
    for (const auto& [link, target] : c.Symlinks) MakeSymlink(link, target);
    for (const auto& [name, size] : c.Sparse) {
      if (!fs::exists(Work / name)) WriteFile(name, {});
      fs::resize_file(Work / name, size);
    }
    std::vector<std::string> arguments{"speech-repack"};
    if (dryRun) arguments.push_back("--dry-run");
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    for (const char* operand : {"c.clu", "rep"}) arguments.push_back(operand);
    arguments.push_back(c.Outdir);
    return arguments;
  }
};

TEST_P(SpeechRefusal, ListsEveryProblemAndWritesNothing) {
  const TRefusal& c = GetParam();
  if (WindowsPrograms() && !c.Fifos.empty())
    GTEST_SKIP() << "not for Windows builds: no FIFOs in a Windows file system";
  const std::vector<std::string> arguments = LayOutRefusal(c);
  const TTree before = ScanTreeBySize(Work);
  const TRunResult result = Run(arguments);
  std::string expected;
  for (const std::string& line : c.Lines) expected += "clustertool: " + line + "\n";
  expected += "clustertool: nothing written\n";
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Stderr, expected);
  EXPECT_EQ(result.Stdout, "");
  const std::string differences = DescribeTreeDifferences(before, ScanTreeBySize(Work));
  EXPECT_EQ(differences, "") << "a refused repack changed the files:\n" << differences;
}

// The same refusal, line for line, with --dry-run, which writes nothing either.
TEST_P(SpeechRefusal, RefusesTheSameWithDryRun) {
  const TRefusal& c = GetParam();
  if (WindowsPrograms() && !c.Fifos.empty())
    GTEST_SKIP() << "not for Windows builds: no FIFOs in a Windows file system";
  const std::vector<std::string> planned = LayOutRefusal(c, true);
  const TTree before = ScanTreeBySize(Work);
  const TRunResult dry = Run(planned);
  const std::string differences = DescribeTreeDifferences(before, ScanTreeBySize(Work));
  EXPECT_EQ(differences, "") << "a dry run changed the files:\n" << differences;
  std::vector<std::string> arguments = planned;
  arguments.erase(arguments.begin() + 1);
  const TRunResult run = Run(arguments);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(dry.ExitStatus, run.ExitStatus);
  EXPECT_EQ(dry.Stdout, run.Stdout);
  EXPECT_EQ(dry.Stderr, run.Stderr);
}

INSTANTIATE_TEST_SUITE_P(SpeechRepack, SpeechRefusal, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<TRefusal>& param) { return param.param.Name; });

TEST_F(SpeechRepack, NamesTwoFilesOfOneSample) {
  WriteFile("c.clu", Base().Cluster);
  WriteFile("rep/0000abcd.wav", NewT());
  WriteFile("rep/0000ABCD.WAV", NewT());
  const std::vector<std::string> order = DirectoryOrder("rep");
  ASSERT_EQ(order.size(), 2u);
  const TRunResult result = Run({"speech-repack", "c.clu", "rep", "out"});
  EXPECT_EQ(result.ExitStatus, 1);
  // The first one listed is taken; the second is the problem.
  EXPECT_EQ(result.Stderr, "clustertool: " + order[1] + ": names the same sample as " + order[0] +
                               "\nclustertool: " + order[0] +
                               ": names no sample of c.clu (no slot at offset 0000ABCD holds one)\n"
                               "clustertool: nothing written\n");
  EXPECT_FALSE(fs::exists(Work / "out"));
}

TEST_F(SpeechRepack, RefusesWrongCommandLinesAndWhatCannotBeRead) {
  WriteFile("c.clu", Base().Cluster);
  WriteFile("short.clu", Text("short"));
  MakeDirectory("rep");
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    std::string Named;
  } cases[] = {
      {"two operands",
       {"speech-repack", "c.clu", "rep"},
       2,
       "speech-repack takes a speech cluster, a replacements folder and an output folder"},
      {"four operands", {"speech-repack", "c.clu", "rep", "out", "more"}, 2, "speech-repack takes"},
      {"an unknown option", {"speech-repack", "--csv", "c.clu", "rep", "out"}, 2, "unknown option --csv"},
      {"two listings",
       {"speech-repack", "--tsv", "c.clu", "rep", "out", "--json"},
       2,
       "--tsv and --json cannot be given together"},
      {"no speech cluster", {"speech-repack", "short.clu", "rep", "out"}, 1, "short.clu: not a valid speech CLU file"},
      {"a missing cluster", {"speech-repack", "missing.clu", "rep", "out"}, 1, "missing.clu"},
      {"a missing replacements folder", {"speech-repack", "c.clu", "none", "out"}, 1, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectRefused(Run(c.Arguments), c.Status, c.Named);
    EXPECT_FALSE(fs::exists(Work / "out"));
  }
}

// ---- Repacks that go through

// What Tollwen must give for the base cluster with the replacements given
// by slot (empty: the original sample).
std::vector<TBytes> Images(const std::vector<TBytes>& replacements) {
  const TBase& base = Base();
  std::vector<TBytes> images{base.T, {}, base.S, base.T};
  for (std::size_t slot = 0; slot < replacements.size(); ++slot)
    if (!replacements[slot].empty()) images[slot] = replacements[slot];
  return images;
}

TEST_F(SpeechRepack, AppendKeepsTheFileAndAddsTheCodedReplacement) {
  const TBase& base = Base();
  WriteFile("c.clu", base.Cluster);
  const TBytes newT = NewT();
  WriteFile("rep/" + base.NameT, newT);
  const TTree inputs = ScanTree(Work);
  const TRunResult result = Run({"speech-repack", "c.clu", "rep", "out"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const TBytes stored = StoredImage(newT);
  const std::uint64_t size = base.Cluster.size() + stored.size();
  const auto at = static_cast<std::uint32_t>(base.Cluster.size() - (8 + 4 * 8));
  // The sample of slots 0 and 3 is named anew, once.
  EXPECT_EQ(result.Stdout, ToolLines({base.NameT + " -> " + TBase::WavName(at),
                                      ProgramPath("out/c.clu") + ": " + std::to_string(size) +
                                          " bytes, 2 slots replaced, 2 table entries changed"}));
  EXPECT_EQ(result.Stderr, "");

  // The original byte for byte but for the entries of slots 0 and 3, which
  // share the one coded replacement at the end.
  TBytes expected = Join({base.Cluster, stored});
  for (const std::size_t slot : {0u, 3u}) {
    PatchLE32(expected, 8 + 8 * slot, at);
    PatchLE32(expected, 8 + 8 * slot + 4, static_cast<std::uint32_t>(stored.size()));
  }
  TTree after = inputs;
  after["out"] = TNode{TNode::TKind::Directory, ""};
  after["out/c.clu"] = FileNode(expected);
  const std::string differences = DescribeTreeDifferences(after, ScanTree(Work));
  EXPECT_EQ(differences, "") << differences;

  MakeDirectory("t");
  ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(expected), Images({newT, {}, {}, newT}));
}

// A cluster of 48 samples, each a slot of its own, 40 of them replaced:
// enough to be checked and written on several threads. Every replacement
// comes back from Tollwen byte for byte and every other sample as before,
// in both layouts; and with problems in some, their lines come in the order
// of the names, whichever thread meets them first.
TEST_F(SpeechRepack, ManyReplacementsComeBackAsInOrderWhateverThreadTakesThem) {
  constexpr std::size_t kSamples = 48;
  std::vector<TBytes> waves;
  std::vector<TSpeechTableEntry> table;
  TBytes data;
  for (std::size_t k = 0; k < kSamples; ++k) {
    waves.push_back(Wave(SpeechBursts(300 + 40 * k, static_cast<std::uint32_t>(100 + k))));
    const TBytes stored = StoredImage(waves.back());
    table.push_back({static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(stored.size())});
    Append(data, stored);
  }
  WriteFile("c.clu", SpeechFile(table, data));
  std::vector<TBytes> images = waves;  // what Tollwen gives for each slot once repacked
  for (std::size_t k = 0; k < kSamples; ++k) {
    if (k % 6 == 5) continue;  // 8 keep their samples
    // Longer or shorter than the sample replaced, so that compact layout moves the ones after it.
    images[k] = Wave(SpeechBursts(k % 2 == 0 ? 200 + 30 * k : 500 + 50 * k, static_cast<std::uint32_t>(900 + k)));
    WriteFile("rep/" + TBase::WavName(table[k].Offset), images[k]);
  }
  // Into a new folder, where the file is written once the checks pass, and
  // into one that holds an old repack, where it is written while they run.
  for (const bool compact : {false, true}) {
    for (const bool outdirThere : {false, true}) {
      SCOPED_TRACE(std::string(compact ? "compact" : "append") + (outdirThere ? ", over an old repack" : ""));
      fs::remove_all(Work / "out");
      fs::remove_all(Work / "t");
      if (outdirThere) WriteFile("out/c.clu", Text("an old repack"));
      std::vector<std::string> arguments{"speech-repack", "-q", "c.clu", "rep", "out"};
      if (compact) arguments.insert(arguments.begin() + 1, "--compact");
      const TRunResult result = Run(arguments);
      ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
      EXPECT_EQ(result.Stderr, "");
      EXPECT_EQ(ScanTreeBySize(Work / "out").size(), 1u) << "the cluster file alone, no temporary";
      MakeDirectory("t");
      ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(ReadFile("out/c.clu")), images);
    }
  }

  // Three replacements that are no WAVE files, and one in another format.
  const std::string notWave =
      ": not a WAVE file: it does not begin with \"RIFF\", a size and \"WAVE\"; give a RIFF WAVE file";
  for (const std::size_t k : {2u, 19u, 44u}) WriteFile("rep/" + TBase::WavName(table[k].Offset), Text("no sound"));
  WriteFile("rep/" + TBase::WavName(table[30].Offset), Wave(SpeechBursts(400, 7, 2, 8), 2, 8, 11025));
  // Refused whether the folder is new or holds an old repack, into which
  // the file was being written: nothing of it is left.
  for (const bool outdirThere : {false, true}) {
    SCOPED_TRACE(outdirThere ? "over an old repack" : "into a new folder");
    fs::remove_all(Work / "out");
    if (outdirThere) WriteFile("out/c.clu", Text("an old repack"));
    const TTree before = ScanTree(Work);
    const TRunResult refused = Run({"speech-repack", "c.clu", "rep", "out"});
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_EQ(refused.Stdout, "");
    const auto name = [&](std::size_t k) { return "clustertool: " + TBase::WavName(table[k].Offset); };
    EXPECT_EQ(refused.Stderr, name(2) + notWave + "\n" + name(19) + notWave + "\n" + name(30) +
                                  ": its format (tag 1, 11025 Hz, 2 channels, 8 bits) differs from that of the sample "
                                  "it replaces, slot 30 (tag 1, 22050 Hz, 1 channel, 16 bits); convert it to the "
                                  "original format, or give --allow-format-change\n" +
                                  name(44) + notWave + "\nclustertool: nothing written\n");
    const std::string differences = DescribeTreeDifferences(before, ScanTree(Work));
    EXPECT_EQ(differences, "") << differences;
  }
}

TEST_F(SpeechRepack, CompactHoldsOnlyTheSamplesOfTheTable) {
  const TBase& base = Base();
  // Filler between the samples, which compact layout drops; slot 4 the first
  // bytes of S, which stay the first bytes of S.
  std::vector<TSpeechTableEntry> table = base.Table;
  table[2].Offset += 100;
  table.push_back({table[2].Offset, 300});
  const TBytes cluster = SpeechFile(table, Join({base.StoredT, TBytes(100, 0xEE), base.StoredS}));
  WriteFile("c.clu", cluster);
  const TBytes newT = NewT();
  WriteFile("rep/" + base.NameT, newT);
  const TRunResult result = Run({"speech-repack", "--compact", "c.clu", "rep", "out"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const TBytes stored = StoredImage(newT);
  const TBytes expected = Join({Slice(cluster, 0, 8 + 5 * 8), stored, base.StoredS});
  // The replacement of T takes T's offset 0 again, so only S is named anew.
  EXPECT_EQ(result.Stdout, ToolLines({TBase::WavName(table[2].Offset) + " -> " +
                                          TBase::WavName(static_cast<std::uint32_t>(stored.size())),
                                      ProgramPath("out/c.clu") + ": " + std::to_string(expected.size()) +
                                          " bytes, 2 slots replaced, 4 table entries changed"}));
  const TBytes written = ReadFile("out/c.clu");
  const TClusterTable out = ReadTable(written);
  ASSERT_EQ(out.Entries.size(), 5u);
  EXPECT_EQ(Slice(written, 0, 8), Slice(cluster, 0, 8));
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_EQ(out.Entries[0].Offset, 0u);
  EXPECT_EQ(out.Entries[0].Size, stored.size());
  EXPECT_EQ(out.Entries[3].Offset, 0u);
  EXPECT_EQ(out.Entries[1].Offset, 0x500u);  // the empty slot as it was
  EXPECT_EQ(out.Entries[2].Offset, stored.size());
  EXPECT_EQ(out.Entries[4].Offset, stored.size());
  EXPECT_EQ(out.Entries[4].Size, 300u);

  MakeDirectory("t");
  std::vector<TBytes> images = Images({newT, {}, {}, newT});
  images.push_back(DecodedImage(Slice(base.StoredS, 0, 300)));
  ExpectTollwenGives(Work / "t", "../out/c.clu", out, images);
}

// --dry-run prints the plan and writes nothing: the folder it would make,
// the cluster file as the run's line gives it and what it replaces, and each
// slot that takes a replacement or moves, with its old and new name and
// stored size; with --json, the document the run prints. The run then
// writes what the plan said.
TEST_F(SpeechRepack, DryRunShowsThePlanAndWritesNothing) {
  const TBase& base = Base();
  std::vector<TSpeechTableEntry> table = base.Table;
  table[2].Offset += 100;
  table.push_back({table[2].Offset, 300});
  const TBytes cluster = SpeechFile(table, Join({base.StoredT, TBytes(100, 0xEE), base.StoredS}));
  WriteFile("c.clu", cluster);
  const TBytes newT = NewT();
  WriteFile("rep/" + base.NameT, newT);
  const TTree before = ScanTree(Work);
  const std::string stored = std::to_string(StoredImage(newT).size());
  const std::string storedT = std::to_string(base.StoredT.size());
  const std::string storedS = std::to_string(base.StoredS.size());
  const std::string oldS = TBase::WavName(table[2].Offset);
  const std::string newS = TBase::WavName(static_cast<std::uint32_t>(StoredImage(newT).size()));
  const std::string size = std::to_string(8 + 5 * 8 + StoredImage(newT).size() + base.StoredS.size());
  const std::string replaced = ", replaced by " + ProgramPath("rep/" + base.NameT);

  const TRunResult plan = Run({"speech-repack", "--dry-run", "--compact", "c.clu", "rep", "out"});
  EXPECT_EQ(plan.ExitStatus, 0) << plan.Stderr;
  EXPECT_EQ(plan.Stderr, "");
  EXPECT_EQ(
      plan.Stdout,
      ToolLines(
          {"out: a new folder",
           ProgramPath("out/c.clu") + ": " + size + " bytes, 2 slots replaced, 4 table entries changed; a new file",
           "  slot 0: 00000000.wav, " + storedT + " bytes -> 00000000.wav, " + stored + " bytes" + replaced,
           "  slot 2: " + oldS + ", " + storedS + " bytes -> " + newS + ", " + storedS + " bytes, moved",
           "  slot 3: 00000000.wav, " + storedT + " bytes -> 00000000.wav, " + stored + " bytes" + replaced,
           "  slot 4: " + oldS + ", 300 bytes -> " + newS + ", 300 bytes, moved", "--dry-run: nothing written"}));
  const TRunResult document = Run({"speech-repack", "--dry-run", "--json", "--compact", "c.clu", "rep", "out"});
  EXPECT_EQ(document.ExitStatus, 0) << document.Stderr;
  std::string differences = DescribeTreeDifferences(before, ScanTree(Work));
  EXPECT_EQ(differences, "") << "a dry run changed the files:\n" << differences;

  const TRunResult json = Run({"speech-repack", "--json", "--compact", "c.clu", "rep", "out"});
  EXPECT_EQ(json.ExitStatus, 0) << json.Stderr;
  EXPECT_EQ(document.Stdout, json.Stdout);
  // Into the folder that now holds the cluster: the plan says it replaces it.
  const TRunResult again = Run({"speech-repack", "--dry-run", "c.clu", "rep", "out"});
  EXPECT_EQ(again.ExitStatus, 0) << again.Stderr;
  const std::vector<std::string> lines = SplitLines(again.Stdout);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().ends_with("; replaces the file there")) << again.Stdout;
}

TEST_F(SpeechRepack, ReplacesTheOutputOnlyOnceWrittenAndLeavesNoTemporaries) {
  const TBase& base = Base();
  WriteFile("c.clu", base.Cluster);
  WriteFile("rep/" + base.NameS, Wave(SpeechBursts(700, 14, 2, 8), 2, 8, 11025));
  WriteFile("out/c.clu", Text("an older cluster"));
  WriteFile("out/other.txt", Text("kept"));
  const TRunResult result = Run({"speech-repack", "--quiet", "c.clu", "rep", "out"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout, "");
  const TTree out = ScanTree(Work / "out");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.at("other.txt"), FileNode(Text("kept")));
  EXPECT_NE(out.at("c.clu"), FileNode(Text("an older cluster")));
}

TEST_F(SpeechRepack, TakesAnotherFormatWhenAllowed) {
  const TBase& base = Base();
  WriteFile("c.clu", base.Cluster);
  const TBytes stereo = Wave(SpeechBursts(900, 15, 2), 2, 16, 44100);
  const TBytes silence = Wave(TBytes(1001, 0), 1, 8, 8000);  // odd, all zero: nothing but the header is stored
  WriteFile("rep/" + base.NameT, stereo);
  WriteFile("rep/" + base.NameS, silence);
  for (const char* layout : {"--allow-format-change", "--compact"}) {
    SCOPED_TRACE(layout);
    fs::remove_all(Work / "out");
    fs::remove_all(Work / "t");
    const TRunResult result = Run({"speech-repack", "--allow-format-change", layout, "c.clu", "rep", "out"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    MakeDirectory("t");
    ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(ReadFile("out/c.clu")),
                       Images({stereo, {}, silence, stereo}));
  }
}

// A replacement as sound editors and converters write it: its pad byte and
// the chunks after its data are left out, with a note for each file, said
// also with --quiet, and on standard error when a listing takes standard
// output; Tollwen gives back the file up to the end of its data.
TEST_F(SpeechRepack, LeavesOutWhatFollowsTheDataWithANote) {
  const TBase& base = Base();
  const TBytes fmt16 = Slice(NewT(), 12, 24);
  const TBytes fmt8stereo = Slice(base.S, 12, 24);
  const TBytes soundT = Slice(NewT(), 44, NewT().size() - 44);
  TBytes soundS = SpeechBursts(701, 16, 1, 8);  // 701 bytes, as 8-bit stereo an odd size
  soundS.back() = 0;
  const TBytes list = Chunk("LIST", Text("INFOISFTsome editor"));  // 19 bytes and the pad byte
  const TBytes id3 = Chunk("id3 ", Join({Text("ID3"), TBytes(7, 0)}));
  const TBytes levl = Chunk("levl", TBytes(156, 0x20));
  const auto dataAtTheEnd = [](const TBytes& sound) {
    return Join({Text("data"), Le32(static_cast<std::uint32_t>(sound.size())), sound});
  };
  const struct {
    const char* Name;
    TBytes T;  // the replacement of T, with what it gives back; none when empty
    TBytes ImageT;
    std::string NoteT;
    TBytes S;
    TBytes ImageS;
    std::string NoteS;
  } cases[] = {
      {"chunks after the data",
       Riff(Join({fmt16, Chunk("data", soundT), list, id3})),
       Riff(Join({fmt16, Chunk("data", soundT)})),
       base.NameT +
           ": stored without the 46 bytes after its data (the chunks \"LIST\" and \"id3 \"), which hold no sound; "
           "Tollwen gives back the file up to the end of its data",
       {},
       {},
       {}},
      {"the pad byte of an odd size",
       {},
       {},
       {},
       Riff(Join({fmt8stereo, Chunk("data", soundS)})),
       Riff(Join({fmt8stereo, dataAtTheEnd(soundS)})),
       base.NameS + ": stored without the 1 byte after its data (its pad byte), which holds no sound; Tollwen gives "
                    "back the file up to the end of its data"},
      {"both, in two files", Riff(Join({fmt16, list, Chunk("data", soundT), Chunk("JUNK", {})})),
       Riff(Join({fmt16, list, Chunk("data", soundT)})),
       base.NameT + ": stored without the 8 bytes after its data (the chunk \"JUNK\"), which hold no sound; Tollwen "
                    "gives back the file up to the end of its data",
       Riff(Join({fmt8stereo, Chunk("data", soundS), levl, list})), Riff(Join({fmt8stereo, dataAtTheEnd(soundS)})),
       base.NameS + ": stored without the 193 bytes after its data (its pad byte and the chunks \"levl\" and "
                    "\"LIST\"), which hold no sound; Tollwen gives back the file up to the end of its data"},
  };
  WriteFile("c.clu", base.Cluster);
  for (const auto& c : cases) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--quiet"}, {"--tsv"}, {"--compact", "--json", "-q"}}) {
      SCOPED_TRACE(std::string(c.Name) + " with " + testing::PrintToString(options));
      for (const char* folder : {"rep", "out", "t"}) fs::remove_all(Work / folder);
      MakeDirectory("rep");
      std::vector<std::string> notes;
      if (!c.T.empty()) {
        WriteFile("rep/" + base.NameT, c.T);
        notes.push_back(c.NoteT);
      }
      if (!c.S.empty()) {
        WriteFile("rep/" + base.NameS, c.S);
        notes.push_back(c.NoteS);
      }
      std::vector<std::string> arguments{"speech-repack"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      for (const char* operand : {"c.clu", "rep", "out"}) arguments.push_back(operand);
      const TRunResult result = Run(arguments);
      ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
      const bool listing = std::find_if(options.begin(), options.end(), [](const std::string& option) {
                             return option == "--tsv" || option == "--json";
                           }) != options.end();
      const bool quiet = std::find(options.begin(), options.end(), "--quiet") != options.end() ||
                         std::find(options.begin(), options.end(), "-q") != options.end();
      const std::string noteLines = ToolLines(notes);
      EXPECT_EQ(result.Stderr, listing ? noteLines : "");
      if (listing) {
        EXPECT_EQ(result.Stdout.find("stored without"), std::string::npos) << result.Stdout;
      } else if (quiet) {
        EXPECT_EQ(result.Stdout, noteLines);
      } else {
        EXPECT_TRUE(result.Stdout.starts_with(noteLines)) << result.Stdout;
        EXPECT_NE(result.Stdout.find("replaced,"), std::string::npos) << result.Stdout;
      }
      MakeDirectory("t");
      ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(ReadFile("out/c.clu")),
                         Images({c.ImageT, {}, c.ImageS, c.ImageT}));
    }
  }
}

TEST_F(SpeechRepack, CompactMovesASampleThatHoldsTheTable) {
  const TBase& base = Base();
  // Slot 4 reads the five table entries and the first bytes of T.
  const TBytes cluster = base.With({static_cast<std::uint32_t>(8 - 48), 48});
  WriteFile("c.clu", cluster);
  const TBytes newT = NewT();
  WriteFile("rep/" + base.NameT, newT);
  const TRunResult result = Run({"speech-repack", "--compact", "c.clu", "rep", "out"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  MakeDirectory("t");
  std::vector<TBytes> images = Images({newT, {}, {}, newT});
  images.push_back(DecodedImage(Slice(cluster, 8, 48)));
  ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(ReadFile("out/c.clu")), images);
}

// ---- A table that starts below 8, so that its first entry lies over the
// header's offsets: a repack that would rewrite that entry into other
// header bytes is refused, in both layouts; one that leaves them as they
// are goes through.

struct TOverHeader {
  std::string Name;
  TBytes Cluster;
  std::vector<std::string> Options;
  TNamedBytes Replacements;  // in rep/
  // On standard error before "nothing written"; none when the repack goes through.
  std::vector<std::string> Refused;
  std::vector<TBytes> Images;  // what Tollwen gives by slot when it goes through
};

void PrintTo(const TOverHeader& c, std::ostream* os) {
  *os << c.Name;
}

// The refusal of the rewritten first entry of a table that starts at tableOffset.
std::string OverHeaderLine(std::uint32_t tableOffset, TSpeechTableEntry entry, TSpeechTableEntry rewritten) {
  char offsets[2][9];
  std::snprintf(offsets[0], sizeof offsets[0], "%08X", static_cast<unsigned>(entry.Offset));
  std::snprintf(offsets[1], sizeof offsets[1], "%08X", static_cast<unsigned>(rewritten.Offset));
  return "c.clu: the table entry of slot 0 (offset " + std::string(offsets[0]) + ", " + std::to_string(entry.Size) +
         " bytes) lies over bytes " + std::to_string(tableOffset) + " to 7 of the header, its " +
         (tableOffset < 4 ? "DataOffset and TableOffset" : "TableOffset") + ", which rewriting the entry (offset " +
         offsets[1] + ", " + std::to_string(rewritten.Size) +
         " bytes) would change, and Tollwen would read another table; give that sample no replacement and repack "
         "without --compact, which keeps its entry as it is";
}

std::vector<TOverHeader> OverHeaderCases() {
  const TBase& base = Base();
  const auto sizeT = static_cast<std::uint32_t>(base.StoredT.size());
  const auto sizeS = static_cast<std::uint32_t>(base.StoredS.size());
  const TBytes newT = NewT();
  const auto newSize = static_cast<std::uint32_t>(StoredImage(newT).size());
  const TBytes newS = Wave(SpeechBursts(700, 14, 2, 8), 2, 8, 11025);
  std::vector<TOverHeader> cases;

  // Table at 4: the first entry's Offset is the header's TableOffset, 4,
  // and its Size the 4 bytes after the header; T lies 4 bytes into the data
  // area (at 20), S after it.
  const TBytes at4 =
      ClusterOverTheHeader(4, Le32(sizeT), {{4 + sizeT, sizeS}}, Join({Text("gap!"), base.StoredT, base.StoredS}));
  const std::uint32_t appendedAt4 = static_cast<std::uint32_t>(at4.size() - 20);
  cases.push_back({"AppendRewritesTheTableOffset",
                   at4,
                   {},
                   {{"rep/00000004.wav", newT}},
                   {OverHeaderLine(4, {4, sizeT}, {appendedAt4, newSize})}});
  cases.push_back(
      {"AppendRewritesAnotherEntry", at4, {}, {{"rep/" + TBase::WavName(4 + sizeT), newS}}, {}, {base.T, newS}});
  // Compact layout moves every sample, the first one to offset 0, also without a replacement.
  cases.push_back(
      {"CompactMovesTheEntryOverTheTableOffset", at4, {"--compact"}, {}, {OverHeaderLine(4, {4, sizeT}, {0, sizeT})}});

  // Table at 6: the first entry's Offset is the two high bytes of
  // TableOffset (0) and the two after the header (0), so 0; its Size the 4
  // bytes after those. Compact layout puts the first sample at offset 0
  // again, which leaves the header as it is.
  const TBytes at6 = ClusterOverTheHeader(6, Join({TBytes{0, 0}, Le32(sizeT)}), {{sizeT, sizeS}}, base.Data);
  const std::uint32_t appendedAt6 = static_cast<std::uint32_t>(at6.size() - 22);
  cases.push_back({"CompactKeepsTheHeader", at6, {"--compact"}, {{"rep/00000000.wav", newT}}, {}, {newT, base.S}});
  cases.push_back({"CompactWithoutReplacementsKeepsTheHeader", at6, {"--compact"}, {}, {}, {base.T, base.S}});
  if (appendedAt6 % 0x10000 != 0)
    cases.push_back({"AppendRewritesTheHighBytesOfTheTableOffset",
                     at6,
                     {},
                     {{"rep/00000000.wav", newT}},
                     {OverHeaderLine(6, {0, sizeT}, {appendedAt6, newSize})}});

  // Table at 1: the first entry's Offset is DataOffset's three high bytes
  // (0) and TableOffset's low one (1), 01000000; its Size TableOffset's
  // three high bytes (0) and the byte after the header (1), 16 MiB, which
  // lies past the end of the file; its replacement would rewrite DataOffset too.
  const TBytes at1 = ClusterOverTheHeader(1, TBytes{1}, {{0, sizeT}}, base.StoredT);
  cases.push_back(
      {"AppendRewritesTheDataOffset",
       at1,
       {"--allow-format-change"},
       {{"rep/01000000.wav", newT}},
       {OverHeaderLine(1, {0x01000000, 0x01000000}, {static_cast<std::uint32_t>(at1.size() - 17), newSize})}});
  // Compact layout puts the replacement at offset 0, which rewrites TableOffset's low byte.
  cases.push_back({"CompactRewritesAnEntryOverBothOffsets",
                   at1,
                   {"--allow-format-change", "--compact"},
                   {{"rep/01000000.wav", newT}},
                   {OverHeaderLine(1, {0x01000000, 0x01000000}, {0, newSize})}});
  return cases;
}

class SpeechOverHeader : public SpeechRepack, public testing::WithParamInterface<TOverHeader> {};

TEST_P(SpeechOverHeader, IsRefusedOrKeepsTheHeader) {
  const TOverHeader& c = GetParam();
  WriteFile("c.clu", c.Cluster);
  MakeDirectory("rep");
  for (const auto& [name, bytes] : c.Replacements) WriteFile(name, bytes);
  const TTree before = ScanTree(Work);
  std::vector<std::string> arguments{"speech-repack"};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  for (const char* operand : {"c.clu", "rep", "out"}) arguments.push_back(operand);
  const TRunResult result = Run(arguments);
  if (!c.Refused.empty()) {
    std::string expected;
    for (const std::string& line : c.Refused) expected += "clustertool: " + line + "\n";
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stderr, expected + "clustertool: nothing written\n");
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "a refused repack wrote nothing";
    return;
  }
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const TBytes written = ReadFile("out/c.clu");
  const TClusterTable table = ReadTable(written);
  EXPECT_EQ(Slice(written, 0, 8), Slice(c.Cluster, 0, 8)) << "the header stays as it was";
  ASSERT_EQ(table.Entries.size(), c.Images.size());
  MakeDirectory("t");
  ExpectTollwenGives(Work / "t", "../out/c.clu", table, c.Images);
}

INSTANTIATE_TEST_SUITE_P(SpeechRepack, SpeechOverHeader, testing::ValuesIn(OverHeaderCases()),
                         [](const testing::TestParamInfo<TOverHeader>& param) { return param.param.Name; });

TEST_F(SpeechRepack, MakesTheOutputFolderAndChangesNoInput) {
  const TBase& base = Base();
  WriteFile("in/c.clu", base.Cluster);
  WriteFile("rep/" + base.NameT, NewT());
  const TTree before = ScanTree(Work);
  const TRunResult result = Run({"speech-repack", "in/c.clu", "rep", "new/out"});
  EXPECT_EQ(result.ExitStatus, 1);  // the parent of the output folder is not made
  EXPECT_FALSE(fs::exists(Work / "new"));
  const TRunResult made = Run({"speech-repack", "in/c.clu", "rep", "new"});
  ASSERT_EQ(made.ExitStatus, 0) << made.Stderr;
  EXPECT_TRUE(fs::exists(Work / "new/c.clu"));
  TTree after = ScanTree(Work);
  after.erase("new");
  after.erase("new/c.clu");
  EXPECT_EQ(DescribeTreeDifferences(before, after), "");
}

// ---- Replacements larger than the blocks and the rings

// A few MiB of sound in T's format: speech, silence, long runs, noise, and
// a literal stretch longer than a block; more samples than the choices kept
// in memory, so that they go through the scratch file.
TBytes LargeT(std::uint32_t seed) {
  TBytes runs;
  for (std::uint16_t value = 1; value <= 40; ++value)
    for (std::size_t n = 0; n < 2000 + 1000 * std::size_t{value}; ++n) PutLE16(runs, value);
  return Wave(Join({SpeechBursts(400000, seed), TBytes(600000, 0), runs, PseudoRandomBytes(900000, seed + 1),
                    TBytes(300001, 0), ToneWithSilence(300000, seed + 2)}));
}

TEST_F(SpeechRepack, CodesAReplacementLargerThanItsBlocksAndRingsAsTheWholeCoderDoes) {
  const TBase& base = Base();
  WriteFile("c.clu", base.Cluster);
  const TBytes large = LargeT(31);
  ASSERT_GT(large.size(), std::size_t{3} << 20);
  WriteFile("rep/" + base.NameT, large);
  const TBytes stored = StoredImage(large);  // the coder of the whole file in memory
  // Its image, too large to be held, written at its place: after the
  // checks into a new folder, during them into one that is there.
  for (const auto& [compact, outdirThere] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(compact ? "compact" : "append") + (outdirThere ? ", into a folder there" : ""));
    fs::remove_all(Work / "out");
    fs::remove_all(Work / "t");
    if (outdirThere) MakeDirectory("out");
    std::vector<std::string> arguments{"speech-repack", "-q", "c.clu", "rep", "out"};
    if (compact) arguments.insert(arguments.begin() + 1, "--compact");
    const TRunResult result = Run(arguments);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    const TBytes written = ReadFile("out/c.clu");
    // Append: the original, then the stored image byte for byte. Compact:
    // the header and table, the stored image, then S.
    TBytes expected;
    std::uint32_t at = 0;
    if (compact) {
      expected = Join({Slice(base.Cluster, 0, 8 + 4 * 8), stored, base.StoredS});
    } else {
      expected = Join({base.Cluster, stored});
      at = static_cast<std::uint32_t>(base.Cluster.size() - (8 + 4 * 8));
    }
    for (const std::size_t slot : {0u, 3u}) {
      PatchLE32(expected, 8 + 8 * slot, at);
      PatchLE32(expected, 8 + 8 * slot + 4, static_cast<std::uint32_t>(stored.size()));
    }
    if (compact) PatchLE32(expected, 8 + 8 * 2, static_cast<std::uint32_t>(stored.size()));
    EXPECT_TRUE(written == expected) << "the output differs from the coding of the whole file";
    MakeDirectory("t");
    ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(written), Images({large, {}, {}, large}));
  }
}

// A large sample Tollwen wrote goes back unchanged; one that differs from
// it only in its last byte, read as far as it is the same, is coded.
TEST_F(SpeechRepack, ComparesALargeReplacementWithItsSampleToTheLastByte) {
  const TBase& base = Base();
  const TBytes large = LargeT(41);
  const TBytes storedLarge = StoredImage(large);
  const std::vector<TSpeechTableEntry> table{{0, static_cast<std::uint32_t>(storedLarge.size())}};
  const TBytes cluster = SpeechFile(table, storedLarge);
  WriteFile("c.clu", cluster);
  WriteFile("rep/" + base.NameT, large);
  const TRunResult same = Run({"speech-repack", "c.clu", "rep", "out"});
  ASSERT_EQ(same.ExitStatus, 0) << same.Stderr;
  EXPECT_EQ(same.Stdout, ToolLines({ProgramPath("out/c.clu") + ": " + std::to_string(cluster.size()) +
                                    " bytes, 0 slots replaced, 0 table entries changed"}));
  EXPECT_TRUE(ReadFile("out/c.clu") == cluster);

  TBytes edited = large;
  edited[edited.size() - 2] ^= 1;  // the last sample; the odd last byte stays 0
  WriteFile("rep/" + base.NameT, edited);
  fs::remove_all(Work / "out");
  const TRunResult changed = Run({"speech-repack", "-q", "--compact", "c.clu", "rep", "out"});
  ASSERT_EQ(changed.ExitStatus, 0) << changed.Stderr;
  const TBytes written = ReadFile("out/c.clu");
  TBytes expected = Join({Slice(cluster, 0, 16), StoredImage(edited)});
  PatchLE32(expected, 12, static_cast<std::uint32_t>(expected.size() - 16));
  EXPECT_TRUE(written == expected) << "the edited file is coded in place of the sample";
  MakeDirectory("t");
  ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(written), {edited});
}

// ---- Replacements whose bytes are not what their size said

class SpeechRepackReads : public SpeechRepack {
 protected:
  void SetUp() override {
    SpeechRepack::SetUp();
    if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: the files and faults are made for Linux programs";
  }

  TRunResult RunWith(TRunOptions options, const std::vector<std::string>& arguments) const {
    options.WorkingDirectory = Work.string();
    const std::vector<std::string> environment = ProgramEnvironment();
    options.Environment.insert(options.Environment.end(), environment.begin(), environment.end());
    return RunProgram(Clustertool(), arguments, options);
  }

  // The run failed with exactly this report and wrote nothing: the output
  // folder, if the run made it, is empty. A file changed meanwhile is left
  // out of the comparison.
  void ExpectFailedWithNothingWritten(const TRunResult& result, TTree before, const std::string& report,
                                      const std::string& changed = "") const {
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "clustertool: " + report + "\n");
    TTree after = ScanTree(Work);
    before.erase(changed);
    after.erase(changed);
    if (after.contains("out") && !before.contains("out")) {
      EXPECT_EQ(after["out"].Kind, TNode::TKind::Directory);
      after.erase("out");
    }
    EXPECT_EQ(DescribeTreeDifferences(before, after), "");
  }
};

// A file the system gives bytes for although its size is 0, as the files
// of /proc: its size is not known, so its bytes cannot be planned.
TEST_F(SpeechRepackReads, RefusesAReplacementWhoseSizeIsNotKnown) {
  if (!fs::exists("/proc/cpuinfo")) GTEST_SKIP() << "no /proc/cpuinfo here";
  WriteFile("c.clu", Base().Cluster);
  MakeSymlink("rep/" + Base().NameT, "/proc/cpuinfo");
  const TTree before = ScanTree(Work);
  const TRunResult result = RunWith({}, {"speech-repack", "c.clu", "rep", "out"});
  ExpectFailedWithNothingWritten(result, before, "read rep/" + Base().NameT + ": its size is not known");
}

// The replacement is cut or grown by two bytes just before each of its
// reads in turn, until a run reads it fewer times: every change that a
// read can see ends the run, in the check or while the output is written,
// and a run that reads the file before the change only writes what it read.
TEST_F(SpeechRepackReads, RefusesAReplacementThatChangesWhileRead) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  const TBase& base = Base();
  WriteFile("c.clu", base.Cluster);
  const TBytes replacement = NewT();
  const std::string name = base.NameT;
  const auto resizedBefore = [&](int number, std::size_t size) {
    return UnderPreload({"FAIL_READ_NAME=" + name, "FAIL_READ_NUMBER=" + std::to_string(number),
                         "FAIL_READ_RESIZE=" + std::to_string(size)});
  };
  for (const std::size_t size : {replacement.size() - 2, replacement.size() + 2}) {
    SCOPED_TRACE("resized to " + std::to_string(size));
    // The reads of the check alone: a repack into the cluster's own folder is
    // refused right after the replacements are checked.
    int inCheck = 0;
    for (int number = 1; number <= 64; ++number) {
      WriteFile("rep/" + name, replacement);
      const TRunResult result = RunWith(resizedBefore(number, size), {"speech-repack", "-q", "c.clu", "rep", "."});
      if (result.Stderr.find("the file changed while read") == std::string::npos) break;
      ++inCheck;
    }
    int failed = 0;
    bool succeeded = false;
    for (int number = 1; number <= 64 && !succeeded; ++number) {
      SCOPED_TRACE("before read " + std::to_string(number));
      fs::remove_all(Work / "out");
      WriteFile("rep/" + name, replacement);
      const TTree before = ScanTree(Work);
      const TRunResult result = RunWith(resizedBefore(number, size), {"speech-repack", "-q", "c.clu", "rep", "out"});
      if (result.ExitStatus == 0) {
        succeeded = true;
        EXPECT_EQ(result.Stderr, "");
        MakeDirectory("t");
        ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(ReadFile("out/c.clu")),
                           Images({replacement, {}, {}, replacement}));
        fs::remove_all(Work / "t");
        continue;
      }
      ++failed;
      ExpectFailedWithNothingWritten(result, before, "read rep/" + name + ": the file changed while read",
                                     "rep/" + name);
      if (HasFailure()) return;
    }
    EXPECT_GE(inCheck, 1) << "a change is seen in the check";
    EXPECT_GT(failed, inCheck) << "a change is seen while the output is written";
    EXPECT_TRUE(succeeded) << "a run that meets no change succeeds";
  }
}

// The choices of a large replacement go to a scratch file in the system's
// folder for temporary files; one that cannot be made there ends the run.
TEST_F(SpeechRepackReads, EndsTheRunWhenTheScratchFileCannotBeMade) {
  WriteFile("c.clu", Base().Cluster);
  WriteFile("rep/" + Base().NameT, LargeT(51));
  const TTree before = ScanTree(Work);
  const std::string missing = (Work / "no-such-folder").string();
  TRunOptions options;
  options.Environment = {"TMPDIR=" + missing};
  const TRunResult result = RunWith(options, {"speech-repack", "c.clu", "rep", "out"});
  ExpectFailedWithNothingWritten(result, before, "create " + missing + ": No such file or directory");
}

}  // namespace
