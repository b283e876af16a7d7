// clustertool's help texts, made from the command table: the whole help and each command's own.
#pragma once

#include "command_table.h"

#include <string>
#include <string_view>
#include <vector>

// Every command with its usage and paragraph, and the program's options.
std::string WholeHelp();

// The command's usage line, its paragraph, a line for each operand, its
// options and its example.
std::string CommandHelp(const TCommand& command);

// clustertool help [COMMAND]: the whole help, or the command's own; gives
// the exit status.
int RunHelp(const std::vector<std::string>& arguments);

// The usage error for a command that the table does not have, with a hint
// that names those it has; gives 2.
int UnknownCommand(std::string_view name, std::string_view usage);

// Prints a text of LF-ended lines, each with the platform's own line end.
void PrintText(std::string_view text);
