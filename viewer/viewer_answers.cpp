#include "viewer_answers.h"

#include "entry_pages.h"
#include "http_rules.h"
#include "page_files.h"
#include "viewer_bodies.h"

namespace {

TAnswer PageAnswer(std::string_view name, std::string_view type) {
  const TPageFile* file = FindPageFile(name);
  if (file == nullptr) return ErrorAnswer(404, "no such file");
  TAnswer answer = PlainAnswer(200);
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
  // A page asked for with another query is the page.
  const std::optional<std::string_view> token =
      route.Kind == TRouteKind::Page ? QueryValue(route.Query, "token") : std::nullopt;
  if (token) {
    if (!SameSecret(*token, viewer.Token)) return ErrorAnswer(403, "wrong token");
    TAnswer answer = PlainAnswer(303);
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
      return EntriesAnswer(archive, route.Cluster, route.Query);
    case TRouteKind::Layout:
      return LayoutAnswer(archive, route.Cluster);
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
