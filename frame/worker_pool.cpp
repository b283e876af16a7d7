/*
 * Where threads are started, they draw task indexes from one shared atomic counter until it passes
 * the count or a failure lies before the index drawn. Each outcome goes into the slot of its own
 * index, so the slots need no lock, and a second atomic keeps the lowest failed index. The calling
 * thread reads the slots only after joining every thread, then returns or rethrows what the
 * earliest failed task left.
 */
#include "worker_pool.h"

#include "platform.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {

// What a task ended with: its failure, or the exception it threw.
struct TTaskEnd {
  std::optional<TFailure> Failure;
  std::exception_ptr Exception;
};

struct TTaskRun {
  const TTask& Task;
  std::size_t Count = 0;
  std::atomic<std::size_t> Next{0};
  std::atomic<std::size_t> FirstFailed;  // the earliest task that failed; Count while none has
  std::vector<TTaskEnd> Ends;
};

// Lowers FirstFailed to index and never raises it: a failed exchange reloads first, so the loop
// ends once a lower index is there. With 5 noted, a failure of 7 changes nothing and one of 3
// replaces it.
void NoteFailed(TTaskRun& run, std::size_t index) {
  std::size_t first = run.FirstFailed.load();
  while (index < first && !run.FirstFailed.compare_exchange_weak(first, index)) {
  }
}

void Serve(TTaskRun& run, std::size_t worker) {
  for (;;) {
    const std::size_t index = run.Next.fetch_add(1);
    // Indexes are drawn in rising order, so later draws would be refused too. An index below the
    // failed one still runs, as it may fail itself: with 4 failed, 3 runs and 5 does not.
    if (index >= run.Count || index > run.FirstFailed.load()) break;
    try {
      if (std::optional<TFailure> failed = run.Task(index, worker)) {
        run.Ends[index].Failure = std::move(failed);
        NoteFailed(run, index);
      }
    } catch (...) {
      run.Ends[index].Exception = std::current_exception();
      NoteFailed(run, index);
    }
  }
}

// Starts the threads that serve workers from first to last (not included),
// each with the interruptions kept away (OsStartThreadsWithoutInterrupts),
// so that an interruption never runs its handler on one of them.
void StartServing(TTaskRun& run, std::size_t first, std::size_t last, std::vector<std::thread>& threads) {
  struct TStart {
    TTaskRun& Run;
    std::size_t First;
    std::size_t Last;
    std::vector<std::thread>& Threads;
  } start{run, first, last, threads};
  threads.reserve(last - first);
  OsStartThreadsWithoutInterrupts(
      [](void* context) {
        TStart& each = *static_cast<TStart*>(context);
        for (std::size_t worker = each.First; worker < each.Last; ++worker)
          each.Threads.emplace_back([&run = each.Run, worker] { Serve(run, worker); });
      },
      &start);
}

// The failure carried from a task, or its exception thrown again.
std::optional<TFailure> Carried(TTaskEnd& end) {
  if (end.Exception) std::rethrow_exception(end.Exception);
  return std::move(end.Failure);
}

}  // namespace

std::size_t WorkersFor(std::size_t count) {
  // The library may report 0 processors, which would put the upper bound of the clamp below its
  // lower one.
  const std::size_t processors = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  return std::clamp<std::size_t>(count / 4, 1, std::min(processors, kMostWorkers));
}

std::optional<TFailure> RunTasks(std::size_t count, std::size_t workers, const TTask& task) {
  if (workers <= 1 || count <= 1) {
    for (std::size_t index = 0; index < count; ++index)
      if (std::optional<TFailure> failed = task(index, 0)) return failed;
    return std::nullopt;
  }
  // Ends has its full size before any thread starts, so that no slot moves while workers write.
  TTaskRun run{task, count, {}, {count}, std::vector<TTaskEnd>(count)};
  std::vector<std::thread> threads;
  StartServing(run, 1, workers, threads);
  Serve(run, 0);
  for (std::thread& thread : threads) thread.join();
  const std::size_t first = run.FirstFailed.load();
  if (first == count) return std::nullopt;
  return Carried(run.Ends[first]);
}

std::optional<TFailure> RunTasksAlongside(std::size_t count, std::size_t workers, const TTask& task,
                                          const std::function<std::optional<TFailure>()>& alongside) {
  TTaskRun run{task, count, {}, {count}, std::vector<TTaskEnd>(count)};
  std::vector<std::thread> threads;
  StartServing(run, 0, std::min(workers, count), threads);
  TTaskEnd own;
  try {
    own.Failure = alongside();
  } catch (...) {
    // Held until the joins below are done: leaving with a thread still joinable would end the
    // program.
    own.Exception = std::current_exception();
  }
  for (std::thread& thread : threads) thread.join();
  if (const std::size_t first = run.FirstFailed.load(); first != count) return Carried(run.Ends[first]);
  return Carried(own);
}
