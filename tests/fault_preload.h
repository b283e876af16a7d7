// Runs under the preloaded library of fail_read_preload.cpp, which makes the
// system fail as the variables given say. The library is built by native
// Linux builds only.
#pragma once

#include "run_program.h"

#include <string>
#include <vector>

// Whether this build has the library.
bool HaveFaultPreload();

// Options that run a program under the library, with the variables set.
TRunOptions UnderPreload(std::vector<std::string> variables);
