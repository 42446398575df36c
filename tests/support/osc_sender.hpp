#pragma once
// A test's OSC sender on 127.0.0.1: writes messages byte by byte (so a test can cut or spoil
// them), sends them from one socket, and reads the answers that come back to it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qz::test {

using OscValue = std::variant<std::string, int32_t, float>;

std::vector<unsigned char> osc_bytes(const std::string& address, const std::vector<OscValue>& args);
std::vector<unsigned char> osc_bundle(const std::vector<std::vector<unsigned char>>& elements);

struct OscReceived {
  std::string address;
  std::vector<OscValue> args;
};
// Reads a message of s, i and f arguments; nullopt for anything else.
std::optional<OscReceived> osc_parse(const std::vector<unsigned char>& bytes);

class OscSender {
 public:
  OscSender();
  ~OscSender();
  OscSender(const OscSender&) = delete;
  OscSender& operator=(const OscSender&) = delete;

  int port() const { return port_; }  // where answers come to
  void send(int to_port, const std::vector<unsigned char>& bytes);
  // The next datagram that arrives within `limit` (real time: waiting for another thread only).
  std::optional<OscReceived> receive(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace qz::test
