// The viewer's answer to a request, as plain data for the HTTP layer to
// send: the checks of Host, method, Origin and token first, then the route.
// A text body is held whole (the page, the JSON documents, the errors); a
// byte body comes from a reader that gives it a block at a time, so that a
// download costs a block of memory whatever its size. Answering reads the
// shared archive only: any number of requests may be answered at once.
#pragma once

#include "viewer_archive.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The cookie that the token is swapped for.
inline constexpr std::string_view kCookieName = "clustertool_viewer";

// The status of every answer whose archive file cannot be opened or read,
// or is malformed where the request needs it.
inline constexpr unsigned kStatusArchiveFault = 422;

struct TViewer {
  const TViewerArchive& Archive;
  unsigned Port = 0;
  std::string Token;  // hexadecimal
};

// What the answer needs of a request; headers that are absent are none.
struct TRequest {
  std::string_view Method;
  std::string_view Target;
  std::optional<std::string_view> Host;
  std::optional<std::string_view> Origin;
  std::optional<std::string_view> Cookie;
  std::optional<std::string_view> Authorization;
  std::optional<std::string_view> Range;
};

// Gives the next count bytes of a byte body in order; false when a read
// failed (the body is then cut short).
using TBodyReader = std::function<bool(std::uint8_t* bytes, std::size_t count)>;

struct TAnswer {
  unsigned Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;  // Content-Length aside, which the sender adds
  std::string Body;
  // A byte body instead of Body: Length bytes from Stream.
  bool Streamed = false;
  std::uint64_t Length = 0;
  TBodyReader Stream;
};

TAnswer Answer(const TViewer& viewer, const TRequest& request);

// {"error": text} with status, and the headers of every answer.
TAnswer ErrorAnswer(unsigned status, std::string_view text);

// "OK", "Not Found" and the like.
std::string_view ReasonPhrase(unsigned status);

// {document} as application/json.
TAnswer JsonAnswer(std::string document);

// A byte body of size bytes named name (Content-Disposition), or the part
// of it that range asks for (206, or 416 for a range outside it); start(first)
// gives the reader of the bytes from first on.
TAnswer BytesAnswer(std::string_view name, std::uint64_t size, const std::optional<std::string_view>& range,
                    const std::function<TBodyReader(std::uint64_t first)>& start);
