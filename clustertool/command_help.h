// clustertool's help texts, made from the command table: the whole help and each command's own.
#pragma once

#include "command_table.h"

#include <string>
#include <string_view>

// Every command with its usage and paragraph, and the program's options.
std::string WholeHelp();

// The command's usage line and its options.
std::string CommandHelp(const TCommand& command);

// Prints a text of LF-ended lines, each with the platform's own line end.
void PrintText(std::string_view text);
