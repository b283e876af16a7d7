#include "listing.h"

#include "console.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// The width a text takes once printed: escaped bytes take four columns.
std::size_t PrintedWidth(std::string_view text, bool path) {
  if (!path) return text.size();
  std::size_t width = 0;
  ForEachEscapedPiece(text, [&width](std::string_view piece) { width += piece.size(); });
  return width;
}

bool IsPath(const TListingColumns& columns, std::size_t column) {
  return column == 0 && columns.FirstColumnIsPath;
}

void PrintCell(std::string_view text, bool path) {
  if (path)
    PrintPath(text);
  else
    Print(text);
}

void PrintSpaces(std::size_t count) {
  static constexpr std::string_view kSpaces = "                                                                ";
  for (; count > kSpaces.size(); count -= kSpaces.size()) Print(kSpaces);
  Print(kSpaces.substr(0, count));
}

// One line of a table, the headings or a row: each cell but the last padded
// to its column's width and two spaces; a '*' follows the marked cell of a
// repeated row.
void PrintTableLine(const TListingColumns& columns, TListingCells cells, bool row, bool repeated,
                    std::vector<std::size_t>& width) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const bool isPath = row && IsPath(columns, i);
    PrintCell(cells[i], isPath);
    std::size_t used = PrintedWidth(cells[i], isPath);
    if (i == columns.MarkedColumn && repeated) {
      Print("*");
      ++used;
    }
    width[i] = std::max(width[i], used);
    if (i + 1 < cells.size()) PrintSpaces(width[i] + 2 - used);
  }
  EndLine();
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

TColumnWidths HeadingWidths(const TListingColumns& columns) {
  TColumnWidths widths;
  for (const std::string_view title : columns.Heading) widths.Width.push_back(title.size());
  return widths;
}

void WidenColumn(const TListingColumns& columns, std::size_t column, std::size_t width, TColumnWidths& widths) {
  widths.Width[column] = std::max(widths.Width[column], width + (column == columns.MarkedColumn ? 1 : 0));
}

std::size_t PrintedPathWidth(std::string_view path) {
  return PrintedWidth(path, true);
}

void PrintTableHeading(const TListingColumns& columns, const TColumnWidths& widths) {
  std::vector<std::size_t> width = widths.Width;
  PrintTableLine(columns, columns.Heading, false, false, width);
}

void PrintTableRow(const TListingColumns& columns, TListingCells cells, bool repeated, TColumnWidths& widths) {
  PrintTableLine(columns, cells, true, repeated, widths.Width);
}

void PrintTabSeparatedHeading(const TListingColumns& columns) {
  for (const std::string_view title : columns.Heading) {
    Print(Lower(title));
    Print("\t");
  }
  Print("repeated");
  EndLine();
}

void PrintTabSeparatedRow(const TListingColumns& columns, TListingCells cells, bool repeated) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    PrintCell(cells[i], IsPath(columns, i));
    Print("\t");
  }
  Print(repeated ? "yes" : "no");
  EndLine();
}
