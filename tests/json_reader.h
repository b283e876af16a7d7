// A strict reader of JSON documents (RFC 8259) for tests that parse what
// the programs print: a whole document, every value kept, numbers as the
// digits they were written with; anything that is no valid JSON is refused.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TJsonValue {
  enum class TKind { Null, Bool, Number, String, Array, Object };
  TKind Kind = TKind::Null;
  bool Bool = false;
  std::string Text;  // a string's value in UTF-8, or a number as written
  std::vector<TJsonValue> Items;
  std::vector<std::pair<std::string, TJsonValue>> Members;  // in document order

  // The member of that key; throws std::out_of_range when there is none.
  const TJsonValue& operator[](std::string_view key) const;
  // The item at that place; throws std::out_of_range past the end.
  const TJsonValue& operator[](std::size_t index) const;
};

// Reads one document, white space around it allowed; false, with why in
// error, when the text is not one.
bool ReadJson(std::string_view text, TJsonValue& value, std::string& error);
