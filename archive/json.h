// JSON documents on standard output, written as they go, or into a text:
// strings escaped so that any bytes give a valid document, numbers, and the
// punctuation of objects and arrays. For clustertool's --json listings and
// checks, and the viewer's answers. A writer belongs to one thread; one that
// writes into a text needs nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The JSON string for bytes: quoted, with '"', '\' and control characters
// escaped; well-formed UTF-8 kept as it is, and every other byte written as
// the code point of the same number (\u0080 to \u00FF, as Latin-1 reads it),
// so that names in a single-byte code page come out readable and the
// document stays valid UTF-8.
std::string JsonString(std::string_view bytes);

// The length of the well-formed UTF-8 sequence at bytes[i], or 0 when none
// starts there (overlong forms, surrogates and code points past U+10FFFF
// are not well-formed).
std::size_t Utf8Length(std::string_view bytes, std::size_t i);

// Writes one document: Begin/End of objects and arrays, Key before each
// value of an object; commas are put in by the writer.
// Every writer says where its document goes: into a text, or onto the
// console's lines (console.h: standard output, or where the program sent
// its lines).
class TJsonWriter {
 public:
  explicit TJsonWriter(std::string& text) : Text(&text) {}
  static TJsonWriter ToConsole() { return TJsonWriter(nullptr); }

  std::string* Text;  // null for the console's lines
  bool NeedComma = false;

 private:
  explicit TJsonWriter(std::nullptr_t) : Text(nullptr) {}
};
void JsonBeginObject(TJsonWriter& json);
void JsonEndObject(TJsonWriter& json);
void JsonBeginArray(TJsonWriter& json);
void JsonEndArray(TJsonWriter& json);
void JsonKey(TJsonWriter& json, std::string_view key);
void JsonText(TJsonWriter& json, std::string_view bytes);
// A string JsonString has made, so that a value of many elements is escaped once.
void JsonEncodedText(TJsonWriter& json, std::string_view quoted);
void JsonNumber(TJsonWriter& json, std::uint64_t value);
// A number the caller has written in decimal digits with a fraction, such as "1.500".
void JsonDecimalText(TJsonWriter& json, std::string_view digits);
void JsonBool(TJsonWriter& json, bool value);
void JsonNull(TJsonWriter& json);
// The key and an array of the texts as its value.
void JsonTexts(TJsonWriter& json, std::string_view key, const std::vector<std::string>& texts);
// Ends the document with the line end (a text: with "\n").
void JsonEnd(TJsonWriter& json);
