/*
 * Hands out task numbers from one atomic counter to several threads, each running Serve until the
 * numbers run out or an earlier task has failed. Failures are stored per task, and FirstFailed
 * keeps the lowest failing number. Both entry points join every thread before they look at the
 * result, then ReportCarried raises the chosen failure on the calling thread.
 */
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
  // One slot per task, sized before the threads start, so workers store failures without a lock.
  std::vector<std::exception_ptr> Failures;
};

void Serve(TTaskRun& run, std::size_t worker) {
  DeferFailuresOnThisThread(true);
  for (;;) {
    const std::size_t index = run.Next.fetch_add(1);
    // Numbers are claimed in rising order, so every task before a failed one has already been
    // claimed and still runs. The earliest failure is therefore found whatever the timing.
    if (index >= run.Count || index > run.FirstFailed.load()) break;
    try {
      run.Task(index, worker);
    } catch (...) {
      run.Failures[index] = std::current_exception();
      std::size_t first = run.FirstFailed.load();
      // A failed exchange reloads first. If tasks 7 and 3 both fail, 3 remains in either order.
      while (index < first && !run.FirstFailed.compare_exchange_weak(first, index)) {
      }
    }
  }
  DeferFailuresOnThisThread(false);
}

// Reports a failure carried from a task as Fail would have, or throws the
// exception again.
[[noreturn]] void ReportCarried(const std::exception_ptr& failure) {
  // Only a TDeferredFailure is caught here; any other exception passes on to the caller.
  try {
    std::rethrow_exception(failure);
  } catch (const TDeferredFailure& deferred) {
    ReportDeferredFailure(deferred);
  }
}

}  // namespace

std::size_t WorkersFor(std::size_t count) {
  // hardware_concurrency may give 0 when the number is unknown.
  const std::size_t processors = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  // On 4 processors, 3 tasks get 1 worker, 12 get 3 and 40 get 4.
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
  ReportCarried(run.Failures[first]);
}

void RunTasksAlongside(std::size_t count, std::size_t workers,
                       const std::function<void(std::size_t, std::size_t)>& task,
                       const std::function<void()>& alongside) {
  TTaskRun run{task, count, {}, {count}, std::vector<std::exception_ptr>(count)};
  std::vector<std::thread> threads;
  // No more threads than tasks; with count 0 none start and only alongside runs.
  const std::size_t started = std::min(workers, count);
  threads.reserve(started);
  for (std::size_t worker = 0; worker < started; ++worker) threads.emplace_back([&run, worker] { Serve(run, worker); });
  std::exception_ptr failed;
  DeferFailuresOnThisThread(true);
  try {
    alongside();
  } catch (...) {
    // Held until the threads are joined, since destroying a joinable std::thread terminates the
    // program.
    failed = std::current_exception();
  }
  DeferFailuresOnThisThread(false);
  for (std::thread& thread : threads) thread.join();
  if (const std::size_t first = run.FirstFailed.load(); first != count) ReportCarried(run.Failures[first]);
  if (failed) ReportCarried(failed);
}
