/*
 * Accepts TCP connections and runs each one as a loop of asynchronous steps: read a header, check
 * it, read the body, handle it on a worker, write the answer, read again. Socket steps of a
 * connection run on its own strand, while the service call runs on the worker pool and posts its
 * answer back to that strand. Handlers hold shared pointers, so a connection lives as long as a
 * step is pending. The shared state carries the stop flag, which connections check before they
 * read again or promise keep-alive. Call listen() before run(); run() returns once stop() has left
 * the I/O context without work.
 */
#include "http/http_server.h"

#include <algorithm>
#include <malloc.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/errors.h"
#include "http/bodies.h"

namespace kesto::sync {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t kHeaderLimit = 16 * 1024;
// Counts the thread that calls run(), so 2 means one extra thread is started.
constexpr unsigned kIoThreads = 2;
constexpr std::uint64_t kLargeBody = 64 * 1024;
constexpr std::size_t kLargeReadBuffer = 1024 * 1024;
constexpr std::size_t kTrimAfterBytes = 8 * 1024 * 1024;

// Request paths come from outside: keep the log to one printable line.
std::string printable(std::string_view text) {
  // Cut to 200 bytes first; control bytes and DEL become '?', so a line break in a path cannot
  // start a second log line.
  std::string out;
  for (const char c : text.substr(0, 200)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  return out;
}

}  // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  // The parameter `options` has been moved from by the time the pool is built, hence
  // `this->options`; that in turn needs `options` declared before `workers`. The service is held
  // by reference and must outlive the work that uses it.
  State(Service& service, HttpOptions options, LogLine log)
      : service(service), options(std::move(options)), log(std::move(log)), acceptor(io), workers(this->options.workers) {}

  Service& service;
  HttpOptions options;
  // Called from I/O threads and workers alike, possibly at the same moment, so the function given
  // must cope with concurrent calls.
  LogLine log;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::thread_pool workers;
  std::atomic<bool> stopping{false};
  std::mutex sessions_guard;
  // Weak, so the list does not keep finished connections alive; stop() uses it to find the ones
  // still open. Guarded by sessions_guard, as either I/O thread may touch it.
  std::vector<std::weak_ptr<class Connection>> sessions;
  std::vector<std::shared_ptr<asio::steady_timer>> timers;
  std::vector<std::shared_ptr<std::function<void()>>> ticks;

  void accept();
  void forget_closed();
};

// One client connection, serving one request at a time. No read is pending while a worker handles
// a request, so the worker may use parser_ and the request fields without a lock until it posts
// the answer back.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<HttpServer::State> server, tcp::socket socket)
      : server_(std::move(server)), stream_(std::move(socket)) {
    beast::error_code ignored;
    // An answer goes out in several writes (a pull in pieces); without this the last small one
    // waits for the client's acknowledgement of the first.
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    const auto peer = stream_.socket().remote_endpoint(ignored);
    peer_ = ignored ? std::string("unknown") : peer.address().to_string();
  }

  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
  }

  // Closes the connection if it is waiting for a request; a request in hand still gets its answer.
  void stop_if_idle() {
    // Posted because idle_ belongs to the strand and stop() runs outside it. Shutting the socket
    // down ends the pending header read, whose handler holds the connection.
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->idle_) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        self->stream_.close();
      }
    });
  }

 private:
  void read_header() {
    // Also catches a connection accepted while stop() was walking the session list, which
    // stop_if_idle() would not have reached.
    if (server_->stopping) return close();
    // A Beast parser takes a single message, so each request gets a new one. buffer_ stays, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The parser checks a declared length against this while it reads the header; the route's
    // own limit is set once the header says which route it is.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    idle_ = true;
    // The first request must send its header within header_timeout; later ones get idle_timeout,
    // which includes the pause between requests.
    stream_.expires_after(requests_served_ ? server_->options.idle_timeout : server_->options.header_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->on_header(error);
                            });
  }

  void on_header(beast::error_code error) {
    idle_ = false;
    started_ = std::chrono::steady_clock::now();
    received_ = started_;
    had_body_ = false;
    // Cleared so that a malformed header is not logged under the previous request's method and
    // path.
    method_.clear();
    path_.clear();
    if (error == http::error::end_of_stream || error == asio::error::eof || error == asio::error::operation_aborted ||
        error == beast::error::timeout) {
      return close();
    }
    // After a parse error it is unknown where the next request would begin, so the connection
    // closes after the answer.
    if (error) return answer(400, error_body("invalid_request"), true);
    auto& request = parser_->get();
    method_ = std::string(request.method_string());
    const std::string_view target = request.target();
    // "/a?b=1" gives path_ "/a" and query_ "b=1"; without a '?' the whole target is the path.
    const auto question = target.find('?');
    path_ = std::string(target.substr(0, question));
    query_ = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
    if (request.method() == http::verb::options) return preflight();
    route_ = Service::route_of(method_, path_);
    const std::size_t limit = server_->service.body_limit(route_);
    // Refuses a declared length before reading the body. A chunked body declares none and is
    // stopped by the parser's limit as it arrives. The unread bytes would pass for the next
    // request, so this answer closes the connection.
    if (const auto length = parser_->content_length(); length && *length > limit) {
      return answer(413, error_body("body_too_large"), true);
    }
    const auto coding = request[http::field::content_encoding];
    if (!coding.empty() && !beast::iequals(coding, "gzip") && !beast::iequals(coding, "identity")) {
      return answer(415, error_body("unsupported_media_type"), true);
    }
    parser_->body_limit(limit);
    request.body().limit = limit;
    request.body().gzip = beast::iequals(coding, "gzip");
    // Beast reads into whatever room the buffer has; a large body in small reads costs a system
    // call each, so give it room for big ones.
    if (parser_->content_length().value_or(kLargeBody) >= kLargeBody) buffer_.reserve(kLargeReadBuffer);
    stream_.expires_after(route_ == Route::kPush ? server_->options.body_timeout : server_->options.header_timeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->on_body(error);
    });
  }

  void on_body(beast::error_code error) {
    // Used for the log line only. A missing length counts as 1, so for a chunked body the text
    // alone decides.
    had_body_ = parser_->content_length().value_or(1) > 0 && !parser_->get().body().text.empty();
    if (error == http::error::body_limit) return answer(413, error_body("body_too_large"), true);
    if (error == http::error::bad_transfer_encoding || error == http::error::partial_message) {
      // A compressed body that does not inflate.
      return answer(400, error_body("invalid_json"), true);
    }
    if (error) {
      server_->log("[kesto-sync] " + printable(method_) + " " + printable(path_) + " dropped: " + error.message());
      return close();
    }
    // The guard keeps the I/O threads running until the worker's answer is written.
    auto guard = asio::make_work_guard(server_->io);
    // handle() posts the answer to the strand before the guard is released, so the I/O context has
    // work throughout. Releasing it earlier could let run() finish during a stop with the answer
    // unsent.
    asio::post(server_->workers, [self = shared_from_this(), guard]() mutable {
      self->handle();
      guard.reset();
    });
  }

  // Uses the forwarded header only if the direct peer is a listed proxy. The comparison is
  // textual, so proxies must be written the way Asio prints addresses.
  std::string client_address() {
    const auto& proxies = server_->options.trusted_proxies;
    if (std::find(proxies.begin(), proxies.end(), peer_) == proxies.end()) return peer_;
    const auto forwarded = parser_->get()["X-Forwarded-For"];
    if (forwarded.empty()) return peer_;
    // Takes the last entry, the one added by the nearest proxy: "a, b" has its comma at 1, leaving
    // " b", trimmed to "b". A trailing comma leaves nothing and falls back to the peer.
    std::string_view last = forwarded.substr(forwarded.rfind(',') == std::string_view::npos ? 0 : forwarded.rfind(',') + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    return last.empty() ? peer_ : std::string(last);
  }

  // Runs on a worker thread.
  void handle() {
    received_ = std::chrono::steady_clock::now();
    auto& request = parser_->get();
    const std::string client = client_address();
    Request call;
    call.method = method_;
    call.path = path_;
    call.query = query_;
    call.authorization = request[http::field::authorization];
    call.content_type = request[http::field::content_type];
    call.client = client;
    // Points into the parser, so the text must stay in place until the service call returns.
    call.body = &request.body().text;
    Answer result;
    try {
      result = server_->service.handle(call);
    } catch (const std::exception& failure) {
      // The exception's text goes to the log; the client sees just a general error.
      server_->log("[kesto-sync] " + method_ + " " + printable(path_) + " failed: " + failure.what());
      result = Answer(500, error_body("internal_error"));
    }
    // Free the body now: a large push should not stay in memory while its answer is written.
    const bool large = request.body().text.capacity() > kTrimAfterBytes || result.text_size() > kTrimAfterBytes;
    // Swapping with a temporary releases the memory; clear() would keep the capacity.
    std::string().swap(request.body().text);
    // The allocator keeps what a large request freed for later; hand it back to the system, or
    // an idle service stays as large as the largest push it ever took.
    if (large) malloc_trim(0);
    asio::post(stream_.get_executor(), [self = shared_from_this(), result = std::move(result)]() mutable {
      self->answer(result.status, std::move(result.body), false);
    });
  }

  void cors(http::response<PiecesBody>& response) {
    // Pushes may come gzip-compressed; the page learns so from this header.
    response.set(http::field::accept_encoding, "gzip");
    response.set(http::field::access_control_expose_headers, "Accept-Encoding");
    const auto& origins = server_->options.origins;
    const auto origin = parser_->get()[http::field::origin];
    if (origins.empty()) {
      response.set(http::field::access_control_allow_origin, "*");
      return;
    }
    // Set even when the origin is not admitted, since the answer depends on it and a cache must
    // not reuse it for another origin.
    response.set(http::field::vary, "Origin");
    if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end()) {
      response.set(http::field::access_control_allow_origin, origin);
    }
  }

  void preflight() {
    auto response = std::make_shared<http::response<PiecesBody>>(http::status::no_content, 11);
    cors(*response);
    response->set(http::field::access_control_allow_methods, "GET, POST");
    response->set(http::field::access_control_allow_headers, "Authorization, Content-Type, Content-Encoding");
    response->set(http::field::access_control_max_age, "600");
    // A preflight has no body to speak of; one that came with a large body is not drained.
    const bool close_after = !parser_->is_done();
    send(response, 204, close_after);
  }

  void answer(int status, std::string body, bool close_after) {
    std::vector<std::string> pieces;
    pieces.push_back(std::move(body));
    answer(status, std::move(pieces), close_after);
  }

  void answer(int status, std::vector<std::string> body, bool close_after) {
    auto response = std::make_shared<http::response<PiecesBody>>(static_cast<http::status>(status), 11);
    cors(*response);
    response->set(http::field::content_type, "application/json; charset=utf-8");
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->body() = std::move(body);
    send(response, status, close_after);
  }

  void send(const std::shared_ptr<http::response<PiecesBody>>& response, int status, bool close_after) {
    // Reads the request's keep-alive wish, so parser_ must still hold this request; it is replaced
    // only after the write completes.
    const bool keep = !close_after && !server_->stopping && parser_->get().keep_alive();
    response->keep_alive(keep);
    response->prepare_payload();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    // The time the body took to arrive is shown apart: on a slow link it is the client's, not ours.
    std::string line = "[kesto-sync] " + printable(method_) + " " + printable(path_) + " " + std::to_string(status) +
                       " " + std::to_string(elapsed.count()) + "ms";
    if (had_body_) {
      line += " (body " +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(received_ - started_).count()) +
              "ms)";
    }
    server_->log(line);
    stream_.expires_after(server_->options.body_timeout);
    const bool large = PiecesBody::size(response->body()) > kTrimAfterBytes;
    // The handler holds `response` because async_write needs the message alive until it ends.
    http::async_write(stream_, *response, [self = shared_from_this(), response, keep, large](beast::error_code error, std::size_t) {
      ++self->requests_served_;
      if (large) {
        std::vector<std::string>().swap(response->body());
        // Trimming can take a while, so it goes to a worker instead of holding up an I/O thread.
        asio::post(self->server_->workers, [] { malloc_trim(0); });
      }
      if (error || !keep) return self->close();
      // Gives back the large read buffer, above 512 KiB, once no bytes of a following request are
      // in it.
      if (self->buffer_.capacity() > kLargeReadBuffer / 2 && self->buffer_.size() == 0) self->buffer_.shrink_to_fit();
      self->read_header();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  std::shared_ptr<HttpServer::State> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<PaddedStringBody>> parser_;
  std::string peer_;
  std::string method_;
  std::string path_;
  std::string query_;
  Route route_ = Route::kNone;
  bool idle_ = false;
  std::size_t requests_served_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point received_;
  bool had_body_ = false;
};

void HttpServer::State::accept() {
  // Every socket gets its own strand, so one connection's handlers do not overlap although two
  // threads run the context. The next accept starts from this handler; returning early on a stop
  // ends the chain.
  acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (self->stopping || !self->acceptor.is_open()) return;
    if (!error) {
      auto connection = std::make_shared<Connection>(self, std::move(socket));
      {
        std::lock_guard guard(self->sessions_guard);
        self->forget_closed();
        self->sessions.push_back(connection);
      }
      connection->start();
    }
    self->accept();
  });
}

// The caller holds sessions_guard. Short lists are left alone; from 256 entries on, each accept
// sweeps out the closed ones.
void HttpServer::State::forget_closed() {
  if (sessions.size() < 256) return;
  std::erase_if(sessions, [](const auto& weak) { return weak.expired(); });
}

HttpServer::HttpServer(Service& service, HttpOptions options, LogLine log)
    : state_(std::make_shared<State>(service, std::move(options), std::move(log))) {}

HttpServer::~HttpServer() {
  // Lets queued work finish; destroying the pool without joining would abandon what has not
  // started.
  state_->workers.join();
}

std::uint16_t HttpServer::listen() {
  auto& acceptor = state_->acceptor;
  // The host must be a numeric address, as names are not resolved. Failures here and below throw.
  const tcp::endpoint endpoint(asio::ip::make_address(state_->options.host), state_->options.port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  return acceptor.local_endpoint().port();
}

void HttpServer::run() {
  // Must come before io.run(), which returns at once when the context has no work.
  state_->accept();
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < kIoThreads; ++i) threads.emplace_back([this] { state_->io.run(); });
  state_->io.run();
  for (auto& thread : threads) thread.join();
  state_->workers.join();
}

void HttpServer::stop() {
  auto state = state_;
  asio::post(state->io, [state] {
    // The flag goes up before the sessions are walked: a busy connection is skipped there but sees
    // the flag when it sends its answer, and closes. A second stop() does nothing.
    if (state->stopping.exchange(true)) return;
    beast::error_code ignored;
    state->acceptor.close(ignored);
    for (auto& timer : state->timers) timer->cancel();
    std::lock_guard guard(state->sessions_guard);
    for (auto& weak : state->sessions)
      if (auto session = weak.lock()) session->stop_if_idle();
  });
}

// The timer is set again as soon as the work is queued, not when it ends, so slow work can overlap
// itself: with a delay of 1 s and work of 2.5 s, three runs may be active at 3 s. Register work
// before run(), since the lists are filled without a lock.
void HttpServer::every(std::chrono::milliseconds delay, std::function<void()> work) {
  auto timer = std::make_shared<asio::steady_timer>(state_->io);
  state_->timers.push_back(timer);
  auto tick = std::make_shared<std::function<void()>>();
  std::weak_ptr<State> weak = state_;
  *tick = [weak, timer, delay, work, tick_ref = std::weak_ptr<std::function<void()>>(tick)] {
    timer->expires_after(delay);
    timer->async_wait([weak, work, tick_ref](beast::error_code error) {
      auto state = weak.lock();
      if (error || !state || state->stopping) return;
      asio::post(state->workers, work);
      if (auto next = tick_ref.lock()) (*next)();
    });
  };
  // This is the lasting owner of the tick, which refers to itself weakly to avoid a cycle; without
  // it the repetition would end after the first run.
  state_->ticks.push_back(tick);
  (*tick)();
}

}  // namespace kesto::sync
