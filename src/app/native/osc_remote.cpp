/*
 * Two threads share one UDP socket. The receive thread decodes datagrams, checks key and
 * arguments, and either queues a request or counts a drop; the frame thread takes requests,
 * collects answers and sends them in flush(), which also repeats the relay hello and reports
 * drops. mutex_ guards the queue and the counters, while the answers and relay fields belong to
 * the frame thread. Socket, key and codec pointers are set by open() before the receive thread
 * starts and stay unchanged while it runs.
 */
#include "app/native/osc_remote.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "app/native/modules.hpp"
#include "engine/core/log.hpp"

namespace qz {

std::string OscPeer::text() const {
  char host[INET6_ADDRSTRLEN] = "?";
  // These defaults remain for a family other than IPv4 or IPv6, which prints as "?:0".
  int port = 0;
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

bool same_key(const std::string& presented, const std::string& key) {
  if (key.empty()) return false;
  // every byte of the longer is looked at, whatever differs first
  size_t n = std::max(presented.size(), key.size());
  // The shorter side is padded with zeros below, so the lengths must count by themselves: "abc"
  // against "abc" plus a NUL byte differs in no byte, and only this 1 rejects it.
  unsigned diff = presented.size() == key.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    unsigned char b = i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}

namespace {

// "HOST:PORT" (a name or an address; "[v6]:PORT" too) into one UDP address.
std::string resolve(const std::string& host, int port, OscPeer& out, bool passive) {
  addrinfo hints{};
  // Either family will do and the first result is taken, so `host` decides whether the socket is
  // IPv4 or IPv6.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* res = nullptr;
  std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0 || !res)
    return "cannot resolve " + host + " (" + ::gai_strerror(rc) + ")";
  std::memcpy(&out.addr, res->ai_addr, res->ai_addrlen);
  out.len = static_cast<socklen_t>(res->ai_addrlen);
  ::freeaddrinfo(res);
  return {};
}

bool split_host_port(const std::string& s, std::string& host, int& port) {
  // The last colon splits, so "[::1]:9000" gives "::1" and 9000; "host:" and ":9000" are refused.
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= s.size()) return false;
  host = s.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string p = s.substr(colon + 1);
  // Five digits at most keep stoi from overflowing: 99999 still parses, then fails the range test,
  // as does 0.
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(p);
  return port > 0 && port <= 65535;
}

OscArg text_arg(std::string s) {
  OscArg a;
  a.type = 's';
  a.text = std::move(s);
  return a;
}

OscArg whole_arg(int64_t v) {
  OscArg a;
  a.type = 'i';
  a.whole = v;
  return a;
}

}  // namespace

std::unique_ptr<OscRemote> OscRemote::open(const std::string& host, int port, const std::string& key,
                                           std::string& error) {
  if (key.empty()) {
    error = "remote cues need the cue sheet's shared key, and none is set";
    return nullptr;
  }
  if (port < 0 || port > 65535) {
    error = "the OSC port must be from 0 to 65535";
    return nullptr;
  }
  // From here an early return destroys `r`; the destructor copes with a half-opened object by
  // skipping descriptors still at -1 and a thread never started.
  std::unique_ptr<OscRemote> r(new OscRemote());
  std::string why;
  r->decode_ = reinterpret_cast<OscDecodeFn>(module_symbol("libqz_osc.so", "qz_osc_decode", why));
  if (r->decode_) r->encode_ = reinterpret_cast<OscEncodeFn>(module_symbol("libqz_osc.so", "qz_osc_encode", why));
  if (!r->decode_ || !r->encode_) {
    error = "cannot load the OSC library (" + why + ")";
    return nullptr;
  }
  OscPeer local;
  if (std::string e = resolve(host, port, local, true); !e.empty()) {
    error = e;
    return nullptr;
  }
  r->fd_ = ::socket(local.addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (r->fd_ < 0 || ::bind(r->fd_, reinterpret_cast<const sockaddr*>(&local.addr), local.len) != 0) {
    error = "cannot listen for OSC on " + host + ":" + std::to_string(port) + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  // room for a burst while the thread is busy; what does not fit is the kernel's to drop
  int buf = 1 << 20;
  ::setsockopt(r->fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_storage bound{};
  socklen_t blen = sizeof bound;
  ::getsockname(r->fd_, reinterpret_cast<sockaddr*>(&bound), &blen);
  r->port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  r->host_ = host;
  r->family_ = local.addr.ss_family;
  r->key_ = key;
  if (::pipe2(r->wake_, O_CLOEXEC) != 0) {
    error = std::string("cannot start the OSC thread (") + std::strerror(errno) + ")";
    return nullptr;
  }
  // Must stay the last step: the thread reads fd_, wake_, key_ and the codec pointers without a
  // lock. The raw pointer stays valid because the object does not move and its destructor joins
  // the thread.
  r->thread_ = std::thread([p = r.get()] { p->receive_loop(); });
  return r;
}

OscRemote::~OscRemote() {
  if (thread_.joinable()) {
    // One byte on the pipe wakes the poll, which has no timeout. The join must come before the
    // closes, or the thread could use a descriptor number already given to something else.
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    thread_.join();
  }
  // what was dropped since the last report is told before the prop goes, not lost with it
  log_drops(true);
  for (int fd : {fd_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
}

void OscRemote::receive_loop() {
  std::vector<unsigned char> buf(kMaxOscDatagram + 1);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    // a whole burst at once, then back to poll
    for (int i = 0; i < 256; ++i) {
      // The cap of 256 rounds brings a steady flood back to poll, where a stop is noticed.
      OscPeer peer;
      peer.len = sizeof peer.addr;
      ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer.addr), &peer.len);
      if (n < 0) break;
      handle(buf.data(), static_cast<size_t>(n), peer);
    }
  }
}

// Runs on the receive thread. A datagram is refused whole when it does not decode; otherwise its
// messages are judged one by one, so a bundle can have one dropped and its neighbours queued.
void OscRemote::handle(const unsigned char* data, size_t size, const OscPeer& peer) {
  std::vector<OscMessage> msgs;
  std::string why;
  // one more byte than the largest datagram was asked for: a longer one arrives cut, and is refused
  if (size > kMaxOscDatagram || !decode_(data, size, msgs, why)) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.malformed;
    return;
  }
  for (OscMessage& m : msgs) {
    OscRequest r;
    r.address = m.address;
    r.peer = peer;
    r.received = std::chrono::steady_clock::now();
    size_t want_text;  // the text arguments after the key
    if (m.address == "/qz/cue") r.op = OscOp::Cue, want_text = 1;
    else if (m.address == "/qz/take") r.op = OscOp::Take, want_text = 1;
    else if (m.address == "/qz/take/save") r.op = OscOp::TakeSave, want_text = 1;
    else if (m.address == "/qz/state") r.op = OscOp::State, want_text = 0;
    else want_text = SIZE_MAX;
    const auto& a = m.args;
    // the key is looked at first: nothing else of an unauthenticated message matters
    bool keyed = !a.empty() && a[0].type == 's' && same_key(a[0].text, key_);
    // SIZE_MAX marks an unknown address and is tested first, since adding 1 would wrap it to 0.
    // For /qz/cue `want_text` is 1, so two arguments (key, name) or three (with an ID) fit;
    // /qz/state takes one or two.
    bool shaped = want_text != SIZE_MAX && (a.size() == 1 + want_text || a.size() == 2 + want_text);
    for (size_t i = 1; shaped && i <= want_text; ++i) shaped = a[i].type == 's' && !a[i].text.empty();
    if (shaped && a.size() == 2 + want_text) {
      const OscArg& id = a.back();
      // The reply carries the ID as an int32, so 2147483648 is refused here and not sent back as
      // another number.
      shaped = id.type == 'i' && id.whole >= INT32_MIN && id.whole <= INT32_MAX;
      if (shaped) r.id = static_cast<int32_t>(id.whole);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before the shape, so a message wrong in both counts once, as a wrong key.
    if (!keyed) {
      ++counts_.wrong_key;
      continue;
    }
    if (!shaped) {
      ++counts_.unknown;
      continue;
    }
    if (want_text) r.name = a[1].text;
    if (queue_.size() >= kQueue) {
      ++counts_.busy;
      // Sent from this thread at once, because answers_ belongs to the frame thread; the send does
      // not wait for room, so the lock is held only briefly.
      OscMessage busy{"/qz/reply", {whole_arg(r.id), text_arg(r.address), text_arg("failed"),
                                    text_arg("busy: too many requests at once, try again")}};
      send(peer, busy);
      continue;
    }
    ++counts_.accepted;
    queue_.push_back(std::move(r));
  }
}

// Called from both threads, so it uses only members that are fixed after open(). A message that
// cannot be encoded is dropped.
void OscRemote::send(const OscPeer& to, const OscMessage& msg) {
  std::vector<unsigned char> bytes;
  if (!encode_(msg, bytes)) return;
  // one datagram; a sender gone away costs nothing but this call
  ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.addr), to.len);
}

void OscRemote::take(std::vector<OscRequest>& out, size_t max) {
  std::lock_guard<std::mutex> lock(mutex_);
  // What exceeds `max` stays for later calls: 40 waiting requests leave as 16, 16 and 8 with the
  // default.
  while (max-- && !queue_.empty()) {
    out.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
}

void OscRemote::answer(const OscRequest& r, bool ok, const std::string& text) {
  // a long state still fits one datagram
  std::string t = text.size() > kMaxOscDatagram - 256 ? text.substr(0, kMaxOscDatagram - 256) : text;
  // The cut at 7936 bytes leaves 256 for the rest: even with "/qz/take/save" and "failed", the
  // padded address, type tags, ID and two strings take 48.
  answers_.push_back({r.peer, {"/qz/reply", {whole_arg(r.id), text_arg(r.address), text_arg(ok ? "done" : "failed"),
                                             text_arg(std::move(t))}}});
}

std::string OscRemote::join(const std::string& relay, const std::string& name, const std::string& face) {
  std::string host;
  int port = 0;
  if (!split_host_port(relay, host, port)) return "the relay wants HOST:PORT, not \"" + relay + "\"";
  OscPeer to;
  if (std::string e = resolve(host, port, to, false); !e.empty()) return e;
  // The one socket has the family it was bound with, and an IPv4 socket cannot send to an IPv6
  // address.
  if (to.addr.ss_family != family_) return "the relay " + relay + " is not reachable from " + host_;
  relay_ = to;
  hello_name_ = name;
  hello_face_ = face;
  next_hello_ = {};
  hello();
  return {};
}

void OscRemote::hello() {
  if (!relay_.len) return;
  auto now = std::chrono::steady_clock::now();
  if (now < next_hello_) return;
  // Counted from now and not from the time missed, so a long stall is followed by one hello, not a
  // backlog.
  next_hello_ = now + std::chrono::seconds(2);
  send(relay_, {"/qz/hello", {text_arg(key_), text_arg(hello_name_), text_arg(hello_face_)}});
}

void OscRemote::flush() {
  for (const Answer& a : answers_) send(a.peer, a.msg);
  answers_.clear();
  hello();
  log_drops(false);
}

void OscRemote::log_drops(bool at_end) {
  auto now = std::chrono::steady_clock::now();
  if (!at_end && now - last_log_ < std::chrono::seconds(1)) return;
  OscCounts c = counts();
  // The growth since the last report comes first, then the totals: 7 wrong keys with 5 already
  // logged reads as 2, total 7.
  uint64_t key = c.wrong_key - logged_.wrong_key, bad = c.malformed - logged_.malformed,
           unknown = c.unknown - logged_.unknown, busy = c.busy - logged_.busy;
  // Leaving last_log_ alone here means a quiet spell never delays the report of the next drop.
  if (key + bad + unknown + busy == 0) return;
  last_log_ = now;
  logged_ = c;
  log_warn("osc: dropped " + std::to_string(key + bad + unknown + busy) + " messages: " + std::to_string(key) +
           " without the right key, " + std::to_string(bad) + " malformed, " + std::to_string(unknown) +
           " of an unknown address or arguments, " + std::to_string(busy) + " while busy (totals " +
           std::to_string(c.wrong_key) + ", " + std::to_string(c.malformed) + ", " + std::to_string(c.unknown) + ", " +
           std::to_string(c.busy) + ")");
}

OscCounts OscRemote::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace qz
