/*
 * Parses a whole JSON text by recursive descent into a tree of TJsonValue and looks up members and
 * items in that tree. ReadJson clears the result and starts a reader whose position, At, moves
 * forward through the text. Value picks a method by the next character, and Object and Array call
 * back into it one level deeper. The first failure leaves its message in Error, and false then
 * passes up through the callers to Document, which adds the byte position.
 */
#include "json_reader.h"

#include <stdexcept>

namespace {

// Holds a view, so the text must outlive the reader. At never passes Text.size(): each step
// forward follows a check that the bytes are there, which keeps substr from throwing and the
// subtraction in Hex4 from wrapping.
class TReader {
 public:
  explicit TReader(std::string_view text) : Text(text) {}

  bool Document(TJsonValue& value, std::string& error) {
    SkipSpace();
    if (!Value(value, 0)) {
      error = Error.empty() ? "not a value" : Error;
      error += " at byte " + std::to_string(At);
      return false;
    }
    SkipSpace();
    // Value stops where its value ends, so a second value or a stray bracket is caught only here.
    if (At != Text.size()) {
      error = "text after the document at byte " + std::to_string(At);
      return false;
    }
    return true;
  }

 private:
  std::string_view Text;
  std::size_t At = 0;
  std::string Error;

  bool Fail(const char* why) {
    // The first reason is kept because it is the closest to the fault: a bad escape inside a key
    // keeps its own message although Object calls Fail again on the way out.
    if (Error.empty()) Error = why;
    return false;
  }
  void SkipSpace() {
    while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r')) ++At;
  }
  bool Take(char c) {
    SkipSpace();
    if (At < Text.size() && Text[At] == c) {
      ++At;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // What follows the word is left to the caller: "truex" passes here, and the x is then refused
    // as text after the document or as a missing ',' or bracket.
    if (Text.substr(At, word.size()) != word) return Fail("an unknown word");
    At += word.size();
    return true;
  }

  bool Value(TJsonValue& value, int depth) {
    // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 arrays inside
    // one another are read when the innermost is empty, while a value inside that one has depth 65
    // and is refused.
    if (depth > 64) return Fail("nested too deep");
    SkipSpace();
    if (At >= Text.size()) return Fail("the text ends before a value");
    const char c = Text[At];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.Kind = TJsonValue::TKind::String;
      return String(value.Text);
    }
    if (c == 't' || c == 'f') {
      value.Kind = TJsonValue::TKind::Bool;
      value.Bool = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value.Kind = TJsonValue::TKind::Null;
      return Word("null");
    }
    return Number(value);
  }

  bool Object(TJsonValue& value, int depth) {
    value.Kind = TJsonValue::TKind::Object;
    ++At;
    if (Take('}')) return true;
    do {
      SkipSpace();
      std::string key;
      if (At >= Text.size() || Text[At] != '"' || !String(key)) return Fail("a key that is no string");
      for (const auto& [known, member] : value.Members)
        if (known == key) return Fail("a key twice in one object");
      if (!Take(':')) return Fail("no ':' after a key");
      TJsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.Members.emplace_back(std::move(key), std::move(member));
    } while (Take(','));
    // A comma has already sent the loop round to demand another key, so {"a":1,} fails there and
    // not here.
    return Take('}') || Fail("no '}' or ',' in an object");
  }

  bool Array(TJsonValue& value, int depth) {
    value.Kind = TJsonValue::TKind::Array;
    ++At;
    if (Take(']')) return true;
    do {
      TJsonValue item;
      if (!Value(item, depth + 1)) return false;
      value.Items.push_back(std::move(item));
    } while (Take(','));
    return Take(']') || Fail("no ']' or ',' in an array");
  }

  bool Digits() {
    const std::size_t start = At;
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
    return At > start;
  }

  // Checks the grammar only and keeps the digits as written, so no range or precision is lost. A
  // leading zero ends the integer part: of 01 the 0 is taken, and the caller refuses the 1 that is
  // left. Any character that starts no other kind of value also ends up here and fails as "not a
  // value".
  bool Number(TJsonValue& value) {
    const std::size_t start = At;
    if (At < Text.size() && Text[At] == '-') ++At;
    if (At < Text.size() && Text[At] == '0') {
      ++At;
    } else if (!Digits()) {
      return Fail("not a value");
    }
    if (At < Text.size() && Text[At] == '.') {
      ++At;
      if (!Digits()) return Fail("no digits after a decimal point");
    }
    if (At < Text.size() && (Text[At] == 'e' || Text[At] == 'E')) {
      ++At;
      if (At < Text.size() && (Text[At] == '+' || Text[At] == '-')) ++At;
      if (!Digits()) return Fail("no digits in an exponent");
    }
    value.Kind = TJsonValue::TKind::Number;
    value.Text = std::string(Text.substr(start, At - start));
    return true;
  }

  // Shifts bind tighter than |, so the lead byte is the mark plus the top bits. U+20AC takes the
  // three-byte branch and gives E2 82 AC. Surrogates must be joined or refused before the call,
  // since nothing here stops them.
  static void PutUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(unsigned& code) {
    if (Text.size() - At < 4) return Fail("a \\u escape cut short");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Text[At++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return Fail("a \\u escape that is not hexadecimal");
      code = code << 4 | static_cast<unsigned>(digit);
    }
    return true;
  }

  // The length of a well-formed UTF-8 sequence at At, or 0.
  std::size_t Utf8Length() const {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(Text[At + k]); };
    const auto follows = [&](std::size_t k) { return At + k < Text.size() && (at(k) & 0xC0) == 0x80; };
    const unsigned char lead = at(0);
    // The range of the second byte depends on the lead. C0 and C1 are left out, and E0 and F0 need
    // a higher second byte, because lower ones would be overlong forms; ED stops before the
    // surrogates and F4 at U+10FFFF. follows is tested before at so that no byte past the end is
    // read.
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
      if (!follows(1) || !follows(2) || (lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) >= 0xA0)) return 0;
      return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      if (!follows(1) || !follows(2) || !follows(3) || (lead == 0xF0 && at(1) < 0x90) ||
          (lead == 0xF4 && at(1) >= 0x90))
        return 0;
      return 4;
    }
    return 0;
  }

  bool String(std::string& out) {
    ++At;  // the opening quote
    out.clear();
    while (At < Text.size()) {
      const auto c = static_cast<unsigned char>(Text[At]);
      if (c == '"') {
        ++At;
        return true;
      }
      if (c < 0x20) return Fail("a control character in a string");
      if (c == '\\') {
        if (++At >= Text.size()) break;
        const char e = Text[At++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            unsigned code = 0;
            if (!Hex4(code)) return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
              unsigned low = 0;
              if (Text.substr(At, 2) != "\\u") return Fail("a lone high surrogate");
              At += 2;
              if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail("a high surrogate without a low one");
              // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
              return Fail("a lone low surrogate");
            }
            PutUtf8(out, code);
            break;
          }
          default:
            return Fail("an unknown escape");
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++At;
        continue;
      }
      const std::size_t length = Utf8Length();
      if (length == 0) return Fail("bytes that are no UTF-8");
      out.append(Text.substr(At, length));
      At += length;
    }
    return Fail("a string without its closing quote");
  }
};

}  // namespace

const TJsonValue& TJsonValue::operator[](std::string_view key) const {
  for (const auto& [name, value] : Members)
    if (name == key) return value;
  throw std::out_of_range("no member " + std::string(key));
}

const TJsonValue& TJsonValue::operator[](std::size_t index) const {
  return Items.at(index);
}

bool ReadJson(std::string_view text, TJsonValue& value, std::string& error) {
  // Object and Array append to what is there, so a value used before must be emptied first. After
  // a failure it holds whatever was read up to that point.
  value = {};
  return TReader(text).Document(value, error);
}
