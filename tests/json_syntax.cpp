#include "json_syntax.h"

#include <cstddef>

namespace {

// A recursive-descent reader of JSON values that only checks them; the
// first fault stops it.
struct TJsonReader {
  std::string_view Text;
  std::size_t At = 0;
  std::string Fault;
  int Depth = 0;

  bool Fail(const std::string& what) {
    if (Fault.empty()) Fault = what + " at byte " + std::to_string(At);
    return false;
  }
  bool AtEnd() const { return At >= Text.size(); }
  char Peek() const { return AtEnd() ? '\0' : Text[At]; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++At;
  }
  bool Expect(char c) {
    if (Peek() != c) return Fail(std::string("expected '") + c + "'");
    ++At;
    return true;
  }
  bool Word(std::string_view word) {
    if (Text.substr(At, word.size()) != word) return Fail("expected " + std::string(word));
    At += word.size();
    return true;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  bool Number() {
    if (Peek() == '-') ++At;
    if (Peek() == '0') {
      ++At;
    } else if (IsDigit(Peek())) {
      while (IsDigit(Peek())) ++At;
    } else {
      return Fail("expected a digit");
    }
    if (Peek() == '.') {
      ++At;
      if (!IsDigit(Peek())) return Fail("expected a digit after '.'");
      while (IsDigit(Peek())) ++At;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++At;
      if (Peek() == '+' || Peek() == '-') ++At;
      if (!IsDigit(Peek())) return Fail("expected a digit of the exponent");
      while (IsDigit(Peek())) ++At;
    }
    return true;
  }

  // The length of the well-formed UTF-8 sequence at At, 0 when none starts there.
  std::size_t Utf8Length() const {
    const auto byte = [&](std::size_t k) {
      return At + k < Text.size() ? static_cast<unsigned char>(Text[At + k]) : 0u;
    };
    const auto follows = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
      return byte(k) >= low && byte(k) <= high;
    };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
    if (lead == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return follows(1) && follows(2) ? 3 : 0;
    if (lead == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
    if (lead == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
    return 0;
  }

  bool String() {
    if (!Expect('"')) return false;
    for (;;) {
      if (AtEnd()) return Fail("a string without its closing quote");
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++At;
        return true;
      }
      if (c < 0x20) return Fail("a control character in a string");
      if (c == '\\') {
        ++At;
        const char e = Peek();
        if (e == 'u') {
          ++At;
          for (int i = 0; i < 4; ++i, ++At)
            if (!IsHex(Peek())) return Fail("expected 4 hexadecimal digits after \\u");
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          ++At;
        } else {
          return Fail("an unknown escape");
        }
      } else if (c < 0x80) {
        ++At;
      } else if (const std::size_t length = Utf8Length(); length != 0) {
        At += length;
      } else {
        return Fail("a byte that is no part of well-formed UTF-8");
      }
    }
  }

  bool Members(char close, bool keys) {
    ++Depth;
    if (Depth > 100) return Fail("nested too deeply");
    SkipSpace();
    if (Peek() == close) {
      ++At;
      --Depth;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (keys) {
        if (!String()) return false;
        SkipSpace();
        if (!Expect(':')) return false;
      }
      if (!Value()) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++At;
        continue;
      }
      if (!Expect(close)) return false;
      --Depth;
      return true;
    }
  }

  bool Value() {
    SkipSpace();
    switch (Peek()) {
      case '{':
        ++At;
        return Members('}', true);
      case '[':
        ++At;
        return Members(']', false);
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }
};

}  // namespace

std::string JsonDocumentFault(std::string_view text, std::string_view lineEnd) {
  if (!text.ends_with(lineEnd)) return "the document does not end with the line end";
  TJsonReader reader{text.substr(0, text.size() - lineEnd.size())};
  if (reader.Peek() != '{') return "the document is no object";
  if (!reader.Value()) return reader.Fault;
  if (!reader.AtEnd()) return "more follows the object at byte " + std::to_string(reader.At);
  return {};
}
