// The copy of one resource into a file of its own, through the 64 KiB block
// and inside the system, for resource sizes around the size from which
// Varnock copies inside the system and above: copy_bench FOLDER [ROUNDS].
//
// Writes FOLDER/input (512 MiB, left in the page cache), then for each size
// copies consecutive resources of that size into new files of FOLDER/out, as
// Varnock does (create, copy, close), in three ways: through the block,
// inside the system in calls of the block's size (as Varnock does), and
// inside the system in calls of 8 MiB. Each round runs each way once, the
// order changing from round to round so that no way always goes first; the
// files are removed between the timed runs. Prints, per size, the median
// microseconds per resource of each way and the medians over the rounds of
// the ratios of their times within a round.
#include "copy.h"
#include "fail.h"
#include "file_or_fail.h"
#include "workloads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = std::size_t{1} << 16;         // Varnock's block
constexpr std::size_t kLargeCall = std::size_t{8} << 20;     // the larger system call tried
constexpr std::uint64_t kInput = std::uint64_t{512} << 20;   // bytes of the input
constexpr std::uint64_t kPerRun = std::uint64_t{256} << 20;  // bytes copied per timed run, at most
constexpr std::size_t kMaxFiles = 4000;                      // files per timed run, at most

struct TWay {
  const char* Name;
  std::size_t Block;
  bool ViaSystem;
};

constexpr TWay kWays[] = {{"block", kBlock, false}, {"system", kBlock, true}, {"system 8M", kLargeCall, true}};
constexpr int kWayCount = 3;

// The six orders of the three ways, one per round in turn.
constexpr int kOrders[6][kWayCount] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds to copy count resources of size bytes from the start of input into
// files of their own in folder.
double CopyRun(TFile& input, const fs::path& folder, std::uint64_t size, std::size_t count, const TWay& way) {
  TCopyBlock block;
  StartCopyBlock(block, way.Block);
  SeekToOffset(input, 0);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    TFile output;
    CreateOutputFile(output, (folder / std::to_string(i)).string(), TOpenInputs{});
    CopyBytes(input, output, size, block, way.ViaSystem);
    CloseOutput(output);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

void Run(const fs::path& folder, int rounds) {
  fs::create_directories(folder);
  const std::string inputPath = (folder / "input").string();
  {
    TFile input;
    CreateOutputFile(input, inputPath, TOpenInputs{});
    const TBytes piece = PseudoRandomBytes(1 << 20, 17);
    for (std::uint64_t done = 0; done < kInput; done += piece.size()) WriteAll(input, piece.data(), piece.size());
    CloseOutput(input);
  }
  // The input written out, so that its write-back does not fall into a timed run.
  if (std::system("sync") != 0) std::fprintf(stderr, "copy_bench: sync failed; going on\n");
  TFile input;
  if (OpenForReading(input, inputPath) != 0) {
    std::fprintf(stderr, "copy_bench: cannot open %s\n", inputPath.c_str());
    std::exit(1);
  }
  const fs::path out = folder / "out";
  std::printf("%9s %6s %10s %10s %12s %14s %16s\n", "size", "files", "block us", "system us", "system 8M us",
              "system/block", "8M/system");
  for (const std::uint64_t size :
       {4096u, 8192u, 16384u, 32768u, 49152u, 65536u, 98304u, 131072u, 262144u, 1048576u, 4194304u, 67108864u}) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxFiles, kPerRun / size));
    std::vector<double> perFile[kWayCount], systemToBlock, largeToSystem;
    for (int round = -1; round < rounds; ++round) {  // round -1 warms up
      double seconds[kWayCount] = {};
      for (const int way : kOrders[(round + 6) % 6]) {
        fs::remove_all(out);
        fs::create_directories(out);
        seconds[way] = CopyRun(input, out, size, count, kWays[way]);
      }
      if (round < 0) continue;
      for (int way = 0; way < kWayCount; ++way) perFile[way].push_back(seconds[way] / static_cast<double>(count) * 1e6);
      systemToBlock.push_back(seconds[1] / seconds[0]);
      largeToSystem.push_back(seconds[2] / seconds[1]);
    }
    std::printf("%9llu %6zu %10.2f %10.2f %12.2f %14.3f %16.3f\n", static_cast<unsigned long long>(size), count,
                Median(perFile[0]), Median(perFile[1]), Median(perFile[2]), Median(systemToBlock),
                Median(largeToSystem));
    std::fflush(stdout);
  }
  fs::remove_all(out);
  CloseInput(input);
  fs::remove(inputPath);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 18;
  if ((argc != 2 && argc != 3) || rounds < 1) {
    std::fprintf(stderr, "usage: copy_bench FOLDER [ROUNDS]\n");
    return 2;
  }
  SetProgramName("copy_bench");
  try {
    Run(argv[1], rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "copy_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
