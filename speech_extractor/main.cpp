// Tollwen: expands every stored sample of the speech cluster files that match
// a mask into a plain WAVE file of its own.
#include "arguments.h"
#include "clu_header.h"
#include "console.h"
#include "fail.h"
#include "extract_samples.h"
#include "walker.h"

#include <new>

namespace {

// The header of the speech cluster file being handled, replaced for each file.
TCLUHeader gHeader;

void HandleSpeechCluster(const std::string& path, TFile& file) {
  if (!ReadCLUHeader(file, gHeader)) {
    PrintPath(path);
    Print(" is not a valid speech CLU file.");
    EndLine();
    return;
  }
  Print("Extracting from ");
  PrintPath(path);
  Print(" ...");
  EndLine();
  ExtractSamples(gHeader, file);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("Tollwen");
  OsInitProcess();
  try {
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    if (arguments.size() != 1) {
      Print("Incorrect number of parameters.");
      EndLine();
    } else {
      WalkClusterFiles(arguments[0], HandleSpeechCluster);
    }
  } catch (const std::bad_alloc&) {
    Fail("allocate", "memory", kOutOfMemory);
  }
  FlushOutput();
  return 0;
}
