// The form of a listing that a command line asks for: for a terminal,
// tab-separated (--tsv) or one JSON document (--json).
#pragma once

#include "command_line.h"

#include <string_view>

enum class TListingForm {
  Text,          // for a terminal
  TabSeparated,  // --tsv
  Json,          // --json: one document
};

// The form the command line asks for. --tsv and --json together are a usage
// error of the command of that name, reported here; false then.
bool ChooseListingForm(const TCommandLine& line, std::string_view command, TListingForm& form);
