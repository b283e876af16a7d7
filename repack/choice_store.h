// The choices of the coder's forward passes (coding_pass.h), kept from the
// check of each replacement to its writing so that its coding is searched
// once: the first of them in memory, the rest in a scratch file in the
// system's folder for temporary files, which no way the run ends leaves
// behind. A store is filled by one thread; once filled, any number of
// threads may read it at once. A failure ends the run (file_or_fail.h).
#pragma once

#include "coding_pass.h"
#include "file.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Choices held in memory at most: 1 MiB of them.
inline constexpr std::size_t kChoicesInMemory = std::size_t{1} << 19;

struct TChoiceStore {
  std::size_t MemoryLimit = kChoicesInMemory;
  std::vector<TChoice> Memory;  // choices 0 to MemoryLimit
  TFile Scratch;                // the rest, once there are more; created then
  std::uint64_t Count = 0;
};

// A store for each thread that codes: stores do not move as more are added.
using TChoiceStores = std::deque<TChoiceStore>;

// Appends choices after the Count held.
void AddChoices(TChoiceStore& store, const TChoice* choices, std::size_t count);

// Reads the choices first to first + count, which are held.
void ReadChoices(const TChoiceStore& store, std::uint64_t first, std::size_t count, TChoice* choices);

// Keeps only the first count choices (those of the replacements before one
// that is not coded after all).
void KeepChoices(TChoiceStore& store, std::uint64_t count);
