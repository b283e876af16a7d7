// The writeback thread of outputs (writeback.h), on Linux, where it starts
// the system's writeback: it closes every handle it takes, whether it
// started the stretch or dropped it at its end, also when the file was
// closed meanwhile; a stretch given after its end starts it again; its
// thread keeps the interruption signals away; and an output written with it
// holds its bytes.
#include "file.h"
#include "scratch_dir.h"
#include "worker_pool.h"
#include "writeback.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef __linux__
namespace {

namespace fs = std::filesystem;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The threads of the process but the calling one.
std::vector<std::string> OtherThreads() {
  std::vector<std::string> threads;
  const std::string own = std::to_string(::gettid());
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/task"))
    if (entry.path().filename().string() != own) threads.push_back(entry.path().filename().string());
  std::sort(threads.begin(), threads.end());
  return threads;
}

// The signals a thread blocks, as /proc shows them (bit n - 1 for signal n).
unsigned long long BlockedSignals(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

class Writeback : public ScratchDirTest {};

// 24 MiB written by 4 threads at their places, each 8 MiB stretch given as
// it is written and the whole file as it is closed, which may come before
// the thread takes them: every handle the thread took is closed once it
// ends, and the file holds every byte; twice, the second time by a thread
// started again.
TEST_F(Writeback, ClosesEveryHandleItTakesAndLeavesTheBytes) {
  const std::size_t before = OpenDescriptors();
  {
    TWriteback writeback;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "a first thread" : "a thread started again after the end of the first");
      TFile output;
      ASSERT_EQ(CreateOutput(output, InWork("out.bin"), {}), 0);
      output.Writeback = &writeback;
      constexpr std::size_t kPiece = std::size_t{1} << 20;
      constexpr std::size_t kPieces = 24;
      std::atomic<int> failed{0};
      const std::optional<TFailure> written =
          RunTasks(kPieces, 4, [&](std::size_t index, std::size_t) -> std::optional<TFailure> {
            const std::vector<unsigned char> bytes(kPiece, static_cast<unsigned char>(index * 7 + 1));
            if (WriteAt(output, index * kPiece, bytes.data(), bytes.size()) != 0) ++failed;
            return std::nullopt;
          });
      EXPECT_FALSE(written.has_value());
      EXPECT_EQ(failed.load(), 0);
      StartWritebackFrom(output, 0);
      ASSERT_EQ(CloseFile(output), 0);  // while stretches of it may wait
      // Dropped at the end or started, every one is closed then.
      EndWriteback(writeback);
      EXPECT_EQ(OpenDescriptors(), before);
      const TBytes bytes = ReadFile("out.bin");
      ASSERT_EQ(bytes.size(), kPiece * kPieces);
      for (std::size_t at = 0; at < bytes.size(); at += 4093)
        if (bytes[at] != static_cast<unsigned char>(at / kPiece * 7 + 1)) {
          ADD_FAILURE() << "byte " << at << " is " << int{bytes[at]};
          break;
        }
      fs::remove(InWork("out.bin"));
    }
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// The thread that starts the writeback blocks SIGINT, SIGTERM and SIGHUP:
// an interruption goes to the program's own thread alone.
TEST_F(Writeback, ItsThreadKeepsTheInterruptionsAway) {
  const std::vector<std::string> before = OtherThreads();  // a sanitizer's own, say
  TFile output;
  ASSERT_EQ(CreateOutput(output, InWork("out.bin"), {}), 0);
  TWriteback writeback;
  QueueWriteback(writeback, output.Handle, 0, 0);
  std::vector<std::string> started;
  for (const std::string& thread : OtherThreads())
    if (std::find(before.begin(), before.end(), thread) == before.end()) started.push_back(thread);
  ASSERT_EQ(started.size(), 1u) << "the writeback started a thread of its own";
  const unsigned long long interruptions = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
  EXPECT_EQ(BlockedSignals(started.front()) & interruptions, interruptions);
  EndWriteback(writeback);
  EXPECT_EQ(OtherThreads(), before) << "the thread ended";
  ASSERT_EQ(CloseFile(output), 0);
}

}  // namespace
#endif
