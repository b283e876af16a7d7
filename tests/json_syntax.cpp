/*
 * Checks the frame of a printed document first, then its syntax, then that it is an object.
 */
#include "json_syntax.h"

#include "json_reader.h"

std::string JsonDocumentFault(std::string_view text, std::string_view lineEnd) {
  if (text.size() < lineEnd.size() || text.substr(text.size() - lineEnd.size()) != lineEnd)
    return "the document does not end with the line end";
  const std::string_view document = text.substr(0, text.size() - lineEnd.size());
  // The reader would allow white space around the document; these two tests do not. An empty
  // document passes both and is refused by ReadJson.
  if (!document.empty() && document.back() != '}') return "something follows the document's last '}'";
  if (!document.empty() && document.front() != '{') return "the document does not start with '{'";
  TJsonValue value;
  std::string error;
  if (!ReadJson(document, value, error)) return error;
  if (value.Kind != TJsonValue::TKind::Object) return "the document is no object";
  return {};
}
