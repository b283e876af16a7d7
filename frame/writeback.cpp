/*
 * Stretches pass through a list under Lock to one thread, which takes the whole list at a time and
 * starts the writeback with the lock released, so that those giving more need not wait for it.
 * Whoever takes a stretch off the list closes its handle. Ending stops the thread, and is cleared
 * after the join so that another can serve later.
 */
#include "writeback.h"

#include <system_error>

namespace {

void Serve(TWriteback& writeback) {
  std::vector<TWritebackStretch> taken;
  std::unique_lock lock(writeback.Lock);
  for (;;) {
    writeback.Given.wait(lock, [&] { return writeback.Ending.load() || !writeback.Waiting.empty(); });
    if (writeback.Ending.load()) break;
    taken.swap(writeback.Waiting);
    lock.unlock();
    for (const TWritebackStretch& stretch : taken) {
      // Ending is read again for each stretch, without the lock, so that an end asked for in
      // mid-batch leaves the rest only to be closed.
      if (!writeback.Ending.load()) OsStartWriteback(stretch.Handle, stretch.Position, stretch.Count);
      (void)OsClose(stretch.Handle);
    }
    taken.clear();
    lock.lock();
  }
  for (const TWritebackStretch& stretch : writeback.Waiting) (void)OsClose(stretch.Handle);
  writeback.Waiting.clear();
}

// Starts the thread, which keeps the interruptions away as every thread
// beside the program's own does; false when the system gives none.
bool StartThread(TWriteback& writeback) {
  try {
    writeback.Thread = OsStartThread([&writeback] { Serve(writeback); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace

TWriteback::~TWriteback() {
  EndWriteback(*this);
}

void QueueWriteback(TWriteback& writeback, TOsHandle handle, std::uint64_t position, std::uint64_t count) {
  if (!kOsStartsWriteback) return;
  TOsHandle copy = kNoHandle;
  if (OsDuplicate(handle, copy) == 0) {
    std::lock_guard lock(writeback.Lock);
    if (writeback.Thread.joinable() || StartThread(writeback)) {
      writeback.Waiting.push_back({copy, position, count});
      writeback.Given.notify_one();
      return;
    }
    (void)OsClose(copy);
  }
  OsStartWriteback(handle, position, count);
}

void EndWriteback(TWriteback& writeback) {
  {
    std::lock_guard lock(writeback.Lock);
    if (!writeback.Thread.joinable()) return;
    // Set under Lock, so that it cannot fall between the thread's test of the condition and its
    // wait, where the notification would be lost.
    writeback.Ending = true;
  }
  writeback.Given.notify_one();
  writeback.Thread.join();
  std::lock_guard lock(writeback.Lock);
  for (const TWritebackStretch& stretch : writeback.Waiting) (void)OsClose(stretch.Handle);  // given as it ended
  writeback.Waiting.clear();
  writeback.Thread = std::thread();
  writeback.Ending = false;
}
