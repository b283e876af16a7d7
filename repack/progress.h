// A progress line on standard error for work that takes more than a moment:
// bytes done of the total, redrawn in place on a terminal. Nothing at all is
// written when standard error is not a terminal, or when it is turned off.
// A line belongs to the program's own thread, where it is drawn.
#pragma once

#include "copy.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Bytes go through the system's copy (and the progress line moves on) a few
// MiB at a time; a read and write fallback uses a block of this size.
inline constexpr std::uint64_t kProgressStep = std::uint64_t{8} << 20;
inline constexpr std::size_t kBlockSize = std::size_t{1} << 20;

struct TProgress {
  bool Enabled = false;
  std::string Label;
  std::uint64_t Total = 0;
  std::uint64_t Done = 0;
  std::chrono::steady_clock::time_point Start;
  std::chrono::steady_clock::time_point Shown;
  std::size_t Width = 0;  // of the line drawn last; 0 when none is on the screen
};

void StartProgress(TProgress& progress, bool wanted, const std::string& label, std::uint64_t total);
void AdvanceProgress(TProgress& progress, std::uint64_t bytes);
// Clears the line if one is drawn.
void EndProgress(TProgress& progress);

// Copies count bytes from offset of from to position of to, at those places
// (TryCopyBytesAt, inside the system where it can), moving the progress line
// on as it goes; the failure, or none.
[[nodiscard]] TFileStep CopyAtWithProgress(const TFile& from, std::uint64_t offset, const TFile& to,
                                           std::uint64_t position, std::uint64_t count, TCopyBlock& block,
                                           TProgress& progress);
