// clustertool speech-extract: every non-empty sample of the speech clusters
// that the masks find, decoded and named as Tollwen decodes and names it,
// in a folder or on standard output (extract_output.h); --only picks some
// of them (picked_names.h). A file that is not a valid speech cluster is a problem, and the
// walk goes on.
#include "clu_header.h"
#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "decoder.h"
#include "extract_output.h"
#include "fail.h"
#include "file_or_fail.h"
#include "picked_names.h"
#include "positions.h"
#include "speech_cluster.h"
#include "speech_slots.h"
#include "stored_sample.h"
#include "text_format.h"
#include "walker.h"

#include <string>
#include <vector>

namespace {

struct TSpeechExtract {
  TExtractOutput Output;
  TPicks Picks;        // empty: every sample
  TOpenInputs Inputs;  // the cluster file being read
  TCLUHeader Header;   // of the cluster file being read
  // Both buffers serve every sample in turn, as Tollwen's do.
  TBuffer Stored;
  TBuffer Decoded;
  TExtractTally Tally;
};

// Small buffers are kept for the next sample; a large one goes at once, so
// that the peak stays one sample's stored bytes and decoded image.
void ReleaseIfLarge(TBuffer& buffer) {
  constexpr std::size_t kKept = std::size_t{1} << 20;
  if (buffer.capacity() > kKept) TBuffer().swap(buffer);
}

// A sample whose stored bytes do not lie inside its file ends the run,
// naming it, before anything of it is read.
void CheckInside(const TSpeechExtract& run, const std::string& path, const std::string& sample,
                 const TSampleEntry& entry, std::uint64_t fileSize) {
  const TSamplePlace place = PlaceOfSample(run.Header, entry, fileSize);
  if (place == TSamplePlace::Inside) return;
  const std::string at =
      sample + " at " + Decimal(SamplePosition(run.Header, entry)) + ", " + Counted(entry.Size, "byte", "bytes") + ": ";
  Fail("read", path, at + SlotPlaceText(place, fileSize));
}

// Writes the wanted non-empty samples of one file, in table order, when it
// is a valid speech cluster.
void ExtractSpeechCluster(TSpeechExtract& run, const std::string& path, TFile& file) {
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadCLUHeader(source, run.Header);
  const std::uint64_t fileSize = FileSize(file);
  if (const std::string index = ResourceIndexReason(path, outcome, run.Header, fileSize); !index.empty()) {
    ExtractProblem(path + ": " + index, run.Tally);
    return;
  }
  if (outcome.Kind == TOutcomeKind::NotValid || outcome.Kind == TOutcomeKind::Unbacked) {
    ExtractProblem(path + ": " + std::string(kNotValidSpeech) + NotValidSpeechReason(outcome, run.Header, fileSize),
                   run.Tally);
    return;
  }
  if (!IsValid(outcome)) FailOn(outcome, path);
  ++run.Tally.Files;
  for (std::size_t slot = 0; slot < run.Header.Samples.size(); ++slot) {
    const TSampleEntry& entry = run.Header.Samples[slot];
    if (entry.Size == 0 || !PicksSample(run.Picks, entry.Offset)) continue;
    const std::string name = SampleFileName(entry.Offset);
    const std::string sample = name + " (slot " + Decimal(slot) + ")";
    CheckInside(run, path, sample, entry, fileSize);
    const TOutcome read = ReadStoredSample(source, run.Header, entry, fileSize, run.Stored);
    if (!IsValid(read)) FailOn(read, path);
    if (!DecodeSample(run.Stored, run.Decoded))
      Fail("decode", path,
           sample + ": its decoded image of " + Decimal(DecodedLength(run.Stored)) + " bytes reaches " +
               Decimal(kPositionLimit) + ", where sizes end");
    ReleaseIfLarge(run.Stored);
    WriteOut(run.Output, run.Decoded.data(), run.Decoded.size(), name, run.Inputs, run.Tally);
    ReleaseIfLarge(run.Decoded);
  }
}

}  // namespace

int RunSpeechExtract(const TCommandLine& line) {
  TSpeechExtract run;
  if (!ReadExtractOutput(line, "speech-extract", run.Output)) return kStatusUsage;
  for (const std::string& given : OptionValues(line, "--only")) {
    if (!ParseSamplePick(given, run.Picks.emplace_back()))
      return UsageError("--only " + given + ": " + std::string(kNotASamplePick),
                        UsageLine(*FindCommand("speech-extract")));
  }
  StartExtractOutput(run.Output);
  for (const std::string& mask : line.Operands) {
    const TWalkSummary walk = WalkClusterFiles(
        mask, run.Inputs, [&](const std::string& path, TFile& file) { ExtractSpeechCluster(run, path, file); });
    CountWalk(walk, run.Tally);
  }
  for (const TPick& pick : run.Picks)
    if (!pick.Matched)
      ExtractProblem(
          "--only " + pick.Given + ": " + std::string(PickVerb(pick)) + " no sample of the speech clusters extracted",
          run.Tally);
  return EndExtract(run.Output, run.Tally, "speech cluster", "speech clusters", "sample", "samples");
}
