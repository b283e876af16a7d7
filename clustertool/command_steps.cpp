// Steps that several commands take: loading the index or a speech cluster,
// finishing a repack that was stopped, and the lines of a repack that
// writes nothing.
#include "commands.h"
#include "console.h"
#include "fail.h"
#include "file_kinds.h"
#include "file_or_fail.h"
#include "recovery.h"
#include "speech_cluster.h"
#include "text_format.h"
#include "usage_hints.h"

namespace {

// For a file that is no valid index: when it reads as a speech cluster, ends
// the run with "PATH: is a speech cluster; use speech-list" (or the speech
// command twin to the running one).
void FailIfSpeechCluster(const std::string& path) {
  if (FileReadsAsSpeechCluster(path)) Fail("", path, "is a speech cluster; use " + TwinCommand(true));
}

}  // namespace

std::string ResourceIndexReason(const std::string& path, const TOutcome& outcome, const TCLUHeader& header,
                                std::uint64_t size) {
  // An index given to a speech command may read as a header, but its table
  // then names no sample inside the file.
  const bool holds = IsValid(outcome) && HoldsItsSamples(header, size);
  if (holds || outcome.Error != 0 || !FileReadsAsResourceIndex(path)) return "";
  return "is a resource index; use " + TwinCommand(false);
}

void LoadIndex(const std::string& path, TFile& file, TRIFInfo& index) {
  // An index that cannot be opened or is no index may be a mask given where
  // the index goes, the index then standing where a mask goes.
  if (const TOsError error = OpenForReading(file, path); error != 0) {
    EndIfIndexSwapped();
    FailOs("open", path, error);
  }
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadRIF(source, index);
  // Bytes that are no index may be a speech cluster given to the wrong command.
  if (!IsValid(outcome) && outcome.Error == 0) {
    EndIfIndexSwapped();
    FailIfSpeechCluster(path);
  }
  if (outcome.Kind == TOutcomeKind::NotValid)
    Fail("read", path, "not a valid RIF file: " + std::string(outcome.Reason));
  if (!IsValid(outcome)) FailOn(outcome, path);
}

void LoadSpeechCluster(const std::string& path, TFile& file, TCLUHeader& header) {
  if (const TOsError error = OpenForReading(file, path); error != 0) FailOs("open", path, error);
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  const std::uint64_t size = FileSize(file);
  if (const std::string index = ResourceIndexReason(path, outcome, header, size); !index.empty()) Fail("", path, index);
  if (outcome.Kind == TOutcomeKind::NotValid || outcome.Kind == TOutcomeKind::Unbacked)
    Fail("read", path, std::string(kNotValidSpeech) + NotValidSpeechReason(outcome, header, size));
  if (!IsValid(outcome)) FailOn(outcome, path);
}

void RecoverOrFail(const std::string& folder, bool toStandardError) {
  TRecovered recovered = TRecovered::Nothing;
  if (auto failed = RecoverOutputFolder(folder, recovered)) FailWith(*failed);
  if (recovered == TRecovered::Nothing) return;
  if (toStandardError) SetConsoleStream(TOsStream::Error);
  PrintPath(folder + (recovered == TRecovered::Completed
                          ? ": an interrupted repack was completed; its new files are in place"
                          : ": an interrupted repack was rolled back; the files are as they were before it"));
  EndLine();
  if (toStandardError) SetConsoleStream(TOsStream::Output);
}

void PreviewRecoveryOrFail(const std::string& folder, bool toStandardError) {
  TRecovered wouldBe = TRecovered::Nothing;
  if (auto failed = PreviewRecovery(folder, wouldBe)) FailWith(*failed);
  if (wouldBe == TRecovered::Nothing) return;
  if (toStandardError) SetConsoleStream(TOsStream::Error);
  PrintPath(folder + (wouldBe == TRecovered::Completed
                          ? ": an interrupted repack would be completed first; the plan is of the folder as it is now"
                          : ": an interrupted repack would be rolled back first; the plan is of the folder as it is "
                            "now"));
  EndLine();
  if (toStandardError) SetConsoleStream(TOsStream::Output);
}

void PrintNothingWritten() {
  Print("--dry-run: nothing written");
  EndLine();
}

std::string_view HolderText(TNameHolder holder) {
  switch (holder) {
    case TNameHolder::Nothing:
      break;
    case TNameHolder::File:
      return "; replaces the file there";
    case TNameHolder::Folder:
      return "; a folder is there";  // refused before a plan is printed
    case TNameHolder::Other:
      return "; replaces the link or other entry there";
  }
  return "; a new file";
}
