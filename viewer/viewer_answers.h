// The viewer's answer to a request (answer.h) for the HTTP layer to send:
// the checks of Host, method, Origin and token first, then the route.
// Answering reads the shared archive only: any number of requests may be
// answered at once.
#pragma once

#include "answer.h"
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

TAnswer Answer(const TViewer& viewer, const TRequest& request);
