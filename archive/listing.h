// The listings of clustertool's list commands: rows of text cells, printed
// as the command makes them, for a terminal (each column padded to its
// widest cell, two spaces apart, a '*' after the marked column's cell in each
// repeated row; the widths found first from the rows' numbers, so that each
// row is made once) or, for scripts, tab-separated under a header of the
// lower-cased headings with a last column "repeated" (yes or no); how the
// repeated rows are found from numbers; the JSON documents being each
// command's own (json.h). Printing goes through the console's one buffer:
// for the program's own thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

struct TListingColumns {
  std::vector<std::string_view> Heading;  // upper case
  std::size_t MarkedColumn = 0;
  bool FirstColumnIsPath = false;  // printed escaped, as every path is
};

// The cells of one row, one for each heading.
using TListingCells = std::span<const std::string_view>;

// The widths of a table's columns: the headings', widened to the widest
// cell of each column before the first row is printed.
struct TColumnWidths {
  std::vector<std::size_t> Width;
};
TColumnWidths HeadingWidths(const TListingColumns& columns);
// Widens a column to hold a cell that takes width places once printed; the
// marked column leaves room for the mark besides, in every row.
void WidenColumn(const TListingColumns& columns, std::size_t column, std::size_t width, TColumnWidths& widths);
// The places a path takes once printed, its escaped bytes four each.
std::size_t PrintedPathWidth(std::string_view path);
void PrintTableHeading(const TListingColumns& columns, const TColumnWidths& widths);
// A cell wider than its column (the row differs from the one measured)
// widens the column from there on.
void PrintTableRow(const TListingColumns& columns, TListingCells cells, bool repeated, TColumnWidths& widths);
void PrintTabSeparatedHeading(const TListingColumns& columns);
void PrintTabSeparatedRow(const TListingColumns& columns, TListingCells cells, bool repeated);

// Prints the rows forEachRow makes: forEachRow(emit) calls emit(cells,
// repeated) for each row in order. For a table, measure(widths) first
// widens the columns to every cell the rows will hold (WidenColumn), from
// what the rows show rather than from their text, so that each row is made
// and printed once.
template <class TMeasure, class TForEachRow>
void PrintListing(const TListingColumns& columns, bool tabSeparated, TMeasure&& measure, TForEachRow&& forEachRow) {
  if (tabSeparated) {
    PrintTabSeparatedHeading(columns);
    forEachRow([&](TListingCells cells, bool repeated) { PrintTabSeparatedRow(columns, cells, repeated); });
    return;
  }
  TColumnWidths widths = HeadingWidths(columns);
  measure(widths);
  PrintTableHeading(columns, widths);
  forEachRow([&](TListingCells cells, bool repeated) { PrintTableRow(columns, cells, repeated, widths); });
}

// Sorts values and calls repeated(value) once for each value that occurs
// more than once, in ascending order: how a listing finds its repeated rows
// from numbers alone before it prints.
template <class T, class TRepeated>
void ForEachRepeated(std::span<T> values, TRepeated&& repeated) {
  std::sort(values.begin(), values.end());
  for (std::size_t k = 1; k < values.size(); ++k)
    if (values[k] == values[k - 1] && (k == 1 || values[k - 1] != values[k - 2])) repeated(values[k]);
}

template <class T>
bool IsRepeated(const std::vector<T>& repeated, T value) {
  return std::binary_search(repeated.begin(), repeated.end(), value);
}
