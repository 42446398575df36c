#pragma once
// HTTP for the browser face: the page's fetch (pre_page.js), and under node a synchronous
// stand-in so that script runs wait for their answers exactly as the native headless face does.
//  [x] GET only, http and https addresses only
//  [x] the same timeout (30 s) and body limit (8 MiB) as the native client, the same error texts
//      for a timeout, a too large answer, an HTTP status of 400 or more, and a cancel
//  [x] only the masked address is ever logged or put in an error text
//  [x] only a 200 answer's body is read; QZ_LOOPBACK_ONLY refuses every other host
//  [x] a redirect is a failure on both sides, as natively (the page's fetch asks for them
//      "manual"; the browser then hides the status, so the error reads "redirect")
//  [ ] the browser tells no reason for a refused connection or a cross-origin refusal: both
//      read as "network error (refused, offline, or not allowed cross-origin)"
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/http.hpp"

namespace qz {

class FetchHttpClient : public HttpClient {
 public:
  static constexpr size_t kDefaultMaxBody = 8u << 20;

  explicit FetchHttpClient(long timeout_seconds = 30, size_t max_body = kDefaultMaxBody);
  ~FetchHttpClient() override;
  FetchHttpClient(const FetchHttpClient&) = delete;
  FetchHttpClient& operator=(const FetchHttpClient&) = delete;

  std::shared_ptr<HttpRequest> get(std::string url, std::string log_url) override;
  void poll(bool block) override;
  size_t pending() const { return transfers_.size(); }

  struct Transfer;

 private:
  void finish(Transfer& t, HttpResult r);
  std::shared_ptr<HttpRequest> get_sync(const std::string& url, std::shared_ptr<HttpRequest> req);

  long timeout_seconds_;
  size_t max_body_;
  bool sync_;  // under node: every request is answered before get() returns
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace qz
