// The floor of a workload: creates the files the tool writes, in its order,
// and writes their bytes from memory, reading no input file. The file list
// and the source bytes are made first; only the writing is timed. Prints the
// seconds, the number of files and the bytes written, on one line.
//
// The bytes come from a source far larger than the processor's caches, read
// once front to back as the tool reads its input from the page cache: the
// cost of any program that must bring the bytes from memory. With --hot
// they come from one cache-sized piece instead, written again and again,
// which no program that reads its input can match: a floor under the floor.
#include "workloads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 16;     // bytes per write
constexpr std::size_t kSource = std::size_t{256} << 20;  // well beyond any last-level cache

}  // namespace

int main(int argc, char** argv) {
  TWorkload workload{};
  const bool hot = argc == 3 && std::strcmp(argv[2], "--hot") == 0;
  if ((argc != 2 && !hot) || !ParseWorkload(argv[1], workload)) {
    std::fprintf(stderr,
                 "usage: bench_floor WORKLOAD [--hot]\n"
                 "WORKLOAD: large|medium|small|speech|entries|longspeech|clusters[:DIVIDER],\n"
                 "or speech|entries|clusters*MULTIPLIER\n");
    return 2;
  }
  const std::vector<TOutputFile> outputs = ExpectedOutputs(workload);
  // Every page of the source is touched here, so none is faulted in while timed.
  const TBytes source = PseudoRandomBytes(hot ? kPiece : kSource, 5);

  std::uint64_t total = 0;
  std::size_t at = 0;  // where the next piece starts in the source
  const auto start = std::chrono::steady_clock::now();
  for (const TOutputFile& file : outputs) {
    const int fd = open(file.Name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    for (std::uint64_t done = 0; done < file.Size;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file.Size - done));
      if (at + piece > source.size()) at = 0;
      const ssize_t n = write(fd, source.data() + at, piece);
      if (n <= 0) return 1;
      done += static_cast<std::uint64_t>(n);
      at += static_cast<std::size_t>(n);
    }
    total += file.Size;
    if (close(fd) != 0) return 1;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %zu %llu\n", elapsed.count(), outputs.size(), static_cast<unsigned long long>(total));
  return 0;
}
