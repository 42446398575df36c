/*
 * Answers HTTP over loopback from a table of canned routes and remembers what was asked. An
 * acceptor thread hands each connection to a worker thread, which reads the head, records the
 * request, looks up a route and writes one answer. The routes, the recorded requests and the stop
 * flag are shared under one mutex, with a condition variable for those who wait on them. Stopping
 * uses two signals: the condition variable for sleeping threads and a pipe for threads blocked in
 * poll.
 */
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qz::test {
namespace {

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// A single send may take just part of the data, so the rest is offered again until nothing is
// left. MSG_NOSIGNAL turns a client that has hung up into a false return instead of a SIGPIPE that
// would end the test process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

HttpServer::HttpServer(Mode mode) : mode_(mode) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so parallel tests don't collide; getsockname then
  // tells which one it was.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last: the thread uses the listening socket and the pipe, which must be ready by then.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  {
    // Set under the mutex so that a thread between testing the flag and going to sleep can't miss
    // the notification.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The byte is never read back, so the pipe stays readable and this one write wakes the acceptor
  // and the workers alike.
  char c = 1;
  (void)!::write(wake_[1], &c, 1);
  // The acceptor goes first because it is what appends to workers_; once it is joined, the list
  // can be walked without a lock. The descriptors are closed after the joins, as the threads still
  // poll them.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void HttpServer::route(std::string match, HttpRoute r) {
  std::lock_guard lock(mu_);
  routes_[std::move(match)] = std::move(r);
}

void HttpServer::fallback(HttpRoute r) {
  std::lock_guard lock(mu_);
  fallback_ = std::move(r);
}

std::string HttpServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<ReceivedRequest> HttpServer::requests() const {
  std::lock_guard lock(mu_);
  return received_;
}

size_t HttpServer::request_count() const {
  std::lock_guard lock(mu_);
  return received_.size();
}

void HttpServer::clear_requests() {
  std::lock_guard lock(mu_);
  received_.clear();
}

bool HttpServer::wait_for_requests(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return received_.size() >= n; });
}

// Tries the whole target, then the part before '?'. "/v3/ip?x=1" is looked up as such, then as
// "/v3/ip", then gets the fallback. The route is returned by value, so a worker can go on using it
// while a test replaces the entry.
HttpRoute HttpServer::find(const std::string& target) const {
  std::lock_guard lock(mu_);
  if (auto it = routes_.find(target); it != routes_.end()) return it->second;
  std::string path = target.substr(0, target.find('?'));
  if (auto it = routes_.find(path); it != routes_.end()) return it->second;
  return fallback_;
}

bool HttpServer::sleep_unless_stopped(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // wait_for returns the predicate's value, so a full sleep gives true and a stop gives false.
  // Notifications for new requests merely recheck the flag and the wait goes on.
  return !cv_.wait_for(lock, d, [&] { return stopping_; });
}

void HttpServer::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The worker owns the descriptor and closes it after serve, whichever return serve took.
    workers_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void HttpServer::serve(int fd) {
  std::string head;
  // Read the request head; a stop wakes us through the pipe.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head.append(buf, size_t(n));
    // Not a request line (a TLS hello, say): answer 400 at once as a real server would.
    if (!(head[0] >= 'A' && head[0] <= 'Z')) break;
  }
  size_t eol = head.find("\r\n");
  std::string line = head.substr(0, eol);
  ReceivedRequest req;
  // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, which gives the method "GET", four
  // characters of target from 4, and the version from 9.
  size_t s1 = line.find(' ');
  size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
  bool well_formed = eol != std::string::npos && s2 != std::string::npos;
  if (well_formed) {
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    req.version = line.substr(s2 + 1);
    well_formed = req.version.rfind("HTTP/", 0) == 0;
  }
  if (well_formed) {
    // Recorded before any answer goes out, so a client that has its response will find its request
    // in requests(). Malformed requests are not recorded.
    std::lock_guard lock(mu_);
    received_.push_back(req);
  }
  cv_.notify_all();

  if (mode_ == Mode::Silent) {
    // Hold the connection open without a word until the client gives up or we stop.
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno == EINTR) continue;
      if (p[1].revents) return;
      char buf[4096];
      if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
  }

  HttpRoute r = well_formed ? find(req.target) : HttpRoute{400, "bad request"};
  if (r.delay.count() > 0 && !sleep_unless_stopped(r.delay)) return;
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  out += "Content-Type: " + r.content_type + "\r\n";
  if (r.send_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  for (auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  // A HEAD answer still carries the length of the body it leaves out.
  if (req.method != "HEAD") out += r.body;
  send_all(fd, out);
  ::shutdown(fd, SHUT_WR);
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace qz::test
