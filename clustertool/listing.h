// The listings of clustertool's list commands: a table of text cells, printed
// for a terminal (each column padded to its widest cell, two spaces apart,
// a '*' after the marked column's cell in each repeated row) or, for
// scripts, tab-separated under a header of the lower-cased headings with a
// last column "repeated" (yes or no); and the choice of form a command
// line makes, the JSON documents being each command's own (json.h).
#pragma once

#include "command_line.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TListing {
  std::vector<std::string> Heading;  // upper case
  std::size_t MarkedColumn = 0;
  bool FirstColumnIsPath = false;  // printed escaped, as every path is
  std::vector<std::vector<std::string>> Rows;
  std::vector<bool> Repeated;  // one for each row
};

void PrintListing(const TListing& listing, bool tabSeparated);

enum class TListingForm {
  Text,          // for a terminal
  TabSeparated,  // --tsv
  Json,          // --json: one document
};

// The form the command line asks for. --tsv and --json together are a usage
// error of the command of that name, reported here; false then.
bool ChooseListingForm(const TCommandLine& line, std::string_view command, TListingForm& form);
