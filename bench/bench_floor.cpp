// The floor of a workload: creates the files the tool writes, in its order,
// and writes their bytes from memory, reading no input. The file list is made
// first; only the writing is timed. Prints the seconds, the number of files
// and the bytes written, on one line.
#include "workloads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  TWorkload workload{};
  if (argc != 2 || !ParseWorkload(argv[1], workload)) {
    std::fprintf(stderr, "usage: bench_floor large|small|speech[:DIVIDER]\n");
    return 2;
  }
  const std::vector<TOutputFile> outputs = ExpectedOutputs(workload);
  // Written in cache-sized pieces, as fast as a copy from memory can go.
  constexpr std::size_t kPiece = 1 << 16;
  const TBytes bytes = PseudoRandomBytes(kPiece, 5);

  std::uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const TOutputFile& file : outputs) {
    const int fd = open(file.Name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    for (std::uint64_t done = 0; done < file.Size;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file.Size - done));
      const ssize_t n = write(fd, bytes.data(), piece);
      if (n <= 0) return 1;
      done += static_cast<std::uint64_t>(n);
    }
    total += file.Size;
    if (close(fd) != 0) return 1;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %zu %llu\n", elapsed.count(), outputs.size(), static_cast<unsigned long long>(total));
  return 0;
}
