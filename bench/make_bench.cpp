// Writes a benchmark workload: make_bench WORKLOAD FOLDER, WORKLOAD being
// large|medium|small|speech|entries|longspeech|clusters[:DIVIDER], or
// speech|entries|clusters*MULTIPLIER.
#include "workloads.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  TWorkload workload{};
  // The count is tested first, so argv[1] is parsed only when both arguments are there. Bad
  // arguments exit with 2, before anything is written.
  if (argc != 3 || !ParseWorkload(argv[1], workload)) {
    std::fprintf(stderr,
                 "usage: make_bench WORKLOAD FOLDER\n"
                 "WORKLOAD: large|medium|small|speech|entries|longspeech|clusters[:DIVIDER],\n"
                 "or speech|entries|clusters*MULTIPLIER\n");
    return 2;
  }
  try {
    // Exceptions, such as a folder that cannot be created, end in a message and exit status 1;
    // files already written stay.
    WriteWorkload(workload, argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
