// Feeds any bytes to the weather service's reply readers: none may crash, hang or leak on any
// body, however malformed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "weather/replies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  qz::GeocodeReading g = qz::read_geocode(body);
  qz::ForecastReading f = qz::read_forecast(body);
  // Both readers parse the same way, so they agree on whether a body is XML at all. (A value
  // may be longer than the body: inner XML writes a bare '>' back as "&gt;".)
  bool geo_readable = g.result != qz::GeocodeReading::Result::Unreadable;
  if (geo_readable != f.readable) __builtin_trap();
  if (!geo_readable && g.code) __builtin_trap();
  if (!f.readable && !f.roots.empty()) __builtin_trap();
  (void)qz::read_ip_location(body);
  return 0;
}
