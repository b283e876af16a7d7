#include "console.h"

#include "fail.h"
#include "platform.h"

#include <cstring>

namespace {

TConsoleBuffer& gConsole = gConsoleBuffer;

constexpr std::string_view kStandardError = "standard error";

bool OutputIsConsole() {
  // The stream is asked once and the answer kept until SetConsoleStream resets it to -1.
  if (gConsole.IsConsole < 0) gConsole.IsConsole = OsIsConsole(gConsole.Stream) ? 1 : 0;
  return gConsole.IsConsole == 1;
}

void WriteOut(const char* data, std::size_t count) {
  const TOsError error = OsWriteStream(gConsole.Stream, data, count);
  if (error != 0) {
    gConsole.Used = 0;  // nothing more is tried on a failed stream
    if (gConsole.Stream == TOsStream::Output) FailStandardOutput(error);
    FailOs("write", kStandardError, error);
  }
}

void Append(const char* data, std::size_t count) {
  if (count > kConsoleBufferSize - gConsole.Used) {
    FlushOutput();
    if (count > kConsoleBufferSize) {
      WriteOut(data, count);
      return;
    }
  }
  std::memcpy(gConsole.Buffer + gConsole.Used, data, count);
  gConsole.Used += count;
}

void AfterPrint() {
  if (OutputIsConsole()) FlushOutput();
}

}  // namespace

void Print(std::string_view text) {
  Append(text.data(), text.size());
  gConsole.LineOpen = true;
  AfterPrint();
}

void PrintPath(std::string_view path) {
  ForEachEscapedPiece(path, [](std::string_view piece) { Append(piece.data(), piece.size()); });
  gConsole.LineOpen = true;
  AfterPrint();
}

void PrintDecimal(std::uint32_t value) {
  Print(Decimal(value));
}

void PrintHex8(std::uint32_t value) {
  Print(Hex8(value));
}

void SetLineEnd(std::string_view end) {
  gConsole.LineEnd = end;
}

void EndLine() {
  Append(gConsole.LineEnd.data(), gConsole.LineEnd.size());
  gConsole.LineOpen = false;
  AfterPrint();
}

void FlushOutput() {
  if (gConsole.Used == 0) return;
  const std::size_t count = gConsole.Used;
  // Cleared before the write, so a failure that leads back here does not write the same bytes
  // again.
  gConsole.Used = 0;
  WriteOut(gConsole.Buffer, count);
}

void SetConsoleStream(TOsStream stream) {
  // The buffered text was printed for the old stream, so it goes out before the switch.
  FlushOutput();
  gConsole.Stream = stream;
  gConsole.IsConsole = -1;
}

void WriteOutputBytes(const void* bytes, std::size_t count) {
  // Text printed earlier must come out ahead of these bytes.
  FlushOutput();
  const TOsError error = OsWriteStream(TOsStream::Output, bytes, count);
  if (error != 0) FailStandardOutput(error);
}
