/*
 * Prints a table whose cells are already text, and settles which form of listing the command line
 * asks for. The terminal form goes through the rows twice, first to find each column's width and
 * then to print, since no cell can be padded before the widest is known. The tab-separated form
 * goes through them once and measures nothing.
 */
#include "listing.h"

#include "command_table.h"
#include "console.h"

#include <algorithm>
#include <string_view>

namespace {

// The width a text takes once printed: escaped bytes take four columns.
std::size_t PrintedWidth(std::string_view text, bool path) {
  if (!path) return text.size();
  std::size_t width = 0;
  ForEachEscapedPiece(text, [&width](std::string_view piece) { width += piece.size(); });
  return width;
}

void PrintCell(std::string_view text, bool path) {
  if (path)
    PrintPath(text);
  else
    Print(text);
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Every row needs at least as many cells as Heading, and Repeated a flag for each row: both are
// indexed without a check.
void PrintListing(const TListing& listing, bool tabSeparated) {
  const std::size_t columns = listing.Heading.size();
  const auto isPath = [&](std::size_t column, bool heading) {
    return !heading && column == 0 && listing.FirstColumnIsPath;
  };
  if (tabSeparated) {
    for (const std::string& title : listing.Heading) {
      Print(Lower(title));
      Print("\t");
    }
    Print("repeated");
    EndLine();
    for (std::size_t r = 0; r < listing.Rows.size(); ++r) {
      for (std::size_t i = 0; i < columns; ++i) {
        PrintCell(listing.Rows[r][i], isPath(i, false));
        Print("\t");
      }
      Print(listing.Repeated[r] ? "yes" : "no");
      EndLine();
    }
    return;
  }

  std::vector<std::size_t> width;
  for (const std::string& title : listing.Heading) width.push_back(title.size());
  // The marked column gets room for the star whether or not a row has one: with names of 10
  // characters it is 11 wide, so 3 spaces follow a plain name and 2 a starred one.
  for (const std::vector<std::string>& row : listing.Rows)
    for (std::size_t i = 0; i < columns; ++i)
      width[i] = std::max(width[i], PrintedWidth(row[i], isPath(i, false)) + (i == listing.MarkedColumn ? 1 : 0));
  const auto printLine = [&](const std::vector<std::string>& cells, bool heading, bool repeated) {
    for (std::size_t i = 0; i < columns; ++i) {
      const std::string cell = i == listing.MarkedColumn && repeated ? cells[i] + "*" : cells[i];
      PrintCell(cell, isPath(i, heading));
      const std::size_t used = PrintedWidth(cell, isPath(i, heading));
      // The last column is not padded, so lines end without trailing blanks. The unsigned
      // subtraction cannot wrap, as width covers the heading and every cell, star included.
      if (i + 1 < columns) Print(std::string(width[i] + 2 - used, ' '));
    }
    EndLine();
  };
  printLine(listing.Heading, true, false);
  for (std::size_t r = 0; r < listing.Rows.size(); ++r) printLine(listing.Rows[r], false, listing.Repeated[r]);
}

bool ChooseListingForm(const TCommandLine& line, std::string_view command, TListingForm& form) {
  const bool tabSeparated = HasOption(line, "--tsv");
  const bool json = HasOption(line, "--json");
  if (tabSeparated && json) {
    UsageError("--tsv and --json cannot be given together", UsageLine(*FindCommand(command)));
    return false;
  }
  form = json ? TListingForm::Json : tabSeparated ? TListingForm::TabSeparated : TListingForm::Text;
  return true;
}
