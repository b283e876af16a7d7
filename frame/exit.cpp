// How a run ends after its failure report. Alone in its file so that a fuzz
// build can link its own ending in place of this one.
#include "fail.h"

#include <cstdlib>

[[noreturn]] void EndRunAfterFailure() {
  std::_Exit(1);
}
