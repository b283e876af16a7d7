// A decoder of stored speech samples for checking an encoder: it decodes
// only what the coding fixes, byte by byte, and refuses every stored image
// whose outcome the coding leaves open (a size field, control word or sample
// cut short by the end of the image; coded data that decodes past the
// declared size) or whose decoded image the decoder cannot make (longer than
// a signed 32-bit length). A decoder may do as it likes with those; an
// encoder must never rely on what it does.
#pragma once

#include "archive_writer.h"

#include <cstddef>
#include <string>

struct TStrictDecoding {
  bool Fixed = false;  // false: the outcome is open or cannot be made, and Why says why
  std::string Why;
  TBytes Image;               // the decoded image, when Fixed
  std::size_t ZeroWords = 0;  // control words of 0 met (fixed: they write nothing)
  std::size_t Blocks = 0;     // runs and literal blocks met
};

TStrictDecoding StrictDecode(const TBytes& stored);
