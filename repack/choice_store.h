// The choices of the coder's forward passes (coding_pass.h), kept from the
// check of each replacement to its writing so that its coding is searched
// once: the first of them in memory, the rest in a scratch file in the
// system's folder for temporary files, which no way the run ends leaves
// behind. A store is filled by one thread; once filled, any number of
// threads may read it at once. A failure of its scratch file is reported.
#pragma once

#include "coding_pass.h"
#include "file.h"
#include "file_steps.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Choices held in memory at most: 1 MiB of them.
inline constexpr std::size_t kChoicesInMemory = std::size_t{1} << 19;

struct TChoiceStore {
  std::size_t MemoryLimit = kChoicesInMemory;
  std::vector<TChoice> Memory;  // choices 0 to MemoryLimit
  TFile Scratch;                // the rest, once there are more; created then
  std::uint64_t Count = 0;
  // The first failure of the scratch file while choices were added; none are
  // added after it.
  std::optional<TFailure> Failure;
};

// A store for each thread that codes: stores do not move as more are added.
using TChoiceStores = std::deque<TChoiceStore>;

// Appends choices after the Count held; a failure of the scratch file is
// kept in Failure (the coder's sink that calls it has no way to report).
void AddChoices(TChoiceStore& store, const TChoice* choices, std::size_t count);

// Reads the choices first to first + count, which are held.
[[nodiscard]] TFileStep ReadChoices(const TChoiceStore& store, std::uint64_t first, std::size_t count,
                                    TChoice* choices);

// Keeps only the first count choices (those of the replacements before one
// that is not coded after all).
[[nodiscard]] TFileStep KeepChoices(TChoiceStore& store, std::uint64_t count);
