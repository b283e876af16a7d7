#include "json.h"

#include "console.h"

std::size_t Utf8Length(std::string_view bytes, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
  const auto follows = [&](std::size_t k) { return i + k < bytes.size() && (at(k) & 0xC0) == 0x80; };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!follows(1) || !follows(2)) return 0;
    if (lead == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && at(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    if (lead == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && at(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

namespace {

void AppendCodePoint(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[value >> 4];
  out += kDigits[value & 0xF];
}

void Put(TJsonWriter& json, std::string_view text) {
  if (json.Text != nullptr)
    json.Text->append(text);
  else
    Print(text);
}

void Separate(TJsonWriter& json) {
  if (json.NeedComma) Put(json, ",");
  json.NeedComma = true;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendCodePoint(out, byte);
      ++i;
    } else if (const std::size_t length = Utf8Length(bytes, i); length != 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      // A byte of no UTF-8 sequence: the code point of its number, in UTF-8.
      out += static_cast<char>(0xC0 | byte >> 6);
      out += static_cast<char>(0x80 | (byte & 0x3F));
      ++i;
    }
  }
  out += '"';
  return out;
}

void JsonBeginObject(TJsonWriter& json) {
  Separate(json);
  Put(json, "{");
  json.NeedComma = false;
}

void JsonEndObject(TJsonWriter& json) {
  Put(json, "}");
  json.NeedComma = true;
}

void JsonBeginArray(TJsonWriter& json) {
  Separate(json);
  Put(json, "[");
  json.NeedComma = false;
}

void JsonEndArray(TJsonWriter& json) {
  Put(json, "]");
  json.NeedComma = true;
}

void JsonKey(TJsonWriter& json, std::string_view key) {
  Separate(json);
  Put(json, JsonString(key));
  Put(json, ":");
  json.NeedComma = false;
}

void JsonText(TJsonWriter& json, std::string_view bytes) {
  Separate(json);
  Put(json, JsonString(bytes));
}

void JsonEncodedText(TJsonWriter& json, std::string_view quoted) {
  Separate(json);
  Put(json, quoted);
}

void JsonNumber(TJsonWriter& json, std::uint64_t value) {
  Separate(json);
  Put(json, Decimal(value));
}

void JsonDecimalText(TJsonWriter& json, std::string_view digits) {
  Separate(json);
  Put(json, digits);
}

void JsonBool(TJsonWriter& json, bool value) {
  Separate(json);
  Put(json, value ? "true" : "false");
}

void JsonNull(TJsonWriter& json) {
  Separate(json);
  Put(json, "null");
}

void JsonTexts(TJsonWriter& json, std::string_view key, const std::vector<std::string>& texts) {
  JsonKey(json, key);
  JsonBeginArray(json);
  for (const std::string& text : texts) JsonText(json, text);
  JsonEndArray(json);
}

void JsonEnd(TJsonWriter& json) {
  json.NeedComma = false;
  if (json.Text != nullptr)
    json.Text->push_back('\n');
  else
    EndLine();
}
