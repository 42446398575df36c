/*
 * Builds the service's request URLs, waits on requests in game time and runs the IP-location
 * lookup as a routine. A request passes through wait_request_for and then finish_request, in that
 * order: the wait may end with the transfer still pending, and finish_request turns that case into
 * a failed result. IPLocation's static key and host go into the URL when SendWebRequest is called,
 * so configure has to come first.
 */
#include "weather/weather_client.hpp"

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"

namespace qz {
namespace {

std::string strip_slashes(std::string h) {
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

}  // namespace

std::string weather_host_of(const Services& s) {
  std::string h = strip_slashes(s.weather_host);
  return h.empty() ? std::string(kDefaultWeatherHost) : h;
}

// The host goes in unencoded and must have no trailing slash, because the path begins with one.
std::string geocode_url(std::string_view host, std::string_view address, std::string_view key) {
  return std::string(host) + "/v3/geocode/geo?address=" + url_encode_component(address) +
         "&output=XML&key=" + url_encode_component(key);
}

std::string forecast_url(std::string_view host, std::string_view area_code, std::string_view key) {
  return std::string(host) + "/v3/weather/weatherInfo?city=" + url_encode_component(area_code) +
         "&key=" + url_encode_component(key) + "&extensions=all&output=xml";
}

std::string ip_location_url(std::string_view host, std::string_view key, std::string_view ip) {
  return std::string(host) + "/v3/ip?key=" + url_encode_component(key) +
         "&ip=" + url_encode_component(ip);
}

std::string loggable_url(std::string_view url) { return mask_query_param(url, "key"); }

// The time limit counts from this call, not from the await. Without a scene there is no clock, so
// the wait ends only when the request is done. The scene is held by plain pointer and must outlive
// the wait.
WaitUntil wait_request_for(std::shared_ptr<HttpRequest> req, float seconds) {
  Scene* scene = current_scene();
  double deadline = (scene ? scene->time() : 0.0) + static_cast<double>(seconds);
  return wait_until([req = std::move(req), scene, deadline] {
    return !req || req->done() || (scene && scene->time() >= deadline);
  });
}

HttpResult finish_request(HttpRequest& req) {
  // Checked before cancelling, so a reply that lands just as the time runs out is still used.
  if (req.done()) return req.result();
  // the client lets go of a cancelled transfer at its next poll
  req.cancel();
  log_line("weather: no answer from " + req.log_url() + " within " +
           std::to_string(static_cast<int>(kWeatherRequestTimeout)) + " s; given up");
  HttpResult r;
  r.done = true;
  r.network_error = true;
  r.error = "timeout";
  return r;
}

std::string failure_of(const HttpResult& r) {
  if (!r.error.empty()) return r.error;
  // Status 0 means no reply came at all; a 404 without an error text reads "HTTP 404".
  return r.status ? "HTTP " + std::to_string(r.status) : std::string("no answer");
}

void IPLocation::configure(const Services& s) {
  key = s.weather_key;
  host = weather_host_of(s);
  // whatever path the key takes into a log line, the logger masks it
  register_secret(key);
  // URLs carry the encoded spelling: a key "a/b" appears there as "a%2Fb", which the plain form
  // would not match.
  register_secret(url_encode_component(key));
}

namespace {

// `http` null: the client of the scene that runs the routine.
Routine lookup(HttpClient* http, std::string url, IPLocation::Callback callback) {
  if (!http)
    if (Scene* scene = current_scene()) http = scene->services().http;
  if (!http) {
    log_line("调用IP定位接口失败：no network client");
    co_return;
  }
  // the request lives in this frame, so it is released however the routine ends
  auto req = http->get(url, loggable_url(url));
  co_await wait_request_for(req);
  HttpResult res = finish_request(*req);
  if (res.status != 200) {
    log_line("调用IP定位接口失败：" + failure_of(res));
    co_return;
  }
  log_line("weather: ip reply: " + res.body.substr(0, 4096));
  auto rec = read_ip_location(res.body);
  if (!rec) {
    log_line("调用IP定位接口失败：the reply is not a JSON object");
    co_return;
  }
  // Reached only with a 200 reply holding a JSON object. After a failure the callback is not run,
  // and the log alone tells of it.
  if (callback) callback(*rec);
}

}  // namespace

// The null client defers the choice to the scene running the routine, while the URL is fixed now:
// a later configure does not change it.
Routine IPLocation::SendWebRequest(std::string ip, Callback callback) {
  return lookup(nullptr, ip_location_url(host, key, ip), std::move(callback));
}

Routine IPLocation::SendWebRequest(HttpClient& http, std::string ip, Callback callback) {
  return lookup(&http, ip_location_url(host, key, ip), std::move(callback));
}

}  // namespace qz
