// The worker pool: every task runs once, a worker's tasks one after another;
// the earliest task's failure is the one that comes back, also when later
// ones fail first; Fail on a worker is reported by the calling thread; and
// writes at positions from several threads into one file. Run under
// ThreadSanitizer in CI.
#include "fail.h"
#include "file.h"
#include "scratch_dir.h"
#include "worker_pool.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TEnded {};

TEST(WorkerPool, RunsEveryTaskOnceAndEachWorkersTasksInTurn) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{3}, kMostWorkers}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    constexpr std::size_t kTasks = 500;
    std::vector<std::atomic<int>> runs(kTasks);
    std::vector<std::atomic<bool>> busy(workers);
    std::vector<std::size_t> perWorker(workers, 0);  // written by its worker alone
    std::atomic<int> overlaps{0};
    std::atomic<int> outOfRange{0};
    RunTasks(kTasks, workers, [&](std::size_t index, std::size_t worker) {
      if (worker >= workers) {
        ++outOfRange;
        return;
      }
      if (busy[worker].exchange(true)) ++overlaps;
      ++runs[index];
      ++perWorker[worker];
      busy[worker] = false;
    });
    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    std::size_t total = 0;
    for (const std::size_t count : perWorker) total += count;
    EXPECT_EQ(total, kTasks);
    for (std::size_t index = 0; index < kTasks; ++index) EXPECT_EQ(runs[index].load(), 1) << "task " << index;
  }
}

// Tasks 3, 40 and 90 throw, the later ones at once and task 3 only once
// they have: task 3's exception is the one the calling thread gets.
TEST(WorkerPool, ThrowsTheEarliestTasksExceptionAgain) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    std::atomic<int> laterFailed{0};
    try {
      RunTasks(100, workers, [&](std::size_t index, std::size_t) {
        if (index == 40 || index == 90) {
          ++laterFailed;
          throw std::runtime_error("task " + std::to_string(index));
        }
        if (index == 3) {
          // With several workers, wait a moment for the later ones to fail first.
          for (int spin = 0; workers > 1 && spin < 2000 && laterFailed.load() == 0; ++spin) std::this_thread::yield();
          throw std::runtime_error("task 3");
        }
      });
      ADD_FAILURE() << "no exception came back";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "task 3");
    }
  }
}

// Fail on a worker thread is reported on the calling thread, once the
// other workers are done: the run's failure ending is called there.
TEST(WorkerPool, ReportsAFailureOnAWorkerFromTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  static std::atomic<bool> endedOnCaller{false};
  static std::thread::id callerId;
  callerId = caller;
  endedOnCaller = false;
  SetFailureEnding([] {
    endedOnCaller = std::this_thread::get_id() == callerId;
    throw TEnded{};
  });
  std::atomic<int> done{0};
  bool ended = false;
  try {
    RunTasks(64, 4, [&](std::size_t index, std::size_t) {
      if (index == 10) Fail("read", "task-10", "made up for the test");
      ++done;
    });
  } catch (const TEnded&) {
    ended = true;
  }
  SetFailureEnding(nullptr);
  EXPECT_TRUE(ended) << "the failure was not reported";
  EXPECT_TRUE(endedOnCaller.load()) << "the failure was reported on a worker thread";
  EXPECT_GE(done.load(), 10) << "the tasks before the failed one ran";
}

class PositionedWrites : public ScratchDirTest {};

// 8 threads write interleaved stretches of one file at their positions, while
// none moves the stream of another: the file holds every stretch.
TEST_F(PositionedWrites, SeveralThreadsWriteOneFileAtTheirPlaces) {
  TFile file;
  ASSERT_EQ(CreateOutput(file, InWork("out.bin"), {}), 0);
  constexpr std::size_t kStretch = 4099;  // not a whole number of pages
  constexpr std::size_t kStretches = 64;
  std::atomic<int> failed{0};
  RunTasks(kStretches, kMostWorkers, [&](std::size_t index, std::size_t) {
    const std::vector<unsigned char> bytes(kStretch, static_cast<unsigned char>(index + 1));
    if (WriteAt(file, index * kStretch, bytes.data(), bytes.size()) != 0) ++failed;
  });
  ASSERT_EQ(CloseFile(file), 0);
  EXPECT_EQ(failed.load(), 0);
  const TBytes written = ReadFile("out.bin");
  ASSERT_EQ(written.size(), kStretch * kStretches);
  for (std::size_t at = 0; at < written.size(); ++at)
    if (written[at] != static_cast<unsigned char>(at / kStretch + 1)) {
      ADD_FAILURE() << "byte " << at << " is " << int{written[at]};
      break;
    }
}

}  // namespace
