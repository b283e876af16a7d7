// clustertool: lists and checks resource archives, and rebuilds them with
// replaced resources, the way back from what Varnock extracts; lists speech
// clusters and rebuilds them with replaced samples, the way back from Tollwen.
#include "program_run.h"
#include "run.h"

int main(int argc, char** argv) {
  return RunTool("clustertool", argc, argv, RunClustertool);
}
