// The command line as the tools count it: the arguments after the program
// name, with empty arguments dropped.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> CommandLineArguments(int argc, char** argv);
