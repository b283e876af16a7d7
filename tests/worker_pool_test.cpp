// The worker pool: every task runs once, a worker's tasks one after another;
// the earliest task's failure is the one that comes back, also when later
// ones fail first, as a failure returned or as an exception; work
// alongside the tasks, whose failure comes after theirs; and writes and
// copies at positions from several threads into one file; threads of the
// pool that take no interruption. Run under ThreadSanitizer in CI.
#include "copy.h"
#include "fail.h"
#include "file.h"
#include "scratch_dir.h"
#include "worker_pool.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifndef _WIN32
// Whether the calling thread blocks every signal of an interruption.
bool BlocksInterruptions() {
  sigset_t mask;
  sigemptyset(&mask);
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    if (sigismember(&mask, signal) != 1) return false;
  return true;
}

// Every thread the pool starts blocks the interruption signals, so that the
// handler runs on the calling thread, which blocks none of them; the calling
// thread's mask is as it was afterwards.
TEST(WorkerPool, ThreadsItStartsTakeNoInterruption) {
  ASSERT_FALSE(BlocksInterruptions());
  for (const bool alongside : {false, true}) {
    SCOPED_TRACE(alongside ? "alongside" : "among the workers");
    constexpr std::size_t kTasks = 64;
    std::vector<std::atomic<int>> blocked(kTasks);  // 1: blocked, 2: not; on a thread of the pool
    const std::thread::id caller = std::this_thread::get_id();
    const TTask task = [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
      if (std::this_thread::get_id() != caller) blocked[index] = BlocksInterruptions() ? 1 : 2;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // so that every thread gets tasks
      return std::nullopt;
    };
    const std::optional<TFailure> failed =
        alongside ? RunTasksAlongside(kTasks, 4, task, [] { return std::optional<TFailure>(); })
                  : RunTasks(kTasks, 4, task);
    EXPECT_FALSE(failed.has_value());
    int onPool = 0;
    for (std::size_t index = 0; index < kTasks; ++index) {
      EXPECT_NE(blocked[index].load(), 2) << "task " << index << " ran on a thread that takes interruptions";
      onPool += blocked[index].load() == 1 ? 1 : 0;
    }
    EXPECT_GT(onPool, 0) << "no task ran on a thread of the pool";
    EXPECT_FALSE(BlocksInterruptions());
  }
}
#endif

TEST(WorkerPool, RunsEveryTaskOnceAndEachWorkersTasksInTurn) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{3}, kMostWorkers}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    constexpr std::size_t kTasks = 500;
    std::vector<std::atomic<int>> runs(kTasks);
    std::vector<std::atomic<bool>> busy(workers);
    std::vector<std::size_t> perWorker(workers, 0);  // written by its worker alone
    std::atomic<int> overlaps{0};
    std::atomic<int> outOfRange{0};
    const std::optional<TFailure> failed =
        RunTasks(kTasks, workers, [&](std::size_t index, std::size_t worker) -> std::optional<TFailure> {
          if (worker >= workers) {
            ++outOfRange;
            return std::nullopt;
          }
          if (busy[worker].exchange(true)) ++overlaps;
          ++runs[index];
          ++perWorker[worker];
          busy[worker] = false;
          return std::nullopt;
        });
    EXPECT_FALSE(failed.has_value());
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
      (void)RunTasks(100, workers, [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
        if (index == 40 || index == 90) {
          ++laterFailed;
          throw std::runtime_error("task " + std::to_string(index));
        }
        if (index == 3) {
          // With several workers, wait a moment for the later ones to fail first.
          for (int spin = 0; workers > 1 && spin < 2000 && laterFailed.load() == 0; ++spin) std::this_thread::yield();
          throw std::runtime_error("task 3");
        }
        return std::nullopt;
      });
      ADD_FAILURE() << "no exception came back";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "task 3");
    }
  }
}

// Failures returned by tasks: the earliest task's comes back, also when
// later ones fail first, and no task after it starts once it has failed
// (with one worker, none after it runs at all).
TEST(WorkerPool, ReturnsTheEarliestTasksFailure) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    std::atomic<int> laterFailed{0};
    std::atomic<std::size_t> ranAfter{0};
    const std::optional<TFailure> failed =
        RunTasks(200, workers, [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
          if (index == 40 || index == 90) {
            ++laterFailed;
            return FailureAt("read", "task-" + std::to_string(index), "made up for the test");
          }
          if (index == 10) {
            for (int spin = 0; workers > 1 && spin < 2000 && laterFailed.load() == 0; ++spin) std::this_thread::yield();
            return FailureAt("read", "task-10", "made up for the test");
          }
          if (index > 100) ++ranAfter;
          return std::nullopt;
        });
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->Path, "task-10");
    EXPECT_EQ(failed->Operation, "read");
    if (workers == 1) {
      EXPECT_EQ(ranAfter.load(), 0u);
    }
  }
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
      (void)RunTasksAlongside(
          kTasks, 4,
          [&](std::size_t index, std::size_t worker) -> std::optional<TFailure> {
            if (worker >= 4) ++outOfRange;
            for (int spin = 0; spin < kPatience && !started.load(); ++spin) std::this_thread::yield();
            ++runs[index];
            if (index < bound) ++ended;
            if (static_cast<int>(index) == failing) throw std::runtime_error("task");
            return std::nullopt;
          },
          [&]() -> std::optional<TFailure> {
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

// The failure of the work alongside comes back once the tasks are done,
// and a task's failure comes back in its place.
TEST(WorkerPool, ReturnsTheFailureAlongsideOnceTheTasksAreDone) {
  for (const bool taskFails : {false, true}) {
    SCOPED_TRACE(taskFails ? "a task fails too" : "no task fails");
    std::atomic<std::size_t> done{0};
    std::size_t doneAtEnd = 0;
    const std::optional<TFailure> failed = RunTasksAlongside(
        32, 4,
        [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
          ++done;
          if (taskFails && index == 5) return FailureAt("read", "task-5", "made up for the test");
          return std::nullopt;
        },
        [&]() -> std::optional<TFailure> { return FailureAt("write", "alongside", "made up for the test"); });
    doneAtEnd = done.load();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->Path, taskFails ? "task-5" : "alongside");
    if (!taskFails) {
      EXPECT_EQ(doneAtEnd, 32u) << "a task did not run";
    }
  }
}

#ifndef _WIN32
// Which of SIGINT, SIGTERM and SIGHUP the calling thread blocks: 0 none, 3 all.
int BlockedInterrupts() {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGINT) + sigismember(&mask, SIGTERM) + sigismember(&mask, SIGHUP);
}

// Every thread the pool starts blocks the interruption signals, so that the
// system hands an interruption to the program's own thread, where the
// transaction holds it back while its steps must not be broken off; that
// thread's own mask is the same before, during and after the tasks.
TEST(WorkerPool, ItsThreadsKeepTheInterruptionsAway) {
  ASSERT_EQ(BlockedInterrupts(), 0);
  constexpr std::size_t kTasks = 64;
  for (const bool alongside : {false, true}) {
    SCOPED_TRACE(alongside ? "tasks alongside the calling thread's work" : "tasks");
    std::vector<int> blocked(kTasks, -1);  // each written by its task alone
    std::vector<int> onCaller(kTasks, 0);  // not vector<bool>, whose elements share bytes
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> ranOnThread{false};
    const TTask task = [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
      blocked[index] = BlockedInterrupts();
      onCaller[index] = std::this_thread::get_id() == caller ? 1 : 0;
      if (!onCaller[index]) ranOnThread = true;
      // The calling thread leaves tasks to the pool's, so that some run there.
      for (int spin = 0; spin < 50'000'000 && onCaller[index] && !ranOnThread.load(); ++spin) std::this_thread::yield();
      return std::nullopt;
    };
    int callerBlocked = -1;
    const std::optional<TFailure> failed = alongside ? RunTasksAlongside(kTasks, 4, task,
                                                                         [&]() -> std::optional<TFailure> {
                                                                           callerBlocked = BlockedInterrupts();
                                                                           return std::nullopt;
                                                                         })
                                                     : RunTasks(kTasks, 4, task);
    EXPECT_FALSE(failed.has_value());
    std::size_t onThreads = 0;
    for (std::size_t index = 0; index < kTasks; ++index) {
      EXPECT_EQ(blocked[index], onCaller[index] ? 0 : 3) << "task " << index;
      if (onCaller[index] == 0) ++onThreads;
    }
    EXPECT_GT(onThreads, 0u) << "no task ran on a thread of the pool";
    if (alongside) {
      EXPECT_EQ(callerBlocked, 0);
    }
    EXPECT_EQ(BlockedInterrupts(), 0);
  }
}
#endif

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
  const std::optional<TFailure> copied = RunTasksAlongside(
      kStretches / 2, kMostWorkers,
      [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
        const std::size_t at = (2 * index + 1) * kStretch;
        if (WriteAt(output, at, source.data() + at, kStretch) != 0) ++failed;
        return std::nullopt;
      },
      [&]() -> std::optional<TFailure> {
        for (std::size_t k = 0; k < kStretches; k += 2)
          if (auto step = TryCopyBytesAt(input, k * kStretch, output, k * kStretch, kStretch, block, true)) return step;
        return std::nullopt;
      });
  EXPECT_FALSE(copied.has_value());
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
  const std::optional<TFailure> written =
      RunTasks(kStretches, kMostWorkers, [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
        const std::vector<unsigned char> bytes(kStretch, static_cast<unsigned char>(index + 1));
        if (WriteAt(file, index * kStretch, bytes.data(), bytes.size()) != 0) ++failed;
        return std::nullopt;
      });
  EXPECT_FALSE(written.has_value());
  ASSERT_EQ(CloseFile(file), 0);
  EXPECT_EQ(failed.load(), 0);
  const TBytes bytes = ReadFile("out.bin");
  ASSERT_EQ(bytes.size(), kStretch * kStretches);
  for (std::size_t at = 0; at < bytes.size(); ++at)
    if (bytes[at] != static_cast<unsigned char>(at / kStretch + 1)) {
      ADD_FAILURE() << "byte " << at << " is " << int{bytes[at]};
      break;
    }
}

}  // namespace
