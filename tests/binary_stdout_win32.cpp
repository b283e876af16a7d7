// CMake reads the listing of the unit tests on the build machine and takes
// LF alone for the end of a line, so standard output is put in binary mode
// before GoogleTest writes to it; otherwise every line would end in CR LF.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

[[maybe_unused]] const int kStdoutMode = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
