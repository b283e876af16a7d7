// Numbered tasks run on a few threads at once, the calling one among them;
// what a task fails with is carried back to the calling thread, which is
// given the earliest task's failure as if the tasks had run in order. A
// task may share with the others only what it reads, and what it alone
// writes. The threads started keep the interruptions away, so that an
// interruption's handler runs on the program's own thread alone, held back
// there while its steps must not be broken off (platform.h).
#pragma once

#include "outcome.h"

#include <cstddef>
#include <functional>
#include <optional>

// Threads at most for a run of tasks: as many as the processor runs, up to 8.
inline constexpr std::size_t kMostWorkers = 8;

// How many threads serve count tasks that each take a while: one for a few
// tasks, where starting threads costs more than it saves; a thread for
// every 4 tasks beyond that, up to what the processor runs and kMostWorkers.
std::size_t WorkersFor(std::size_t count);

// A task's work on index, on worker; its failure, or none.
using TTask = std::function<std::optional<TFailure>(std::size_t index, std::size_t worker)>;

// Runs task(index, worker) for each index from 0 to count, in that order of
// starting, on workers threads (numbered 0 to workers; the calling thread is
// number 0); a worker's tasks run one after another, so state kept per
// worker needs no lock. A failure in a task (one it returns, or an
// exception) lets no later task start; once the running ones are done, the
// earliest failed task's failure is returned, or its exception thrown again
// on the calling thread. With one worker the tasks run in order on the
// calling thread alone, and stop at the first that fails.
[[nodiscard]] std::optional<TFailure> RunTasks(std::size_t count, std::size_t workers, const TTask& task);

// Runs the tasks as RunTasks does, on workers threads of their own (numbered
// 0 to workers), while the calling thread runs alongside. It counts as the
// task after the last: a failure in it stops no task, and is returned (or
// its exception thrown again) once all are done, when no task failed; a
// task's failure does not stop it.
[[nodiscard]] std::optional<TFailure> RunTasksAlongside(std::size_t count, std::size_t workers, const TTask& task,
                                                        const std::function<std::optional<TFailure>()>& alongside);
