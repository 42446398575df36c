#pragma once
// The weather service's client: the three request forms, waiting on a request with a time-out,
// and the IP-location lookup. The reply readers are in replies.hpp.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/routine.hpp"
#include "engine/platform/http.hpp"
#include "weather/replies.hpp"

namespace qz {

struct Services;

inline constexpr const char* kDefaultWeatherHost = "https://restapi.amap.com";
// A transfer that neither finishes nor fails within this much game time is given up.
inline constexpr float kWeatherRequestTimeout = 30.0f;

// The host from the settings without a trailing slash; the public host when none is set.
std::string weather_host_of(const Services& s);

// Request URLs. Every inserted value is percent-encoded as a query component (UTF-8), so no
// city name or code can add, drop or reorder parameters.
std::string geocode_url(std::string_view host, std::string_view address, std::string_view key);
std::string forecast_url(std::string_view host, std::string_view area_code, std::string_view key);
std::string ip_location_url(std::string_view host, std::string_view key, std::string_view ip);
// The form of a URL that may be logged or shown: the key replaced by ***.
std::string loggable_url(std::string_view url);

// Awaits a request for at most `seconds` of game time; see finish_request.
WaitUntil wait_request_for(std::shared_ptr<HttpRequest> req, float seconds = kWeatherRequestTimeout);
// The result of an awaited request. One still pending after its wait is cancelled and reads as
// a network failure with an empty body.
HttpResult finish_request(HttpRequest& req);
// The reason a request gave no 200 reply, for the log.
std::string failure_of(const HttpResult& r);

// The IP-location lookup. No screen sends it; it is kept ready for one that wants it.
class IPLocation {
 public:
  // The service key and host, shared by every lookup.
  static inline std::string key;
  static inline std::string host = kDefaultWeatherHost;
  static void configure(const Services& s);

  using Callback = std::function<void(const IPLocationResponse&)>;
  // A routine for the caller to run (`start(IPLocation::SendWebRequest(ip, cb))`); it uses the
  // running scene's HTTP client.
  static Routine SendWebRequest(std::string ip, Callback callback);
  static Routine SendWebRequest(HttpClient& http, std::string ip, Callback callback);
};

}  // namespace qz
