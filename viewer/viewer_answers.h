// The viewer's answer to a request (answer.h) for the HTTP layer to send:
// the checks of Host, method, Origin and key first, then the route.
// Answering reads the shared archive and mints or checks capabilities
// (capabilities.h), which lock for themselves: any number of requests may
// be answered at once.
//
// The key is the token, sent as "Authorization: Bearer TOKEN" by the page,
// which has it from the fragment of the printed address; no cookie is ever
// set, so nothing that the browser sends on its own grants access. The page
// and its files load without it. A byte route also takes ?cap=CAPABILITY,
// minted for that route by /api/capability with the key.
#pragma once

#include "answer.h"
#include "capabilities.h"
#include "viewer_archive.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TViewer {
  const TViewerArchive& Archive;
  unsigned Port = 0;
  std::string Token;  // hexadecimal
  // Minted and checked by answers, from any thread.
  mutable TCapabilities Capabilities{};
};

// What the answer needs of a request; headers that are absent are none.
struct TRequest {
  std::string_view Method;
  std::string_view Target;
  std::optional<std::string_view> Host;
  std::optional<std::string_view> Origin;
  std::optional<std::string_view> Authorization;
  std::optional<std::string_view> Range;
};

TAnswer Answer(const TViewer& viewer, const TRequest& request);

// Whether answering the request may read or sort a whole cluster (its pages
// of entries, its layout, its slots): the server answers such requests
// apart from the threads that answer the rest, so that no number of them
// delays a small answer.
bool MayTakeLong(const TRequest& request);
