// Varnock: copies every resource of the cluster files that match a mask, as
// listed in a resource index, into files of their own.
#include "console.h"
#include "extract_resources.h"
#include "rif.h"
#include "run.h"
#include "walker.h"

namespace {

void HandleCluster(const TRIFInfo& index, const std::string& indexPath, const std::string& path, TFile& file) {
  const int k = FindCluster(index, path);
  if (k < 0) {
    PrintDoesNotMatch(path, indexPath);
    EndLine();
    return;
  }
  Print("Extracting from ");
  PrintPath(path);
  Print(" ...");
  EndLine();
  ExtractCluster(index, k, file);
}

int Run(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    Print("Incorrect number of parameters.");
    EndLine();
    return 0;
  }
  const std::string& indexPath = arguments[0];
  // The index file stays open, and so denies other writers, for the whole run.
  TFile indexFile;
  TRIFInfo index;
  if (!OpenForReading(indexFile, indexPath)) {
    Print("Could not open ");
    PrintPath(indexPath);
    EndLine();
    return 0;
  }
  bool valid = false;
  WithHandledFile(indexPath, [&] { valid = ReadRIF(indexFile, index); });
  if (!valid) {
    PrintPath(indexPath);
    Print(" is not a valid RIF file");
    EndLine();
    return 0;
  }
  WalkClusterFiles(arguments[1], [&](const std::string& path, TFile& file) {
    HandleCluster(index, indexPath, path, file);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("Varnock", argc, argv, Run);
}
