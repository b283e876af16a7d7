#include "content_kind.h"

#include "json.h"

#include <cstring>

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature, std::size_t at = 0) {
  return bytes.size() >= at + signature.size() &&
         std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

// Whether the bytes read as text; a UTF-8 sequence cut short by their end counts.
bool IsText(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
      if (byte == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      // A lead byte whose sequence the end cuts: text if what is there follows it.
      const std::size_t wanted = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      if (wanted == 0 || i + wanted <= text.size() || byte > 0xF4) return false;
      for (std::size_t k = i + 1; k < text.size(); ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return false;
      return true;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string_view GuessKind(std::span<const std::uint8_t> first) {
  if (StartsWith(first, "\x89PNG\r\n\x1a\n")) return "png";
  if (StartsWith(first, "\xFF\xD8\xFF")) return "jpeg";
  if (StartsWith(first, "GIF87a") || StartsWith(first, "GIF89a")) return "gif";
  // "BM", the file size, then reserved fields that are zero.
  if (StartsWith(first, "BM") && StartsWith(first, std::string_view("\0\0\0\0", 4), 6)) return "bmp";
  if (StartsWith(first, "RIFF") && StartsWith(first, "WAVE", 8)) return "wave";
  if (!first.empty() && IsText(first)) return "text";
  return "data";
}
