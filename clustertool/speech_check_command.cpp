// clustertool speech-check: for every speech cluster that the masks find,
// whether Tollwen can give back every slot of its table, each judged as
// speech-list judges it; lines or one JSON document, and status 1 on any
// problem, as check does for the resources of an index.
#include "cluster_files.h"
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "fail.h"
#include "file_or_fail.h"
#include "json.h"
#include "speech_cluster.h"
#include "speech_slots.h"
#include "walker.h"

namespace {

struct TSpeechCheck {
  bool Json = false;
  TJsonWriter Document = TJsonWriter::ToConsole();
  TMetFiles Met;  // each file is checked once, however many masks find it
  std::vector<std::string> MasksNotFound;
  std::size_t Clusters = 0;
  std::size_t Slots = 0;
  std::size_t Problems = 0;
};

// A file that is no cluster to check: "PATH" + separator + reason as a line,
// or its object in the document: {"path", "slots": null, "problems": [],
// "status", "reason"}. It counts as one problem.
void ReportUnchecked(TSpeechCheck& check, const std::string& path, std::string_view status, std::string_view separator,
                     const std::string& reason) {
  ++check.Problems;
  if (!check.Json) {
    PrintPath(path);
    Print(separator);
    Print(reason);
    EndLine();
    return;
  }
  TJsonWriter& json = check.Document;
  JsonBeginObject(json);
  JsonKey(json, "path");
  JsonText(json, path);
  JsonKey(json, "slots");
  JsonNull(json);
  JsonKey(json, "problems");
  JsonBeginArray(json);
  JsonEndArray(json);
  JsonKey(json, "status");
  JsonText(json, status);
  JsonKey(json, "reason");
  JsonText(json, reason);
  JsonEndObject(json);
}

// A line "PATH: slot N (offset HHHHHHHH, S bytes): WHAT", or the problem's
// object: {"slot", "offset", "name", "stored", "status", "message"}.
void ReportSlot(TSpeechCheck& check, const std::string& path, std::size_t slot, const TSampleEntry& entry,
                const TSlotJudgement& judgement, std::uint64_t fileSize) {
  ++check.Problems;
  const std::string what = SlotProblemText(judgement, fileSize);
  if (!check.Json) {
    PrintPath(path);
    Print(": " + SlotText(slot, entry) + ": " + what);
    EndLine();
    return;
  }
  TJsonWriter& json = check.Document;
  JsonBeginObject(json);
  JsonKey(json, "slot");
  JsonNumber(json, slot);
  JsonKey(json, "offset");
  JsonNumber(json, entry.Offset);
  JsonKey(json, "name");
  JsonText(json, SampleFileName(entry.Offset));
  JsonKey(json, "stored");
  JsonNumber(json, entry.Size);
  JsonKey(json, "status");
  JsonText(json, SlotStatusName(judgement.Status));
  JsonKey(json, "message");
  JsonText(json, what);
  JsonEndObject(json);
}

// Judges every slot as it goes, so that nothing but the table is held: the
// problems, then "PATH: ok, N slots" for a whole file; or the file's object
// {"path", "slots", "problems": [...], "status", "reason": null}.
void CheckCluster(TSpeechCheck& check, const std::string& path, TFile& file) {
  TCLUHeader header;
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  const std::uint64_t size = FileSize(file);
  if (const std::string index = ResourceIndexReason(path, outcome, header, size); !index.empty()) {
    ReportUnchecked(check, path, "not valid", ": ", index);
    return;
  }
  if (outcome.Kind == TOutcomeKind::NotValid || outcome.Kind == TOutcomeKind::Unbacked) {
    ReportUnchecked(check, path, "not valid", ": " + std::string(kNotValidSpeech),
                    NotValidSpeechReason(outcome, header, size));
    return;
  }
  if (!IsValid(outcome)) FailOn(outcome, path);
  ++check.Clusters;
  check.Slots += header.Samples.size();
  TJsonWriter& json = check.Document;
  if (check.Json) {
    JsonBeginObject(json);
    JsonKey(json, "path");
    JsonText(json, path);
    JsonKey(json, "slots");
    JsonNumber(json, header.Samples.size());
    JsonKey(json, "problems");
    JsonBeginArray(json);
  }
  const std::size_t before = check.Problems;
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    TSource slotSource = StreamSource(file);
    TSlotJudgement judgement;
    if (const TOutcome judged = JudgeSlot(slotSource, header, size, slot, judgement); !IsValid(judged))
      FailOn(judged, file.Path);
    if (IsSlotProblem(judgement.Status)) ReportSlot(check, path, slot, header.Samples[slot], judgement, size);
  }
  const bool whole = check.Problems == before;
  if (check.Json) {
    JsonEndArray(json);
    JsonKey(json, "status");
    JsonText(json, whole ? "ok" : "problems");
    JsonKey(json, "reason");
    JsonNull(json);
    JsonEndObject(json);
  } else if (whole) {
    PrintPath(path);
    Print(": ok, " + Counted(header.Samples.size(), "slot", "slots"));
    EndLine();
  }
}

// The end of the document: the masks that found nothing and the counts.
void EndDocument(TSpeechCheck& check) {
  TJsonWriter& json = check.Document;
  JsonEndArray(json);
  JsonTexts(json, "masks_not_found", check.MasksNotFound);
  JsonKey(json, "summary");
  JsonBeginObject(json);
  JsonKey(json, "speech_clusters");
  JsonNumber(json, check.Clusters);
  JsonKey(json, "slots");
  JsonNumber(json, check.Slots);
  JsonKey(json, "problems");
  JsonNumber(json, check.Problems);
  JsonEndObject(json);
  JsonEndObject(json);
  JsonEnd(json);
}

}  // namespace

int RunSpeechCheck(const TCommandLine& line) {
  TSpeechCheck check;
  check.Json = HasOption(line, "--json");
  if (check.Json) {
    JsonBeginObject(check.Document);
    JsonKey(check.Document, "files");
    JsonBeginArray(check.Document);
  }
  // A mask that finds nothing and a file that cannot be opened leave
  // clusters unchecked: a problem each.
  const TWalkMisses misses{[&](const std::string& mask) {
                             ++check.Problems;
                             if (check.Json)
                               check.MasksNotFound.push_back(mask);
                             else
                               PrintedMisses().NotFound(mask);
                           },
                           [&](const std::string& path, TOsError error) {
                             ReportUnchecked(check, path, "not accessible", " not accessible: ", OsErrorString(error));
                           }};
  TOpenInputs inputs;
  for (const std::string& mask : line.Operands) {
    WalkClusterFiles(
        mask, inputs, misses, [&](const std::string& path, TFile& file) { CheckCluster(check, path, file); },
        [&](const std::string& path) { return MeetFile(check.Met, path); });
  }
  if (check.Json) {
    EndDocument(check);
  } else {
    Print(Counted(check.Clusters, "speech cluster", "speech clusters") + ", " + Counted(check.Slots, "slot", "slots") +
          " checked: ");
    Print(check.Problems == 0 ? "no problems" : Counted(check.Problems, "problem", "problems"));
    EndLine();
  }
  return check.Problems == 0 ? 0 : kStatusProblems;
}
