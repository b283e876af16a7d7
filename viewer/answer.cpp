/*
 * Builds every answer as a plain value in layers: a base answer carries the shared headers, and
 * the error, JSON and byte answers add their content type and body to it. A byte answer first
 * settles its range, which makes it the whole, a part or a refusal, and only then asks its caller
 * for a reader. The file answer is a byte answer whose reader walks an open file, with the file
 * and the starting offset noted beside it. Nothing is sent or read here; a file is read when the
 * reader is called.
 */
#include "answer.h"

#include "file.h"
#include "http_rules.h"
#include "json.h"

namespace {

// The literals join into one header value, so each piece but the last must end with "; " to keep
// its directives apart. Whatever kind of load is not listed falls back to default-src and is
// refused.
constexpr std::string_view kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

TAnswer PlainAnswer(unsigned status) {
  TAnswer answer;
  answer.Status = status;
  answer.Headers = {{"X-Content-Type-Options", "nosniff"},
                    {"Referrer-Policy", "no-referrer"},
                    {"Cache-Control", "no-store"},
                    {"Content-Security-Policy", std::string(kPolicy)}};
  return answer;
}

TAnswer ErrorAnswer(unsigned status, std::string_view text) {
  TAnswer answer = PlainAnswer(status);
  answer.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  TJsonWriter json(answer.Body);
  JsonBeginObject(json);
  JsonKey(json, "error");
  JsonText(json, text);
  JsonEndObject(json);
  JsonEnd(json);
  return answer;
}

TAnswer JsonAnswer(std::string document) {
  TAnswer answer = PlainAnswer(200);
  answer.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  answer.Body = std::move(document);
  return answer;
}

TAnswer BytesAnswer(std::string_view name, std::uint64_t size, const std::optional<std::string_view>& range,
                    const std::function<TBodyReader(std::uint64_t first)>& start) {
  // No range, or one whose kind is neither Part nor Unsatisfied, leads to the whole body with 200.
  const TRange part = range ? ParseRange(*range, size) : TRange{};
  if (part.Kind == TRangeKind::Unsatisfied) {
    TAnswer answer = ErrorAnswer(416, "the range lies outside the " + std::to_string(size) + " bytes");
    answer.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return answer;
  }
  TAnswer answer = PlainAnswer(part.Kind == TRangeKind::Part ? 206 : 200);
  answer.Headers.emplace_back("Content-Type", "application/octet-stream");
  answer.Headers.emplace_back("Content-Disposition", "attachment; filename=\"" + std::string(name) + "\"");
  answer.Headers.emplace_back("Accept-Ranges", "bytes");
  const std::uint64_t first = part.Kind == TRangeKind::Part ? part.FirstByte : 0;
  // For a size of 1000 and a part with FirstByte 200 and Length 100, the header below reads "bytes
  // 200-299/1000": its last byte is inclusive, hence the - 1.
  answer.Length = part.Kind == TRangeKind::Part ? part.Length : size;
  if (part.Kind == TRangeKind::Part)
    answer.Headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(first + answer.Length - 1) + "/" +
                                                     std::to_string(size));
  answer.Streamed = true;
  // start runs once, before this function returns, and not at all for a 416; FileRangeAnswer
  // counts on both.
  answer.Stream = start(first);
  return answer;
}

TAnswer FileRangeAnswer(std::string_view name, const std::shared_ptr<const TFile>& file, std::uint64_t offset,
                        std::uint64_t size, const std::optional<std::string_view>& range) {
  // Set by the callback below while BytesAnswer runs, as only there is the range's first byte
  // known.
  std::uint64_t from = offset;
  TAnswer answer = BytesAnswer(name, size, range, [&](std::uint64_t first) -> TBodyReader {
    from = offset + first;
    // The reader outlives this call, so it holds its own share of the file and its own position,
    // which moves on from one call to the next.
    return [file, at = from](std::uint8_t* bytes, std::size_t count) mutable {
      while (count > 0) {
        std::size_t got = 0;
        // The length is already promised, so the end of the file counts as a failure; without that
        // test the loop would never end.
        if (ReadAt(*file, at, bytes, count, got) != 0 || got == 0) return false;
        at += got;
        bytes += got;
        count -= got;
      }
      return true;
    };
  });
  if (answer.Streamed) {
    answer.File = file;
    answer.FileOffset = from;
  }
  return answer;
}

std::string_view ReasonPhrase(unsigned status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 303:
      return "See Other";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 422:
      return "Unprocessable Content";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}
