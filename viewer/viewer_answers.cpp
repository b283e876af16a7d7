#include "viewer_answers.h"

#include "http_rules.h"
#include "json.h"
#include "page_files.h"
#include "viewer_bodies.h"

namespace {

constexpr std::string_view kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The headers of every answer.
TAnswer Plain(unsigned status) {
  TAnswer answer;
  answer.Status = status;
  answer.Headers = {{"X-Content-Type-Options", "nosniff"},
                    {"Referrer-Policy", "no-referrer"},
                    {"Cache-Control", "no-store"},
                    {"Content-Security-Policy", std::string(kPolicy)}};
  return answer;
}

TAnswer PageAnswer(std::string_view name, std::string_view type) {
  const TPageFile* file = FindPageFile(name);
  if (file == nullptr) return ErrorAnswer(404, "no such file");
  TAnswer answer = Plain(200);
  answer.Headers.emplace_back("Content-Type", type);
  answer.Body.assign(reinterpret_cast<const char*>(file->Bytes), file->Size);
  return answer;
}

bool ViewerMethod(std::string_view method) {
  return method == "GET" || method == "HEAD";
}

// Whether the request carries the token: as the cookie or as a bearer token.
bool Authorized(const TViewer& viewer, const TRequest& request) {
  if (request.Cookie)
    if (const std::optional<std::string_view> value = CookieValue(*request.Cookie, kCookieName);
        value && SameSecret(*value, viewer.Token))
      return true;
  if (request.Authorization)
    if (const std::optional<std::string_view> token = BearerToken(*request.Authorization);
        token && SameSecret(*token, viewer.Token))
      return true;
  return false;
}

}  // namespace

TAnswer ErrorAnswer(unsigned status, std::string_view text) {
  TAnswer answer = Plain(status);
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
  TAnswer answer = Plain(200);
  answer.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  answer.Body = std::move(document);
  return answer;
}

TAnswer BytesAnswer(std::string_view name, std::uint64_t size, const std::optional<std::string_view>& range,
                    const std::function<TBodyReader(std::uint64_t first)>& start) {
  const TRange part = range ? ParseRange(*range, size) : TRange{};
  if (part.Kind == TRangeKind::Unsatisfied) {
    TAnswer answer = ErrorAnswer(416, "the range lies outside the " + std::to_string(size) + " bytes");
    answer.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return answer;
  }
  TAnswer answer = Plain(part.Kind == TRangeKind::Part ? 206 : 200);
  answer.Headers.emplace_back("Content-Type", "application/octet-stream");
  answer.Headers.emplace_back("Content-Disposition", "attachment; filename=\"" + std::string(name) + "\"");
  answer.Headers.emplace_back("Accept-Ranges", "bytes");
  const std::uint64_t first = part.Kind == TRangeKind::Part ? part.FirstByte : 0;
  answer.Length = part.Kind == TRangeKind::Part ? part.Length : size;
  if (part.Kind == TRangeKind::Part)
    answer.Headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(first + answer.Length - 1) + "/" +
                                                     std::to_string(size));
  answer.Streamed = true;
  answer.Stream = start(first);
  return answer;
}

TAnswer Answer(const TViewer& viewer, const TRequest& request) {
  // A foreign Host is a page of another site that a name resolved to us.
  if (!request.Host || !IsViewerHost(*request.Host, viewer.Port)) return ErrorAnswer(403, "unknown host");
  if (!ViewerMethod(request.Method)) {
    if (!request.Origin || !IsViewerOrigin(*request.Origin, viewer.Port)) return ErrorAnswer(403, "unknown origin");
    TAnswer answer = ErrorAnswer(405, "only GET and HEAD");
    answer.Headers.emplace_back("Allow", "GET, HEAD");
    return answer;
  }
  const TRoute route = ParseRoute(request.Target);
  // The address printed at the start: its token is swapped for the cookie.
  if (route.Kind == TRouteKind::Page && !route.Query.empty()) {
    const std::optional<std::string_view> token = QueryValue(route.Query, "token");
    if (!token || !SameSecret(*token, viewer.Token)) return ErrorAnswer(403, "wrong token");
    TAnswer answer = Plain(303);
    answer.Headers.emplace_back("Location", "/");
    answer.Headers.emplace_back("Set-Cookie",
                                std::string(kCookieName) + "=" + viewer.Token + "; HttpOnly; SameSite=Strict; Path=/");
    return answer;
  }
  if (!Authorized(viewer, request)) return ErrorAnswer(403, "open the address the viewer printed, with its token");
  const TViewerArchive& archive = viewer.Archive;
  switch (route.Kind) {
    case TRouteKind::Page:
      return PageAnswer("index.html", "text/html; charset=utf-8");
    case TRouteKind::Style:
      return PageAnswer(route.PageFile, "text/css; charset=utf-8");
    case TRouteKind::Script:
      // A module script is run only when it comes as JavaScript.
      return PageAnswer(route.PageFile, "text/javascript; charset=utf-8");
    case TRouteKind::Archive:
      return JsonAnswer(archive.Document);
    case TRouteKind::Entries:
      return EntriesAnswer(archive, route.Cluster);
    case TRouteKind::Resource:
      return ResourceAnswer(archive, route.Cluster, route.Section, route.Entry, request.Range);
    case TRouteKind::Slots:
      return SlotsAnswer(archive, route.Speech);
    case TRouteKind::SlotWave:
      return SlotWaveAnswer(archive, route.Speech, route.Slot, request.Range);
    case TRouteKind::BadPath:
      return ErrorAnswer(400, "malformed path");
    case TRouteKind::NotFound:
      break;
  }
  return ErrorAnswer(404, "no such route");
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
