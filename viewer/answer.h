// An answer of the viewer as plain data for the HTTP layer to send, and the
// answers every route makes of its parts: errors, JSON documents, byte
// bodies with their ranges. A text body is held whole (the page, the JSON
// documents, the errors); a byte body comes from a reader that gives it a
// block at a time, so that a download costs a block of memory whatever its
// size; one that is a range of an archive file says so too, for the sender
// to have the system send it from the file. Plain values and pure
// functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TFile;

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
  // A streamed body that is Length bytes of File from FileOffset on, which
  // Stream reads: where the system can, the sender has it send them from the
  // file instead. Null for any other body.
  std::shared_ptr<const TFile> File;
  std::uint64_t FileOffset = 0;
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

// BytesAnswer of the size bytes of the open file from offset on, as a range
// of that file (TAnswer::File) with a reader of it beside: a read that fails,
// or a file that ends first, cuts the body short.
TAnswer FileRangeAnswer(std::string_view name, const std::shared_ptr<const TFile>& file, std::uint64_t offset,
                        std::uint64_t size, const std::optional<std::string_view>& range);
