/*
 * Shows how far long work has come, with all state in the caller's TProgress. StartProgress resets
 * it, AdvanceProgress counts bytes and now and then redraws the line, and EndProgress blanks it.
 * CopyAtWithProgress only advances the count, so one line can span several copies between a start
 * and an end.
 */
#include "progress.h"

#include "console.h"
#include "platform.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto kQuietStart = std::chrono::milliseconds(500);  // a moment: nothing is drawn before
constexpr auto kRedraw = std::chrono::milliseconds(100);

std::string Mebibytes(std::uint64_t bytes) {
  // Tenths of a MiB, rounded down: 1572864 bytes give 15, shown as "1.5".
  const std::uint64_t tenths = bytes * 10 / (1024 * 1024);
  return Decimal(tenths / 10) + "." + Decimal(tenths % 10);
}

void Draw(TProgress& progress) {
  // A total of 0 counts as finished, which also avoids dividing by zero.
  const std::uint64_t percent = progress.Total == 0 ? 100 : progress.Done * 100 / progress.Total;
  std::string text = "\r";
  text += progress.Label;
  text += ": ";
  text += Mebibytes(progress.Done);
  text += " of ";
  text += Mebibytes(progress.Total);
  text += " MiB (";
  text += Decimal(percent);
  text += "%)";
  // The leading carriage return takes no column, so it is not counted.
  const std::size_t length = text.size() - 1;
  // Spaces cover what is left of a longer line before; no terminal codes, so
  // that every console shows it alike.
  if (length < progress.Width) text.append(progress.Width - length, ' ');
  WriteStandardError(text);
  progress.Width = length;
}

}  // namespace

void StartProgress(TProgress& progress, bool wanted, const std::string& label, std::uint64_t total) {
  progress.Enabled = wanted && OsIsConsole(TOsStream::Error);
  progress.Label = label;
  progress.Total = total;
  progress.Done = 0;
  progress.Start = TClock::now();
  progress.Shown = progress.Start;
  progress.Width = 0;
}

void AdvanceProgress(TProgress& progress, std::uint64_t bytes) {
  // Counted even when nothing is drawn.
  progress.Done += bytes;
  if (!progress.Enabled) return;
  const TClock::time_point now = TClock::now();
  if (now - progress.Start < kQuietStart || now - progress.Shown < kRedraw) return;
  // Standard output first, so that the two streams do not interleave mid-line.
  FlushOutput();
  Draw(progress);
  progress.Shown = now;
}

void EndProgress(TProgress& progress) {
  if (progress.Width != 0) {
    // Width spaces between two carriage returns: the first goes back to overwrite the line, the
    // last leaves the cursor at its start.
    std::string blank(progress.Width + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    WriteStandardError(blank);
  }
  progress.Width = 0;
}

TFileStep CopyAtWithProgress(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position,
                             std::uint64_t count, TCopyBlock& block, TProgress& progress) {
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t step = count - done < kProgressStep ? count - done : kProgressStep;
    // A failed step returns before it is counted; a drawn line stays until EndProgress.
    if (auto failed = TryCopyBytesAt(from, offset + done, to, position + done, step, block, true)) return failed;
    AdvanceProgress(progress, step);
    done += step;
  }
  return std::nullopt;
}
