/*
 * Fills in a Platform record of paths and factory functions for the native faces. Both public
 * functions share one builder and differ only in the window flag, which sets headless and picks
 * how the device is made. The store, device, web client, font and remote link are not opened while
 * the record is built, but when their factory is called.
 */
#include "app/native/native_platform.hpp"

#include <filesystem>

#include "app/native/modules.hpp"
#include "app/native/osc_link.hpp"
#include "app/settings.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/http.hpp"
#include "engine/render/font.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/assets.hpp"

namespace qz {
namespace {

Platform native_platform(const CliOptions& options, bool window) {
  Platform p;
  p.headless = !window;
  p.default_data_dir = default_data_dir();
  p.default_config_path = default_config_path();
  p.assets_dir = Assets::default_dir();
  p.open_store = [](const std::string& data_dir) {
    auto store = std::make_unique<SqliteStore>((std::filesystem::path(data_dir) / "prefs.sqlite3").string());
    // Read before the move on the next line, after which store is null.
    std::string notice = store->notice();
    return OpenedStore{std::move(store), std::move(notice)};
  };
  // Copied out so that the lambda keeps a plain number, not a reference to options, which may be
  // gone when it runs.
  int height = options.height;
  p.open_device = [window, height]() -> std::unique_ptr<DeviceFacts> {
    auto d = window ? std::make_unique<LinuxDevice>() : std::make_unique<LinuxDevice>("", false);
    d->set_screen_height(height);
    return d;
  };
  p.open_http = []() -> std::unique_ptr<HttpClient> { return lazy_http_client(); };
  p.open_font = [](const std::string& setting, std::string& error) -> std::unique_ptr<Font> {
    // the system face opens lazily on first use
    if (setting.empty()) return nullptr;
    return Font::open_chain(setting, error);
  };
  p.open_remote = [](Host& host, const std::string& face, std::string& error) -> std::unique_ptr<RemoteCues> {
    return OscLink::start(host, face, error);
  };
  return p;
}

}  // namespace

Platform headless_platform(const CliOptions& options) { return native_platform(options, false); }

Platform window_platform(const CliOptions& options) { return native_platform(options, true); }

}  // namespace qz
