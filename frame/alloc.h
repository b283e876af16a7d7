// Sizing arrays from counts read from a file: a negative count or one that
// cannot be allocated ends the run; the room is reserved, and elements are
// appended only as the file delivers them.
#pragma once

#include "fail.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

template <class T>
void ReserveCount(std::vector<T>& items, std::int64_t count, std::string_view path) {
  if (count < 0) Fail("allocate", path, "negative count");
  try {
    items.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    Fail("allocate", path, kOutOfMemory);
  } catch (const std::length_error&) {
    Fail("allocate", path, kOutOfMemory);
  }
}
