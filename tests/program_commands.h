// The commands that start the programs under test: the ones this build made,
// under the build's exec prefix, unless the environment names others
// (programs.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The words this build puts before the programs (the emulator of a cross
// build), separated by '|'; empty for a native build.
std::string_view BuildExecPrefix();

const std::vector<std::string>& Varnock();
const std::vector<std::string>& Tollwen();
const std::vector<std::string>& Clustertool();
// clustertool built without its flushes to the disk (clustertool_noflush).
const std::vector<std::string>& ClustertoolWithoutFlushes();
