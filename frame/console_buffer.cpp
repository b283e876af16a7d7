#include "console_buffer.h"

TConsoleBuffer gConsoleBuffer;

TOsStream ConsoleStream() {
  return gConsoleBuffer.Stream;
}

void WriteStandardError(std::string_view text) {
  if (!text.empty()) (void)OsWriteStream(TOsStream::Error, text.data(), text.size());
}

bool DiscardOrFlushOutput() {
  if (gConsoleBuffer.Used != 0) {
    (void)OsWriteStream(gConsoleBuffer.Stream, gConsoleBuffer.Buffer, gConsoleBuffer.Used);
    gConsoleBuffer.Used = 0;
  }
  return gConsoleBuffer.LineOpen;
}
