/*
 * Splits a sequence of choices between a vector and a scratch file at MemoryLimit. Adding fills
 * the vector first and spills the rest, reading joins the two parts again, and cutting back
 * shortens both. Count covers both parts, so it also gives the place of the next choice.
 */
#include "choice_store.h"

#include <algorithm>

namespace {

// Valid only for choice >= MemoryLimit, as the subtraction is unsigned. With a limit of 524288,
// choice 524290 lies at byte 4.
std::uint64_t ScratchPosition(const TChoiceStore& store, std::uint64_t choice) {
  return 2 * (choice - store.MemoryLimit);
}

}  // namespace

void AddChoices(TChoiceStore& store, const TChoice* choices, std::size_t count) {
  if (store.Count < store.MemoryLimit) {
    const std::size_t room = store.MemoryLimit - static_cast<std::size_t>(store.Count);
    const std::size_t n = std::min(count, room);
    store.Memory.insert(store.Memory.end(), choices, choices + n);
    store.Count += n;
    choices += n;
    count -= n;
  }
  if (count == 0 || store.Failure) return;
  if (store.Scratch.Handle == kNoHandle) {
    if (const TOsError error = CreateScratch(store.Scratch); error != 0) {
      store.Failure = OsFailureAt("create", store.Scratch.Path, error);
      return;
    }
  }
  store.Failure = TryWriteAllAt(store.Scratch, ScratchPosition(store, store.Count), choices, count * sizeof(TChoice));
  // Count grows only after the whole write succeeds, so choices of a failed write are never
  // counted as held.
  if (!store.Failure) store.Count += count;
}

// A range may straddle the limit: with 524288, five choices from 524286 are two from memory and
// three from scratch byte 0.
TFileStep ReadChoices(const TChoiceStore& store, std::uint64_t first, std::size_t count, TChoice* choices) {
  if (first < store.MemoryLimit) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, store.MemoryLimit - first));
    std::copy_n(store.Memory.begin() + static_cast<std::ptrdiff_t>(first), n, choices);
    first += n;
    choices += n;
    count -= n;
  }
  if (count == 0) return std::nullopt;
  return TryReadAllAt(store.Scratch, ScratchPosition(store, first), choices, count * sizeof(TChoice));
}

TFileStep KeepChoices(TChoiceStore& store, std::uint64_t count) {
  if (count >= store.Count) return std::nullopt;
  store.Count = count;
  if (count < store.Memory.size()) store.Memory.resize(static_cast<std::size_t>(count));
  // The scratch file gives back the room of the choices dropped.
  if (store.Scratch.Handle == kNoHandle) return std::nullopt;
  return TryCutOutputTo(store.Scratch, count > store.MemoryLimit ? 2 * (count - store.MemoryLimit) : 0);
}
