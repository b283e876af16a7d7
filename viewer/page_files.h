// The viewer's page, built into the program from viewer/page/ (a
// generated source). Constant data; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

struct TPageFile {
  std::string_view Name;  // "index.html"
  const unsigned char* Bytes = nullptr;
  std::size_t Size = 0;
};

// The file of that name; null when there is none.
const TPageFile* FindPageFile(std::string_view name);
