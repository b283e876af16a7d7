#include "fuzz_support.h"

#include "fail.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

// Allocations fail beyond a limit, as under an address-space limit, so that
// the tools' handling of a failed allocation is exercised instead of counting
// as a finding. The sanitizer's own operator new would report and stop.
namespace {
// Zero while no input runs: the fuzzer's own buffers are larger.
std::size_t gAllocationLimit = 0;

void* Allocate(std::size_t size) noexcept {
  return gAllocationLimit != 0 && size > gAllocationLimit ? nullptr : std::malloc(size == 0 ? 1 : size);
}
}  // namespace

TAllocationLimit::TAllocationLimit(std::size_t bytes) {
  gAllocationLimit = bytes;
}

TAllocationLimit::~TAllocationLimit() {
  gAllocationLimit = 0;
}

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

TMemoryFile::TMemoryFile(const std::uint8_t* data, std::size_t size) {
  Fd = memfd_create("input", MFD_CLOEXEC);
  if (Fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(Fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  Path = "/proc/self/fd/" + std::to_string(Fd);
}

TMemoryFile::~TMemoryFile() {
  close(Fd);
}

namespace {
std::filesystem::path gScratch;
}

void PrepareFuzzProcess() {
  if (!gScratch.empty()) return;
  SetFailureEnding([] { throw TRunFailure{}; });
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
  close(null);
  // In memory where the machine has it: the targets write many files.
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/cluster-fuzz-XXXXXX" : "/tmp/cluster-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  gScratch = pattern;
  std::filesystem::current_path(gScratch);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(gScratch, ignored);
  });
}

void EmptyScratchDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(gScratch)) std::filesystem::remove_all(entry.path());
}
