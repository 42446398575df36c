/*
 * Encodes and decodes OSC messages by hand and carries them over one loopback UDP socket. Tests
 * build a packet with osc_bytes, may wrap several in osc_bundle, and pass the bytes to send;
 * receive takes one datagram and runs it through osc_parse. Both directions rest on the same
 * layout: big-endian 32-bit numbers, and strings ended by a zero and padded to a multiple of four.
 */
#include "support/osc_sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qz::test {

namespace {

// Padding is counted on the whole buffer, so the buffer must already be a multiple of four long.
// "abc" takes 4 bytes, while "abcd" takes 8, because the terminator is always written.
void put_string(std::vector<unsigned char>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
  while (out.size() % 4) out.push_back(0);
}

void put_be32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool get_string(const std::vector<unsigned char>& in, size_t& at, std::string& s) {
  size_t end = at;
  while (end < in.size() && in[end]) ++end;
  if (end >= in.size()) return false;
  s.assign(reinterpret_cast<const char*>(in.data() + at), end - at);
  // Steps past the terminator and its padding: from 0, "abc" ends at 3 and moves on to 4, "abcd"
  // ends at 4 and moves on to 8. A string whose padding is cut off fails the check that follows.
  at = (end + 4) & ~size_t(3);
  return at <= in.size();
}

}  // namespace

std::vector<unsigned char> osc_bytes(const std::string& address, const std::vector<OscValue>& args) {
  std::vector<unsigned char> out;
  put_string(out, address);
  std::string types = ",";
  // The indexes follow the order of the alternatives in OscValue; reordering the variant would
  // mislabel the arguments.
  for (const OscValue& v : args) types += v.index() == 0 ? 's' : v.index() == 1 ? 'i' : 'f';
  put_string(out, types);
  for (const OscValue& v : args) {
    if (auto* s = std::get_if<std::string>(&v)) put_string(out, *s);
    else if (auto* i = std::get_if<int32_t>(&v)) put_be32(out, static_cast<uint32_t>(*i));
    else {
      uint32_t bits;
      float f = std::get<float>(v);
      std::memcpy(&bits, &f, 4);
      put_be32(out, bits);
    }
  }
  return out;
}

std::vector<unsigned char> osc_bundle(const std::vector<std::vector<unsigned char>>& elements) {
  std::vector<unsigned char> out;
  put_string(out, "#bundle");
  put_be32(out, 0);
  put_be32(out, 1);  // "immediately"
  // Each element goes in behind its byte count and gets no padding here, so its own length should
  // be a multiple of four, as osc_bytes makes it.
  for (const auto& e : elements) {
    put_be32(out, static_cast<uint32_t>(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// The type string decides how the remaining bytes are read. A bundle gives nullopt: after
// "#bundle" comes the zero time tag, which reads as an empty type string. Bytes left over after
// the last argument are ignored.
std::optional<OscReceived> osc_parse(const std::vector<unsigned char>& in) {
  OscReceived r;
  size_t at = 0;
  std::string types;
  if (!get_string(in, at, r.address) || !get_string(in, at, types) || types.empty() || types[0] != ',')
    return std::nullopt;
  for (char t : types.substr(1)) {
    if (t == 's') {
      std::string s;
      if (!get_string(in, at, s)) return std::nullopt;
      r.args.emplace_back(s);
    } else if (t == 'i' || t == 'f') {
      if (at + 4 > in.size()) return std::nullopt;
      uint32_t bits = be32(in.data() + at);
      at += 4;
      if (t == 'i') {
        r.args.emplace_back(static_cast<int32_t>(bits));
      } else {
        float f;
        std::memcpy(&f, &bits, 4);
        r.args.emplace_back(f);
      }
    } else {
      return std::nullopt;
    }
  }
  return r;
}

OscSender::OscSender() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("OscSender: cannot bind");
  // Asks for 4 MiB (4 << 20 bytes), so a burst of answers can queue while the test is not reading.
  int buf = 4 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

OscSender::~OscSender() {
  if (fd_ >= 0) ::close(fd_);
}

// Goes out from the bound socket, so the receiver sees port() as the source and can answer to it.
void OscSender::send(int to_port, const std::vector<unsigned char>& bytes) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(to_port));
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

std::optional<OscReceived> OscSender::receive(std::chrono::milliseconds limit) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
  // Larger than any UDP payload over IPv4, so a datagram is not cut short. One that doesn't parse
  // is used up all the same and gives nullopt, just as a timeout does.
  std::vector<unsigned char> buf(65536);
  ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return osc_parse(buf);
}

}  // namespace qz::test
