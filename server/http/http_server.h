// The HTTP side of the service on Boost.Beast: keep-alive connections read by a couple of I/O
// threads, requests handled on a pool of workers so a large push never holds up small calls,
// body limits enforced while a body streams in, time-outs for slow clients, and a stop that
// finishes the requests in flight.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"

namespace kesto::sync {

struct HttpOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 47831;
  unsigned workers = 8;
  // Page origins allowed to call from a browser; empty admits any origin.
  std::vector<std::string> origins;
  // Addresses of reverse proxies whose X-Forwarded-For names the real client.
  std::vector<std::string> trusted_proxies;
  std::chrono::seconds header_timeout{20};
  std::chrono::seconds body_timeout{300};
  std::chrono::seconds idle_timeout{60};
};

using LogLine = std::function<void(const std::string&)>;

class HttpServer {
 public:
  HttpServer(Service& service, HttpOptions options, LogLine log);
  ~HttpServer();

  // Binds the listening socket; answers the port it got (useful with port 0).
  std::uint16_t listen();
  // Serves until stop() has finished the requests in flight.
  void run();
  // Stops accepting, closes idle connections and lets running requests answer. Thread-safe.
  void stop();
  // Runs `work` on a worker thread after `delay`, again and again until stop().
  void every(std::chrono::milliseconds delay, std::function<void()> work);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kesto::sync
