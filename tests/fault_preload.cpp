#include "fault_preload.h"

#include <cstdlib>
#include <utility>

bool HaveFaultPreload() {
#ifdef FAIL_READ_PRELOAD
  return true;
#else
  return false;
#endif
}

TRunOptions UnderPreload(std::vector<std::string> variables) {
  TRunOptions options{.Environment = std::move(variables)};
#ifdef FAIL_READ_PRELOAD
  options.Environment.push_back("LD_PRELOAD=" FAIL_READ_PRELOAD);
#endif
#ifdef PROGRAMS_SANITIZED
  // The sanitizer runtime wants to be the first library of the process and
  // refuses to start after a preload, unless told not to look; the library
  // then passes calls on to its interceptors.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  options.Environment.push_back(std::string("ASAN_OPTIONS=") + (inherited != nullptr ? inherited : "") +
                                ":verify_asan_link_order=0");
#endif
  return options;
}
