// An answer of the viewer as plain data for the HTTP layer to send, and the
// answers every route makes of its parts: errors, JSON documents, byte
// bodies with their ranges. A text body is held whole (the page, the JSON
// documents, the errors); a byte body comes from a reader that gives it a
// block at a time, so that a download costs a block of memory whatever its
// size. Plain values and pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The status of every answer whose archive file cannot be opened or read,
// or is malformed where the request needs it.
inline constexpr unsigned kStatusArchiveFault = 422;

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

// An answer of status with the headers of every answer (nosniff, no
// referrer, no store, the page's content security policy) and no body.
TAnswer PlainAnswer(unsigned status);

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
