/*
 * Turns the steps of a run into text lines that each carry their own checksum, and reads them back
 * into a TJournal. The record builders return finished lines, newline included; ParseJournal cuts
 * the text into lines, has ReadableBody check each and Apply fit its body to what the earlier
 * records built up. The order therefore matters: the header first, folders before outputs, a move
 * for each output before the commit's start, and that before its end. A journal cut off in the
 * middle of a line still parses up to its last whole line.
 */
#include "journal.h"

#include <charconv>
#include <cstdint>

// Needs nothing but the standard library, so that the tests can read and
// write journals with this very code.
namespace {

std::string Decimal(std::uint64_t value) {
  return std::to_string(value);
}

// Takes both cases, because checksums are written in upper case and names in lower case.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills from the last digit back and keeps leading zeros, so 0xAB becomes 000000AB; ReadableBody
// relies on the fixed eight digits.
std::string Hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return hex;
}

constexpr std::string_view kHeaderTag = "clustertool-journal";
constexpr std::string_view kVersion = "2";
constexpr std::string_view kFirstVersion = "1";

// FNV-1a over the line before its checksum: any change of a byte shows.
std::uint32_t Checksum(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and the sum
    // would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The sum covers the body alone, not the " #" before it; ReadableBody cuts at the same place.
std::string Line(std::string body) {
  const std::uint32_t sum = Checksum(body);
  body += " #";
  body += Hex8(sum);
  body += '\n';
  return body;
}

// Names as hexadecimal digits, so that a name of any bytes (spaces too) is one field.
std::string HexName(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // An empty name still needs a field of its own; "-" is no hex digit, so it cannot be mistaken
  // for a name. "a b" becomes 612062.
  std::string hex = name.empty() ? "-" : "";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool ParseHexName(std::string_view hex, std::string& name) {
  name.clear();
  if (hex == "-") return true;
  if (hex.empty() || hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]);
    const int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    name += static_cast<char>(high << 4 | low);
  }
  return true;
}

// The whole field must be digits: from_chars takes no leading space or plus sign, reports overflow
// as an error, and the check of end refuses "12x".
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// An identity as two numbers, or "- -" for none recorded.
std::string IdentityFields(bool known, const TOsIdentity& identity) {
  return known ? Decimal(identity.Volume) + " " + Decimal(identity.File) : "- -";
}

// True also when no identity is recorded, so callers must look at known as well. Half an identity,
// such as "- 5", is refused.
bool ParseIdentity(std::string_view volume, std::string_view file, bool& known, TOsIdentity& identity) {
  known = volume != "-";
  if (!known) return file == "-";
  return ParseNumber(volume, identity.Volume) && ParseNumber(file, identity.File);
}

std::vector<std::string_view> Fields(std::string_view body) {
  std::vector<std::string_view> fields;
  // The <= lets an empty body yield one empty field, so f[0] exists for Apply, and a trailing
  // space yield a last empty one. The fields are views into body and last no longer than its text.
  for (std::size_t at = 0; at <= body.size();) {
    const std::size_t space = body.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? body.size() : space;
    fields.push_back(body.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// The body of a whole line whose checksum holds; false for a torn or damaged one.
bool ReadableBody(std::string_view line, std::string_view& body) {
  const std::size_t mark = line.rfind(" #");
  // Ten is the two characters of " #" and the eight digits after them.
  if (mark == std::string_view::npos || line.size() - mark != 10) return false;
  std::uint64_t sum = 0;
  for (const char c : line.substr(mark + 2)) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    sum = sum << 4 | static_cast<unsigned>(digit);
  }
  body = line.substr(0, mark);
  return Checksum(body) == sum;
}

// Applies one readable record; false with the reason when it does not fit.
bool Apply(std::string_view body, bool first, TJournal& journal, std::string& reason) {
  const std::vector<std::string_view> f = Fields(body);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t c = 0;
  if (first) {
    bool known = false;
    // The size is tested first, so that the fields after it may be indexed. A header without the
    // root's identity is refused.
    if (f.size() != 5 || f[0] != kHeaderTag || f[1] != kVersion || (f[2] != "0" && f[2] != "1") ||
        !ParseIdentity(f[3], f[4], known, journal.Root) || !known) {
      reason = "not the journal of this version of clustertool";
      return false;
    }
    journal.RootMade = f[2] == "1";
    journal.Header = true;
    return true;
  }
  const std::string_view tag = f[0];
  if (tag == "F" && f.size() == 7 && ParseNumber(f[1], a) && ParseNumber(f[2], b) && (f[3] == "0" || f[3] == "1")) {
    // Folders are numbered from 1, and a parent's number must be lower than the folder's own, so
    // parents come first. With two folders recorded, 3 appends and 1 or 2 replaces; parent 0 is
    // none of the listed folders.
    TJournalFolder folder;
    folder.Made = f[3] == "1";
    // A folder that was there is recorded with its identity; one the run
    // makes once before it is made, without it, then once more with it.
    if (a == 0 || a > journal.Folders.size() + 1 || b >= a ||
        !ParseIdentity(f[4], f[5], folder.Known, folder.Identity) || (!folder.Made && !folder.Known) ||
        !ParseHexName(f[6], folder.Name) || folder.Name.empty() || !journal.Outputs.empty()) {
      reason = "a folder's record that does not fit the records before it";
      return false;
    }
    folder.Parent = static_cast<std::size_t>(b);
    if (a == journal.Folders.size() + 1)
      journal.Folders.push_back(folder);
    else
      journal.Folders[static_cast<std::size_t>(a - 1)] = folder;
    return true;
  }
  if (tag == "T" && f.size() == 6 && ParseNumber(f[1], a) && ParseNumber(f[2], b)) {
    // Outputs are numbered from 0, unlike folders. Repeating a number replaces the whole entry,
    // including what a move's record had set in it.
    TJournalOutput output;
    if (a > journal.Outputs.size() || b > journal.Folders.size() || journal.Begun ||
        !ParseHexName(f[3], output.Final) || !ParseHexName(f[4], output.Temporary) ||
        !ParseHexName(f[5], output.Aside) || output.Final.empty() || output.Temporary.empty() || output.Aside.empty()) {
      reason = "an output's record that does not fit the records before it";
      return false;
    }
    output.Folder = static_cast<std::size_t>(b);
    if (a == journal.Outputs.size())
      journal.Outputs.push_back(output);
    else
      journal.Outputs[static_cast<std::size_t>(a)] = output;
    return true;
  }
  if (tag == "M" && f.size() == 7 && ParseNumber(f[1], a) && (f[2] == "0" || f[2] == "1")) {
    bool oldKnown = false;
    bool newKnown = false;
    TOsIdentity old;
    TOsIdentity made;
    // The flag must agree with the old identity: "M 0 0 - - 5 6" fits output 0, "M 0 1 - - 5 6"
    // does not. The new identity is required.
    if (a >= journal.Outputs.size() || journal.Begun || !ParseIdentity(f[3], f[4], oldKnown, old) ||
        !ParseIdentity(f[5], f[6], newKnown, made) || oldKnown != (f[2] == "1") || !newKnown) {
      reason = "a move's record for no output";
      return false;
    }
    TJournalOutput& output = journal.Outputs[static_cast<std::size_t>(a)];
    output.Moving = true;
    output.HadOld = oldKnown;
    output.Old = old;
    output.New = made;
    return true;
  }
  if (tag == "B" && f.size() == 2 && ParseNumber(f[1], c)) {
    // The count shows whether an output's record is missing. Once Begun is set, further output and
    // move records are refused.
    bool every = c == journal.Outputs.size() && !journal.Begun;
    for (const TJournalOutput& output : journal.Outputs) every = every && output.Moving;
    if (!every) {
      reason = "the commit's start without a move for each output";
      return false;
    }
    journal.Begun = true;
    return true;
  }
  if (tag == "D" && f.size() == 1) {
    if (!journal.Begun || journal.Committed) {
      reason = "the commit's end without its start";
      return false;
    }
    journal.Committed = true;
    return true;
  }
  reason = "a record of no known kind";
  return false;
}

}  // namespace

std::string JournalHeader(bool rootMade, const TOsIdentity& root) {
  return Line(std::string(kHeaderTag) + " " + std::string(kVersion) + (rootMade ? " 1 " : " 0 ") +
              IdentityFields(true, root));
}

// Apply accepts the line only if number starts at 1 and the name is not empty.
std::string FolderRecord(std::size_t number, const TJournalFolder& folder) {
  return Line("F " + Decimal(number) + " " + Decimal(folder.Parent) + (folder.Made ? " 1 " : " 0 ") +
              IdentityFields(folder.Known, folder.Identity) + " " + HexName(folder.Name));
}

std::string OutputRecord(std::size_t index, const TJournalOutput& output) {
  return Line("T " + Decimal(index) + " " + Decimal(output.Folder) + " " + HexName(output.Final) + " " +
              HexName(output.Temporary) + " " + HexName(output.Aside));
}

// Old is written only when HadOld is set, otherwise "- -"; New is written as known in either case,
// so it must be filled in before.
std::string MoveRecord(std::size_t index, const TJournalOutput& output) {
  return Line("M " + Decimal(index) + (output.HadOld ? " 1 " : " 0 ") + IdentityFields(output.HadOld, output.Old) +
              " " + IdentityFields(true, output.New));
}

std::string BeginRecord(std::size_t outputs) {
  return Line("B " + Decimal(outputs));
}

std::string CommittedRecord() {
  return Line("D");
}

// Empty text, or a torn first line, also gives true, but with no header applied. On false, journal
// keeps the records applied before the bad line.
bool ParseJournal(std::string_view text, TJournal& journal, std::string& problem) {
  journal = {};
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++number;
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::string_view body;
    // A last line without its newline counts as torn even if its checksum would hold.
    if (end == std::string_view::npos || !ReadableBody(line, body)) {
      // A torn end: nothing readable may follow it.
      for (std::size_t rest = end == std::string_view::npos ? text.size() : end + 1; rest < text.size();) {
        const std::size_t next = text.find('\n', rest);
        if (next == std::string_view::npos) break;
        std::string_view later;
        if (ReadableBody(text.substr(rest, next - rest), later)) {
          // Damage before a readable record is no cut-off end, and skipping it would lose a step.
          problem = "line " + Decimal(number) + " cannot be read, but a later one can";
          return false;
        }
        rest = next + 1;
      }
      return true;
    }
    std::string reason;
    if (!Apply(body, number == 1, journal, reason)) {
      problem = "line " + Decimal(number) + ": " + reason;
      return false;
    }
    at = end + 1;
  }
  return true;
}

bool IsFirstVersionJournal(std::string_view text) {
  // Looks at the prefix alone, not the checksum; the closing space keeps a version such as "10"
  // from matching.
  return text.starts_with(std::string(kHeaderTag) + " " + std::string(kFirstVersion) + " ");
}
