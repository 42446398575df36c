/*
 * Runs the curl-based HTTP client against small local servers and checks how each kind of outcome
 * is reported. A response that arrives with an unwanted status leaves network_error false and puts
 * the status in the error text, while refusals, time-outs, oversized bodies and cancellations set
 * network_error. Requests are started with get(), driven by poll(true) and read through the
 * returned handle once done. The closing table tests cover the URL helpers for loopback detection,
 * escaping and masking.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/platform/http.hpp"
#include "support/http_server.hpp"

namespace qz {
namespace {

using test::HttpRoute;
using test::HttpServer;

using test::closed_port;

// get() takes the real URL plus a masked copy, and poll(true) is expected to come back only once
// the request has finished. The check is EXPECT rather than ASSERT because gtest's fatal
// assertions cannot be used in a function that returns a value.
HttpResult fetch(CurlHttpClient& client, const std::string& url) {
  auto req = client.get(url, mask_query_param(url, "key"));
  client.poll(true);
  EXPECT_TRUE(req->done());
  return req->result();
}

TEST(CurlHttpClient, OkBodyAndStatus) {
  HttpServer server;
  server.route("/v3/geocode/geo", {200, "<response><status>1</status></response>", "text/xml"});
  CurlHttpClient client(5);
  HttpResult r = fetch(client, server.url("/v3/geocode/geo?address=%E5%8C%97&output=XML&key=abc"));
  EXPECT_FALSE(r.network_error);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<response><status>1</status></response>");
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(server.request_count(), 1u);
  auto got = server.requests()[0];
  EXPECT_EQ(got.method, "GET");
  // The server must see the target byte for byte: the escapes are not encoded a second time, and
  // the key is the real one, not the masked copy.
  EXPECT_EQ(got.target, "/v3/geocode/geo?address=%E5%8C%97&output=XML&key=abc");
}

// Anything but a 200 is a failure whose body nobody reads: it may quote the request, key and all.
TEST(CurlHttpClient, StatusOtherThan200IsAFailureWithoutBody) {
  HttpServer server;
  server.route("/created", {201, "made"});
  server.route("/boom", {500, "error for /boom?key=SECRET"});
  CurlHttpClient client(5);
  struct Case {
    const char* path;
    long status;
  } cases[] = {{"/missing", 404}, {"/created", 201}, {"/boom", 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpResult r = fetch(client, server.url(c.path));
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.network_error);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, "HTTP " + std::to_string(c.status));
    EXPECT_EQ(r.body, "");
  }
}

TEST(CurlHttpClient, ConnectionRefusedIsANetworkError) {
  CurlHttpClient client(5);
  HttpResult r = fetch(client, "http://127.0.0.1:" + std::to_string(closed_port()) + "/x?key=SECRET");
  EXPECT_TRUE(r.network_error);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(r.error.empty());
  // The error text must not carry the query string, since the URL holds the key.
  EXPECT_EQ(r.error.find("SECRET"), std::string::npos);
}

TEST(CurlHttpClient, SilentServerTimesOut) {
  HttpServer server(HttpServer::Mode::Silent);
  // A limit of 1 s keeps the test short. The single counted request shows that the connection was
  // made and the wait for a reply is what ran out, with no second try.
  CurlHttpClient client(1);
  HttpResult r = fetch(client, server.url("/slow?key=SECRET"));
  EXPECT_TRUE(r.network_error);
  EXPECT_EQ(r.error, "timeout");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(CurlHttpClient, OversizedBodyIsRefused) {
  HttpServer server;
  // 64 KiB against a cap of 16 KiB. With a declared length the size is known up front; without one
  // it shows only as bytes arrive, so both paths need checking.
  std::string big(64 * 1024, 'x');
  server.route("/with-length", {200, big});
  server.route("/no-length", {200, big, "text/plain", {}, false});
  CurlHttpClient client(5, 16 * 1024);
  for (const char* path : {"/with-length", "/no-length"}) {
    SCOPED_TRACE(path);
    HttpResult r = fetch(client, server.url(path));
    EXPECT_TRUE(r.network_error);
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;
  }
  // Just under the limit still arrives whole.
  server.route("/fits", {200, std::string(16 * 1024, 'y'), "text/plain", {}, false});
  // This body is 16 * 1024 = 16384 bytes, exactly the cap, so the limit is inclusive.
  HttpResult ok = fetch(client, server.url("/fits"));
  EXPECT_FALSE(ok.network_error);
  EXPECT_EQ(ok.body.size(), 16u * 1024);
}

TEST(CurlHttpClient, HttpsToAPlainServerFailsRatherThanHangs) {
  HttpServer server;
  server.route("/", {200, "plain"});
  CurlHttpClient client(5);
  HttpResult r = fetch(client, "https://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_TRUE(r.network_error);
  // The failed TLS handshake must be noticed as such, not by running into the 5 s limit.
  EXPECT_NE(r.error, "timeout");
  EXPECT_TRUE(r.body.empty());
}

TEST(CurlHttpClient, OnlyHttpSchemesAreFetched) {
  CurlHttpClient client(5);
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "no scheme"}) {
    SCOPED_TRACE(url);
    // Even an unusable URL yields a request handle that finishes through poll() like the others,
    // so callers need no separate path for a refused URL.
    auto req = client.get(url, url);
    client.poll(true);
    ASSERT_TRUE(req->done());
    EXPECT_TRUE(req->result().network_error);
    EXPECT_TRUE(req->result().body.empty());
  }
}

TEST(CurlHttpClient, RequestsRunConcurrentlyAndFinishOnPoll) {
  HttpServer server;
  // /a is held back 200 ms while /b answers at once. Both must be done after one poll(true), so
  // that call waits for the slower request and does not return at the first completion.
  server.route("/a", {200, "A", "text/plain", std::chrono::milliseconds(200)});
  server.route("/b", {200, "B"});
  CurlHttpClient client(5);
  auto a = client.get(server.url("/a"), "a");
  auto b = client.get(server.url("/b"), "b");
  EXPECT_FALSE(a->done());
  EXPECT_FALSE(b->done());
  client.poll(true);
  ASSERT_TRUE(a->done() && b->done());
  EXPECT_EQ(a->result().body, "A");
  EXPECT_EQ(b->result().body, "B");
  EXPECT_EQ(client.pending(), 0u);
}

TEST(CurlHttpClient, CancelAndDroppedRequestsStop) {
  HttpServer server(HttpServer::Mode::Silent);
  CurlHttpClient client(30);
  auto kept = client.get(server.url("/one"), "one");
  // The returned handle is discarded, leaving the request without an owner. The client must drop
  // it, or the poll below would sit waiting on the silent server.
  client.get(server.url("/two"), "two");  // dropped at once
  kept->cancel();
  client.poll(true);  // must not wait for the 30 s time-out
  EXPECT_TRUE(kept->done());
  EXPECT_TRUE(kept->result().network_error);
  EXPECT_EQ(kept->result().error, "cancelled");
  EXPECT_EQ(client.pending(), 0u);
}

// The service never redirects, so a redirect is a failure and its target is never asked.
TEST(CurlHttpClient, RedirectsAreFailuresAndNotFollowed) {
  // A second server acts as the redirect target, so its request count proves that nothing followed
  // the Location header. The /file route tries the same with a non-HTTP scheme.
  HttpServer target;
  target.route("/", {200, "landed"});
  HttpServer server;
  server.route("/go", {302, "moved", "text/plain", {}, true, {{"Location", target.url("/")}}});
  server.route("/file", {301, "", "text/plain", {}, true, {{"Location", "file:///etc/passwd"}}});
  CurlHttpClient client(5);
  for (const char* path : {"/go", "/file"}) {
    SCOPED_TRACE(path);
    HttpResult r = fetch(client, server.url(path));
    EXPECT_FALSE(r.network_error);
    EXPECT_NE(r.error.find("redirects are not followed"), std::string::npos) << r.error;
    EXPECT_EQ(r.body, "");
  }
  EXPECT_EQ(target.request_count(), 0u);
}

// Under QZ_LOOPBACK_ONLY (the suite sets it) no other address is ever contacted.
TEST(CurlHttpClient, LoopbackOnlyRefusesOtherHosts) {
  ASSERT_EQ(::setenv("QZ_LOOPBACK_ONLY", "1", 1), 0);
  CurlHttpClient client(5);
  for (const char* url : {"https://restapi.example.com/v3/ip?key=SECRET", "http://10.0.0.1/", "http://127.0.0.1.example.com/",
                          "http://user@8.8.8.8/", "http://[::2]/"}) {
    SCOPED_TRACE(url);
    HttpResult r = fetch(client, url);
    EXPECT_TRUE(r.network_error);
    EXPECT_NE(r.error.find("loopback"), std::string::npos) << r.error;
  }
  HttpServer server;
  server.route("/", {200, "here"});
  // The restriction must still let loopback traffic through, otherwise a client that refuses
  // everything would pass the checks above.
  EXPECT_EQ(fetch(client, server.url("/")).body, "here");
}

TEST(IsLoopbackUrl, Table) {
  struct Case {
    const char* url;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:9/x", true},     {"https://127.1.2.3/", true},     {"http://localhost:80", true},
      {"http://LOCALHOST/", true},        {"http://[::1]:8080/", true},     {"http://user@127.0.0.1/", true},
      {"http://127.0.0.1.evil/", false},  {"http://128.0.0.1/", false},     {"http://evil/?h=127.0.0.1", false},
      {"http://127.0.0.1@evil/", false},  {"127.0.0.1", false},             {"http://1270.0.0.1/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_loopback_url(c.url), c.loopback) << c.url;
}

// Escaping works on UTF-8 bytes, so 北 becomes the three escapes %E5%8C%97. Letters, digits and
// "-_.~" pass through, and a space becomes %20 rather than a plus sign.
TEST(UrlEncodeComponent, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"北京", "%E5%8C%97%E4%BA%AC"},
      {"a&b=c#d e", "a%26b%3Dc%23d%20e"},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"", ""},
      {"100%/+?", "100%25%2F%2B%3F"},
  };
  for (auto& c : cases) EXPECT_EQ(url_encode_component(c.in), c.out) << c.in;
}

// The parameter name must match whole, so "monkey" is left alone, and only within the query, so
// "/key=notquery" is too. Repeated keys are all masked, a value ends at "&" or "#", and an empty
// value still becomes "***".
TEST(MaskQueryParam, Table) {
  struct Case {
    const char* url;
    const char* param;
    const char* out;
  } cases[] = {
      {"https://h/v3/ip?key=4f0c7e1d&ip=1.2.3.4", "key", "https://h/v3/ip?key=***&ip=1.2.3.4"},
      {"https://h/geo?address=x&output=XML&key=SECRET", "key", "https://h/geo?address=x&output=XML&key=***"},
      {"https://h/w?city=1&key=S&extensions=all&key=T", "key", "https://h/w?city=1&key=***&extensions=all&key=***"},
      {"https://h/w?monkey=1&key=S#frag", "key", "https://h/w?monkey=1&key=***#frag"},
      {"https://h/w?key=", "key", "https://h/w?key=***"},
      {"https://h/key=notquery", "key", "https://h/key=notquery"},
      {"https://h/w?city=1", "key", "https://h/w?city=1"},
  };
  for (auto& c : cases) EXPECT_EQ(mask_query_param(c.url, c.param), c.out) << c.url;
}

}  // namespace
}  // namespace qz
