// Feeds any bytes to the weather service's reply readers: none may crash, hang or leak on any
// body, however malformed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "weather/replies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  qz::GeocodeReading g = qz::read_geocode(body);
  if (g.code && g.code->size() > size) __builtin_trap();  // a value is a part of the body
  qz::ForecastReading f = qz::read_forecast(body);
  if (!f.readable && !f.roots.empty()) __builtin_trap();
  (void)qz::read_ip_location(body);
  return 0;
}
