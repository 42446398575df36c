/*
 * Builds the Platform for the browser page and for the node runner from one shared helper, which
 * fills in settings and callbacks that open the store, device, HTTP client and font on demand. The
 * two differ in the headless flag, asset folder and font path, and the page also gets its audio,
 * gallery and clipboard pointers. Opening the device also records it for current_web_device().
 */
#include "app/web/web_platform.hpp"

#include "engine/platform/web/fetch_http.hpp"
#include "engine/platform/web/file_picker.hpp"
#include "engine/platform/web/page_bridge.hpp"
#include "engine/platform/web/web_audio.hpp"
#include "engine/platform/web/web_device.hpp"
#include "engine/core/log.hpp"
#include "engine/render/font.hpp"
#include "engine/store/web/local_storage_store.hpp"

namespace qz {

namespace {

// Does not own the device: open_device sets it and hands ownership to its caller, so it is usable
// only while that owner keeps the device.
WebDevice* g_device = nullptr;

Platform web_platform(bool headless, const std::string& assets, const std::string& font) {
  Platform p;
  p.headless = headless;
  p.fingers = true;
  p.default_data_dir = kWebDataDir;
  p.assets_dir = assets;
  p.open_store = [](const std::string& data_dir) {
    page::storage_open(data_dir);
    auto store = std::make_unique<LocalStorageStore>();
    // Copied out while store still holds the object; the return below moves it away first.
    std::string notice = store->notice();
    return OpenedStore{std::move(store), std::move(notice)};
  };
  p.open_device = []() -> std::unique_ptr<DeviceFacts> {
    auto d = std::make_unique<WebDevice>();
    g_device = d.get();
    return d;
  };
  p.open_http = []() -> std::unique_ptr<HttpClient> { return std::make_unique<FetchHttpClient>(); };
  // font is captured by value because the callback outlives the reference parameter.
  p.open_font = [font](const std::string& setting, std::string& error) -> std::unique_ptr<Font> {
    if (!setting.empty()) return Font::open_chain(setting, error);
    // the node runner draws with the system's faces, as the native faces do
    if (font.empty()) return nullptr;
    return page_font_chain({});
  };
  return p;
}

}  // namespace

// The page's subsets after its first face, in order, each opened when first needed.
class SubsetSource : public FontSource {
 public:
  explicit SubsetSource(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  size_t count() const override { return paths_.size(); }
  // An index past the end gives null silently; a file that fails to open gives null and a warning.
  std::unique_ptr<Font> open(size_t i) override {
    std::string error;
    auto f = i < paths_.size() ? Font::open_file(paths_[i], error) : nullptr;
    if (!f && i < paths_.size()) log_warn("font: " + paths_[i] + ": " + error);
    return f;
  }

 private:
  std::vector<std::string> paths_;
};

// If the interface font fails to open, the later subsets are dropped too.
std::unique_ptr<Font> page_font_chain(std::vector<std::string> later_subsets) {
  std::string error;
  std::unique_ptr<Font> f = Font::open_file(kWebInterfaceFont, error);
  if (!f) {
    log_warn(std::string("font: ") + kWebInterfaceFont + ": " + error);
    return Font::metrics_only();
  }
  f->set_fallbacks(std::make_unique<SubsetSource>(std::move(later_subsets)));
  return f;
}

WebDevice* current_web_device() { return g_device; }

Platform page_platform(WebAudio* audio, FilePicker* gallery, Clipboard* clipboard) {
  Platform p = web_platform(false, kWebAssets, kWebInterfaceFont);
  p.default_config_path = kWebConfig;
  p.audio = audio;
  p.gallery = gallery;
  p.clipboard = clipboard;
  return p;
}

// With the empty font path, open_font returns null unless a font setting is given.
Platform node_platform(const CliOptions&) {
  // the runner sits in build-web/ beside the page's assets/ folder
  return web_platform(true, QZ_WEB_ASSETS_DIR, "");
}

}  // namespace qz
