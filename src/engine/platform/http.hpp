#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct HttpResult {
  bool done = false;
  bool network_error = false;  // no HTTP answer at all: refused, DNS, TLS, timeout, too large
  long status = 0;             // HTTP status when an answer came
  std::string body;
  std::string error;  // empty on success; "HTTP <status>" for any status but 200 (body then empty)
};

class HttpRequest {
 public:
  const HttpResult& result() const { return result_; }
  bool done() const { return result_.done; }
  // Stops the transfer at the next poll; the request then reads as a network error "cancelled".
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  const std::string& log_url() const { return log_url_; }

 private:
  friend class CurlHttpClient;
  friend class HttpRequestAccess;
  HttpResult result_;
  bool cancelled_ = false;
  std::string log_url_;
};

// Lets HttpClient implementations other than curl (test doubles) fill a request.
class HttpRequestAccess {
 public:
  static std::shared_ptr<HttpRequest> make(std::string log_url) {
    auto r = std::make_shared<HttpRequest>();
    r->log_url_ = std::move(log_url);
    return r;
  }
  static void finish(HttpRequest& r, HttpResult res) {
    res.done = true;
    r.result_ = std::move(res);
  }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // url: the full URL to fetch; log_url: the same URL with secrets masked, the only form ever
  // logged or put in an error text.
  virtual std::shared_ptr<HttpRequest> get(std::string url, std::string log_url) = 0;
  // Called once per frame on the main thread: finishes requests. With block=true it waits until
  // every pending request has finished.
  virtual void poll(bool block) = 0;
};

class CurlHttpClient : public HttpClient {
 public:
  static constexpr size_t kDefaultMaxBody = 8u << 20;

  explicit CurlHttpClient(long timeout_seconds = 30, size_t max_body = kDefaultMaxBody);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::shared_ptr<HttpRequest> get(std::string url, std::string log_url) override;
  void poll(bool block) override;
  size_t pending() const { return transfers_.size(); }

  struct Transfer;

 private:
  void finish(Transfer& t, int curl_code);
  void* multi_ = nullptr;
  long timeout_seconds_;
  size_t max_body_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

// ASCII letters compared without case (schemes and host names).
bool ascii_iequals(std::string_view a, std::string_view b);
// http(s)://localhost, [::1] or 127.x.y.z, with any port.
bool is_loopback_url(std::string_view url);
// Percent-encodes everything except A-Z a-z 0-9 - _ . ~
std::string url_encode_component(std::string_view utf8);
// "key=SECRET" in the query becomes "key=***".
std::string mask_query_param(std::string_view url, std::string_view param);

}  // namespace qz
