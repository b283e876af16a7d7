// The listings of clustertool's list commands: a table of text cells, printed
// for a terminal (each column padded to its widest cell, two spaces apart,
// a '*' after the marked column's cell in each repeated row) or, for
// scripts, tab-separated under a header of the lower-cased headings with a
// last column "repeated" (yes or no).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TListing {
  std::vector<std::string> Heading;  // upper case
  std::size_t MarkedColumn = 0;
  bool FirstColumnIsPath = false;  // printed escaped, as every path is
  std::vector<std::vector<std::string>> Rows;
  std::vector<bool> Repeated;  // one for each row
};

void PrintListing(const TListing& listing, bool tabSeparated);
