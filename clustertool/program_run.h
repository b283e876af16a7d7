// clustertool's run, after the process set-up of RunTool: the command
// line read and the command it names run. clustertool's main runs it, and
// so does the build without flushes (noflush_main.cpp).
#pragma once

#include <string>
#include <vector>

// The arguments after the program name; gives the exit status.
int RunClustertool(const std::vector<std::string>& arguments);

// Whether the repacks of this program flush their outputs to the disk: they
// do, unless the program built without flushes (noflush_main.cpp) turned
// it off before the run; clustertool itself has no way to.
bool FlushesToDisk();
void TurnOffFlushes();
