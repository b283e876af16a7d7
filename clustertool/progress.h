// A progress line on standard error for work that takes more than a moment:
// bytes done of the total, redrawn in place on a terminal. Nothing at all is
// written when standard error is not a terminal, or when it is turned off.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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
