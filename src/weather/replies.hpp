#pragma once
// Readers of the weather service's replies. They take any body at all, however malformed, and
// never throw; they depend on nothing but the XML and JSON readers, so they are fuzzed alone.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// What a geocoding reply yields.
struct GeocodeReading {
  enum class Result {
    Unreadable,  // not well-formed XML (an empty body included): no result at all
    NoGeocode,   // a "response" root without a first result's "adcode"
    Ready,       // every "response" root gave a code, or there was none (the old code stands)
  } result = Result::Unreadable;
  std::optional<std::string> code;  // the last area code read, when one was
};
GeocodeReading read_geocode(std::string_view body);

// The forecast values of one "response" root, in the order the panel reads them. A value whose
// path has a missing node is nullopt.
struct ForecastDay {
  std::optional<std::string> week, dayweather, daytemp, nighttemp, daywind, daypower, date;
};
struct ForecastValues {
  std::optional<std::string> city, reporttime;
  std::array<ForecastDay, 3> days;
};
struct ForecastReading {
  bool readable = false;              // the body was well-formed XML
  std::vector<ForecastValues> roots;  // the "response" root's values; empty without one
};
ForecastReading read_forecast(std::string_view body);

// The record of an IP-location reply; members absent from the reply stay unset.
struct IPLocationResponse {
  std::optional<std::string> status, info, infocode, province, city, adcode, rectangle;
};
// Null when the body is not a JSON object.
std::optional<IPLocationResponse> read_ip_location(std::string_view body);

}  // namespace qz
