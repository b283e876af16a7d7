// The viewer's pure rules as case tables: routes and the numbers in them,
// Range headers, Host, Origin and token checks, the key and capabilities
// that the answers take, and the kind guess.
#include "capabilities.h"
#include "content_kind.h"
#include "http_rules.h"
#include "viewer_answers.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The fields a route is expected to set; the others stay 0 or empty.
struct TRouteFields {
  std::size_t Cluster = 0;
  std::size_t Section = 0;
  std::size_t Entry = 0;
  std::size_t Speech = 0;
  std::size_t Slot = 0;
  // The name after decoding, as "/viewer%2ejs" is expected to give "viewer.js".
  const char* PageFile = "";
};

// Fields may be left out, so a row for a route without numbers, or for a refused path, needs only
// the target and the kind.
struct TRouteCase {
  const char* Target;
  TRouteKind Kind;
  TRouteFields Fields = {};
};

// NotFound is for a well-formed path that names no route or whose number is beyond the limit;
// BadPath is for one that breaks the rules of paths or numbers. The two can lie close together:
// "/api" is NotFound while "/api/archive/" is BadPath for its empty last part, and "-1.wav" is
// BadPath while ".wav" with no number at all is NotFound.
TEST(ViewerRules, Routes) {
  // The two large cluster rows guard the limit from both sides: 999999999 is taken and 1000000000
  // is not. The number 18446744073709551617 is 2^64 + 1, which would wrap to 1 in 64 bits and open
  // cluster 1 if digits were summed without a bound.
  const std::vector<TRouteCase> cases = {
      {"/", TRouteKind::Page},
      {"/?token=abc", TRouteKind::Page},
      {"/viewer.css", TRouteKind::Style, {.PageFile = "viewer.css"}},
      {"/viewer.js", TRouteKind::Script, {.PageFile = "viewer.js"}},
      {"/api/archive", TRouteKind::Archive},
      // Every plain name of a page file is a route; the answer tells whether the program holds it.
      {"/entry_grid-2.js", TRouteKind::Script, {.PageFile = "entry_grid-2.js"}},
      {"/nope.css", TRouteKind::Style, {.PageFile = "nope.css"}},
      {"/viewer%2ejs", TRouteKind::Script, {.PageFile = "viewer.js"}},
      {"/api/clusters/12/entries", TRouteKind::Entries, {.Cluster = 12}},
      {"/api/clusters/1/sections/2/entries/3", TRouteKind::Resource, {.Cluster = 1, .Section = 2, .Entry = 3}},
      {"/api/speech/0/slots", TRouteKind::Slots, {.Speech = 0}},
      {"/api/speech/3/slots", TRouteKind::Slots, {.Speech = 3}},
      {"/api/speech/4/slots/17.wav", TRouteKind::SlotWave, {.Speech = 4, .Slot = 17}},
      {"/api/clusters/%31/entries", TRouteKind::Entries, {.Cluster = 1}},  // an escape of a digit is the digit
      {"/api/clusters/999999999/entries", TRouteKind::Entries, {.Cluster = 999999999}},
      // Numbers too large for any table: not found, never an overflow.
      {"/api/clusters/1000000000/entries", TRouteKind::NotFound},
      {"/api/clusters/18446744073709551617/entries", TRouteKind::NotFound},
      {"/api/speech/0/slots/99999999999999999999.wav", TRouteKind::NotFound},
      // Signs, letters, spaces and empty numbers: malformed.
      {"/api/clusters/-1/entries", TRouteKind::BadPath},
      {"/api/clusters/+1/entries", TRouteKind::BadPath},
      {"/api/clusters/0x1/entries", TRouteKind::BadPath},
      {"/api/clusters/1%20/entries", TRouteKind::BadPath},
      {"/api/speech/0/slots/-1.wav", TRouteKind::BadPath},
      {"/api/speech/0/slots/.wav", TRouteKind::NotFound},
      // Paths that try to leave the routes.
      {"/api/clusters/../entries", TRouteKind::BadPath},
      {"/api/clusters/%2e%2e/entries", TRouteKind::BadPath},
      {"/api/clusters/%2E%2E/entries", TRouteKind::BadPath},
      {"/api/clusters/0%2fentries", TRouteKind::BadPath},
      {"/api/clusters/0%2Fentries", TRouteKind::BadPath},
      {"/api/clusters/0\\entries", TRouteKind::BadPath},
      {"/api/clusters/0%5centries", TRouteKind::BadPath},
      {"/api/clusters/0%00/entries", TRouteKind::BadPath},
      {"/api/clusters/%252e%252e/entries", TRouteKind::BadPath},  // decoded once: "%2e%2e" is no number
      {"/api/clusters/0//entries", TRouteKind::BadPath},
      {"/api/archive/", TRouteKind::BadPath},
      {"/./api/archive", TRouteKind::BadPath},
      {"/api/%zz", TRouteKind::BadPath},
      {"/api/%4", TRouteKind::BadPath},
      {"/api/%", TRouteKind::BadPath},
      {"api/archive", TRouteKind::BadPath},
      {"", TRouteKind::BadPath},
      // No such route.
      {"/index.html", TRouteKind::NotFound},
      {"/.js", TRouteKind::NotFound},
      {"/Viewer.js", TRouteKind::NotFound},
      {"/viewer.JS", TRouteKind::NotFound},
      {"/viewer.js.map", TRouteKind::NotFound},
      {"/view%20er.js", TRouteKind::NotFound},
      {"/viewer.mjs", TRouteKind::NotFound},
      {"/api/viewer.js", TRouteKind::NotFound},
      {"/api", TRouteKind::NotFound},
      {"/api/clusters/0", TRouteKind::NotFound},
      {"/api/clusters/0/sections/0/entries", TRouteKind::NotFound},
      {"/API/archive", TRouteKind::NotFound},
  };
  for (const TRouteCase& c : cases) {
    SCOPED_TRACE(c.Target);
    const TRoute route = ParseRoute(c.Target);
    EXPECT_EQ(route.Kind, c.Kind);
    // After a wrong kind the fields would only repeat the failure, and for the two refusals the
    // table makes no promise about them, so a new refusal row checks the kind alone.
    if (route.Kind != c.Kind || c.Kind == TRouteKind::NotFound || c.Kind == TRouteKind::BadPath) continue;
    EXPECT_EQ(route.Cluster, c.Fields.Cluster);
    EXPECT_EQ(route.Section, c.Fields.Section);
    EXPECT_EQ(route.Entry, c.Fields.Entry);
    EXPECT_EQ(route.Speech, c.Fields.Speech);
    EXPECT_EQ(route.Slot, c.Fields.Slot);
    EXPECT_EQ(route.PageFile, c.Fields.PageFile);
  }
  // The query comes without its '?' and with every pair still in it; QueryValue takes it apart
  // later.
  EXPECT_EQ(ParseRoute("/?token=abc&x=1").Query, "token=abc&x=1");
}

// ParseNumber takes plain decimal digits and nothing else, so a sign, a space or an exponent is
// Malformed. Leading zeros are allowed and do not change the value: "007" is 7. TooLarge is kept
// apart from Malformed because ParseRoute answers them differently, NotFound for the first and
// BadPath for the second.
TEST(ViewerRules, Numbers) {
  struct TCase {
    const char* Text;
    TNumberParse Result;
    std::size_t Value;
  };
  const std::vector<TCase> cases = {
      {"0", TNumberParse::Ok, 0},
      {"007", TNumberParse::Ok, 7},
      {"123456789", TNumberParse::Ok, 123456789},
      {"1234567890", TNumberParse::TooLarge, 0},
      {"", TNumberParse::Malformed, 0},
      {"-0", TNumberParse::Malformed, 0},
      {" 1", TNumberParse::Malformed, 0},
      {"1e3", TNumberParse::Malformed, 0},
      {"99999999999999999999999", TNumberParse::TooLarge, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::size_t value = 0;
    EXPECT_EQ(ParseNumber(c.Text, value), c.Result);
    // The value is compared only after Ok; the 0 in the other rows is a filler and says nothing
    // about what a failed parse leaves behind.
    if (c.Result == TNumberParse::Ok) {
      EXPECT_EQ(value, c.Value);
    }
  }
}

// Both ends of a range are inclusive, so a part's length is last - first + 1: "0-99" is 100 bytes
// and "10-10" is one. A last byte past the end is cut to Size - 1, so "990-5000" of 1000 bytes
// becomes 990 to 999, length 10. A range that starts at or after the end is Unsatisfied, whereas a
// header that can't be used is ignored and gives Whole.
TEST(ViewerRules, Ranges) {
  struct TCase {
    const char* Header;
    std::uint64_t Size;
    TRangeKind Kind;
    // Read only for Part; the other rows leave both numbers out.
    std::uint64_t FirstByte = 0;
    std::uint64_t Length = 0;
  };
  // A form such as "-10" counts from the end: 1000 - 10 gives first byte 990. If it asks for more
  // than there is, it yields everything, but still as a Part of length 1000 and not as Whole. The
  // row with 18446744073709551615 holds the largest 64-bit value, where adding one would wrap to
  // 0; the longer numbers don't fit in 64 bits at all and must end as the same kind as a merely
  // large one.
  const std::vector<TCase> cases = {
      {"bytes=0-99", 1000, TRangeKind::Part, 0, 100},
      {"bytes=10-10", 1000, TRangeKind::Part, 10, 1},
      {"bytes=990-", 1000, TRangeKind::Part, 990, 10},
      {"bytes=990-5000", 1000, TRangeKind::Part, 990, 10},  // cut to the end
      {"bytes=-10", 1000, TRangeKind::Part, 990, 10},
      {"bytes=-5000", 1000, TRangeKind::Part, 0, 1000},
      {" bytes=1-2 ", 1000, TRangeKind::Part, 1, 2},
      {"bytes=999-", 1000, TRangeKind::Part, 999, 1},
      {"bytes=1000-", 1000, TRangeKind::Unsatisfied},
      {"bytes=1000-2000", 1000, TRangeKind::Unsatisfied},
      {"bytes=-0", 1000, TRangeKind::Unsatisfied},
      {"bytes=0-", 0, TRangeKind::Unsatisfied},
      {"bytes=-1", 0, TRangeKind::Unsatisfied},
      {"bytes=18446744073709551615-", 1000, TRangeKind::Unsatisfied},
      {"bytes=99999999999999999999999-", 1000, TRangeKind::Unsatisfied},
      {"bytes=-99999999999999999999999", 1000, TRangeKind::Part, 0, 1000},
      // Several ranges, other units and malformed headers: the whole body.
      {"bytes=0-1,3-4", 1000, TRangeKind::Whole},
      {"items=0-1", 1000, TRangeKind::Whole},
      {"bytes=5-1", 1000, TRangeKind::Whole},
      {"bytes=a-b", 1000, TRangeKind::Whole},
      {"bytes=-", 1000, TRangeKind::Whole},
      {"bytes=1", 1000, TRangeKind::Whole},
      {"bytes=+1-2", 1000, TRangeKind::Whole},

      {"", 1000, TRangeKind::Whole},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Header);
    const TRange range = ParseRange(c.Header, c.Size);
    EXPECT_EQ(range.Kind, c.Kind);
    if (c.Kind != TRangeKind::Part) continue;
    EXPECT_EQ(range.FirstByte, c.FirstByte);
    EXPECT_EQ(range.Length, c.Length);
  }
}

TEST(ViewerRules, HostsAndOrigins) {
  struct TCase {
    const char* Text;
    bool Host;
    bool Origin;
  };
  // The whole text has to match, name and port alike. Rows that merely begin with an accepted name
  // or an accepted name and port are refused, and so are a missing port, another port and "08080",
  // though its number is 8080. Letter case in the name doesn't matter, as "LocalHost" shows.
  const std::vector<TCase> cases = {
      {"127.0.0.1:8080", true, false},
      {"localhost:8080", true, false},
      {"LocalHost:8080", true, false},
      {"[::1]:8080", true, false},
      {"http://127.0.0.1:8080", false, true},
      {"http://localhost:8080", false, true},
      {"http://[::1]:8080", false, true},
      {"127.0.0.1", false, false},
      {"127.0.0.1:80", false, false},
      {"127.0.0.1:08080", false, false},
      {"127.0.0.2:8080", false, false},
      {"evil.example:8080", false, false},
      {"localhost.evil.example:8080", false, false},
      {"127.0.0.1:8080.evil.example", false, false},
      {"", false, false},
      {"https://127.0.0.1:8080", false, false},
      {"http://127.0.0.1:8080/", false, false},
      {"null", false, false},
      {"http://evil.example", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(IsViewerHost(c.Text, 8080), c.Host);
    EXPECT_EQ(IsViewerOrigin(c.Text, 8080), c.Origin);
  }
}

TEST(ViewerRules, Secrets) {
  const std::string token = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(SameSecret(token, token));
  // The wrong secrets differ in the last character here and in the first one below, so a
  // comparison that skips either end fails the test.
  EXPECT_FALSE(SameSecret("00112233445566778899aabbccddeefe", token));
  EXPECT_FALSE(SameSecret("10112233445566778899aabbccddeeff", token));
  // One character too few and one too many: the common part matches in both, so only the length
  // can refuse them.
  EXPECT_FALSE(SameSecret(token.substr(0, 31), token));
  EXPECT_FALSE(SameSecret(token + "0", token));
  EXPECT_FALSE(SameSecret("", token));

  EXPECT_EQ(QueryValue("token=abc", "token"), "abc");
  EXPECT_EQ(QueryValue("a=1&token=abc&b=2", "token"), "abc");
  // A name with '=' and nothing after it has a value, the empty string. That differs from having
  // no value, which is the result when the name is absent or has no '='.
  EXPECT_EQ(QueryValue("token=", "token"), "");
  // The name must match as a whole; "tokens" only begins with it.
  EXPECT_FALSE(QueryValue("tokens=abc", "token"));
  EXPECT_FALSE(QueryValue("token", "token"));
  EXPECT_FALSE(QueryValue("", "token"));

  EXPECT_EQ(BearerToken("Bearer abc"), "abc");
  // The scheme word is matched without regard to case, but the space after it is required, so
  // "Bearerabc" below yields no token.
  EXPECT_EQ(BearerToken("bearer abc"), "abc");
  EXPECT_FALSE(BearerToken("Basic abc"));
  EXPECT_FALSE(BearerToken("Bearer"));
  EXPECT_FALSE(BearerToken("Bearerabc"));
}

// RoutePath gives one spelling for all targets that parse to the same route: "01" becomes 1, "%32"
// becomes 2, and the query is dropped. Capabilities depend on this, since Grants is asked about a
// path and a different spelling would otherwise count as a different route.
TEST(ViewerRules, RoutePaths) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/api/clusters/1/sections/2/entries/3", "/api/clusters/1/sections/2/entries/3"},
      {"/api/clusters/01/sections/%32/entries/3?cap=x", "/api/clusters/1/sections/2/entries/3"},
      {"/api/speech/4/slots/17.wav", "/api/speech/4/slots/17.wav"},
      {"/api/speech/004/slots/17.wav?x=1", "/api/speech/4/slots/17.wav"},
      // Only the byte routes have one.
      {"/api/speech/4/slots", ""},
      {"/api/clusters/1/entries", ""},
      {"/api/archive", ""},
      {"/api/capability", ""},
      {"/", ""},
      {"/viewer.js", ""},
      {"/api/clusters/../entries", ""},
  };
  for (const auto& [target, path] : cases) {
    SCOPED_TRACE(target);
    EXPECT_EQ(RoutePath(ParseRoute(target)), path);
  }
}

namespace {

// A clock that moves only when the test says, and random bytes that count up.
struct TTestTime {
  std::chrono::steady_clock::time_point Now{};
  // Raised before use, so the first fill is all bytes 1 and the second all bytes 2. As an unsigned
  // char it wraps after 255, so only 256 fills in a row are distinct; a test that mints more needs
  // another source.
  unsigned char Next = 0;

  // Both callbacks hold a pointer to this object. It must outlive the capabilities made here and
  // must stay in place, so the tests declare it first and change Now directly.
  TCapabilities Capabilities() {
    return TCapabilities([this] { return Now; },
                         [this](unsigned char* bytes, std::size_t count) {
                           std::memset(bytes, ++Next, count);
                           return true;
                         });
  }
};

}  // namespace

// The clock stands still until the test moves it, so the time checks are exact to the second and
// need no waiting.
TEST(ViewerRules, CapabilitiesNameOneRouteForAWhile) {
  TTestTime time;
  TCapabilities capabilities = time.Capabilities();
  const std::string wave = "/api/speech/0/slots/1.wav";
  const std::optional<std::string> minted = capabilities.Mint(wave);
  // Stops the test here on failure, as the lines below dereference the value.
  ASSERT_TRUE(minted);
  EXPECT_EQ(minted->size(), 32u);
  // A second mint for the same route gives a different capability and leaves the first one valid,
  // as the grant after it shows.
  const std::optional<std::string> other = capabilities.Mint(wave);
  ASSERT_TRUE(other);
  EXPECT_NE(*minted, *other);
  EXPECT_TRUE(capabilities.Grants(*minted, wave));
  EXPECT_FALSE(capabilities.Grants(*minted, "/api/speech/0/slots/2.wav"));
  EXPECT_FALSE(capabilities.Grants(minted->substr(0, 31), wave));
  EXPECT_FALSE(capabilities.Grants("", wave));
  // One second before the limit the capability still grants. The next step brings its age to
  // exactly kCapabilitySeconds, and that already counts as expired.
  time.Now += std::chrono::seconds(kCapabilitySeconds - 1);
  EXPECT_TRUE(capabilities.Grants(*minted, wave));
  time.Now += std::chrono::seconds(1);
  EXPECT_FALSE(capabilities.Grants(*minted, wave));
  // Minted at the same clock time, so it ends at the same moment.
  EXPECT_FALSE(capabilities.Grants(*other, wave));
}

TEST(ViewerRules, CapabilitiesHeldAreBounded) {
  TTestTime time;
  TCapabilities capabilities([&time] { return time.Now; },
                             [counter = std::size_t{0}](unsigned char* bytes, std::size_t count) mutable {
                               // Distinct for every mint: the counter's bytes, the rest 0.
                               std::memset(bytes, 0, count);
                               ++counter;
                               // Copies the smaller of the two sizes, so the counter never runs
                               // past the buffer it is given.
                               std::memcpy(bytes, &counter, sizeof counter < count ? sizeof counter : count);
                               return true;
                             });
  const std::string path = "/api/clusters/0/sections/0/entries/0";
  const std::string first = *capabilities.Mint(path);
  std::string last;
  // Together with the first this makes kMaxCapabilities + 1 mints. The clock doesn't move, so the
  // first can be refused only because it was pushed out, not because it expired.
  for (std::size_t k = 0; k < kMaxCapabilities; ++k) last = *capabilities.Mint(path);
  // One past the bound forgets the oldest.
  EXPECT_FALSE(capabilities.Grants(first, path));
  EXPECT_TRUE(capabilities.Grants(last, path));
  // When the random source reports failure, Mint returns nothing instead of a capability made from
  // bytes that were never filled.
  TCapabilities failing([&time] { return time.Now; }, [](unsigned char*, std::size_t) { return false; });
  EXPECT_FALSE(failing.Mint(path));
}

// The access rules of the answers, on an archive with nothing in it: a
// request let through is answered 404 (no such cluster or speech cluster),
// one refused 403.
TEST(ViewerRules, KeyAndCapabilities) {
  TTestTime time;
  const TViewerArchive archive;
  // The capabilities take their clock from time, so moving time.Now at the end of the test ages
  // what this viewer has minted.
  const TViewer viewer{archive, 8080, "00112233445566778899aabbccddeeff", time.Capabilities()};
  const std::string key = "Bearer " + viewer.Token;
  const auto get = [](std::string_view target, std::optional<std::string_view> authorization) {
    // Method and Host are acceptable and Origin is absent in every request, which leaves the key
    // or the capability as the thing that decides between 403 and the rest.
    return TRequest{.Method = "GET",
                    .Target = target,
                    .Host = "127.0.0.1:8080",
                    .Origin = std::nullopt,
                    .Authorization = authorization,
                    .Range = std::nullopt};
  };
  // The target comes in as a view. A temporary such as a path joined with cap lasts until the end
  // of the calling expression, long enough for Answer to finish.
  const auto status = [&](std::string_view target, std::optional<std::string_view> authorization) {
    return Answer(viewer, get(target, authorization)).Status;
  };
  struct TCase {
    const char* Target;
    unsigned WithKey;
    unsigned Without;
  };
  // The page and its files are open without a key; even a page file that doesn't exist gives 404
  // either way. For the other paths the key is checked before the route or its parameters, so
  // without it "/nope" gives 403 and not 404. With the key, a capability is refused with 400 when
  // "for" is missing or names a route that isn't a byte route, such as "/api/archive".
  const std::vector<TCase> cases = {
      {"/", 200, 200},
      {"/?token=00112233445566778899aabbccddeeff", 200, 200},
      {"/viewer.js", 200, 200},
      {"/viewer.css", 200, 200},
      {"/nope.js", 404, 404},
      {"/api/archive", 200, 403},
      {"/api/clusters/0/entries", 404, 403},
      {"/api/clusters/0/sections/0/entries/0", 404, 403},
      {"/api/speech/0/slots/0.wav", 404, 403},
      {"/api/capability?for=/api/speech/0/slots/0.wav", 200, 403},
      {"/api/capability?for=/api/archive", 400, 403},
      {"/api/capability", 400, 403},
      {"/nope", 404, 403},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    EXPECT_EQ(status(c.Target, key), c.WithKey);
    EXPECT_EQ(status(c.Target, std::nullopt), c.Without);
    // This key differs from the real one only in its last digit and must fare exactly like no key
    // at all.
    EXPECT_EQ(status(c.Target, "Bearer 00112233445566778899aabbccddeefe"), c.Without);
  }
  // No answer sets a cookie.
  for (const TCase& c : cases)
    for (const auto& [name, value] : Answer(viewer, get(c.Target, key)).Headers)
      EXPECT_NE(name, "Set-Cookie") << c.Target;

  // Asks with the key for a capability and cuts it out of the body by its marker. The length of 32
  // is the one the mint test expects.
  const TAnswer minted = Answer(viewer, get("/api/capability?for=/api/speech/0/slots/0.wav", key));
  const std::string marker = "\"capability\":\"";
  const std::size_t at = minted.Body.find(marker);
  // Without the marker, the position below would be computed from npos and the cut would start at
  // a meaningless place, so the test stops and prints the body.
  ASSERT_NE(at, std::string::npos) << minted.Body;
  const std::string capability = minted.Body.substr(at + marker.size(), 32);
  const std::string cap = "?cap=" + capability;
  // The route it was minted for, in any spelling; never another, nor one that mints.
  EXPECT_EQ(status("/api/speech/0/slots/0.wav" + cap, std::nullopt), 404);
  // "00" passes because the route is compared in its rebuilt spelling. The 404 here means the
  // request was let through and only then found no such speech cluster.
  EXPECT_EQ(status("/api/speech/00/slots/0.wav" + cap, std::nullopt), 404);
  EXPECT_EQ(status("/api/speech/0/slots/1.wav" + cap, std::nullopt), 403);
  EXPECT_EQ(status("/api/speech/0/slots" + cap, std::nullopt), 403);
  EXPECT_EQ(status("/api/archive" + cap, std::nullopt), 403);
  // A capability doesn't stand in for the key when asking for another one; otherwise its holder
  // could go on minting for other routes and past its expiry.
  EXPECT_EQ(status("/api/capability?for=/api/speech/0/slots/1.wav&cap=" + capability, std::nullopt), 403);
  EXPECT_EQ(status("/api/clusters/0/sections/0/entries/0" + cap, std::nullopt), 403);
  EXPECT_EQ(status("/api/speech/0/slots/0.wav?cap=" + std::string(32, '0'), std::nullopt), 403);
  // Not once it has expired.
  time.Now += std::chrono::seconds(kCapabilitySeconds);
  // The same request gave 404 above; only the clock has changed.
  EXPECT_EQ(status("/api/speech/0/slots/0.wav" + cap, std::nullopt), 403);
}

// Formats are told by their leading bytes. What matches none is text if it is non-empty valid
// UTF-8 without control characters other than the likes of tab and line ends, and data otherwise.
// A RIFF header alone is not enough for wave: with "AVI " in place of "WAVE" the result is data.
TEST(ViewerRules, Kinds) {
  struct TCase {
    // A std::string, because many rows contain zero bytes; with the s suffix on the literals the
    // length counts them, where a plain C string would end at the first one.
    std::string Bytes;
    const char* Kind;
  };
  using namespace std::string_literals;
  // A hex escape takes in every hex digit that follows it, so the space before "dich" also keeps
  // its 'd' out of "\x9F". A new row needs the same care when text follows an escape.
  const std::vector<TCase> cases = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "jpeg"},
      {"GIF89a\x01\0\x01\0"s, "gif"},
      {"GIF87a"s, "gif"},
      {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "bmp"},
      {"BMW drives on"s, "text"},  // "BM" without the zero reserved fields
      {"RIFF\x24\0\0\0WAVEfmt "s, "wave"},
      {"RIFF\x24\0\0\0AVI LIST"s, "data"},
      {"Hello, world!\r\n\t"s, "text"},
      {"gr\xC3\xBC\xC3\x9F dich"s, "text"},
      {"cut at the end \xE2\x82"s, "text"},  // a sequence the 16 bytes cut
      {"bad \xC3\x28 utf8"s, "data"},
      {"overlong \xC0\xAF"s, "data"},
      {"nul\0inside"s, "data"},
      {"\x01\x02\x03"s, "data"},
      {"del \x7F"s, "data"},
      {"\x80"s, "data"},
      {""s, "data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    // GuessKind takes unsigned bytes; the cast only views the string's own storage, so the span is
    // valid while c lives.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.Bytes.data());
    EXPECT_EQ(GuessKind(std::span(bytes, c.Bytes.size())), c.Kind);
  }
}

}  // namespace
