#include "sample_pipeline.h"

#include "copy.h"
#include "file_steps.h"
#include "progress.h"
#include "replacement_coding.h"
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::size_t kLargestHeldImage = kImagesHeld / 4;
constexpr std::size_t kNoWorker = ~std::size_t{0};
// Bytes gathered for one write: writes of 4 MiB of new bytes were at times
// three times as slow, the system then seeking larger pieces of memory.
constexpr std::size_t kGatherBlock = std::size_t{1} << 20;
// Runs of the original that the system copies: shorter ones go faster
// gathered with the images into the large writes (between images of a
// compact layout the system's copy of each run, with a write of its own for
// each image, takes half as long again), and a long one gains only where
// the file system shares the blocks.
constexpr std::uint64_t kLongRun = kProgressStep;

bool IsLarge(const TSampleReplacement& replacement) {
  return replacement.StoredSize > kLargestHeldImage;
}

// A task's stored image, on its way from its worker to the writer.
struct TImage {
  std::vector<std::uint8_t> Bytes;  // held until written
  bool Ready = false;               // Bytes are whole
  bool Placed = false;              // a large one's Position in the new file is known
  std::uint64_t Position = 0;
  std::size_t Worker = kNoWorker;  // that made it, or waits to write it
};

// What the workers and the writer share. Checked is read without the
// mutex; everything else of a task's is changed and read under it.
struct TPipeline {
  TPipeline(const TSpeechSource& source, const TSpeechWriting& writing)
      : Source(source),
        Writing(writing),
        Shared{source.Cluster, source.Header, source.ClusterSize, source.Groups, source.FormatChanges} {}

  const TSpeechSource& Source;
  const TSpeechWriting& Writing;
  TCheckShared Shared;
  std::vector<TCheckWorker> Workers;
  std::vector<TSampleReplacement*> Order;  // the tasks, in the order the plan comes to them
  std::unordered_map<const TSampleReplacement*, std::size_t> TaskOf;
  std::vector<std::vector<std::string>> Lines;  // each task's problem lines
  std::unique_ptr<std::atomic<bool>[]> Checked;
  std::vector<TImage> Images;
  std::vector<TFileStep> ImageFailures;  // each task's
  std::vector<std::size_t> HeldBytes;    // each worker's, of images not yet written
  std::mutex Mutex;
  // Each thread waits on one of its own, so that a change wakes only the
  // thread that waits for it.
  std::condition_variable WriterChanged;
  std::unique_ptr<std::condition_variable[]> WorkerChanged;  // by worker
  std::atomic<bool> Abandoned{false};  // nothing more is written: a problem was found, or the writing failed
  std::atomic<bool> Stopped{false};    // a failure ends the run
};

// Makes a change under the mutex; wakes the writer, or the given worker.
template <class TChange>
void Change(TPipeline& pipeline, TChange change, std::size_t worker = kNoWorker) {
  {
    const std::lock_guard lock(pipeline.Mutex);
    change();
  }
  if (worker == kNoWorker)
    pipeline.WriterChanged.notify_one();
  else
    pipeline.WorkerChanged[worker].notify_one();
}

// A change that stops the writing: every thread is woken.
template <class TChange>
void ChangeForAll(TPipeline& pipeline, TChange change) {
  {
    const std::lock_guard lock(pipeline.Mutex);
    change();
  }
  pipeline.WriterChanged.notify_one();
  for (std::size_t worker = 0; worker < pipeline.HeldBytes.size(); ++worker)
    pipeline.WorkerChanged[worker].notify_one();
}

// The worker waits until ready() holds, under the mutex; false when the writing stops first.
template <class TReady>
bool WaitUntil(TPipeline& pipeline, std::size_t worker, TReady ready) {
  std::unique_lock lock(pipeline.Mutex);
  pipeline.WorkerChanged[worker].wait(lock, [&] { return ready() || pipeline.Abandoned || pipeline.Stopped; });
  return ready() && !pipeline.Abandoned && !pipeline.Stopped;
}

// The replacements that slots take, each once, by the first slot of their offset.
std::vector<TSampleReplacement*> TaskOrder(const TSlotGroups& groups, TSampleReplacements& set) {
  std::vector<std::pair<std::uint32_t, TSampleReplacement*>> first;
  for (auto& [offset, replacement] : set)
    if (replacement.File.Used)
      first.emplace_back(SlotsOf(groups, groups.Groups[replacement.Group]).front(), &replacement);
  std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TSampleReplacement*> order;
  order.reserve(first.size());
  for (const auto& each : first) order.push_back(each.second);
  return order;
}

// Makes the stored image of a replacement checked without problems, from
// read: into memory, or for a large one into the output at its place once
// the writer has come to it.
TFileStep MakeImage(TPipeline& pipeline, std::size_t task, std::size_t worker, TSampleReplacement& replacement,
                    TReplacementRead& read) {
  if (read.Input.Handle == kNoHandle)
    if (const TOsError error = OpenSampleReplacement(read, replacement); error != 0)
      return OsFailureAt("open", replacement.File.Path, error);
  TImage& image = pipeline.Images[task];
  const std::uint64_t size = replacement.StoredSize;
  if (IsLarge(replacement)) {
    const auto placed = [&] {
      image.Worker = worker;  // for the writer to wake
      return image.Placed;
    };
    if (!WaitUntil(pipeline, worker, placed)) return std::nullopt;
    const std::uint64_t position = image.Position;
    const TFile& output = *pipeline.Writing.Output;
    return WriteStoredImage(read.Input, replacement.File, replacement.Coding, size,
                            [&](std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
                              return TryWriteAllAt(output, position + at, bytes, count);
                            });
  }
  if (!WaitUntil(pipeline, worker,
                 [&] { return pipeline.HeldBytes[worker] == 0 || pipeline.HeldBytes[worker] + size <= kImagesHeld; }))
    return std::nullopt;
  {
    const std::lock_guard lock(pipeline.Mutex);
    pipeline.HeldBytes[worker] += size;
  }
  std::vector<std::uint8_t> bytes;
  TFileStep failed = WithMemoryOf(replacement.File.Path, [&] {
    bytes.resize(static_cast<std::size_t>(size));
    return TFileStep{};
  });
  if (!failed)
    failed = WriteStoredImage(read.Input, replacement.File, replacement.Coding, size,
                              [&](std::uint64_t at, const std::uint8_t* piece, std::size_t count) -> TFileStep {
                                if (at > bytes.size() || count > bytes.size() - at)
                                  return FailureAt("read", replacement.File.Path, "the file changed during the repack");
                                std::memcpy(bytes.data() + at, piece, count);
                                return std::nullopt;
                              });
  Change(pipeline, [&] {
    if (failed) {
      pipeline.HeldBytes[worker] -= size;
      return;
    }
    image.Bytes = std::move(bytes);
    image.Worker = worker;
    image.Ready = true;
  });
  return failed;
}

// One task: the check of a replacement, unless done already, and with an
// output its image. A problem found, or a failure of the image, stops the
// writing; the checks go on, so that every problem is found.
TFileStep RunTask(TPipeline& pipeline, std::size_t task, std::size_t worker) {
  if (pipeline.Stopped) return std::nullopt;
  TSampleReplacement& replacement = *pipeline.Order[task];
  TReplacementRead read;
  if (!pipeline.Writing.Checked) {
    TCheckWorker& state = pipeline.Workers[worker];
    const std::uint64_t firstChoice = state.Choices->Count;
    const bool held = replacement.Held.Handle != kNoHandle;
    if (auto failed = CheckSampleReplacement(pipeline.Shared, state, replacement, read, pipeline.Lines[task])) {
      ChangeForAll(pipeline, [&] { pipeline.Stopped = true; });
      return failed;
    }
    const bool problems = !pipeline.Lines[task].empty();
    const auto checked = [&] {
      if (problems) pipeline.Abandoned = true;
      pipeline.Checked[task] = true;
    };
    if (problems)
      ChangeForAll(pipeline, checked);
    else
      Change(pipeline, checked);
    if (pipeline.Writing.Output == nullptr) {
      // The file and the choices are kept for the writing after all the checks.
      if (held && read.Input.Handle != kNoHandle) {
        replacement.Held.Handle = std::exchange(read.Input.Handle, kNoHandle);
        replacement.Held.Position = read.Input.Position;
      }
      CloseInput(read.Input);
      return std::nullopt;
    }
    if (!problems && !replacement.Unchanged && !pipeline.Abandoned) {
      TFileStep failed = MakeImage(pipeline, task, worker, replacement, read);
      // Its choices served their one image; those of the next replacement take their room.
      if (TFileStep dropped = KeepChoices(*state.Choices, firstChoice); dropped && !failed) failed = std::move(dropped);
      if (failed)
        ChangeForAll(pipeline, [&] {
          pipeline.ImageFailures[task] = std::move(failed);
          pipeline.Abandoned = true;
        });
    }
    CloseInput(read.Input);
    return std::nullopt;
  }
  if (!replacement.Unchanged && !pipeline.Abandoned)
    if (TFileStep failed = MakeImage(pipeline, task, worker, replacement, read))
      ChangeForAll(pipeline, [&] {
        pipeline.ImageFailures[task] = std::move(failed);
        pipeline.Abandoned = true;
      });
  CloseInput(read.Input);
  return std::nullopt;
}

// A long run of the original, to be copied inside the system.
struct TRunCopy {
  std::uint64_t Offset = 0;
  std::uint64_t Position = 0;
  std::uint64_t Count = 0;
};

// The writer, on the calling thread: the new file front to back.
struct TWriter {
  TPipeline& Pipeline;
  TFile& Output;
  TCopyBlock Gathered;          // bytes gathered for one write
  TCopyBlock Copying;           // for the system's copies, and their reads and writes where it cannot copy
  std::deque<TRunCopy> Copies;  // long runs put but not yet copied, in order
  std::uint64_t At = 0;         // where the gathered bytes go: every byte before is put
  std::size_t Held = 0;         // bytes gathered
  TProgress Progress;
  bool ProgressStarted = false;  // once the plan's size is known
  std::uint64_t Unshown = 0;     // bytes written before
};

void Advance(TWriter& writer, std::uint64_t bytes) {
  if (writer.ProgressStarted)
    AdvanceProgress(writer.Progress, bytes);
  else
    writer.Unshown += bytes;
}

TFileStep Flush(TWriter& writer) {
  if (writer.Held == 0) return std::nullopt;
  if (auto failed = TryWriteAllAt(writer.Output, writer.At, writer.Gathered.Bytes.get(), writer.Held)) return failed;
  Advance(writer, writer.Held);
  writer.At += writer.Held;
  writer.Held = 0;
  return std::nullopt;
}

TFileStep Gather(TWriter& writer, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t take = std::min(count, writer.Gathered.Size - writer.Held);
    std::memcpy(writer.Gathered.Bytes.get() + writer.Held, bytes, take);
    writer.Held += take;
    bytes += take;
    count -= take;
    if (writer.Held == writer.Gathered.Size)
      if (auto failed = Flush(writer)) return failed;
  }
  return std::nullopt;
}

// Copies a piece of the first long run waiting.
TFileStep CopySome(TWriter& writer) {
  TRunCopy& run = writer.Copies.front();
  const std::uint64_t step = std::min(run.Count, kProgressStep);
  if (auto failed = TryCopyBytesAt(writer.Pipeline.Source.Cluster, run.Offset, writer.Output, run.Position, step,
                                   writer.Copying, true))
    return failed;
  Advance(writer, step);
  run.Offset += step;
  run.Position += step;
  run.Count -= step;
  if (run.Count == 0) writer.Copies.pop_front();
  return std::nullopt;
}

// Waits until ready() holds (under the mutex), copying long runs meanwhile;
// ready tells whether it does, or the writing stopped first.
template <class TReady>
TFileStep WaitCopying(TWriter& writer, TReady test, bool& ready) {
  TPipeline& pipeline = writer.Pipeline;
  for (;;) {
    {
      std::unique_lock lock(pipeline.Mutex);
      const auto settled = [&] { return test() || pipeline.Abandoned || pipeline.Stopped; };
      if (writer.Copies.empty()) pipeline.WriterChanged.wait(lock, settled);
      if (settled()) {
        ready = test() && !pipeline.Abandoned && !pipeline.Stopped;
        return std::nullopt;
      }
    }
    if (auto failed = CopySome(writer)) return failed;
  }
}

// Count bytes of the original from offset: read into the block, or, for a
// long run that keeps its place within a page, copied inside the system
// later, while the writer waits for the workers.
TFileStep PutOriginal(TWriter& writer, std::uint64_t offset, std::uint64_t count) {
  if (writer.Copying.SystemCopy && count >= kLongRun && KeepsPagePlace(offset, writer.At + writer.Held)) {
    if (auto failed = Flush(writer)) return failed;
    writer.Copies.push_back({offset, writer.At, count});
    writer.At += count;
    return std::nullopt;
  }
  while (count > 0) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, writer.Gathered.Size - writer.Held));
    if (auto failed =
            TryReadAllAt(writer.Pipeline.Source.Cluster, offset, writer.Gathered.Bytes.get() + writer.Held, take))
      return failed;
    writer.Held += take;
    offset += take;
    count -= take;
    if (writer.Held == writer.Gathered.Size)
      if (auto failed = Flush(writer)) return failed;
  }
  return std::nullopt;
}

// A coded sample: its image gathered from memory once its worker has made
// it, or a large one's place handed to its worker.
TFileStep PutCoded(TWriter& writer, const TFilePiece& piece) {
  TPipeline& pipeline = writer.Pipeline;
  const std::size_t task = pipeline.TaskOf.at(piece.Sample);
  TImage& image = pipeline.Images[task];
  if (IsLarge(*piece.Sample)) {
    if (auto failed = Flush(writer)) return failed;
    std::size_t waiting = kNoWorker;
    {
      const std::lock_guard lock(pipeline.Mutex);
      image.Position = writer.At;
      image.Placed = true;
      waiting = image.Worker;
    }
    // A worker not yet waiting finds it placed when it comes to wait.
    if (waiting != kNoWorker) pipeline.WorkerChanged[waiting].notify_one();
    writer.At += piece.Count;
    return std::nullopt;
  }
  bool ready = false;
  if (auto failed = WaitCopying(
          writer, [&] { return image.Ready; }, ready))
    return failed;
  if (!ready) return std::nullopt;
  if (auto failed = Gather(writer, image.Bytes.data(), image.Bytes.size())) return failed;
  std::vector<std::uint8_t> done;
  Change(
      pipeline,
      [&] {
        done = std::move(image.Bytes);
        pipeline.HeldBytes[image.Worker] -= done.size();
      },
      image.Worker);
  return std::nullopt;
}

// Writes the plan as it grows, up to its end or until the writing stops;
// planned tells whether every slot is planned. A failure of the writing is
// kept in failed; memory for the plan that runs out is returned.
TFileStep WriteAlong(TWriter& writer, TSpeechPlanning& planning, bool& planned, TFileStep& failed) {
  TPipeline& pipeline = writer.Pipeline;
  const TCheckedTest checked = [&pipeline](const TSampleReplacement& replacement) {
    return pipeline.Checked[pipeline.TaskOf.at(&replacement)].load();
  };
  const auto stopping = [&] { return pipeline.Abandoned || pipeline.Stopped; };
  const auto stop = [&](TFileStep failure) {
    failed = std::move(failure);
    ChangeForAll(pipeline, [&] { pipeline.Abandoned = true; });
  };
  std::size_t written = 0;  // pieces
  while (!stopping()) {
    bool done = false;
    if (auto outOfMemory = WithMemoryOf("the plan of " + pipeline.Source.Path, [&] {
          done = PlanNextSlots(planning, checked);
          return TFileStep{};
        })) {
      ChangeForAll(pipeline, [&] { pipeline.Stopped = true; });
      return outOfMemory;
    }
    // The last piece may still grow, until every slot is planned.
    const std::vector<TFilePiece>& pieces = planning.Plan.Output.Pieces;
    for (const std::size_t last = done ? pieces.size() : pieces.size() - 1; written < last && !stopping(); ++written) {
      const TFilePiece& piece = pieces[written];
      TFileStep putFailed = piece.Source == TPieceSource::Original ? PutOriginal(writer, piece.Offset, piece.Count)
                                                                   : PutCoded(writer, piece);
      if (putFailed) stop(std::move(putFailed));
    }
    if (stopping()) break;
    if (done) {
      planned = true;
      StartProgress(writer.Progress, writer.Pipeline.Writing.Progress.Shown, writer.Pipeline.Writing.Progress.Label,
                    planning.Plan.Output.Size);
      writer.ProgressStarted = true;
      AdvanceProgress(writer.Progress, writer.Unshown);
      while (!writer.Copies.empty() && !stopping())
        if (auto copyFailed = CopySome(writer)) stop(std::move(copyFailed));
      if (!stopping())
        if (auto flushFailed = Flush(writer)) stop(std::move(flushFailed));
      break;
    }
    // The next slot waits for the check of its replacement.
    const std::size_t task = pipeline.TaskOf.at(planning.Replacement[planning.Groups->GroupOf[planning.NextSlot]]);
    bool ready = false;
    if (auto waitFailed = WaitCopying(
            writer, [&] { return pipeline.Checked[task].load(); }, ready))
      stop(std::move(waitFailed));
  }
  return std::nullopt;
}

}  // namespace

TFileStep CheckAndWriteSpeech(const TSpeechSource& source, const TSpeechWriting& writing, TChoiceStores& choices,
                              TSampleReplacements& set, TSpeechOutcome& outcome, std::vector<std::string>& problems) {
  TPipeline pipeline(source, writing);
  pipeline.Order = TaskOrder(source.Groups, set);
  const std::size_t tasks = pipeline.Order.size();
  for (std::size_t task = 0; task < tasks; ++task) pipeline.TaskOf.emplace(pipeline.Order[task], task);
  pipeline.Lines.resize(tasks);
  pipeline.Checked = std::make_unique<std::atomic<bool>[]>(tasks);
  for (std::size_t task = 0; task < tasks; ++task) pipeline.Checked[task] = writing.Checked;
  pipeline.Images.resize(tasks);
  pipeline.ImageFailures.resize(tasks);
  const std::size_t workers = WorkersFor(tasks);
  pipeline.HeldBytes.assign(workers, 0);
  pipeline.WorkerChanged = std::make_unique<std::condition_variable[]>(workers);
  if (!writing.Checked) pipeline.Workers = StartCheckWorkers(workers, choices);
  // An exception stops the others as a failure does, so that none waits for what will not come.
  const auto stoppingOnException = [&pipeline](auto step) {
    try {
      return step();
    } catch (...) {
      ChangeForAll(pipeline, [&] { pipeline.Stopped = true; });
      throw;
    }
  };
  const TTask task = [&](std::size_t index, std::size_t worker) {
    return stoppingOnException([&] { return RunTask(pipeline, index, worker); });
  };

  TSpeechPlanning planning;
  StartSpeechPlan(planning, source.Path, source.Header, source.Groups, source.ClusterSize, source.Layout, set);
  bool planned = false;
  TFileStep writeFailed;
  std::optional<TWriter> writer;
  if (writing.Output == nullptr) {
    if (auto failed = RunTasks(tasks, workers, task)) return failed;
  } else {
    writer.emplace(TWriter{pipeline, *writing.Output, {}, {}, {}, 0, 0, {}, false, 0});
    StartCopyBlock(writer->Gathered, kGatherBlock);
    StartCopyBlock(writer->Copying, kBlockSize);
    if (auto failed = RunTasksAlongside(tasks, workers, task, [&] {
          return stoppingOnException([&] { return WriteAlong(*writer, planning, planned, writeFailed); });
        }))
      return failed;
  }

  bool linesFound = false;
  for (auto& [offset, replacement] : set) {
    if (!replacement.File.Used) continue;
    for (std::string& line : pipeline.Lines[pipeline.TaskOf.at(&replacement)]) {
      problems.push_back(std::move(line));
      linesFound = true;
    }
  }
  std::vector<std::string> planProblems;
  if (auto failed = WithMemoryOf("the plan of " + source.Path, [&] {
        (void)PlanNextSlots(planning, [](const TSampleReplacement&) { return true; });
        outcome.Plan = EndSpeechPlan(planning, planProblems);
        return TFileStep{};
      }))
    return failed;
  for (std::string& line : planProblems) problems.push_back(std::move(line));
  // An image's failure comes first, as if the images had been written first.
  for (TFileStep& each : pipeline.ImageFailures)
    if (each) {
      outcome.WriteFailure = std::move(each);
      break;
    }
  if (!outcome.WriteFailure) outcome.WriteFailure = std::move(writeFailed);
  if (writing.Output == nullptr || !planned || linesFound || outcome.WriteFailure || !planProblems.empty()) {
    if (writer) EndProgress(writer->Progress);
    return std::nullopt;
  }
  // The large images went out from their workers; the patches go over everything.
  std::uint64_t large = 0;
  for (const TSampleReplacement* each : pipeline.Order)
    if (!each->Unchanged && IsLarge(*each)) large += each->StoredSize;
  AdvanceProgress(writer->Progress, large);
  for (const TFilePatch& patch : outcome.Plan.Output.Patches)
    if (auto failed = TryWriteAllAt(*writing.Output, patch.Position, patch.Bytes.data(), patch.Bytes.size())) {
      outcome.WriteFailure = std::move(failed);
      break;
    }
  EndProgress(writer->Progress);
  ForgetStreamPosition(*writing.Output);
  outcome.Written = !outcome.WriteFailure;
  return std::nullopt;
}
