// libqz_osc.so: the OSC wire format through liblo, opened only when remote cues are turned on.
//   [x] messages with s, S, i, h, f, d, T, F, N arguments
//   [x] bundles (their time tags are ignored: a cue runs when it arrives)
//   [ ] blobs, MIDI, colours: arrive as '?' and fail the address's argument check
#include <lo/lo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/native/osc_message.hpp"

namespace {

using qz::OscArg;
using qz::OscMessage;

uint32_t read_be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool decode_message(const unsigned char* data, size_t size, std::vector<OscMessage>& out, std::string& why) {
  int result = 0;
  // liblo reads through a non-const pointer but does not write
  lo_message m = lo_message_deserialise(const_cast<unsigned char*>(data), size, &result);
  if (!m) {
    why = "malformed OSC message (liblo error " + std::to_string(result) + ")";
    return false;
  }
  OscMessage msg;
  // the address is the first, already checked, padded string of the datagram
  msg.address.assign(reinterpret_cast<const char*>(data), ::strnlen(reinterpret_cast<const char*>(data), size));
  const char* types = lo_message_get_types(m);
  lo_arg** argv = lo_message_get_argv(m);
  int argc = lo_message_get_argc(m);
  for (int i = 0; i < argc; ++i) {
    OscArg a;
    // liblo's argument pointers are only 4-byte aligned inside the datagram, less than lo_arg's
    // own alignment: read the bytes, never through the union
    const auto* raw = reinterpret_cast<const unsigned char*>(argv[i]);
    switch (types[i]) {
      case LO_STRING:
      case LO_SYMBOL: a.type = 's'; a.text = reinterpret_cast<const char*>(raw); break;
      case LO_INT32: {
        int32_t v;
        std::memcpy(&v, raw, sizeof v);
        a.type = 'i'; a.whole = v; a.number = v;
        break;
      }
      case LO_INT64: {
        int64_t v;
        std::memcpy(&v, raw, sizeof v);
        a.type = 'i'; a.whole = v; a.number = static_cast<double>(v);
        break;
      }
      case LO_FLOAT: {
        float v;
        std::memcpy(&v, raw, sizeof v);
        a.type = 'f'; a.number = v;
        break;
      }
      case LO_DOUBLE: {
        double v;
        std::memcpy(&v, raw, sizeof v);
        a.type = 'f'; a.number = v;
        break;
      }
      case LO_TRUE: a.type = 'i'; a.whole = 1; a.number = 1; break;
      case LO_FALSE: a.type = 'i'; break;
      default: a.type = '?'; break;
    }
    msg.args.push_back(std::move(a));
  }
  lo_message_free(m);
  out.push_back(std::move(msg));
  return true;
}

bool decode(const unsigned char* data, size_t size, std::vector<OscMessage>& out, std::string& why, int depth) {
  static const char kBundle[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
  if (size < 8 || std::memcmp(data, kBundle, 8) != 0) return decode_message(data, size, out, why);
  if (depth >= 16) {
    why = "OSC bundles nested too deep";
    return false;
  }
  if (size < 16 || size % 4 != 0) {
    why = "truncated OSC bundle";
    return false;
  }
  size_t at = 16;  // "#bundle\0" and the time tag
  while (at < size) {
    if (size - at < 4) {
      why = "truncated OSC bundle";
      return false;
    }
    uint32_t n = read_be32(data + at);
    at += 4;
    if (n == 0 || n % 4 != 0 || n > size - at) {
      why = "truncated OSC bundle element";
      return false;
    }
    if (!decode(data + at, n, out, why, depth + 1)) return false;
    at += n;
  }
  return true;
}

}  // namespace

extern "C" bool qz_osc_decode(const void* data, size_t size, std::vector<OscMessage>& out, std::string& why) {
  out.clear();
  if (size == 0 || size > qz::kMaxOscDatagram) {
    why = size ? "OSC datagram too large" : "empty datagram";
    return false;
  }
  // liblo reads words: work on an aligned copy
  std::vector<unsigned char> copy(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
  if (!decode(copy.data(), copy.size(), out, why, 0)) {
    out.clear();
    return false;
  }
  return true;
}

extern "C" bool qz_osc_encode(const OscMessage& msg, std::vector<unsigned char>& out) {
  lo_message m = lo_message_new();
  if (!m) return false;
  bool ok = true;
  for (const OscArg& a : msg.args) {
    int r = a.type == 'i'   ? lo_message_add_int32(m, static_cast<int32_t>(a.whole))
            : a.type == 'f' ? lo_message_add_float(m, static_cast<float>(a.number))
                            : lo_message_add_string(m, a.text.c_str());
    ok = ok && r == 0;
  }
  size_t n = ok ? lo_message_length(m, msg.address.c_str()) : 0;
  if (n == 0 || n > qz::kMaxOscDatagram) ok = false;
  if (ok) {
    out.resize(n);
    ok = lo_message_serialise(m, msg.address.c_str(), out.data(), &n) != nullptr;
  }
  lo_message_free(m);
  return ok;
}
