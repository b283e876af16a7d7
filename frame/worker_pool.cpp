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

void NoteFailed(TTaskRun& run, std::size_t index) {
  std::size_t first = run.FirstFailed.load();
  while (index < first && !run.FirstFailed.compare_exchange_weak(first, index)) {
  }
}

void Serve(TTaskRun& run, std::size_t worker) {
  for (;;) {
    const std::size_t index = run.Next.fetch_add(1);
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

// The failure carried from a task, or its exception thrown again.
std::optional<TFailure> Carried(TTaskEnd& end) {
  if (end.Exception) std::rethrow_exception(end.Exception);
  return std::move(end.Failure);
}

}  // namespace

std::size_t WorkersFor(std::size_t count) {
  const std::size_t processors = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  return std::clamp<std::size_t>(count / 4, 1, std::min(processors, kMostWorkers));
}

std::optional<TFailure> RunTasks(std::size_t count, std::size_t workers, const TTask& task) {
  if (workers <= 1 || count <= 1) {
    for (std::size_t index = 0; index < count; ++index)
      if (std::optional<TFailure> failed = task(index, 0)) return failed;
    return std::nullopt;
  }
  TTaskRun run{task, count, {}, {count}, std::vector<TTaskEnd>(count)};
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t worker = 1; worker < workers; ++worker)
    threads.push_back(OsStartThread([&run, worker] { Serve(run, worker); }));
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
  const std::size_t started = std::min(workers, count);
  threads.reserve(started);
  for (std::size_t worker = 0; worker < started; ++worker)
    threads.push_back(OsStartThread([&run, worker] { Serve(run, worker); }));
  TTaskEnd own;
  try {
    own.Failure = alongside();
  } catch (...) {
    own.Exception = std::current_exception();
  }
  for (std::thread& thread : threads) thread.join();
  if (const std::size_t first = run.FirstFailed.load(); first != count) return Carried(run.Ends[first]);
  return Carried(own);
}
