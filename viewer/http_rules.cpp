/*
 * Judges a request by its text alone and keeps nothing between calls. ParseRoute cuts the query
 * off, decodes the path, refuses one that is not plain, splits it into components and tries the
 * route table in order; the captured texts of the pattern that fits then become the route's
 * numbers or page file name. The order matters: the plainness check must see decoded text, and the
 * splitter relies on the leading slash that check demands. The remaining functions judge single
 * header or query values, and those that give back text return views into their argument, which
 * must outlive them.
 */
#include "http_rules.h"

#include <utility>
#include <vector>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path decoded once; false for a bad escape or an escape of '/'.
bool DecodePath(std::string_view path, std::string& decoded) {
  // One pass, with nothing decoded twice: "%2541" becomes "%41" and stays so.
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    // Both digits must lie inside the path: in "/%4" the '%' is at 1 and the size is 3, so it is
    // refused before path[i + 2] is read.
    if (i + 2 >= path.size()) return false;
    const int high = HexValue(path[i + 1]);
    const int low = HexValue(path[i + 2]);
    if (high < 0 || low < 0) return false;
    const char c = static_cast<char>(high * 16 + low);
    // Once decoded, this slash would look like a separator and Split would see one component more
    // than was sent.
    if (c == '/') return false;
    decoded += c;
    i += 2;
  }
  return true;
}

// Whether a decoded path is plain: no NUL or control bytes, no backslash, no
// "." or ".." component, no empty component.
bool IsPlainPath(std::string_view path) {
  // Since escapes are already resolved, "/%2e%2e/x" arrives here as "/../x" and is refused.
  if (path.empty() || path[0] != '/') return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
  // refused as control bytes.
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  // The root has nothing after its slash, which the loop below would refuse as an empty component.
  if (path.size() == 1) return true;
  std::size_t start = 1;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    // A trailing slash ends here too: "/api/" has an empty last part.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The path must start with '/', which is skipped unchecked. "/" gives one empty component, so the
// root pattern and the root path match as lists of one. The parts are views into path.
std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      parts.push_back(path.substr(start));
      break;
    }
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The routes, each a path of components: a word that must stand there, or
// "{field}" and what must end the component ("{slot}.wav"), where the field
// is a number of the route or the name of a page file.
struct TRoutePattern {
  std::string_view Path;
  TRouteKind Kind;
};

// Every field but "page" must also stand in kNumberFields: TakeCaptures treats a name it does not
// find there as a page file's.
constexpr TRoutePattern kRoutes[] = {
    {"/", TRouteKind::Page},
    {"/{page}.css", TRouteKind::Style},
    {"/{page}.js", TRouteKind::Script},
    {"/api/archive", TRouteKind::Archive},
    {"/api/capability", TRouteKind::Capability},
    {"/api/clusters/{cluster}/entries", TRouteKind::Entries},
    {"/api/clusters/{cluster}/layout", TRouteKind::Layout},
    {"/api/clusters/{cluster}/sections/{section}/entries/{entry}", TRouteKind::Resource},
    {"/api/speech/{speech}/slots", TRouteKind::Slots},
    {"/api/speech/{speech}/slots/{slot}.wav", TRouteKind::SlotWave},
};

constexpr std::pair<std::string_view, std::size_t TRoute::*> kNumberFields[] = {
    {"cluster", &TRoute::Cluster}, {"section", &TRoute::Section}, {"entry", &TRoute::Entry},
    {"speech", &TRoute::Speech},   {"slot", &TRoute::Slot},
};

// Lower-case letters, digits, '-' and '_', at least one.
bool IsPageFileName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

// What a path's component gives to a field of the route.
struct TCapture {
  // Field and Ending view the pattern's text and Text the decoded path, so a capture is good only
  // while that path lives.
  std::string_view Field;
  std::string_view Text;
  std::string_view Ending;
};

// Whether the path's components have the pattern's shape; captures then
// holds the text of each field, in order.
bool Matches(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& path,
             std::vector<TCapture>& captures) {
  // After a false return captures may hold leftovers of an earlier or half-matched pattern; read
  // it only after true.
  if (pattern.size() != path.size()) return false;
  captures.clear();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view want = pattern[i];
    const std::string_view part = path[i];
    // The root's component is empty, and front() may not be called on an empty view.
    if (want.empty() || want.front() != '{') {
      if (part != want) return false;
      continue;
    }
    const std::size_t close = want.find('}');
    const std::string_view ending = want.substr(close + 1);
    // The field must get at least one character: "17.wav" gives "17", while ".wav" alone does not
    // match. The size test also keeps the subtraction from wrapping.
    if (part.size() <= ending.size() || part.substr(part.size() - ending.size()) != ending) return false;
    captures.push_back({want.substr(1, close - 1), part.substr(0, part.size() - ending.size()), ending});
  }
  return true;
}

// The number of the route that a field names; null for "page".
std::size_t* NumberField(TRoute& route, std::string_view field) {
  for (const auto& [name, member] : kNumberFields)
    if (name == field) return &(route.*member);
  return nullptr;
}

// Sets the route's fields from the captures and its kind to kind; BadPath
// for a malformed number, NotFound for one too large or a page file's name
// that is not plain.
void TakeCaptures(TRoute& route, TRouteKind kind, const std::vector<TCapture>& captures) {
  // Remembered rather than returned at once, so that a malformed number further on still wins:
  // cluster 9999999999 with section "x" is BadPath, not NotFound.
  bool tooLarge = false;
  for (const TCapture& capture : captures) {
    if (std::size_t* number = NumberField(route, capture.Field)) {
      const TNumberParse parsed = ParseNumber(capture.Text, *number);
      if (parsed == TNumberParse::Malformed) {
        route.Kind = TRouteKind::BadPath;
        return;
      }
      tooLarge = tooLarge || parsed == TNumberParse::TooLarge;
    } else if (IsPageFileName(capture.Text)) {
      route.PageFile = std::string(capture.Text) + std::string(capture.Ending);
    } else {
      route.Kind = TRouteKind::NotFound;
      return;
    }
  }
  route.Kind = tooLarge ? TRouteKind::NotFound : kind;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Decimal digits; a number past 2^64 - 1 is taken as that, which lies past every body.
std::optional<std::uint64_t> ParseOffset(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::uint64_t kLargest = ~std::uint64_t{0};
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication, so nothing wraps; once at the largest value,
    // further digits leave it there.
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return value;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Folds A to Z in text only; lower must already be in lower case, or it cannot match.
bool SameLowerCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// Digits are checked before the length, so a long text with a letter in it is Malformed, not
// TooLarge. Leading zeros count as digits. The value is written only for Ok, and nine digits fit
// even a 32-bit size_t.
TNumberParse ParseNumber(std::string_view text, std::size_t& value) {
  if (text.empty()) return TNumberParse::Malformed;
  for (const char c : text)
    if (c < '0' || c > '9') return TNumberParse::Malformed;
  if (text.size() > kMaxNumberDigits) return TNumberParse::TooLarge;
  value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::size_t>(c - '0');
  return TNumberParse::Ok;
}

TRoute ParseRoute(std::string_view target) {
  TRoute route;
  // Looked for before decoding, so an escaped "%3F" stays part of the path.
  const std::size_t mark = target.find('?');
  if (mark != std::string_view::npos) route.Query = std::string(target.substr(mark + 1));
  std::string path;
  if (!DecodePath(target.substr(0, mark), path) || !IsPlainPath(path)) {
    route.Kind = TRouteKind::BadPath;
    return route;
  }
  // The parts view the local path, which must stay unchanged until the captures are taken.
  const std::vector<std::string_view> parts = Split(path);
  std::vector<TCapture> captures;
  for (const TRoutePattern& pattern : kRoutes) {
    // The first pattern that fits decides, even if its captures are then refused; when none fits,
    // the route keeps its initial NotFound.
    if (Matches(Split(pattern.Path), parts, captures)) {
      TakeCaptures(route, pattern.Kind, captures);
      break;
    }
  }
  return route;
}

// Written from the numbers, not from the request's text, so "/api/speech/04/slots/017.wav" and
// "/api/speech/4/slots/17.wav" give the same path.
std::string RoutePath(const TRoute& route) {
  switch (route.Kind) {
    case TRouteKind::Resource:
      return "/api/clusters/" + std::to_string(route.Cluster) + "/sections/" + std::to_string(route.Section) +
             "/entries/" + std::to_string(route.Entry);
    case TRouteKind::SlotWave:
      return "/api/speech/" + std::to_string(route.Speech) + "/slots/" + std::to_string(route.Slot) + ".wav";
    default:
      return {};
  }
}

// Each early return of the untouched range means Whole, so whatever cannot be understood is
// answered as if no range had been asked.
TRange ParseRange(std::string_view header, std::uint64_t size) {
  TRange range;
  header = Trim(header);
  constexpr std::string_view kBytes = "bytes=";
  if (!StartsWith(header, kBytes)) return range;
  const std::string_view asked = Trim(header.substr(kBytes.size()));
  if (asked.find(',') != std::string_view::npos) return range;  // several: the whole body
  const std::size_t dash = asked.find('-');
  if (dash == std::string_view::npos) return range;
  const std::string_view firstText = Trim(asked.substr(0, dash));
  const std::string_view lastText = Trim(asked.substr(dash + 1));
  if (firstText.empty()) {
    // The last N bytes.
    const std::optional<std::uint64_t> count = ParseOffset(lastText);
    if (!count) return range;
    if (*count == 0 || size == 0) {
      range.Kind = TRangeKind::Unsatisfied;
      return range;
    }
    range.Kind = TRangeKind::Part;
    // Of 100 bytes, "-30" gives 30 from byte 70, and "-500" gives all 100 from byte 0.
    range.Length = *count < size ? *count : size;
    range.FirstByte = size - range.Length;
    return range;
  }
  const std::optional<std::uint64_t> first = ParseOffset(firstText);
  if (!first) return range;
  // The last byte is inclusive. An empty body is kept from wrapping here and ends as Unsatisfied
  // below, since every first is at or past its size.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!lastText.empty()) {
    const std::optional<std::uint64_t> given = ParseOffset(lastText);
    // A backward range is malformed whatever the size, so this comes before the test against the
    // body's end.
    if (!given || *given < *first) return range;
    if (*given < last) last = *given;
  }
  if (*first >= size) {
    range.Kind = TRangeKind::Unsatisfied;
    return range;
  }
  range.Kind = TRangeKind::Part;
  range.FirstByte = *first;
  // Here first <= last < size, so the length is at least 1 and cannot overflow: "90-200" of 100
  // bytes is cut to last 99, giving 10.
  range.Length = last - *first + 1;
  return range;
}

bool IsViewerHost(std::string_view host, unsigned port) {
  // The last colon is the one before the port; "[::1]" has others of its own. The port is compared
  // as text, so it must be present and without leading zeros.
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) return false;
  const std::string_view name = host.substr(0, colon);
  return name == "127.0.0.1" || SameLowerCase(name, "localhost") || name == "[::1]";
}

// What follows the scheme must be the host and port alone: a trailing slash or path would become
// part of the port's text and fail.
bool IsViewerOrigin(std::string_view origin, unsigned port) {
  constexpr std::string_view kScheme = "http://";
  if (!StartsWith(origin, kScheme)) return false;
  return IsViewerHost(origin.substr(kScheme.size()), port);
}

bool SameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  // Differences are gathered with no early exit, so the time taken does not tell where the first
  // differing byte lies.
  for (std::size_t i = 0; i < secret.size(); ++i) differ = static_cast<unsigned char>(differ | (given[i] ^ secret[i]));
  return differ == 0;
}

// The first pair of that name with an '=' wins. The value is returned undecoded and may be empty,
// which differs from absent; it runs from the first '=', so "token=a=b" gives "a=b".
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string_view> BearerToken(std::string_view header) {
  header = Trim(header);
  constexpr std::string_view kScheme = "bearer ";
  // As the header is already trimmed, "Bearer " has shrunk below the scheme's length and is
  // refused, and a token that is returned is not empty.
  if (header.size() <= kScheme.size() || !SameLowerCase(header.substr(0, kScheme.size()), kScheme)) return std::nullopt;
  return Trim(header.substr(kScheme.size()));
}
