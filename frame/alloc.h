// Sizing arrays from counts read from a file: a negative count ends the run;
// the room is reserved (an allocation that fails reaches the run frame), and
// elements are appended only as the file delivers them.
#pragma once

#include "fail.h"

#include <cstdint>
#include <string_view>
#include <vector>

template <class T>
void ReserveCount(std::vector<T>& items, std::int64_t count, std::string_view path) {
  if (count < 0) Fail("allocate", path, "negative count");
  items.reserve(static_cast<std::size_t>(count));
}
