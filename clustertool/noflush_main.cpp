// clustertool with its flushes to the disk turned off, never installed:
// the benchmark times it beside clustertool to show what making a repack
// durable costs, and the transaction tests that stop a repack of 2 000
// files at sampled steps run it, where the flushes would only wait for the
// disk. clustertool itself has no way to turn them off.
#include "program_run.h"
#include "run.h"

int main(int argc, char** argv) {
  TurnOffFlushes();
  return RunTool("clustertool", argc, argv, RunClustertool);
}
