#pragma once
// One OSC message as the remote-cue link sees it, and the two calls of libqz_osc.so that turn
// datagrams into messages and back (liblo does the wire format; the link owns the socket, so it
// binds the address it is told to and nothing else).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

struct OscArg {
  char type = 's';  // 's' text, 'i' whole number, 'f' number; other OSC types arrive as '?'
  std::string text;
  int64_t whole = 0;
  double number = 0;
};

struct OscMessage {
  std::string address;
  std::vector<OscArg> args;
};

// A datagram larger than this is no cue: refused unread.
constexpr size_t kMaxOscDatagram = 8192;

// libqz_osc.so: "qz_osc_decode" reads one datagram (a message, or a bundle of messages, at most
// 16 deep) into `out`; false with the reason in `why` for anything malformed or truncated.
// "qz_osc_encode" writes a message of 's', 'i' and 'f' arguments; false when it does not fit.
using OscDecodeFn = bool (*)(const void* data, size_t size, std::vector<OscMessage>& out, std::string& why);
using OscEncodeFn = bool (*)(const OscMessage& msg, std::vector<unsigned char>& out);

}  // namespace qz
