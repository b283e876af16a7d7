// The writeback of output files started on a thread of its own: the
// system's part of starting it (finding room on the disk for the bytes,
// making the requests) then goes on beside the writing, and the disk is busy
// while the rest is written, so that a flush at the end finds little to wait
// for. The threads that write give it stretches of their files; the one
// thread starts them in the order given. Each stretch holds a handle of its
// own, so that its file may be closed meanwhile.
#pragma once

#include "platform.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct TWritebackStretch {
  TOsHandle Handle = kNoHandle;  // a duplicate, closed once started or dropped
  std::uint64_t Position = 0;
  std::uint64_t Count = 0;  // 0: to the end of the file
};

struct TWriteback {
  std::mutex Lock;
  std::condition_variable Given;
  std::vector<TWritebackStretch> Waiting;  // under Lock
  std::thread Thread;                      // started with the first stretch given
  std::atomic<bool> Ending = false;

  TWriteback() = default;
  TWriteback(const TWriteback&) = delete;
  TWriteback& operator=(const TWriteback&) = delete;
  ~TWriteback();  // ends it (EndWriteback)
};

// Gives the thread count bytes of the file from position (count 0: to its
// end) to start on their way to the disk (OsStartWriteback); from any
// thread. Nothing where the system starts no writeback. Where no handle or
// no thread can be had, the stretch is started here and now.
void QueueWriteback(TWriteback& writeback, TOsHandle handle, std::uint64_t position, std::uint64_t count);

// Ends the thread, once the stretch it is starting is started: those still
// waiting are dropped, for a flush of their files that follows to write. A
// stretch given later starts a new thread.
void EndWriteback(TWriteback& writeback);
