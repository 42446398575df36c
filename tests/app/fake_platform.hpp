#pragma once
// A platform for tests that start a host: a memory store seeded with a won lottery, a fake device
// and no network, counting what the host opens.
#include <memory>
#include <string>

#include "app/platform.hpp"
#include "engine/platform/audio.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/http.hpp"
#include "engine/store/store.hpp"

namespace qz::test {

class NoHttp : public HttpClient {
 public:
  std::shared_ptr<HttpRequest> get(std::string, std::string log_url) override {
    auto r = HttpRequestAccess::make(std::move(log_url));
    HttpRequestAccess::finish(*r, {.network_error = true, .error = "offline"});
    return r;
  }
  void poll(bool) override {}
};

struct Counts {
  int stores = 0, devices = 0, https = 0;
  std::string data_dir;
};

// A platform whose store is a memory store seeded with a won lottery, on a fake device.
inline Platform fake_platform(Counts& n, const std::string& data_dir, AudioBackend* audio) {
  Platform p;
  p.default_data_dir = data_dir;
  p.assets_dir = std::string(QZ_SOURCE_DIR) + "/assets";
  p.open_store = [&n](const std::string& dir) {
    ++n.stores;
    n.data_dir = dir;
    auto s = std::make_unique<MemoryStore>();
    s->set_str("CHOUQIANFINAL", "1");
    s->set_str("USERNAME", "测试" + std::to_string(n.stores));
    return OpenedStore{std::move(s), ""};
  };
  p.open_device = [&n]() -> std::unique_ptr<DeviceFacts> {
    ++n.devices;
    return std::make_unique<LinuxDevice>("/nonexistent", false);
  };
  p.open_http = [&n]() -> std::unique_ptr<HttpClient> {
    ++n.https;
    return std::make_unique<NoHttp>();
  };
  p.audio = audio;
  return p;
}

}  // namespace qz::test
