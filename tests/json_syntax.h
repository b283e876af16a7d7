// A check of JSON syntax (RFC 8259, by the strict reader json_reader.h) for the tests of clustertool's --json
// documents, independent of the program's writer: a text is one document
// when it is exactly one object, as the programs print it, and the line end.
#pragma once

#include <string>
#include <string_view>

// Empty when text is one JSON object followed by lineEnd and nothing else;
// else what is wrong and where.
std::string JsonDocumentFault(std::string_view text, std::string_view lineEnd);
