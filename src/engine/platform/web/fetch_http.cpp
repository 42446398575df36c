/*
 * Fetches http and https addresses through functions the page's JavaScript provides. get() refuses
 * unsuitable addresses at once, then either answers synchronously or starts a fetch and keeps a
 * Transfer in transfers_. poll() later collects the answers, and the caller watches the shared
 * HttpRequest for the outcome. Both routes receive the same JSON text and turn it into an
 * HttpResult through result_of(). Progress on started fetches depends on poll() being called
 * repeatedly.
 */
#include "engine/platform/web/fetch_http.hpp"


#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/log.hpp"

extern "C" {
int qz_js_http_sync_available();
// The strings returned here and by qz_js_http_poll belong to the caller, which releases them with
// free().
char* qz_js_http_sync(const char* url, int timeout_ms, int max_body);
int qz_js_http_start(const char* url, int timeout_ms, int max_body);
char* qz_js_http_poll(int id);  // the answer as JSON once it came, else null
void qz_js_http_cancel(int id);
}

namespace qz {

namespace {

const char* const kNetworkError = "network error (refused, offline, or not allowed cross-origin)";

// base64 as the node stand-in sends bodies
std::string from_base64(const std::string& in) {
  static int8_t table[256];
  static bool ready = false;
  if (!ready) {
    std::memset(table, -1, sizeof table);
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; a[i]; ++i) table[static_cast<uint8_t>(a[i])] = int8_t(i);
    ready = true;
  }
  std::string out;
  out.reserve(in.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : in) {
    if (table[c] < 0) continue;
    acc = (acc << 6) | uint32_t(table[c]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Only a 200 carries a reply; any other body (which may quote the request) is dropped unread.
HttpResult answer(long status, std::string body) {
  HttpResult r;
  r.status = status;
  if (status == 200) {
    r.body = std::move(body);
  } else {
    r.error = "HTTP " + std::to_string(status);
    if (status >= 300 && status < 400) r.error += " (redirects are not followed)";
  }
  return r;
}

// A redirect is a failure, as natively; the browser does not even say its status.
HttpResult redirected(long status) {
  HttpResult r;
  r.status = status;
  r.error = (status > 0 ? "HTTP " + std::to_string(status) : std::string("redirect")) +
            " (redirects are not followed)";
  return r;
}

// What both page sides answer, as JSON: {status, body (base64)}, {redirect, status} or {error}.
HttpResult result_of(const std::string& text, size_t max_body) {
  // With exceptions off, malformed or empty text comes back as a discarded value and ends as
  // "network client unavailable".
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  HttpResult r;
  if (j.is_discarded() || !j.is_object()) {
    r.network_error = true;
    r.error = "network client unavailable";
  } else if (j.value("error", std::string()) != "") {
    r.network_error = true;
    std::string e = j.value("error", std::string());
    // The page's short error codes become readable texts, and an unknown code passes through
    // unchanged. The limit is shown in KiB, so 8 MiB reads as 8192.
    r.error = e == "timeout"     ? "timeout"
              : e == "too-large" ? "response too large (limit " + std::to_string(max_body >> 10) + " KiB)"
              : e == "network"   ? kNetworkError
                                 : e;
  } else if (j.value("redirect", false)) {
    r = redirected(j.value("status", 0L));
  } else {
    r = answer(j.value("status", 0L), from_base64(j.value("body", std::string())));
  }
  return r;
}

bool scheme_ok(std::string_view url) {
  auto p = url.find("://");
  if (p == std::string_view::npos) return false;
  std::string s(url.substr(0, p));
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s == "http" || s == "https";
}

// The suite sets QZ_LOOPBACK_ONLY, as it does for the native client.
bool loopback_only() {
  const char* v = std::getenv("QZ_LOOPBACK_ONLY");
  // Unset, empty and "0" all leave the restriction off; any other value turns it on.
  return v && *v && std::string_view(v) != "0";
}

}  // namespace

// The client's share in one request. In transfers_ it holds one reference to the request, which
// poll() counts to notice that the caller has let go.
struct FetchHttpClient::Transfer {
  std::shared_ptr<HttpRequest> request;
  int id = 0;  // the page's fetch
};

FetchHttpClient::FetchHttpClient(long timeout_seconds, size_t max_body)
    : timeout_seconds_(timeout_seconds), max_body_(max_body), sync_(qz_js_http_sync_available() != 0) {}

FetchHttpClient::~FetchHttpClient() {
  // Requests still pending are finished as cancelled, so a caller that outlives the client is not
  // left waiting.
  for (auto& t : transfers_) {
    qz_js_http_cancel(t->id);
    HttpRequestAccess::finish(*t->request, {.network_error = true, .error = "cancelled"});
  }
}

// Logs failures under the request's log_url, not the fetched address, and leaves cancellations out
// of the log.
void FetchHttpClient::finish(Transfer& t, HttpResult r) {
  if (!r.error.empty() && r.error != "cancelled") log_warn("http: " + t.request->log_url() + ": " + r.error);
  HttpRequestAccess::finish(*t.request, std::move(r));
}

std::shared_ptr<HttpRequest> FetchHttpClient::get(std::string url, std::string log_url) {
  auto req = HttpRequestAccess::make(std::move(log_url));
  // Refusals happen before any page function is called. The request comes back already finished
  // and never enters transfers_.
  if (!scheme_ok(url)) {
    Transfer t{req};
    finish(t, {.network_error = true, .error = "only http and https addresses are allowed"});
    return req;
  }
  if (loopback_only() && !is_loopback_url(url)) {
    Transfer t{req};
    finish(t, {.network_error = true, .error = "refused: only loopback addresses may be contacted here (QZ_LOOPBACK_ONLY)"});
    return req;
  }
  if (sync_) return get_sync(url, req);

  auto t = std::make_unique<Transfer>();
  t->request = req;
  t->id = qz_js_http_start(url.c_str(), int(timeout_seconds_ * 1000), int(max_body_));
  // An id of 0 means the page could not start the fetch, so there is nothing to poll for.
  if (t->id == 0) {
    finish(*t, {.network_error = true, .error = "network client unavailable"});
    return req;
  }
  transfers_.push_back(std::move(t));
  return req;
}

std::shared_ptr<HttpRequest> FetchHttpClient::get_sync(const std::string& url, std::shared_ptr<HttpRequest> req) {
  Transfer t{req};
  char* raw = qz_js_http_sync(url.c_str(), int(timeout_seconds_ * 1000), int(max_body_));
  // A null answer becomes empty text, which result_of() reports as an unavailable client.
  std::string text = raw ? raw : "";
  std::free(raw);
  finish(t, result_of(text, max_body_));
  return req;
}

void FetchHttpClient::poll(bool) {
  for (size_t i = 0; i < transfers_.size();) {
    Transfer& t = *transfers_[i];
    // A use count of 1 means only this transfer still holds the request, so nobody is left to read
    // the answer.
    bool abandoned = t.request.use_count() == 1 || t.request->cancelled();
    std::optional<HttpResult> r;
    if (abandoned) {
      qz_js_http_cancel(t.id);
      t.request->cancel();
      r = HttpResult{.network_error = true, .error = "cancelled"};
    } else if (char* raw = qz_js_http_poll(t.id)) {
      std::string text = raw;
      std::free(raw);
      r = result_of(text, max_body_);
    }
    if (r) {
      // finish() must come before the erase, which destroys the Transfer that t refers to. The
      // index then stays put, because the next transfer has moved into this slot.
      finish(t, std::move(*r));
      transfers_.erase(transfers_.begin() + long(i));
    } else {
      ++i;
    }
  }
  // The browser answers between frames: a blocking poll cannot wait here (the node runner
  // answers inside get() instead).
}

}  // namespace qz
