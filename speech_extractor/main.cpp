// Tollwen: expands every stored sample of the speech cluster files that match
// a mask into a plain WAVE file of its own.
#include "clu_header.h"
#include "console.h"
#include "extract_samples.h"
#include "run.h"
#include "walker.h"

namespace {

void HandleSpeechCluster(TCLUHeader& header, const std::string& path, TFile& file) {
  if (!ReadCLUHeader(file, header)) {
    PrintPath(path);
    Print(" is not a valid speech CLU file.");
    EndLine();
    return;
  }
  Print("Extracting from ");
  PrintPath(path);
  Print(" ...");
  EndLine();
  ExtractSamples(header, file);
}

int Run(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) {
    Print("Incorrect number of parameters.");
    EndLine();
    return 0;
  }
  // The header of the speech cluster file being handled, replaced for each file.
  TCLUHeader header;
  WalkClusterFiles(arguments[0], [&header](const std::string& path, TFile& file) {
    HandleSpeechCluster(header, path, file);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("Tollwen", argc, argv, Run);
}
