// The viewer's rules for what a request asks and who may ask it, as pure
// functions of the request's text: the routes and the numbers in them, a
// Range header, the Host and Origin a request must come with, and the token
// that grants access, compared in constant time. No state; safe from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TRouteKind {
  Page,        // /
  Style,       // /NAME.css, a style sheet of the page
  Script,      // /NAME.js, a module of the page
  Archive,     // /api/archive
  Capability,  // /api/capability?for=PATH
  Entries,     // /api/clusters/C/entries
  Layout,      // /api/clusters/C/layout
  Resource,    // /api/clusters/C/sections/S/entries/E
  Slots,       // /api/speech/F/slots
  SlotWave,    // /api/speech/F/slots/N.wav
  BadPath,     // malformed: a bad escape, "..", a backslash, NUL, an encoded '/', a sign in a number: 400
  NotFound,    // no such route, or a number too large for any table: 404
};

// The numbers of a route are positions, counting from 0; each route sets
// those it names and leaves the others 0.
struct TRoute {
  TRouteKind Kind = TRouteKind::NotFound;
  std::size_t Cluster = 0;  // C: the cluster's position in the index
  std::size_t Section = 0;  // S: the section's position in the cluster
  std::size_t Entry = 0;    // E: the entry's position in its section
  std::size_t Speech = 0;   // F: the speech cluster's position among those the speech masks found
  std::size_t Slot = 0;     // N: the slot's position in the speech cluster's table
  std::string PageFile;     // Style and Script: the file's name, "viewer.js"
  std::string Query;        // after '?', as sent
};

// The path of a byte route (Resource, SlotWave) in its one plain form,
// "/api/speech/4/slots/17.wav": what a capability is minted for. Empty for
// every other route.
std::string RoutePath(const TRoute& route);

// Numbers in paths have at most this many digits: anything longer names no
// position of any table, so it is not found, and no sum overflows.
inline constexpr std::size_t kMaxNumberDigits = 9;

// A request target ("/api/...?query") as a route. The path is percent-decoded
// once; what is not a plain route is BadPath or NotFound. A page file's name
// is lower-case letters, digits, '-' and '_' before its extension; whether
// the program holds that file is for the answer to tell.
TRoute ParseRoute(std::string_view target);

enum class TNumberParse { Ok, Malformed, TooLarge };
// Decimal digits only, no sign, no spaces, at most kMaxNumberDigits.
TNumberParse ParseNumber(std::string_view text, std::size_t& value);

// The bytes a Range header asks of a body of size bytes.
enum class TRangeKind {
  Whole,        // no Range, one that is not "bytes=", or several ranges: 200 with every byte
  Part,         // one satisfiable range: 206
  Unsatisfied,  // one range outside the body: 416
};
struct TRange {
  TRangeKind Kind = TRangeKind::Whole;
  std::uint64_t FirstByte = 0;  // Part: the position of its first byte in the body
  std::uint64_t Length = 0;     // Part: how many bytes
};
// "bytes=A-B", "bytes=A-" and "bytes=-N"; B past the end is cut to it.
// A malformed header is taken as none (Whole).
TRange ParseRange(std::string_view header, std::uint64_t size);

// Whether host is 127.0.0.1:PORT, localhost:PORT or [::1]:PORT.
bool IsViewerHost(std::string_view host, unsigned port);

// Whether origin is the viewer's own: http:// and one of those hosts.
bool IsViewerOrigin(std::string_view origin, unsigned port);

// Whether two secrets are equal, in a time that depends on their lengths alone.
bool SameSecret(std::string_view given, std::string_view secret);

// The value of parameter name in a query ("a=1&token=..."), if there.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name);

// The token of an Authorization header "Bearer TOKEN", if it is one.
std::optional<std::string_view> BearerToken(std::string_view header);
