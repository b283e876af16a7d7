// The viewer's HTTP server: listens on 127.0.0.1 only, reads requests with
// bounded headers and no bodies, answers each (viewer_answers.h) and streams
// byte bodies a block at a time, until a signal to end comes (OsEndSignals:
// Ctrl+C, SIGTERM, a hang-up). A few threads serve the connections; the
// archive they share is read-only. Requests that may read or sort a whole
// cluster are answered by threads of their own, so that they never hold up
// a small answer. The only part of the viewer that knows the network library.
#pragma once

#include "viewer_archive.h"

#include <functional>
#include <string>

// When the server holds Connections, a new one takes the place of the
// connection that has waited longest without sending a whole request header
// (a new one, or a kept one between requests), which is closed; only when
// every connection is in the middle of a request is the new one answered
// 503 and closed. So no number of slow clients keeps out one that asks.
struct TServerLimits {
  std::size_t HeaderBytes = 8192;  // a larger request header: 431
  std::size_t Connections = 2048;
  unsigned HeaderSeconds = 10;  // for a whole request header, once its first byte came
  unsigned IdleSeconds = 15;    // for the first byte of a request
  unsigned WriteSeconds = 60;   // for a client to take one block
  std::size_t Threads = 4;      // serve connections
  std::size_t WorkThreads = 4;  // answer the requests that may read or sort a whole cluster
};

// Listens on 127.0.0.1:port (0: a free port), calls listening(port) once it
// does, then serves the archive with the token until a signal to end comes;
// true then. False, with error the system's text, when it cannot listen.
bool ServeViewer(const TViewerArchive& archive, const std::string& token, unsigned port, const TServerLimits& limits,
                 const std::function<void(unsigned port)>& listening, std::string& error);
