#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qz::test {

struct HttpRoute {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain; charset=utf-8";
  std::chrono::milliseconds delay{0};  // wait this long before answering
  bool send_length = true;             // false: no Content-Length, the body ends when we close
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers, e.g. Location
};

struct ReceivedRequest {
  std::string method;
  std::string target;  // exactly as sent, query included
  std::string version;
};

// A small HTTP/1.1 server on 127.0.0.1 for tests. One request per connection.
class HttpServer {
 public:
  enum class Mode {
    Answer,  // answers from the route table
    Silent,  // accepts, reads the request, never answers
  };

  explicit HttpServer(Mode mode = Mode::Answer);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // `match` is a path ("/v3/ip") or a full target with query; a full-target match wins.
  void route(std::string match, HttpRoute r);
  // Answer for targets no route matches (404 by default).
  void fallback(HttpRoute r);

  int port() const { return port_; }
  std::string url(std::string_view target = "/") const;
  std::vector<ReceivedRequest> requests() const;
  size_t request_count() const;
  void clear_requests();
  // Waits (on the real clock; for synchronising with the server thread only) until `n` requests
  // have been read.
  bool wait_for_requests(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  void accept_loop();
  void serve(int fd);
  HttpRoute find(const std::string& target) const;
  bool sleep_unless_stopped(std::chrono::milliseconds d);

  Mode mode_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // written on stop, wakes every poll()
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, HttpRoute> routes_;
  HttpRoute fallback_{404, "not found"};
  std::vector<ReceivedRequest> received_;
};

// A loopback port with nothing listening: bound, noted and closed again.
int closed_port();

}  // namespace qz::test
