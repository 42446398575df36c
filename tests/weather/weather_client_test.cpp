/*
 * Runs the IP lookup as a routine on a component, against a local server. make_scene() builds the
 * services, starts the scene and configures IPLocation from it; a test then starts SendWebRequest
 * on the owner and steps frames until the callback or the log shows the outcome. A failure never
 * reaches the callback, so those tests look at the log.
 */
#include <gtest/gtest.h>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/http.hpp"
#include "support/http_server.hpp"
#include "weather/fixtures.hpp"
#include "support/log_capture.hpp"
#include "weather/weather_client.hpp"

namespace qz {
namespace {

using test::HttpRoute;
using test::HttpServer;

// Does nothing itself; it gives the routines a component to run on.
class Owner : public Component {
  QZ_COMPONENT(Owner)
};

class IpLookup : public ::testing::Test {
 protected:
  void make_scene(bool headless) {
    Services s;
    s.http = &http;
    s.headless = headless;
    // The added slash must not reach the request: the tests expect a target of "/v3/ip" with a
    // single slash.
    s.weather_host = server.url("") + "/";
    s.weather_key = "k3y";
    scene = std::make_unique<Scene>(s);
    obj = &scene->canvas().add_child("o");
    owner = &obj->add<Owner>();
    scene->load();
    IPLocation::configure(scene->services());
  }
  void run(int frames = 5) {
    for (int i = 0; i < frames; ++i) scene->step(1 / 60.f);
  }
  // Declared before the scene, so the server and the client outlive it on teardown.
  HttpServer server;
  CurlHttpClient http{5};
  std::unique_ptr<Scene> scene;
  Object* obj = nullptr;
  Owner* owner = nullptr;
};

TEST_F(IpLookup, CallsBackWithTheRecord) {
  server.route("/v3/ip", {200, test::weather_fixture("ip_beijing.json"), "application/json"});
  make_scene(true);
  std::optional<IPLocationResponse> got;
  owner->start(IPLocation::SendWebRequest("114.247.50.2", [&](const IPLocationResponse& r) { got = r; }));
  run();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->adcode, "110000");
  EXPECT_EQ(got->city, "北京市");
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/v3/ip?key=k3y&ip=114.247.50.2");
}

// The second case has status 200 but a body that is not JSON, so the log line carries the prefix
// without an HTTP status.
TEST_F(IpLookup, FailuresOnlyReachTheLog) {
  struct Case {
    HttpRoute route;
    const char* logged;
  } cases[] = {
      {{500, R"({"status":"1"})"}, "调用IP定位接口失败：HTTP 500"},
      {{200, "<html>busy</html>"}, "调用IP定位接口失败："},
  };
  make_scene(true);
  for (const Case& c : cases) {
    server.route("/v3/ip", c.route);
    bool called = false;
    test::LogCapture log;
    owner->start(IPLocation::SendWebRequest("1.2.3.4", [&](const IPLocationResponse&) { called = true; }));
    run();
    std::string err = log.all();
    EXPECT_FALSE(called);
    EXPECT_NE(err.find(c.logged), std::string::npos) << err;
    EXPECT_EQ(err.find("k3y"), std::string::npos) << err;
    // an error reply is never logged: it may quote the request
    if (c.route.status != 200) {
      EXPECT_EQ(err.find(c.route.body), std::string::npos) << err;
    }
  }
}

// An empty object is enough for the callback to run, so the lookup completes and the address can
// be checked.
TEST_F(IpLookup, AnIpCannotAddParameters) {
  server.route("/v3/ip", {200, "{}", "application/json"});
  make_scene(true);
  bool called = false;
  owner->start(IPLocation::SendWebRequest("1.2.3.4&key=other", [&](const IPLocationResponse&) { called = true; }));
  run();
  EXPECT_TRUE(called);
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/v3/ip?key=k3y&ip=1.2.3.4%26key%3Dother");
}

TEST_F(IpLookup, AbandonedLookupReleasesItsRequest) {
  HttpServer silent(HttpServer::Mode::Silent);
  make_scene(false);  // the window face: polls never block
  bool called = false;
  auto cb = [&](const IPLocationResponse&) { called = true; };
  std::string url = silent.url("");
  // Has to follow make_scene(), whose configure() call points the lookup at the fixture's server.
  IPLocation::host = url;
  owner->start(IPLocation::SendWebRequest(http, "1.2.3.4", cb));
  // Polls do not block here, so the transfer needs repeated frames to get out. With waits of up to
  // 10 ms, 200 rounds allow about two seconds.
  for (int i = 0; i < 200 && silent.request_count() == 0; ++i) {
    run(1);
    silent.wait_for_requests(1, std::chrono::milliseconds(10));
  }
  ASSERT_EQ(silent.request_count(), 1u);
  EXPECT_EQ(http.pending(), 1u);
  obj->set_active(false);  // ends the routine half-way
  run(2);
  EXPECT_EQ(http.pending(), 0u);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace qz
