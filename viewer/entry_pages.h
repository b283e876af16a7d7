// A cluster's entries a page at a time, as the viewer's grid asks for them:
// the rows of list --json in the order a column sorts them, among them those
// a filter keeps, each with its kind; and the cluster's layout, where every
// entry lies, as a compact byte body for the strip. A page costs the memory
// of its own rows whatever the cluster's size; the layout is sent as it is
// made. The kinds of a page are guessed in one pass over its file in offset
// order, a block at a time. Safe from any number of threads at once over one
// archive.
#pragma once

#include "answer.h"
#include "viewer_archive.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The most rows of one page; a larger count is cut to it.
inline constexpr std::size_t kMaxPageRows = 5000;

// The columns rows sort by; Row is the cluster's own order.
enum class TRowSort { Row, Section, Entry, Id, Name, Offset, Size, Kind, Repeated };

struct TEntryQuery {
  std::size_t From = 0;              // the first place of the view given
  std::size_t Count = kMaxPageRows;  // at most kMaxPageRows
  TRowSort Sort = TRowSort::Row;
  bool Down = false;               // descending; ties stay in row order
  std::string Filter;              // as typed (decoded); empty keeps every row
  std::optional<std::size_t> Row;  // a row whose place in the view is told
};

// "from=N&count=K&sort=COLUMN&order=asc|desc&filter=TEXT&row=R", each
// optional, other names ignored; false with the reason for a bad value.
bool ParseEntryQuery(std::string_view query, TEntryQuery& parsed, std::string& error);

// The filter of the grid: text (trimmed, any case) that is an entry's id in
// decimal or in hexadecimal (0x optional), or a part of its output name.
struct TRowFilter {
  bool KeepsAll = true;  // empty text
  std::string Lower;
  std::optional<std::uint64_t> Decimal;
  std::optional<std::uint64_t> Hex;
};
TRowFilter MakeRowFilter(std::string_view text);
bool FilterKeeps(const TRowFilter& filter, std::uint32_t id, std::size_t section);

TAnswer EntriesAnswer(const TViewerArchive& archive, std::size_t cluster, std::string_view query);
TAnswer LayoutAnswer(const TViewerArchive& archive, std::size_t cluster);
