// The worker pool: every task runs once, a worker's tasks one after another;
// the earliest task's failure is the one that comes back, also when later
// ones fail first; Fail on a worker is reported by the calling thread; work
// alongside the tasks, whose failure comes after theirs; and writes and
// copies at positions from several threads into one file. Run under
// ThreadSanitizer in CI.
#include "copy.h"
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

// The calling thread's work runs while the tasks do (it sees every task end
// before it does), every task runs once, and a task's failure is the one that
// comes back over that of the work alongside, which comes back when no task
// fails.
TEST(WorkerPool, RunsWorkAlongsideTheTasksAndReportsItsFailureAfterTheirs) {
  constexpr std::size_t kTasks = 40;
  constexpr int kPatience = 50'000'000;  // yields before giving up on the other side, so a fault cannot hang
  for (const int failing : {-1, 7}) {
    SCOPED_TRACE("task " + std::to_string(failing) + " fails");
    std::vector<std::atomic<int>> runs(kTasks);
    std::atomic<bool> started{false};
    // The tasks that run whatever the timing: all, or those up to the failed one.
    const std::size_t bound = failing < 0 ? kTasks : static_cast<std::size_t>(failing) + 1;
    std::atomic<std::size_t> ended{0};  // of those
    bool sawTasksEnd = false;
    std::atomic<int> outOfRange{0};
    try {
      RunTasksAlongside(
          kTasks, 4,
          [&](std::size_t index, std::size_t worker) {
            if (worker >= 4) ++outOfRange;
            for (int spin = 0; spin < kPatience && !started.load(); ++spin) std::this_thread::yield();
            ++runs[index];
            if (index < bound) ++ended;
            if (static_cast<int>(index) == failing) throw std::runtime_error("task");
          },
          [&] {
            started = true;
            for (int spin = 0; spin < kPatience && ended.load() < bound; ++spin) std::this_thread::yield();
            sawTasksEnd = ended.load() == bound;
            throw std::runtime_error("alongside");
          });
      ADD_FAILURE() << "no exception came back";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), failing < 0 ? "alongside" : "task");
    }
    EXPECT_TRUE(sawTasksEnd) << "the work alongside did not run while the tasks ran";
    EXPECT_EQ(outOfRange.load(), 0);
    for (std::size_t index = 0; index < bound; ++index) EXPECT_EQ(runs[index].load(), 1) << index;
  }
}

// Fail in the work alongside is reported on the calling thread once the
// tasks are done.
TEST(WorkerPool, ReportsAFailureAlongsideOnceTheTasksAreDone) {
  static std::atomic<std::size_t> doneAtEnd{0};
  std::atomic<std::size_t> done{0};
  static std::atomic<std::size_t>* counter = nullptr;
  counter = &done;
  doneAtEnd = 0;
  SetFailureEnding([] {
    doneAtEnd = counter->load();
    throw TEnded{};
  });
  bool ended = false;
  try {
    RunTasksAlongside(
        32, 4, [&](std::size_t, std::size_t) { ++done; }, [] { Fail("write", "alongside", "made up for the test"); });
  } catch (const TEnded&) {
    ended = true;
  }
  SetFailureEnding(nullptr);
  EXPECT_TRUE(ended) << "the failure was not reported";
  EXPECT_EQ(doneAtEnd.load(), 32u) << "the failure was reported before the tasks were done";
}

class PositionedWrites : public ScratchDirTest {};

// A copy at positions on the calling thread (through the system where it
// can, with a block smaller than the copy) while 8 threads write the
// stretches between at theirs: the file holds every byte of both, as the
// front-to-back pass of a repack and the writers of its coded samples do.
TEST_F(PositionedWrites, ACopyAtPositionsGoesOnBesideWritesAtTheirs) {
  constexpr std::size_t kStretch = 65536 + 4096;
  constexpr std::size_t kStretches = 48;  // even ones copied, odd ones written
  TBytes source(kStretch * kStretches);
  for (std::size_t at = 0; at < source.size(); ++at) source[at] = static_cast<unsigned char>(at * 7 + at / 251);
  WriteFile("in.bin", source);
  TFile input;
  ASSERT_EQ(OpenForReading(input, InWork("in.bin")), 0);
  TFile output;
  ASSERT_EQ(CreateOutput(output, InWork("out.bin"), {}), 0);
  TCopyBlock block;
  StartCopyBlock(block, 16384);
  std::atomic<int> failed{0};
  RunTasksAlongside(
      kStretches / 2, kMostWorkers,
      [&](std::size_t index, std::size_t) {
        const std::size_t at = (2 * index + 1) * kStretch;
        if (WriteAt(output, at, source.data() + at, kStretch) != 0) ++failed;
      },
      [&] {
        for (std::size_t k = 0; k < kStretches; k += 2)
          CopyBytesAt(input, k * kStretch, output, k * kStretch, kStretch, block, true);
      });
  CloseInput(input);
  ASSERT_EQ(CloseFile(output), 0);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_TRUE(ReadFile("out.bin") == source) << "the file does not hold every stretch";
}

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
