// Varnock: copies every resource of the cluster files that match a mask, as
// listed in a resource index, into files of their own.
#include "console.h"
#include "extract_resources.h"
#include "fail.h"
#include "resource_names.h"
#include "rif.h"
#include "run.h"
#include "walker.h"

namespace {

void HandleCluster(const TRIFInfo& index, const TClusterNames& names, const std::string& indexPath,
                   const std::string& path, TFile& file, const TOpenInputs& inputs) {
  const int k = FindCluster(names, path);
  if (k < 0) {
    PrintDoesNotMatch(path, indexPath);
    EndLine();
    return;
  }
  Print("Extracting from ");
  PrintPath(path);
  Print(" ...");
  EndLine();
  ExtractCluster(index, k, file, inputs);
}

int Run(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    Print("Incorrect number of parameters.");
    EndLine();
    return 0;
  }
  const std::string& indexPath = arguments[0];
  // The index file stays open, and so denies other writers, for the whole
  // run; no output may replace it or the cluster file being extracted.
  TFile indexFile;
  TRIFInfo index;
  if (OpenForReading(indexFile, indexPath) != 0) {
    Print("Could not open ");
    PrintPath(indexPath);
    EndLine();
    return 0;
  }
  TOpenInputs inputs;
  AddOpenInput(inputs, indexFile);
  TSource source = StreamSource(indexFile);
  const TOutcome outcome = ReadRIF(source, index);
  if (outcome.Kind == TOutcomeKind::NotValid) {
    PrintPath(indexPath);
    Print(" is not a valid RIF file");
    EndLine();
    return 0;
  }
  if (!IsValid(outcome)) FailOn(outcome, indexPath);
  const TClusterNames names = ClusterNamesOf(index);
  WalkClusterFiles(arguments[1], inputs, [&](const std::string& path, TFile& file) {
    HandleCluster(index, names, indexPath, path, file, inputs);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("Varnock", argc, argv, Run);
}
