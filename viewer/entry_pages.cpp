/*
 * Answers two requests about the entries of one cluster: a page of rows as JSON, sorted and
 * filtered as the query asks, and the layout of all its rows as a stream of small binary records
 * in offset order. Both number the rows through the sections one after another and take their
 * order from the archive's kept orders, which are made here when they are not yet there. The
 * filter is applied after the order, so one order serves every filter and page. Kinds are guessed
 * from the file's bytes, for the page's rows alone unless the kind is the sort column.
 */
#include "entry_pages.h"

#include "content_kind.h"
#include "entry_rows.h"
#include "http_rules.h"
#include "json.h"
#include "resource_names.h"
#include "text_format.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace {

// The kinds are guessed from blocks of the file of at most this size.
constexpr std::size_t kKindBlock = std::size_t{1} << 20;

// The kinds in the order their names sort, so that a kind's number sorts as its name.
constexpr std::array<std::string_view, 9> kKindNames = {"bmp",      "data", "empty", "gif", "jpeg",
                                                        "past_end", "png",  "text",  "wave"};
// These two are places in kKindNames, as is the 1 that KindNumber falls back to, so a name added
// to the table may shift them.
constexpr std::uint8_t kEmpty = 2;
constexpr std::uint8_t kPastEnd = 5;

std::uint8_t KindNumber(std::string_view name) {
  for (std::size_t k = 0; k < kKindNames.size(); ++k)
    if (kKindNames[k] == name) return static_cast<std::uint8_t>(k);
  return 1;  // data
}

// The message for a bad sort in ParseEntryQuery lists these names by hand, so the two must change
// together.
constexpr std::pair<std::string_view, TRowSort> kSortNames[] = {
    {"row", TRowSort::Row},   {"section", TRowSort::Section}, {"entry", TRowSort::Entry},
    {"id", TRowSort::Id},     {"name", TRowSort::Name},       {"offset", TRowSort::Offset},
    {"size", TRowSort::Size}, {"kind", TRowSort::Kind},       {"repeated", TRowSort::Repeated},
};

// Decimal digits, at least one; a number past the largest is taken as that.
bool ParseCount(std::string_view text, std::size_t& value) {
  if (text.empty()) return false;
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::size_t>(c - '0');
    // The test is made before the multiplication, so nothing wraps: "12" goes 0, 1, 12, and a
    // value that has reached the largest stays there. The loop still runs to the end, so a later
    // character that is no digit is refused even then.
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query value percent-decoded, '+' as a space; false for a bad escape.
bool DecodeValue(std::string_view text, std::string& decoded) {
  decoded.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] != '%') {
      decoded += text[i];
    } else {
      // Both digits must be there: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 = 65,
      // an 'A'.
      if (i + 2 >= text.size()) return false;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return false;
      decoded += static_cast<char>(high * 16 + low);
      // Passes the two digits; the loop's own step passes the '%'.
      i += 2;
    }
  }
  return true;
}

// Digits of one base, at least one, as a number; none past 2^64 - 1, which no id reaches anyway.
std::optional<std::uint64_t> Digits(std::string_view text, int base) {
  // None rather than 0, so that a bare "0x" in a filter does not match id 0.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    // The rest of the text is not looked at once the value would overflow. The number returned
    // cannot equal a 32-bit id, so the outcome is no match either way.
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(digit)) /
                    static_cast<std::uint64_t>(base))
      return std::numeric_limits<std::uint64_t>::max();
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The rows of a cluster: row r is entry r - First[s] of section s, the
// sections one after another.
struct TClusterRows {
  // Held by reference, so the cluster must outlive this.
  const TCLUInfo& Cluster;
  // Sections of 3, 0 and 2 entries give 0, 3, 3, 5.
  std::vector<std::size_t> First;  // per section, and the count of rows last
  explicit TClusterRows(const TCLUInfo& cluster) : Cluster(cluster) {
    First.push_back(0);
    for (const TSection& section : cluster.Sections) First.push_back(First.back() + section.Entries.size());
  }
  std::size_t Count() const { return First.back(); }
  std::size_t SectionOf(std::size_t row) const {
    // The last section that starts at or before the row, which steps over empty ones: with First
    // 0, 3, 3, 5, row 3 finds the 5 at index 3 and gives section 2. The row must be below Count(),
    // or the result is no section.
    return static_cast<std::size_t>(std::upper_bound(First.begin(), First.end(), row) - First.begin()) - 1;
  }
  const TResourceEntry& Entry(std::size_t section, std::size_t row) const {
    return Cluster.Sections[section].Entries[row - First[section]];
  }
};

// Reads up to count bytes at position, as many as the file holds there;
// false when a read fails.
bool ReadUpTo(const TFile& file, std::uint64_t position, std::uint8_t* bytes, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    std::size_t piece = 0;
    if (ReadAt(file, position + got, bytes + got, count - got, piece) != 0) return false;
    // The end of the file is no failure; the caller sees it as got below count.
    if (piece == 0) break;
    got += piece;
  }
  return true;
}

// An entry whose kind is asked, and its kind once guessed.
struct TKindAsk {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  std::uint8_t Kind = 0;
};

// Guesses the kinds of the entries in one pass over the file in offset
// order, each block as large as the first bytes of the entries that lie in
// kKindBlock bytes from the first one; false when a read fails.
bool GuessKinds(const TFile& file, std::uint64_t fileSize, std::vector<TKindAsk>& asks) {
  // Indexes into asks of the entries that need bytes from the file; the empty ones and those past
  // the end are settled without a read. Sorting these leaves asks in the caller's order.
  std::vector<std::uint32_t> pending;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    TKindAsk& ask = asks[i];
    TEntryFault fault = TEntryFault::PastEnd;
    if (ask.Size == 0)
      ask.Kind = kEmpty;
    else if (EntryFault(TResourceEntry{0, ask.Offset, ask.Size}, fileSize, fault))
      ask.Kind = kPastEnd;
    else
      pending.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(pending.begin(), pending.end(),
            [&](std::uint32_t a, std::uint32_t b) { return asks[a].Offset < asks[b].Offset; });
  std::vector<std::uint8_t> block;
  for (std::size_t i = 0; i < pending.size();) {
    const std::uint64_t start = asks[pending[i]].Offset;
    std::uint64_t end = start;
    std::size_t j = i;
    // Gathers the entries that one read can serve. With 16 bytes looked at, entries at 100 (size
    // 50) and 200 (size 4) end at 116 and 204, so one block of 104 bytes covers both. The first
    // entry always fits, so each round moves on.
    for (; j < pending.size(); ++j) {
      const TKindAsk& ask = asks[pending[j]];
      // Added in 64 bits, as an offset near 2^32 would wrap in 32.
      const std::uint64_t last = std::uint64_t{ask.Offset} + std::min<std::uint64_t>(ask.Size, kKindBytes);
      if (last - start > kKindBlock) break;
      // A later entry may end sooner, when it starts at the same offset but is shorter.
      end = std::max(end, last);
    }
    block.resize(static_cast<std::size_t>(end - start));
    std::size_t got = 0;
    if (!ReadUpTo(file, start, block.data(), block.size(), got)) return false;
    for (; i < j; ++i) {
      TKindAsk& ask = asks[pending[i]];
      const auto from = static_cast<std::size_t>(ask.Offset - start);
      const std::size_t count = std::min<std::size_t>(ask.Size, kKindBytes);
      // A file cut since the start: the entry now runs past its end.
      ask.Kind = from + count > got ? kPastEnd : KindNumber(GuessKind(std::span(block.data() + from, count)));
    }
  }
  return true;
}

// The size an archive file held since the start has now; false with an
// error answer when it cannot be taken, or the file could not be opened.
bool SizeNow(const TViewerClusterFile& found, std::uint64_t& size, TAnswer& refused) {
  if (found.File == nullptr) {
    refused = ErrorAnswer(kStatusArchiveFault, "cannot open " + found.Path);
    return false;
  }
  if (const TOsError error = QuerySize(*found.File, size); error != 0) {
    refused = ErrorAnswer(kStatusArchiveFault, "cannot take the size of " + found.Path + ": " + OsErrorString(error));
    return false;
  }
  return true;
}

// The rows of the cluster in the order of the column, ties in row order.
bool MakeOrder(const TViewerArchive& archive, const TClusterRows& rows, const TViewerClusterFile* found, TRowSort sort,
               bool down, TRowOrders::TRows& order) {
  const std::size_t count = rows.Count();
  std::vector<std::uint8_t> kinds;
  // Without a file there is nothing to guess from: kinds stays empty, every key below is 0, and
  // the rows keep their own order. This is the one branch that can fail, and it needs a found
  // file.
  if (sort == TRowSort::Kind && found != nullptr) {
    std::uint64_t fileSize = 0;
    TAnswer refused;
    if (!SizeNow(*found, fileSize, refused)) return false;
    std::vector<TKindAsk> asks(count);
    // r counts on across the sections, so asks[r] is row r as TClusterRows numbers it.
    for (std::size_t s = 0, r = 0; s < rows.Cluster.Sections.size(); ++s)
      for (const TResourceEntry& entry : rows.Cluster.Sections[s].Entries) asks[r++] = {entry.Offset, entry.Size, 0};
    if (!GuessKinds(*found->File, fileSize, asks)) return false;
    kinds.resize(count);
    for (std::size_t r = 0; r < count; ++r) kinds[r] = asks[r].Kind;
  }
  // A name sorts by its 8 digits of id, then by its section's number as text.
  std::vector<std::uint32_t> sectionRank(rows.Cluster.Sections.size());
  if (sort == TRowSort::Name) {
    std::vector<std::size_t> sections(sectionRank.size());
    for (std::size_t s = 0; s < sections.size(); ++s) sections[s] = s;
    // Sorted as text, sections 0 to 11 come as 0, 1, 10, 11, 2 and so on, so section 10 gets rank
    // 2 and section 2 gets rank 4.
    std::sort(sections.begin(), sections.end(), [](std::size_t a, std::size_t b) { return Decimal(a) < Decimal(b); });
    for (std::size_t k = 0; k < sections.size(); ++k) sectionRank[sections[k]] = static_cast<std::uint32_t>(k);
  }
  // Each column is brought down to one 64-bit key, so a single comparison serves them all. The row
  // is kept in 32 bits.
  struct TKeyed {
    std::uint64_t Key;
    std::uint32_t Row;
  };
  std::vector<TKeyed> keyed(count);
  for (std::size_t s = 0, r = 0; s < rows.Cluster.Sections.size(); ++s) {
    const std::vector<TResourceEntry>& entries = rows.Cluster.Sections[s].Entries;
    for (std::size_t e = 0; e < entries.size(); ++e, ++r) {
      const TResourceEntry& entry = entries[e];
      std::uint64_t key = 0;
      switch (sort) {
        case TRowSort::Row:
          key = r;
          break;
        case TRowSort::Section:
          key = s;
          break;
        case TRowSort::Entry:
          key = e;
          break;
        case TRowSort::Id:
          key = entry.Id;
          break;
        case TRowSort::Name:
          // The id fills the high half, so the section's rank decides only between equal ids.
          key = std::uint64_t{entry.Id} << 32 | sectionRank[s];
          break;
        case TRowSort::Offset:
          key = entry.Offset;
          break;
        case TRowSort::Size:
          key = entry.Size;
          break;
        case TRowSort::Kind:
          key = kinds.empty() ? 0 : kinds[r];
          break;
        case TRowSort::Repeated:
          key = IsRepeatedName(archive.Repeated, entry, s) ? 1 : 0;
          break;
      }
      // Flipping the bits turns the order of the keys round but leaves ties in ascending rows,
      // which reversing the sorted list would not: keys 1 and 5 become 2^64 - 2 and 2^64 - 6, so 5
      // comes first.
      keyed[r] = {down ? ~key : key, static_cast<std::uint32_t>(r)};
    }
  }
  // No two rows are equal under this comparison, so the result is the same each time although
  // std::sort does not keep the order of equals.
  std::sort(keyed.begin(), keyed.end(),
            [](const TKeyed& a, const TKeyed& b) { return a.Key != b.Key ? a.Key < b.Key : a.Row < b.Row; });
  order.resize(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = keyed[k].Row;
  return true;
}

// The kept order of the column, made now when it is not kept; null for the
// cluster's own order, and null with ok false when it cannot be made.
std::shared_ptr<const TRowOrders::TRows> OrderOf(const TViewerArchive& archive, std::size_t c, const TClusterRows& rows,
                                                 const TViewerClusterFile* found, TRowSort sort, bool down, bool& ok) {
  ok = true;
  // Row order downwards is not the cluster's own order and is made like any other column.
  if (sort == TRowSort::Row && !down) return nullptr;
  const TRowOrderKey key{c, static_cast<int>(sort), down};
  std::shared_ptr<const TRowOrders::TRows> order = archive.Orders->Get(
      key, [&](TRowOrders::TRows& made) { return MakeOrder(archive, rows, found, sort, down, made); });
  ok = order != nullptr;
  return order;
}

}  // namespace

bool ParseEntryQuery(std::string_view query, TEntryQuery& parsed, std::string& error) {
  // Starts from the defaults, which stand for whatever the query leaves out. After a false return
  // parsed may be filled in part.
  parsed = TEntryQuery{};
  if (const std::optional<std::string_view> from = QueryValue(query, "from"))
    if (!ParseCount(*from, parsed.From)) {
      error = "from is a row's place, in decimal digits";
      return false;
    }
  if (const std::optional<std::string_view> count = QueryValue(query, "count")) {
    if (!ParseCount(*count, parsed.Count)) {
      error = "count is a number of rows, in decimal digits";
      return false;
    }
    // Too large a count is cut down, not refused.
    parsed.Count = std::min(parsed.Count, kMaxPageRows);
  }
  if (const std::optional<std::string_view> sort = QueryValue(query, "sort")) {
    // Compared as it stands in the query; of all the values, only the filter is percent-decoded.
    const auto* found = std::find_if(std::begin(kSortNames), std::end(kSortNames),
                                     [&](const auto& name) { return name.first == *sort; });
    if (found == std::end(kSortNames)) {
      error = "sort is row, section, entry, id, name, offset, size, kind or repeated";
      return false;
    }
    parsed.Sort = found->second;
  }
  if (const std::optional<std::string_view> order = QueryValue(query, "order")) {
    if (*order != "asc" && *order != "desc") {
      error = "order is asc or desc";
      return false;
    }
    parsed.Down = *order == "desc";
  }
  if (const std::optional<std::string_view> filter = QueryValue(query, "filter"))
    if (!DecodeValue(*filter, parsed.Filter)) {
      error = "filter has a bad escape";
      return false;
    }
  if (const std::optional<std::string_view> row = QueryValue(query, "row")) {
    std::size_t value = 0;
    if (!ParseCount(*row, value)) {
      error = "row is a row's number, in decimal digits";
      return false;
    }
    parsed.Row = value;
  }
  return true;
}

// Reads one text in up to three ways at once: as part of a name, as a decimal id and as a
// hexadecimal id. " 1F " becomes "1f", with no decimal reading and hex 31; "10" is both decimal 10
// and hex 16, so rows of either id are kept. A text of spaces alone keeps everything.
TRowFilter MakeRowFilter(std::string_view text) {
  TRowFilter filter;
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return filter;
  filter.KeepsAll = false;
  for (const char c : text) filter.Lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::string_view lower = filter.Lower;
  filter.Decimal = Digits(lower, 10);
  // Lower keeps its "0x"; the prefix is dropped only for this reading.
  filter.Hex = Digits(lower.substr(0, 2) == "0x" ? lower.substr(2) : lower, 16);
  return filter;
}

bool FilterKeeps(const TRowFilter& filter, std::uint32_t id, std::size_t section) {
  // A reading that is none equals no id, so a text that is no number goes on to the name.
  if (filter.KeepsAll || filter.Decimal == id || filter.Hex == id) return true;
  // The output name in lower case: 8 digits of id, '.', the section.
  char name[32];
  constexpr char kDigits[] = "0123456789abcdef";
  // From the highest four bits down, with shifts of 28, 24 and so on to 0. Id 0x1a2b in section 12
  // makes "00001a2b.12", which the filter "2b.1" keeps.
  for (int k = 0; k < 8; ++k) name[k] = kDigits[(id >> (28 - 4 * k)) & 0xF];
  name[8] = '.';
  std::size_t length = 9;
  char digits[24];
  std::size_t count = 0;
  // The digits come lowest first and are turned round below. The loop runs at least once, so
  // section 0 writes "0". A 64-bit number has at most 20 digits, so the name needs 29 of its 32
  // characters.
  do {
    digits[count++] = static_cast<char>('0' + section % 10);
    section /= 10;
  } while (section > 0);
  while (count > 0) name[length++] = digits[--count];
  return std::string_view(name, length).find(filter.Lower) != std::string_view::npos;
}

// Works in stages, each of which may end in an error answer: the cluster, the query, the file's
// size, the order. Then the page's rows are chosen, their kinds guessed, and the document written.
// A cluster with no file still gets its rows, with null for the file and the kinds.
TAnswer EntriesAnswer(const TViewerArchive& archive, std::size_t c, std::string_view query) {
  if (c >= archive.Index.Clusters.size()) return ErrorAnswer(404, "no such cluster");
  TEntryQuery asked;
  if (std::string error; !ParseEntryQuery(query, asked, error)) return ErrorAnswer(400, error);
  const TCLUInfo& cluster = archive.Index.Clusters[c];
  const TViewerClusterFile* found = FirstFile(archive, c);
  std::uint64_t fileSize = 0;
  // Taken whatever the sort column is, since the page's kinds need it; a file that cannot be
  // opened is refused here, before its handle is used below.
  if (TAnswer refused; found != nullptr && !SizeNow(*found, fileSize, refused)) return refused;
  const TClusterRows rows(cluster);
  bool ok = true;
  const std::shared_ptr<const TRowOrders::TRows> order = OrderOf(archive, c, rows, found, asked.Sort, asked.Down, ok);
  if (!ok) return ErrorAnswer(kStatusArchiveFault, "cannot read " + found->Path);
  // From a place in the asked order to a row number; without an order the two are the same.
  const auto rowAt = [&](std::size_t place) { return order != nullptr ? std::size_t{(*order)[place]} : place; };

  // The page's rows, the count of rows the filter keeps, and the place of the row asked about.
  const TRowFilter filter = MakeRowFilter(asked.Filter);
  std::vector<std::size_t> page;
  std::size_t matched = 0;
  std::optional<std::size_t> rowPlace;
  const std::size_t total = rows.Count();
  if (filter.KeepsAll) {
    matched = total;
    // A from at or past the total gives an empty page, not an error.
    for (std::size_t place = asked.From; place < total && page.size() < asked.Count; ++place)
      page.push_back(rowAt(place));
    // A row outside the cluster leaves rowPlace empty, which is written as null. In a made order
    // each row stands once, so the search below finds it.
    if (asked.Row && *asked.Row < total) {
      if (order == nullptr)
        rowPlace = *asked.Row;
      else
        rowPlace = static_cast<std::size_t>(std::find(order->begin(), order->end(), *asked.Row) - order->begin());
    }
  } else {
    // Runs over all rows even when the page is full, because matched must count every row kept and
    // the row asked about may lie further on.
    for (std::size_t place = 0; place < total; ++place) {
      const std::size_t r = rowAt(place);
      const std::size_t s = rows.SectionOf(r);
      if (!FilterKeeps(filter, rows.Entry(s, r).Id, s)) continue;
      // Here matched is still this row's own place among the kept ones. With from 2 and count 2,
      // places 0 and 1 are passed over, 2 and 3 are taken, and later ones are only counted; the
      // step below must therefore come last.
      if (matched >= asked.From && page.size() < asked.Count) page.push_back(r);
      if (asked.Row == r) rowPlace = matched;
      ++matched;
    }
  }

  // Runs parallel to page: kinds[k] is for the row page[k], and GuessKinds leaves that order as it
  // is.
  std::vector<TKindAsk> kinds(page.size());
  for (std::size_t k = 0; k < page.size(); ++k) {
    const TResourceEntry& entry = rows.Entry(rows.SectionOf(page[k]), page[k]);
    kinds[k] = {entry.Offset, entry.Size, 0};
  }
  if (found != nullptr && !GuessKinds(*found->File, fileSize, kinds))
    return ErrorAnswer(kStatusArchiveFault, "cannot read " + found->Path);

  std::string document;
  TJsonWriter json(document);
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonNumber(json, c);
  JsonKey(json, "name");
  JsonText(json, ClusterName(cluster));
  JsonKey(json, "file");
  if (found != nullptr)
    JsonText(json, found->Path);
  else
    JsonNull(json);
  JsonKey(json, "total");
  JsonNumber(json, total);
  JsonKey(json, "matched");
  JsonNumber(json, matched);
  JsonKey(json, "from");
  JsonNumber(json, asked.From);
  // The place is written only when a row was asked about, so a missing key and a null mean
  // different things: not asked, and not among the rows kept.
  if (asked.Row) {
    JsonKey(json, "place");
    if (rowPlace)
      JsonNumber(json, *rowPlace);
    else
      JsonNull(json);
  }
  JsonKey(json, "entries");
  JsonBeginArray(json);
  // Written as JSON once here, as it is the same for every entry.
  const std::string clusterName = JsonString(ClusterName(cluster));
  for (std::size_t k = 0; k < page.size(); ++k) {
    const std::size_t r = page[k];
    const std::size_t s = rows.SectionOf(r);
    const TResourceEntry& entry = rows.Entry(s, r);
    JsonBeginObject(json);
    // The row less its section's first row is the entry's number within the section.
    JsonEntryFields(json, clusterName, s, r - rows.First[s], entry, IsRepeatedName(archive.Repeated, entry, s));
    JsonKey(json, "kind");
    if (found == nullptr)
      JsonNull(json);
    else
      JsonText(json, kKindNames[kinds[k].Kind]);
    JsonKey(json, "row");
    JsonNumber(json, r);
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
  return JsonAnswer(std::move(document));
}

// Sends every row without a page or a filter. Only the order is made before the answer returns;
// the records are never held all at once.
TAnswer LayoutAnswer(const TViewerArchive& archive, std::size_t c) {
  if (c >= archive.Index.Clusters.size()) return ErrorAnswer(404, "no such cluster");
  const TClusterRows rows(archive.Index.Clusters[c]);
  bool ok = true;
  // An upward sort by offset does not take OrderOf's shortcut for the cluster's own order, so a
  // null order here can only mean failure. The stream relies on that and uses the order unchecked.
  std::shared_ptr<const TRowOrders::TRows> order =
      OrderOf(archive, c, rows, FirstFile(archive, c), TRowSort::Offset, false, ok);
  if (!ok) return ErrorAnswer(kStatusArchiveFault, "cannot make the order of the entries");
  TAnswer answer = PlainAnswer(200);
  answer.Headers.emplace_back("Content-Type", "application/octet-stream");
  constexpr std::size_t kRecord = 12;
  answer.Streamed = true;
  answer.Length = std::uint64_t{rows.Count()} * kRecord;
  // Each record is made as the body reaches it: row, offset, size, 4 bytes each, little-endian.
  answer.Stream = [&archive, c, order, at = std::uint64_t{0}](std::uint8_t* bytes, std::size_t count) mutable {
    // Made anew in each call, at the cost of one pass over the sections; the records of that call
    // share it.
    const TClusterRows clusterRows(archive.Index.Clusters[c]);
    while (count > 0) {
      // At byte 30 the record is 30 / 12 = 2 and the place within it 6, so the copy starts at the
      // third byte of the offset field and takes at most 6 bytes. The caller must ask for no more
      // than Length bytes in all, as place is not checked against the order's end.
      const auto place = static_cast<std::size_t>(at / kRecord);
      const auto within = static_cast<std::size_t>(at % kRecord);
      const std::size_t r = (*order)[place];
      const TResourceEntry& entry = clusterRows.Entry(clusterRows.SectionOf(r), r);
      // The record is built whole even when only a part of it is wanted, so a split between calls
      // needs no state but at.
      std::uint8_t record[kRecord];
      const std::uint32_t fields[3] = {static_cast<std::uint32_t>(r), entry.Offset, entry.Size};
      for (std::size_t f = 0; f < 3; ++f)
        for (std::size_t k = 0; k < 4; ++k) record[f * 4 + k] = static_cast<std::uint8_t>(fields[f] >> (8 * k));
      const std::size_t piece = std::min(count, kRecord - within);
      std::copy(record + within, record + within + piece, bytes);
      bytes += piece;
      count -= piece;
      at += piece;
    }
    return true;
  };
  return answer;
}
