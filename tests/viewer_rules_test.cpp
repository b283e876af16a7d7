// The viewer's pure rules as case tables: routes and the numbers in them,
// Range headers, Host, Origin and token checks, and the kind guess.
#include "content_kind.h"
#include "http_rules.h"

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
  const char* PageFile = "";
};

struct TRouteCase {
  const char* Target;
  TRouteKind Kind;
  TRouteFields Fields = {};
};

TEST(ViewerRules, Routes) {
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
    if (route.Kind != c.Kind || c.Kind == TRouteKind::NotFound || c.Kind == TRouteKind::BadPath) continue;
    EXPECT_EQ(route.Cluster, c.Fields.Cluster);
    EXPECT_EQ(route.Section, c.Fields.Section);
    EXPECT_EQ(route.Entry, c.Fields.Entry);
    EXPECT_EQ(route.Speech, c.Fields.Speech);
    EXPECT_EQ(route.Slot, c.Fields.Slot);
    EXPECT_EQ(route.PageFile, c.Fields.PageFile);
  }
  EXPECT_EQ(ParseRoute("/?token=abc&x=1").Query, "token=abc&x=1");
}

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
    if (c.Result == TNumberParse::Ok) {
      EXPECT_EQ(value, c.Value);
    }
  }
}

TEST(ViewerRules, Ranges) {
  struct TCase {
    const char* Header;
    std::uint64_t Size;
    TRangeKind Kind;
    std::uint64_t FirstByte = 0;
    std::uint64_t Length = 0;
  };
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
  EXPECT_FALSE(SameSecret("00112233445566778899aabbccddeefe", token));
  EXPECT_FALSE(SameSecret("10112233445566778899aabbccddeeff", token));
  EXPECT_FALSE(SameSecret(token.substr(0, 31), token));
  EXPECT_FALSE(SameSecret(token + "0", token));
  EXPECT_FALSE(SameSecret("", token));

  EXPECT_EQ(QueryValue("token=abc", "token"), "abc");
  EXPECT_EQ(QueryValue("a=1&token=abc&b=2", "token"), "abc");
  EXPECT_EQ(QueryValue("token=", "token"), "");
  EXPECT_FALSE(QueryValue("tokens=abc", "token"));
  EXPECT_FALSE(QueryValue("token", "token"));
  EXPECT_FALSE(QueryValue("", "token"));

  EXPECT_EQ(CookieValue("viewer=abc", "viewer"), "abc");
  EXPECT_EQ(CookieValue("a=1; viewer=abc; b=2", "viewer"), "abc");
  EXPECT_FALSE(CookieValue("a=1; xviewer=abc", "viewer"));
  EXPECT_FALSE(CookieValue("", "viewer"));

  EXPECT_EQ(BearerToken("Bearer abc"), "abc");
  EXPECT_EQ(BearerToken("bearer abc"), "abc");
  EXPECT_FALSE(BearerToken("Basic abc"));
  EXPECT_FALSE(BearerToken("Bearer"));
  EXPECT_FALSE(BearerToken("Bearerabc"));
}

TEST(ViewerRules, Kinds) {
  struct TCase {
    std::string Bytes;
    const char* Kind;
  };
  using namespace std::string_literals;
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
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.Bytes.data());
    EXPECT_EQ(GuessKind(std::span(bytes, c.Bytes.size())), c.Kind);
  }
}

}  // namespace
