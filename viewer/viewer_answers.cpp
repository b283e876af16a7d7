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

// Whether the request carries the token as a bearer token.
bool HasKey(const TViewer& viewer, const TRequest& request) {
  if (!request.Authorization) return false;
  const std::optional<std::string_view> token = BearerToken(*request.Authorization);
  return token && SameSecret(*token, viewer.Token);
}

// Whether the route is a byte route and its query has a capability for it.
bool HasCapability(const TViewer& viewer, const TRoute& route) {
  const std::string path = RoutePath(route);
  if (path.empty()) return false;
  const std::optional<std::string_view> capability = QueryValue(route.Query, "cap");
  return capability && viewer.Capabilities.Grants(*capability, path);
}

// {"capability": ..., "seconds": ...} for the byte route that ?for= names.
TAnswer CapabilityAnswer(const TViewer& viewer, const TRoute& route) {
  const std::optional<std::string_view> asked = QueryValue(route.Query, "for");
  const std::string path = asked ? RoutePath(ParseRoute(*asked)) : std::string();
  if (path.empty()) return ErrorAnswer(400, "a capability is for one resource or sample, named by ?for=PATH");
  const std::optional<std::string> capability = viewer.Capabilities.Mint(path);
  if (!capability) return ErrorAnswer(500, "no random bytes for a capability");
  return JsonAnswer("{\"capability\":\"" + *capability + "\",\"seconds\":" + std::to_string(kCapabilitySeconds) + "}");
}

// The page and its files: they hold nothing of the archive, and the page
// needs them to read its key from the fragment.
bool OpenToAll(TRouteKind kind) {
  return kind == TRouteKind::Page || kind == TRouteKind::Style || kind == TRouteKind::Script;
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
  if (!OpenToAll(route.Kind) && !HasKey(viewer, request) && !HasCapability(viewer, route))
    return ErrorAnswer(403, "open the address the viewer printed, with its key");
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
    case TRouteKind::Capability:
      return CapabilityAnswer(viewer, route);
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

bool MayTakeLong(const TRequest& request) {
  const TRouteKind kind = ParseRoute(request.Target).Kind;
  return kind == TRouteKind::Entries || kind == TRouteKind::Layout || kind == TRouteKind::Slots;
}
