#include "worker_pool.h"

#include "fail.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {

struct TTaskRun {
  const std::function<void(std::size_t, std::size_t)>& Task;
  std::size_t Count = 0;
  std::atomic<std::size_t> Next{0};
  std::atomic<std::size_t> FirstFailed;  // the earliest task that failed; Count while none has
  std::vector<std::exception_ptr> Failures;
};

void Serve(TTaskRun& run, std::size_t worker) {
  DeferFailuresOnThisThread(true);
  for (;;) {
    const std::size_t index = run.Next.fetch_add(1);
    if (index >= run.Count || index > run.FirstFailed.load()) break;
    try {
      run.Task(index, worker);
    } catch (...) {
      run.Failures[index] = std::current_exception();
      std::size_t first = run.FirstFailed.load();
      while (index < first && !run.FirstFailed.compare_exchange_weak(first, index)) {
      }
    }
  }
  DeferFailuresOnThisThread(false);
}

}  // namespace

std::size_t WorkersFor(std::size_t count) {
  const std::size_t processors = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  return std::clamp<std::size_t>(count / 4, 1, std::min(processors, kMostWorkers));
}

void RunTasks(std::size_t count, std::size_t workers, const std::function<void(std::size_t, std::size_t)>& task) {
  if (workers <= 1 || count <= 1) {
    for (std::size_t index = 0; index < count; ++index) task(index, 0);
    return;
  }
  TTaskRun run{task, count, {}, {count}, std::vector<std::exception_ptr>(count)};
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t worker = 1; worker < workers; ++worker) threads.emplace_back([&run, worker] { Serve(run, worker); });
  Serve(run, 0);
  for (std::thread& thread : threads) thread.join();
  const std::size_t first = run.FirstFailed.load();
  if (first == count) return;
  try {
    std::rethrow_exception(run.Failures[first]);
  } catch (const TDeferredFailure& failure) {
    ReportDeferredFailure(failure);
  }
}
