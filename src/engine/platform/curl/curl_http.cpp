// The web client over libcurl. Built into libqz_curl.so, which a face opens on its first request,
// so that a run that fetches nothing never maps curl and its TLS libraries.
#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/core/log.hpp"
#include "engine/platform/http.hpp"

namespace qz {

struct CurlHttpClient::Transfer {
  CURL* easy = nullptr;
  std::shared_ptr<HttpRequest> request;
  std::string url;
  std::string body;
  size_t max_body = 0;
  bool too_large = false;
  char errbuf[CURL_ERROR_SIZE] = {};
};
namespace {

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<CurlHttpClient::Transfer*>(user);
  size_t len = size * n;
  if (t->body.size() + len > t->max_body) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, len);
  return len;
}

std::string_view scheme_of(std::string_view url) {
  auto p = url.find("://");
  return p == std::string_view::npos ? std::string_view{} : url.substr(0, p);
}
// The suite sets QZ_LOOPBACK_ONLY: then nothing but this machine's loopback is ever contacted,
// whatever host a test or script names.
bool loopback_only() {
  const char* v = std::getenv("QZ_LOOPBACK_ONLY");
  return v && *v && std::string_view(v) != "0";
}

}  // namespace

CurlHttpClient::CurlHttpClient(long timeout_seconds, size_t max_body)
    : timeout_seconds_(timeout_seconds > 0 ? timeout_seconds : 30), max_body_(max_body) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
  auto* m = static_cast<CURLM*>(multi_);
  for (auto& t : transfers_) {
    curl_multi_remove_handle(m, t->easy);
    curl_easy_cleanup(t->easy);
    HttpRequestAccess::finish(*t->request, {.network_error = true, .error = "cancelled"});
  }
  transfers_.clear();
  curl_multi_cleanup(m);
}

std::shared_ptr<HttpRequest> CurlHttpClient::get(std::string url, std::string log_url) {
  auto req = HttpRequestAccess::make(std::move(log_url));
  auto fail = [&](std::string why) {
    log_warn("http: " + req->log_url() + ": " + why);
    HttpRequestAccess::finish(*req, {.network_error = true, .error = std::move(why)});
    return req;
  };
  std::string_view scheme = scheme_of(url);
  bool https = ascii_iequals(scheme, "https");
  if (!https && !ascii_iequals(scheme, "http")) return fail("only http and https addresses are allowed");
  if (loopback_only() && !is_loopback_url(url))
    return fail("refused: only loopback addresses may be contacted here (QZ_LOOPBACK_ONLY)");
  if (!multi_) return fail("network client unavailable");

  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy) return fail("network client unavailable");
  t->request = req;
  t->url = std::move(url);
  t->max_body = max_body_;
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // The service never redirects: a redirect is answered as a failure, never followed.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, timeout_seconds_);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(max_body_));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  if (curl_easy_setopt(e, CURLOPT_URL, t->url.c_str()) != CURLE_OK) {
    curl_easy_cleanup(e);
    return fail("malformed address");
  }
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
    curl_easy_cleanup(e);
    return fail("network client unavailable");
  }
  transfers_.push_back(std::move(t));
  // Start connecting now rather than at the next frame.
  int running = 0;
  curl_multi_perform(static_cast<CURLM*>(multi_), &running);
  return req;
}

void CurlHttpClient::finish(Transfer& t, int curl_code) {
  HttpResult r;
  auto code = CURLcode(curl_code);
  if (t.request->cancelled()) {
    r.network_error = true;
    r.error = "cancelled";
  } else if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    r.network_error = true;
    r.error = "response too large (limit " + std::to_string(t.max_body >> 10) + " KiB)";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r.network_error = true;
    r.error = "timeout";
  } else if (code != CURLE_OK) {
    r.network_error = true;
    r.error = curl_easy_strerror(code);
    // The detailed message names host and port; keep it unless it could carry the query.
    std::string detail = t.errbuf;
    auto q = t.url.find('?');
    bool leaks = q != std::string::npos && q + 1 < t.url.size() &&
                 detail.find(t.url.substr(q + 1)) != std::string::npos;
    if (!detail.empty() && !leaks) r.error += ": " + detail;
  } else {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    // Only a 200 carries a reply; any other body (which may quote the request) is dropped unread.
    if (status == 200) {
      r.body = std::move(t.body);
    } else {
      r.error = "HTTP " + std::to_string(status);
      if (status >= 300 && status < 400) r.error += " (redirects are not followed)";
    }
  }
  if (!r.error.empty() && r.error != "cancelled") log_warn("http: " + t.request->log_url() + ": " + r.error);
  HttpRequestAccess::finish(*t.request, std::move(r));
}

void CurlHttpClient::poll(bool block) {
  auto* m = static_cast<CURLM*>(multi_);
  if (!m) return;
  while (!transfers_.empty()) {
    // Requests nobody holds any more, or that were cancelled, stop here.
    for (size_t i = 0; i < transfers_.size();) {
      auto& t = *transfers_[i];
      if (t.request.use_count() == 1 || t.request->cancelled()) {
        curl_multi_remove_handle(m, t.easy);
        t.request->cancel();
        finish(t, CURLE_ABORTED_BY_CALLBACK);
        curl_easy_cleanup(t.easy);
        transfers_.erase(transfers_.begin() + long(i));
      } else {
        ++i;
      }
    }
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      for (size_t i = 0; i < transfers_.size(); ++i) {
        if (transfers_[i]->easy != msg->easy_handle) continue;
        auto& t = *transfers_[i];
        curl_multi_remove_handle(m, t.easy);
        finish(t, msg->data.result);
        curl_easy_cleanup(t.easy);
        transfers_.erase(transfers_.begin() + long(i));
        break;
      }
    }
    if (!block || transfers_.empty()) break;
    curl_multi_poll(m, nullptr, 0, 100, nullptr);
  }
}
}  // namespace qz

// What libqz_curl.so offers the face that opens it.
extern "C" qz::HttpClient* qz_curl_client() { return new qz::CurlHttpClient(); }
