// The choice store: choices come back as they were added, from memory, from
// the scratch file or across the two, also after the last ones were dropped;
// a few choices need no scratch file; and the scratch file lies in the
// system's folder for temporary files without ever leaving a file there
// (POSIX: nor with a name while it is held).
#include "choice_store.h"
#include "scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kTemporaryFolderVariable = "TMP";
void SetVariable(const char* name, const std::string& value) {
  ASSERT_EQ(_putenv_s(name, value.c_str()), 0);
}
#else
constexpr const char* kTemporaryFolderVariable = "TMPDIR";
void SetVariable(const char* name, const std::string& value) {
  ASSERT_EQ(value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1), 0);
}
#endif

class ChoiceStore : public ScratchDirTest {
 protected:
  // The system's folder for temporary files is Work while the test runs.
  void SetUp() override {
    ScratchDirTest::SetUp();
    const char* before = std::getenv(kTemporaryFolderVariable);
    Before = before != nullptr ? before : "";
    SetVariable(kTemporaryFolderVariable, Work.string());
  }
  void TearDown() override {
    SetVariable(kTemporaryFolderVariable, Before);
    ScratchDirTest::TearDown();
  }

  bool WorkIsEmpty() const { return fs::is_empty(Work); }

  std::string Before;
};

// Every range of the choices held reads back as added.
void ExpectHeld(TChoiceStore& store, const std::vector<TChoice>& all) {
  ASSERT_EQ(store.Count, all.size());
  for (std::size_t first = 0; first < all.size(); ++first)
    for (std::size_t count = 1; first + count <= all.size(); ++count) {
      std::vector<TChoice> read(count);
      EXPECT_FALSE(ReadChoices(store, first, count, read.data()).has_value());
      ASSERT_EQ(read, std::vector<TChoice>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                           all.begin() + static_cast<std::ptrdiff_t>(first + count)))
          << first << ", " << count;
    }
}

TEST_F(ChoiceStore, GivesBackChoicesFromMemoryAndTheScratchFile) {
  {
    TChoiceStore store;
    store.MemoryLimit = 5;
    std::vector<TChoice> all;
    TChoice next = 0x8001;
    const auto add = [&](std::size_t count) {
      std::vector<TChoice> block;
      for (std::size_t i = 0; i < count; ++i) block.push_back(next++);
      AddChoices(store, block.data(), block.size());
      all.insert(all.end(), block.begin(), block.end());
    };
    add(3);
    EXPECT_EQ(store.Scratch.Handle, kNoHandle);
    add(4);  // across the end of the memory
    EXPECT_NE(store.Scratch.Handle, kNoHandle);
    add(10);
    add(1);
    ExpectHeld(store, all);
#ifndef _WIN32
    EXPECT_TRUE(WorkIsEmpty()) << "the scratch file has no name";
#endif
    // The choices of a replacement that is not coded after all are dropped.
    EXPECT_FALSE(KeepChoices(store, 9).has_value());
    all.resize(9);
    ExpectHeld(store, all);
    add(6);
    ExpectHeld(store, all);
    EXPECT_FALSE(KeepChoices(store, 2).has_value());  // back into memory
    all.resize(2);
    add(8);
    ExpectHeld(store, all);
  }
  EXPECT_TRUE(WorkIsEmpty()) << "no scratch file is left";
}

TEST_F(ChoiceStore, HoldsAFewChoicesInMemoryOnly) {
  TChoiceStore store;
  const std::vector<TChoice> all(kChoicesInMemory, 0x1234);
  AddChoices(store, all.data(), all.size());
  EXPECT_EQ(store.Scratch.Handle, kNoHandle);
  EXPECT_TRUE(WorkIsEmpty());
  const TChoice one = 7;
  AddChoices(store, &one, 1);
  EXPECT_NE(store.Scratch.Handle, kNoHandle);
  TChoice read = 0;
  EXPECT_FALSE(ReadChoices(store, kChoicesInMemory, 1, &read).has_value());
  EXPECT_EQ(read, 7);
}

}  // namespace
