// Tollwen: expands every stored sample of the speech cluster files that match
// a mask into a plain WAVE file of its own.
#include "clu_header.h"
#include "console.h"
#include "extract_samples.h"
#include "fail.h"
#include "run.h"
#include "walker.h"

namespace {

void HandleSpeechCluster(TCLUHeader& header, const std::string& path, TFile& file, const TOpenInputs& inputs) {
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  if (outcome.Kind == TOutcomeKind::NotValid) {
    PrintPath(path);
    Print(" is not a valid speech CLU file.");
    EndLine();
    return;
  }
  if (!IsValid(outcome)) FailOn(outcome, path);
  Print("Extracting from ");
  PrintPath(path);
  Print(" ...");
  EndLine();
  ExtractSamples(header, file, inputs);
}

int Run(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) {
    Print("Incorrect number of parameters.");
    EndLine();
    return 0;
  }
  // The header of the speech cluster file being handled, replaced for each file.
  TCLUHeader header;
  // The cluster file being extracted, which no output may replace.
  TOpenInputs inputs;
  WalkClusterFiles(arguments[0], inputs,
                   [&](const std::string& path, TFile& file) { HandleSpeechCluster(header, path, file, inputs); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("Tollwen", argc, argv, Run);
}
