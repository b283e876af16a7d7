// clustertool speech-repack: writes a speech cluster into a folder, each
// sample that has a replacement WAVE file (named as Tollwen names its
// outputs) stored from it, so that Tollwen gives that file back byte for byte
// (up to the end of its data: what follows is noted as left out); and then
// which samples Tollwen will name anew; or with --dry-run the plan of that,
// with the same refusals, and nothing written.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "copy.h"
#include "fail.h"
#include "file_or_fail.h"
#include "json.h"
#include "listing.h"
#include "listing_form.h"
#include "output_set.h"
#include "planned_file.h"
#include "platform.h"
#include "program_run.h"
#include "recovery.h"
#include "recovery_plan.h"
#include "run.h"
#include "sample_pipeline.h"
#include "speech_cluster.h"
#include "speech_repack_plan.h"

namespace {

struct TSpeechRepack {
  std::string ClusterPath;
  std::string ReplacementsPath;
  std::string OutputFolder;
  TLayout Layout = TLayout::Append;
  bool Quiet = false;
  bool FormatChanges = false;
  bool DryRun = false;
  TListingForm Form = TListingForm::Text;
};

// Every input lies outside the output folder, also through links: a repack
// never writes over what it reads; and the output can take its name.
std::vector<TKeptFolder> CheckOutputFolder(TOutputSet& outputs, const TSpeechRepack& repack,
                                           const TSampleReplacements& set, std::vector<std::string>& problems) {
  std::vector<TKeptFolder> kept;
  KeepHolderOf(kept, repack.ClusterPath, "holds the cluster file " + repack.ClusterPath);
  KeepFolder(kept, repack.ReplacementsPath, "is the replacements folder");
  for (const auto& [offset, replacement] : set)
    KeepHolderOfReplacement(kept, replacement.File, "holds the replacement " + replacement.File.Path);
  const std::vector<TOutputFolder>& folders = OpenOutputFolders(outputs, repack.OutputFolder, {});
  CheckOutputFolders(outputs, kept, problems);
  if (folders.front().State == TFolderState::NotFolder)
    problems.push_back(repack.OutputFolder + ": not a folder that the cluster can be written into");
  const std::string name = OsFileName(repack.ClusterPath);
  if (IsReservedName(name))
    problems.push_back(PathInFolder(repack.OutputFolder, name) +
                       ": the name of the journal that a repack keeps in its folder; rename " + repack.ClusterPath);
  else if (!IsPlainName(name, kOsPathStyle))
    problems.push_back(PathInFolder(repack.OutputFolder, name) + ": " + kUnrecordableName + repack.ClusterPath);
  return kept;
}

// What the stored images leave out of their replacements, a line for each
// one: said even with --quiet, since Tollwen will not give those files back
// whole; on standard error when a listing takes standard output, as the
// note of a recovery.
void PrintNotes(const TSampleReplacements& set, bool toStandardError) {
  if (toStandardError) SetConsoleStream(TOsStream::Error);
  for (const auto& [offset, replacement] : set) {
    if (replacement.Note.empty()) continue;
    PrintPath(replacement.Note);
    EndLine();
  }
  if (toStandardError) SetConsoleStream(TOsStream::Output);
}

// "OLD.wav -> NEW.wav" for each renamed sample, then the summary.
void PrintLines(const std::string& outputPath, const TSpeechPlan& plan) {
  for (const TSampleRename& rename : plan.Renames) {
    Print(SampleFileName(rename.OldOffset) + " -> " + SampleFileName(rename.NewOffset));
    EndLine();
  }
  PrintPath(outputPath);
  Print(": " + Counted(plan.Output.Size, "byte", "bytes") + ", " + Counted(plan.Replaced, "slot", "slots") +
        " replaced, " + Counted(plan.Entries.size(), "table entry", "table entries") + " changed");
  EndLine();
}

void PrintRenameTable(const TSpeechPlan& plan) {
  Print("slot\told_name\tnew_name\treplaced");
  EndLine();
  for (const TSampleRename& rename : plan.Renames) {
    Print(Decimal(rename.Slot) + "\t" + SampleFileName(rename.OldOffset) + "\t" + SampleFileName(rename.NewOffset) +
          "\t" + (rename.Replaced ? "yes" : "no"));
    EndLine();
  }
}

// {"cluster": PATH, "output": PATH, "bytes", "slots_replaced",
// "table_entries_changed", "renames": [{"slot", "old_name", "new_name", "replaced"}...]}
void PrintDocument(const TSpeechRepack& repack, const std::string& outputPath, const TSpeechPlan& plan) {
  TJsonWriter json = TJsonWriter::ToConsole();
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonText(json, repack.ClusterPath);
  JsonKey(json, "output");
  JsonText(json, outputPath);
  JsonKey(json, "bytes");
  JsonNumber(json, plan.Output.Size);
  JsonKey(json, "slots_replaced");
  JsonNumber(json, plan.Replaced);
  JsonKey(json, "table_entries_changed");
  JsonNumber(json, plan.Entries.size());
  JsonKey(json, "renames");
  JsonBeginArray(json);
  for (const TSampleRename& rename : plan.Renames) {
    JsonBeginObject(json);
    JsonKey(json, "slot");
    JsonNumber(json, rename.Slot);
    JsonKey(json, "old_name");
    JsonText(json, SampleFileName(rename.OldOffset));
    JsonKey(json, "new_name");
    JsonText(json, SampleFileName(rename.NewOffset));
    JsonKey(json, "replaced");
    JsonBool(json, rename.Replaced);
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
}

// The plan of a run with --dry-run: the folder when it would be made, the
// cluster file with its size and what it replaces, and under it each slot
// that takes a replacement or whose sample moves, in table order.
void PrintPlan(const TOutputSet& set, const TSpeechRepack& repack, const TCLUHeader& header, const TSpeechPlan& plan) {
  if (set.Shown.front().State == TFolderState::Missing) {
    PrintPath(repack.OutputFolder);
    Print(": a new folder");
    EndLine();
  }
  const std::string name = OsFileName(repack.ClusterPath);
  PrintPath(PathInFolder(repack.OutputFolder, name));
  Print(": " + Counted(plan.Output.Size, "byte", "bytes") + ", " + Counted(plan.Replaced, "slot", "slots") +
        " replaced, " + Counted(plan.Entries.size(), "table entry", "table entries") + " changed" +
        std::string(HolderText(WhatHoldsName(set, 0, name))));
  EndLine();
  for (const TSlotChange& change : plan.Slots) {
    const TSampleEntry& entry = header.Samples[change.Slot];
    Print("  slot " + Decimal(change.Slot) + ": " + SampleFileName(entry.Offset) + ", " +
          Counted(entry.Size, "byte", "bytes") + " -> " + SampleFileName(change.Offset) + ", " +
          Counted(change.Size, "byte", "bytes"));
    if (change.Replacement != nullptr) {
      Print(", replaced by ");
      PrintPath(change.Replacement->File.Path);
    } else {
      Print(", moved");
    }
    EndLine();
  }
}

// How many replacements stay open from their listing to their writing, so
// that each is opened once: half the files the process may hold, less some
// for the files of the run itself.
std::size_t HeldAtMost() {
  constexpr std::uint64_t kOwnFiles = 256;
  const std::uint64_t limit = OsRaiseOpenFileLimit();
  return limit > 2 * kOwnFiles ? static_cast<std::size_t>(std::min<std::uint64_t>(limit / 2 - kOwnFiles, SIZE_MAX)) : 0;
}

}  // namespace

int RunSpeechRepack(const TCommandLine& line) {
  TSpeechRepack repack{line.Operands[0],
                       line.Operands[1],
                       line.Operands[2],
                       HasOption(line, "--compact") ? TLayout::Compact : TLayout::Append,
                       HasOption(line, "--quiet") || HasOption(line, "-q"),
                       HasOption(line, "--allow-format-change"),
                       HasOption(line, "--dry-run")};
  if (!ChooseListingForm(line, "speech-repack", repack.Form)) return kStatusUsage;
  // What a repack stopped midway left in the output folder comes first; a
  // listing keeps standard output to itself.
  if (repack.DryRun)
    PreviewRecoveryOrFail(repack.OutputFolder, repack.Form != TListingForm::Text);
  else
    RecoverOrFail(repack.OutputFolder, repack.Form != TListingForm::Text);

  TFile cluster;
  TCLUHeader header;
  LoadSpeechCluster(repack.ClusterPath, cluster, header);
  const std::uint64_t clusterSize = FileSize(cluster);
  std::vector<std::string> problems;
  TSampleReplacements replacements;
  if (auto failed = ReadSampleReplacements(repack.ReplacementsPath, HeldAtMost(), replacements, problems))
    FailWith(*failed);
  TSlotGroups groups;
  // Memory that runs out on the plan of a table of many slots is named as the plan's.
  WithHandledFile("the plan of " + repack.ClusterPath, [&] { groups = GroupSlots(header); });
  MatchSampleReplacements(groups, repack.ClusterPath, replacements, problems);
  // Outlives the run: the failure path and the interruption handler reach it.
  static TOutputSet& set = *new TOutputSet;
  set.FlushToDisk = FlushesToDisk();
  std::vector<std::string> folderProblems;  // said after those of the replacements and the plan
  const std::vector<TKeptFolder> kept = CheckOutputFolder(set, repack, replacements, folderProblems);
  const TSpeechSource source{cluster,           header, groups, clusterSize, repack.Layout, repack.FormatChanges,
                             repack.ClusterPath};
  const std::string name = OsFileName(repack.ClusterPath);
  // With nothing found wrong so far, the new file is written, without a
  // name, while the replacements are checked; it takes its name only once
  // they pass. Else, and where the system makes no such file, it is
  // written after the checks.
  TFile output;
  const bool early =
      !repack.DryRun && problems.empty() && folderProblems.empty() && CreateUnnamedTemporary(set, 0, output);
  TChoiceStores choices;  // of every replacement's coding, from its check to its writing
  TSpeechOutcome outcome;
  if (auto failed = CheckAndWriteSpeech(source, {early ? &output : nullptr, false, {!repack.Quiet, name}}, choices,
                                        replacements, outcome, problems))
    FailWith(*failed);
  ForgetStreamPosition(cluster);  // read at positions by the checks and the writing
  const TSpeechPlan& plan = outcome.Plan;
  for (std::string& each : folderProblems) problems.push_back(std::move(each));
  if (!problems.empty()) return RefuseForProblems(problems);
  const std::string outputPath = PathInFolder(repack.OutputFolder, name);
  if (repack.DryRun) {
    if (auto failed = CheckOutputFolderCanBeMade(set)) FailWith(*failed);
    // A listing asked for is the one the run would print.
    if (repack.Form == TListingForm::Json) {
      PrintDocument(repack, outputPath, plan);
      return 0;
    }
    if (repack.Form == TListingForm::TabSeparated) {
      PrintRenameTable(plan);
      return 0;
    }
    PrintPlan(set, repack, header, plan);
    PrintNothingWritten();
    return 0;
  }
  if (outcome.WriteFailure) FailWith(*outcome.WriteFailure);

  if (auto failed = PrepareOutputFolder(set, {{0, name}}, kept))  // the cluster file
    FailWith(*failed);
  if (early) {
    if (auto failed = NameTemporaryFor(set, output, 0)) FailWith(*failed);
  } else {
    if (auto failed = CreateTemporaryFor(set, output, 0)) FailWith(*failed);
    TSpeechOutcome written;
    if (auto failed = CheckAndWriteSpeech(source, {&output, true, {!repack.Quiet, name}}, choices, replacements,
                                          written, problems))
      FailWith(*failed);
    if (written.WriteFailure) FailWith(*written.WriteFailure);
  }
  if (auto failed = FinishTemporary(output)) FailWith(*failed);
  CloseInput(cluster);
  std::vector<std::string> leftOver;
  if (auto failed = CommitOutputs(set, leftOver)) FailWith(*failed);
  for (const std::string& each : leftOver) ReportProblem(each);
  PrintNotes(replacements, repack.Form != TListingForm::Text);
  // A listing asked for is printed, quiet or not; --quiet drops the lines.
  if (repack.Form == TListingForm::Json)
    PrintDocument(repack, outputPath, plan);
  else if (repack.Form == TListingForm::TabSeparated)
    PrintRenameTable(plan);
  else if (!repack.Quiet)
    PrintLines(outputPath, plan);
  return 0;
}
