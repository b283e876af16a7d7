// clustertool speech-check: for every speech cluster that the masks find,
// whether Tollwen can give back every slot of its table, each judged as
// speech-list judges it; lines or one JSON document, and status 1 on any
// problem, as check does for the resources of an index.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "fail.h"
#include "file_or_fail.h"
#include "json.h"
#include "speech_slots.h"
#include "walker.h"

#include <set>
#include <utility>

namespace {

enum class TFileStatus { Ok, Problems, NotValid, NotAccessible };

std::string_view FileStatusName(TFileStatus status) {
  switch (status) {
    case TFileStatus::Ok:
      return "ok";
    case TFileStatus::Problems:
      return "problems";
    case TFileStatus::NotValid:
      return "not valid";
    case TFileStatus::NotAccessible:
      return "not accessible";
  }
  return {};
}

struct TSlotProblem {
  std::size_t Slot = 0;
  TSampleEntry Entry;
  TSlotJudgement Judgement;
};

// One file the masks found, checked.
struct TFileCheck {
  std::string Path;
  TFileStatus Status = TFileStatus::Ok;
  std::string Reason;      // NotValid, NotAccessible: why
  std::uint64_t Size = 0;  // of a valid cluster
  std::size_t Slots = 0;   // of a valid cluster
  std::vector<TSlotProblem> Problems;
};

struct TSpeechCheck {
  bool Json = false;
  TJsonWriter Document;
  std::set<std::string> Paths;                                   // of the files met
  std::set<std::pair<std::uint64_t, std::uint64_t>> Identities;  // of the files opened
  std::vector<std::string> MasksNotFound;
  std::size_t Clusters = 0;
  std::size_t Slots = 0;
  std::size_t Problems = 0;
};

// Whether a file was met before, by its path or, once opened, by the file it is.
bool MetBefore(TSpeechCheck& check, const std::string& path, const TOsIdentity* identity) {
  bool met = !check.Paths.insert(path).second;
  if (identity != nullptr && !(*identity == TOsIdentity{}))
    met = !check.Identities.insert({identity->Volume, identity->File}).second || met;
  return met;
}

void CheckCluster(const std::string& path, TFile& file, TFileCheck& result) {
  TCLUHeader header;
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  result.Size = FileSize(file);
  if (outcome.Kind == TOutcomeKind::NotValid || outcome.Kind == TOutcomeKind::Unbacked) {
    result.Status = TFileStatus::NotValid;
    result.Reason = outcome.Kind == TOutcomeKind::NotValid
                        ? std::string(outcome.Reason)
                        : "its table runs past the end of the file (" + Decimal(result.Size) + " bytes)";
    return;
  }
  if (!IsValid(outcome)) FailOn(outcome, path);
  result.Slots = header.Samples.size();
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    const TSlotJudgement judgement = JudgeSlot(file, header, result.Size, slot);
    if (IsSlotProblem(judgement.Status)) result.Problems.push_back({slot, header.Samples[slot], judgement});
  }
  result.Status = result.Problems.empty() ? TFileStatus::Ok : TFileStatus::Problems;
}

void PrintFileLines(const TFileCheck& result) {
  PrintPath(result.Path);
  switch (result.Status) {
    case TFileStatus::Ok:
      Print(": ok, " + Counted(result.Slots, "slot", "slots"));
      break;
    case TFileStatus::Problems:
      for (std::size_t i = 0; i < result.Problems.size(); ++i) {
        const TSlotProblem& problem = result.Problems[i];
        if (i > 0) PrintPath(result.Path);
        Print(": " + SlotText(problem.Slot, problem.Entry) + ": " + SlotProblemText(problem.Judgement, result.Size));
        if (i + 1 < result.Problems.size()) EndLine();
      }
      break;
    case TFileStatus::NotValid:
      Print(": not a valid speech CLU file: " + result.Reason);
      break;
    case TFileStatus::NotAccessible:
      Print(" not accessible: " + result.Reason);
      break;
  }
  EndLine();
}

// {"path", "status", "reason", "slots", "problems": [{"slot", "offset",
// "name", "stored", "status", "message"}...]}
void PrintFileObject(TJsonWriter& json, const TFileCheck& result) {
  const bool valid = result.Status == TFileStatus::Ok || result.Status == TFileStatus::Problems;
  JsonBeginObject(json);
  JsonKey(json, "path");
  JsonText(json, result.Path);
  JsonKey(json, "status");
  JsonText(json, FileStatusName(result.Status));
  JsonKey(json, "reason");
  if (valid)
    JsonNull(json);
  else
    JsonText(json, result.Reason);
  JsonKey(json, "slots");
  if (valid)
    JsonNumber(json, result.Slots);
  else
    JsonNull(json);
  JsonKey(json, "problems");
  JsonBeginArray(json);
  for (const TSlotProblem& problem : result.Problems) {
    JsonBeginObject(json);
    JsonKey(json, "slot");
    JsonNumber(json, problem.Slot);
    JsonKey(json, "offset");
    JsonNumber(json, problem.Entry.Offset);
    JsonKey(json, "name");
    JsonText(json, SampleFileName(problem.Entry.Offset));
    JsonKey(json, "stored");
    JsonNumber(json, problem.Entry.Size);
    JsonKey(json, "status");
    JsonText(json, SlotStatusName(problem.Judgement.Status));
    JsonKey(json, "message");
    JsonText(json, SlotProblemText(problem.Judgement, result.Size));
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonEndObject(json);
}

void Report(TSpeechCheck& check, const TFileCheck& result) {
  switch (result.Status) {
    case TFileStatus::Ok:
    case TFileStatus::Problems:
      ++check.Clusters;
      check.Slots += result.Slots;
      check.Problems += result.Problems.size();
      break;
    case TFileStatus::NotValid:
    case TFileStatus::NotAccessible:
      ++check.Problems;
      break;
  }
  if (check.Json)
    PrintFileObject(check.Document, result);
  else
    PrintFileLines(result);
}

// The end of the document: the masks that found nothing and the counts.
void EndDocument(TSpeechCheck& check) {
  TJsonWriter& json = check.Document;
  JsonEndArray(json);
  JsonKey(json, "masks_not_found");
  JsonBeginArray(json);
  for (const std::string& mask : check.MasksNotFound) JsonText(json, mask);
  JsonEndArray(json);
  JsonKey(json, "counts");
  JsonBeginObject(json);
  JsonKey(json, "clusters");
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
                             if (MetBefore(check, path, nullptr)) return;
                             char buffer[512];
                             TFileCheck result;
                             result.Path = path;
                             result.Status = TFileStatus::NotAccessible;
                             result.Reason = OsErrorText(error, buffer, sizeof buffer);
                             Report(check, result);
                           }};
  TOpenInputs inputs;
  for (const std::string& mask : line.Operands) {
    WalkClusterFiles(mask, inputs, misses, [&](const std::string& path, TFile& file) {
      if (MetBefore(check, path, &file.Identity)) return;
      TFileCheck result;
      result.Path = path;
      CheckCluster(path, file, result);
      Report(check, result);
    });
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
