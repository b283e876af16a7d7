// Varnock: copies every resource of the cluster files that match a mask, as
// listed in a resource index, into files of their own.
#include "arguments.h"
#include "console.h"
#include "extract_resources.h"
#include "fail.h"
#include "rif.h"
#include "walker.h"

#include <new>

namespace {

// The index file stays open, and so denies other writers, for the whole run.
TFile gIndexFile;
TRIFInfo gIndex;
std::string gIndexPath;

void HandleCluster(const std::string& path, TFile& file) {
  const int k = FindCluster(gIndex, path);
  if (k < 0) {
    PrintPath(path);
    Print(" does not match ");
    PrintPath(gIndexPath);
    EndLine();
    return;
  }
  Print("Extracting from ");
  PrintPath(path);
  Print(" ...");
  EndLine();
  ExtractCluster(gIndex, k, file);
}

void Run(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    Print("Incorrect number of parameters.");
    EndLine();
    return;
  }
  gIndexPath = arguments[0];
  if (!OpenForReading(gIndexFile, gIndexPath)) {
    Print("Could not open ");
    PrintPath(gIndexPath);
    EndLine();
    return;
  }
  if (!ReadRIF(gIndexFile, gIndex)) {
    PrintPath(gIndexPath);
    Print(" is not a valid RIF file");
    EndLine();
    return;
  }
  WalkClusterFiles(arguments[1], HandleCluster);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("Varnock");
  OsInitProcess();
  try {
    Run(CommandLineArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    Fail("allocate", gIndexPath, kOutOfMemory);
  }
  FlushOutput();
  return 0;
}
