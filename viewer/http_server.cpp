#include "http_server.h"

#include "file.h"
#include "platform.h"
#include "viewer_answers.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Byte bodies go out in blocks of this size; a client has the write limit
// to take each.
constexpr std::size_t kBlock = std::size_t{1} << 18;

// A range of a file goes to the system in calls of at most this many bytes;
// after one that went whole the other connections of the thread have their turn.
constexpr std::size_t kFilePiece = std::size_t{1} << 21;

// A connection, as the acceptor sees it: listed while it has not sent a
// whole request header, so that it can be closed to make room.
struct TWaitingConnection {
  beast::tcp_stream* Stream = nullptr;  // null once its session has ended; read on its thread only
  asio::any_io_executor Executor;       // of its thread's context
  bool Listed = false;
  std::list<std::shared_ptr<TWaitingConnection>>::iterator At;
};

struct TServerState {
  TViewer Viewer;
  TServerLimits Limits;
  std::atomic<std::size_t> Connections{0};
  std::mutex Mutex;                                        // over Waiting and every Listed and At
  std::list<std::shared_ptr<TWaitingConnection>> Waiting;  // the longest waiting first
  asio::thread_pool* Work = nullptr;                       // for answers that may take long
};

// Lists the connection as waiting for a request header, or takes it off.
void SetWaiting(TServerState& state, const std::shared_ptr<TWaitingConnection>& connection, bool waiting) {
  const std::lock_guard<std::mutex> lock(state.Mutex);
  if (waiting == connection->Listed) return;
  if (waiting)
    connection->At = state.Waiting.insert(state.Waiting.end(), connection);
  else
    state.Waiting.erase(connection->At);
  connection->Listed = waiting;
}

// Closes the connection that has waited longest for a request header, on
// its own thread; false when every connection is in a request.
bool CloseLongestWaiting(TServerState& state) {
  std::shared_ptr<TWaitingConnection> oldest;
  {
    const std::lock_guard<std::mutex> lock(state.Mutex);
    if (state.Waiting.empty()) return false;
    oldest = state.Waiting.front();
    state.Waiting.pop_front();
    oldest->Listed = false;
  }
  asio::post(oldest->Executor, [oldest] {
    beast::error_code ignored;
    if (oldest->Stream != nullptr) oldest->Stream->socket().close(ignored);
  });
  return true;
}

// Keeps a session's entry up to date for as long as the session lives.
struct TWaitingEntry {
  TServerState& State;
  std::shared_ptr<TWaitingConnection> Connection;
  TWaitingEntry(TServerState& state, beast::tcp_stream& stream)
      : State(state), Connection(std::make_shared<TWaitingConnection>()) {
    Connection->Stream = &stream;
    Connection->Executor = stream.get_executor();
  }
  TWaitingEntry(const TWaitingEntry&) = delete;
  TWaitingEntry& operator=(const TWaitingEntry&) = delete;
  ~TWaitingEntry() {
    SetWaiting(State, Connection, false);
    Connection->Stream = nullptr;
  }
};

// Counts a connection for as long as its session lives.
struct TConnectionCount {
  std::atomic<std::size_t>& Count;
  explicit TConnectionCount(std::atomic<std::size_t>& count) : Count(count) {}
  TConnectionCount(const TConnectionCount&) = delete;
  TConnectionCount& operator=(const TConnectionCount&) = delete;
  ~TConnectionCount() { --Count; }
};

std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

std::optional<std::string_view> Field(const http::request<http::empty_body>& request, http::field name) {
  const auto found = request.find(name);
  if (found == request.end()) return std::nullopt;
  return View(found->value());
}

// The status line and headers of an answer whose body has length bytes.
std::string Head(const TAnswer& answer, std::uint64_t length, bool keepAlive) {
  std::string head =
      "HTTP/1.1 " + std::to_string(answer.Status) + " " + std::string(ReasonPhrase(answer.Status)) + "\r\n";
  for (const auto& [name, value] : answer.Headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

enum class TFileSend { Done, Failed, Unsupported };

// The socket a wait for room closes once its deadline passes, for as long
// as the wait lives.
struct TRoomWait {
  tcp::socket* Socket = nullptr;
  bool Passed = false;
};

// Waits until the socket takes more bytes; false when the deadline passes
// first or the wait fails.
asio::awaitable<bool> WaitForRoom(tcp::socket& socket, asio::steady_timer& timer,
                                  std::chrono::steady_clock::time_point deadline) {
  const auto wait = std::make_shared<TRoomWait>(TRoomWait{&socket, false});
  timer.expires_at(deadline);
  // The timer's end may already be queued when the socket's wait ends: the
  // weak pointer keeps it from a socket whose session has gone since.
  timer.async_wait([weak = std::weak_ptr<TRoomWait>(wait)](const beast::error_code& ec) {
    const std::shared_ptr<TRoomWait> waiting = weak.lock();
    if (ec || waiting == nullptr) return;
    waiting->Passed = true;
    beast::error_code ignored;
    waiting->Socket->cancel(ignored);
  });
  beast::error_code ec;
  co_await socket.async_wait(tcp::socket::wait_write, asio::redirect_error(asio::use_awaitable, ec));
  timer.cancel();
  co_return !ec && !wait->Passed;
}

// Sends length bytes of the file from offset by the system, without their
// passing through the server (OsSendFileRange), with the limit of a block's
// write for each block's worth; Unsupported, with nothing sent, where the
// system cannot. A file that ends first (cut short since the start) fails
// with the body short, as a failed read of a streamed body does.
asio::awaitable<TFileSend> SendFileRange(beast::tcp_stream& stream, const TServerLimits& limits, const TFile& file,
                                         std::uint64_t offset, std::uint64_t length) {
  tcp::socket& socket = stream.socket();
  beast::error_code ec;
  socket.non_blocking(true, ec);
  if (ec) co_return TFileSend::Failed;
  const auto handle = static_cast<TOsHandle>(socket.native_handle());
  asio::steady_timer timer(socket.get_executor());
  const auto limit = std::chrono::seconds(limits.WriteSeconds);
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::uint64_t sinceDeadline = 0;
  for (std::uint64_t sent = 0; sent < length;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - sent, kFilePiece));
    std::size_t went = 0;
    const TOsError error = OsSendFileRange(handle, file.Handle, offset + sent, piece, went);
    if (error == kOsSendUnsupported) co_return TFileSend::Unsupported;
    if (error == 0 && went == 0) co_return TFileSend::Failed;
    if (error == 0) {
      sent += went;
      sinceDeadline += went;
      if (sinceDeadline >= kBlock) {
        deadline = std::chrono::steady_clock::now() + limit;
        sinceDeadline = 0;
      }
      if (went == piece && sent < length) co_await asio::post(socket.get_executor(), asio::use_awaitable);
      continue;
    }
    // A client that went away ends it here, as a failed write does.
    if (!OsWouldBlock(error)) co_return TFileSend::Failed;
    if (!co_await WaitForRoom(socket, timer, deadline)) co_return TFileSend::Failed;
  }
  co_return TFileSend::Done;
}

// Sends the answer; false when the connection cannot go on (a write failed
// or timed out, or the body's reader failed midway).
asio::awaitable<bool> Send(beast::tcp_stream& stream, const TServerLimits& limits, TAnswer answer, bool head,
                           bool keepAlive) {
  beast::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  const std::uint64_t length = answer.Streamed ? answer.Length : answer.Body.size();
  std::string text = Head(answer, length, keepAlive);
  if (!head && !answer.Streamed) text += answer.Body;
  stream.expires_after(std::chrono::seconds(limits.WriteSeconds));
  co_await asio::async_write(stream, asio::buffer(text), token);
  if (ec) co_return false;
  if (head || !answer.Streamed) co_return true;
  if (answer.File != nullptr) {
    const TFileSend sent = co_await SendFileRange(stream, limits, *answer.File, answer.FileOffset, length);
    if (sent != TFileSend::Unsupported) co_return sent == TFileSend::Done;
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length)));
  for (std::uint64_t left = length; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (!answer.Stream(block.data(), piece)) co_return false;
    stream.expires_after(std::chrono::seconds(limits.WriteSeconds));
    co_await asio::async_write(stream, asio::buffer(block.data(), piece), token);
    // A client that went away ends the stream here: nothing more is read or decoded.
    if (ec) co_return false;
    left -= piece;
  }
  co_return true;
}

asio::awaitable<TAnswer> AnswerOf(const TViewer& viewer, const TRequest& request) {
  co_return Answer(viewer, request);
}

// The answer to the request, made on a work thread when it may take long;
// the session goes on on its own thread either way.
asio::awaitable<TAnswer> AnswerApart(TServerState& state, const TRequest& request) {
  if (!MayTakeLong(request)) co_return Answer(state.Viewer, request);
  co_return co_await asio::co_spawn(state.Work->get_executor(), AnswerOf(state.Viewer, request), asio::use_awaitable);
}

asio::awaitable<void> Session(beast::tcp_stream stream, TServerState& state) {
  const TConnectionCount counted(state.Connections);
  const TWaitingEntry entry(state, stream);
  const TServerLimits& limits = state.Limits;
  beast::flat_buffer buffer;
  beast::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  for (;;) {
    SetWaiting(state, entry.Connection, true);
    if (buffer.size() == 0) {
      stream.expires_after(std::chrono::seconds(limits.IdleSeconds));
      const std::size_t got = co_await stream.async_read_some(buffer.prepare(limits.HeaderBytes), token);
      if (ec) break;
      buffer.commit(got);
    }
    http::request_parser<http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.HeaderBytes));
    // One deadline for the whole header, however slowly its bytes come.
    stream.expires_after(std::chrono::seconds(limits.HeaderSeconds));
    co_await http::async_read_header(stream, buffer, parser, token);
    SetWaiting(state, entry.Connection, false);
    if (ec == http::error::header_limit) {
      co_await Send(stream, limits, ErrorAnswer(431, "the request header is too large"), false, false);
      break;
    }
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
      break;
    if (ec) {
      co_await Send(stream, limits, ErrorAnswer(400, "malformed request"), false, false);
      break;
    }
    const http::request<http::empty_body>& request = parser.get();
    // The viewer takes no bodies: a Transfer-Encoding of any kind frames one
    // that could hide a request, and two Hosts leave the target unknown; both
    // are refused and the connection closed.
    if (request.count(http::field::transfer_encoding) > 0) {
      co_await Send(stream, limits, ErrorAnswer(400, "requests take no Transfer-Encoding"), false, false);
      break;
    }
    if (request.count(http::field::host) > 1) {
      co_await Send(stream, limits, ErrorAnswer(400, "more than one Host"), false, false);
      break;
    }
    if (parser.content_length() && *parser.content_length() > 0) {
      co_await Send(stream, limits, ErrorAnswer(413, "requests take no body"), false, false);
      break;
    }
    const TRequest asked{View(request.method_string()),
                         View(request.target()),
                         Field(request, http::field::host),
                         Field(request, http::field::origin),
                         Field(request, http::field::authorization),
                         Field(request, http::field::range)};
    const bool keepAlive = request.keep_alive();
    TAnswer answer = co_await AnswerApart(state, asked);
    const bool sent = co_await Send(stream, limits, std::move(answer), request.method() == http::verb::head, keepAlive);
    if (!sent || !keepAlive) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.close();
}

// Hands the connections to the contexts in turn: each is then served by its
// context's one thread, so that its reads and writes never pass between threads.
asio::awaitable<void> Accept(tcp::acceptor& acceptor, const std::vector<std::unique_ptr<asio::io_context>>& contexts,
                             TServerState& state) {
  beast::error_code ec;
  for (std::size_t next = 0;; next = (next + 1) % contexts.size()) {
    tcp::socket socket = co_await acceptor.async_accept(*contexts[next], asio::redirect_error(asio::use_awaitable, ec));
    if (!acceptor.is_open()) co_return;
    if (ec) continue;
    if (state.Connections.load() >= state.Limits.Connections && !CloseLongestWaiting(state)) {
      const TAnswer refused = ErrorAnswer(503, "too many connections");
      const std::string text = Head(refused, refused.Body.size(), false) + refused.Body;
      asio::write(socket, asio::buffer(text), ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
      socket.close(ec);
      continue;
    }
    ++state.Connections;
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, Session(beast::tcp_stream(std::move(socket)), state), asio::detached);
  }
}

}  // namespace

bool ServeViewer(const TViewerArchive& archive, const std::string& token, unsigned port, const TServerLimits& limits,
                 const std::function<void(unsigned port)>& listening, std::string& error) {
  // The state is made before the contexts and so outlives them: sessions
  // still open when the server stops end as their context is destroyed, and
  // release their count into it then.
  TServerState state{TViewer{archive, 0, token}, limits, {0}, {}, {}, nullptr};
  asio::thread_pool work(std::max<std::size_t>(limits.WorkThreads, 1));
  state.Work = &work;
  // One context a thread, each run by its thread alone: a connection's every
  // step is then on one thread, with no hand-off between threads for each
  // block sent. The first one also accepts and waits for the signal to end.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (std::size_t k = 0; k < std::max<std::size_t>(limits.Threads, 1); ++k)
    contexts.push_back(std::make_unique<asio::io_context>(1));
  bool served = false;
  {
    tcp::acceptor acceptor(*contexts[0]);
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    beast::error_code ec;
    // No address reuse: a port that another server holds is refused, on every system.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = ec.message();
    } else {
      served = true;
      state.Viewer.Port = acceptor.local_endpoint().port();
      // The signals are caught before the address is told: a Ctrl+C as
      // soon as it shows ends the server as any later one does.
      asio::signal_set signals(*contexts[0]);
      for (const int signal : OsEndSignals()) signals.add(signal);
      signals.async_wait([&](const beast::error_code&, int) {
        beast::error_code closed;
        acceptor.close(closed);
        for (const auto& context : contexts) context->stop();
      });
      listening(state.Viewer.Port);
      // The contexts without a connection wait for one until the end.
      std::vector<asio::executor_work_guard<asio::io_context::executor_type>> idle;
      for (const auto& context : contexts) idle.push_back(asio::make_work_guard(*context));
      asio::co_spawn(*contexts[0], Accept(acceptor, contexts, state), asio::detached);
      std::vector<std::thread> threads;
      for (std::size_t k = 1; k < contexts.size(); ++k)
        threads.emplace_back([&context = *contexts[k]] { context.run(); });
      contexts[0]->run();
      for (std::thread& thread : threads) thread.join();
    }
  }
  // The answers still asked for are made before the contexts go: each then
  // hands its session back to its context, which ends it as it goes.
  work.join();
  // The first context goes first: an accept still pending in it holds a
  // socket of another context.
  for (auto& context : contexts) context.reset();
  return served;
}
