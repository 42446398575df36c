/*
 * Answers questions about the machine from the text files Linux keeps under /sys, /proc and /etc,
 * and can put values set by name in their place. Battery, network and backlight are read together
 * by LinuxDevice::refresh(), at most once a second, while model, id and system name are worked out
 * on first use and kept. The small readers give nullopt for a missing or malformed file, so each
 * fact picks its own fallback. ScriptedDevice::set() parses and stores one named value, and
 * check() runs that same parsing on a throwaway object.
 */
#include "engine/platform/device.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/platform/sha256.hpp"
#include "engine/text/numbers.hpp"

namespace qz {
namespace fs = std::filesystem;

namespace {

// Callers ask every few seconds; one read of /sys a second is plenty.
constexpr auto kCacheFor = std::chrono::seconds(1);

// Gives nullopt when the file cannot be opened or read, which callers can tell from an empty file.
std::optional<std::string> read_text(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s;
  char buf[4096];
  // /sys files are small; read a bounded amount so a stray device file cannot stall us.
  in.read(buf, sizeof buf);
  // A file shorter than the buffer leaves the stream in a failed state, so gcount() tells how much
  // came in and only bad() counts as an error.
  s.assign(buf, size_t(in.gcount()));
  if (in.bad()) return std::nullopt;
  return s;
}

// Taking unsigned char matters: isspace is undefined for negative values, which bytes of UTF-8
// text can be. A string of only spaces is already empty after the first erase.
std::string trim(std::string s) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

std::optional<std::string> read_line(const std::string& p) {
  auto t = read_text(p);
  if (!t) return std::nullopt;
  return trim(*t);
}

// The whole trimmed line must be one decimal number: "85" with a newline gives 85, while "85%",
// "0x1003" and values too big for long give nullopt.
std::optional<long> read_long(const std::string& p) {
  auto t = read_line(p);
  if (!t || t->empty()) return std::nullopt;
  long v = 0;
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer): nothing changes *t in between
  auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
  if (ec != std::errc() || end != t->data() + t->size()) return std::nullopt;
  return v;
}

// Directory order is unspecified, so sorting is what makes "the first battery" or "the first
// backlight" the same one on each read. A missing directory gives an empty list rather than an
// exception.
std::vector<fs::path> sorted_entries(const std::string& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The spellings must match the kernel's exactly, case included; other text, and the empty string
// passed for a missing file, become Unknown.
BatteryStatus parse_status(std::string_view s) {
  if (s == "Charging") return BatteryStatus::Charging;
  if (s == "Discharging") return BatteryStatus::Discharging;
  if (s == "Not charging") return BatteryStatus::NotCharging;
  if (s == "Full") return BatteryStatus::Full;
  return BatteryStatus::Unknown;
}

bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes) {
    // substr() cuts at the end of a short name, so a name shorter than the prefix just fails to
    // match.
    if (name.substr(0, p.size()) == p) return true;
  }
  return false;
}

// Values that firmware writes when the maker left the field empty.
bool placeholder(const std::string& s) {
  // Compared whole and with case, after the caller has trimmed the line; an empty field counts as
  // a placeholder too.
  static const char* junk[] = {"", "To Be Filled By O.E.M.", "To be filled by O.E.M.",
                               "System Product Name", "System manufacturer", "Default string",
                               "Not Applicable", "None", "O.E.M."};
  for (auto* j : junk) {
    if (s == j) return true;
  }
  return false;
}

}  // namespace

std::string_view to_string(BatteryStatus s) {
  switch (s) {
    case BatteryStatus::Discharging: return "discharging";
    case BatteryStatus::NotCharging: return "not-charging";
    case BatteryStatus::Full: return "full";
    case BatteryStatus::Charging: return "charging";
    case BatteryStatus::Unknown: break;
  }
  return "unknown";
}

std::string_view to_string(Reachability r) {
  switch (r) {
    case Reachability::Carrier: return "carrier";
    case Reachability::Lan: return "lan";
    case Reachability::None: break;
  }
  return "none";
}

LinuxDevice::LinuxDevice(std::string root, bool write_backlight)
    : root_(std::move(root)), write_backlight_(write_backlight) {}

// Each getter may call this freely: within a second of the last read it returns at once and the
// stored values stand. Battery, network and backlight directory are reset before their scan, so a
// device that was unplugged does not linger.
void LinuxDevice::refresh() {
  auto now = std::chrono::steady_clock::now();
  if (read_at_ && now - *read_at_ < kCacheFor) return;
  read_at_ = now;

  // Battery: the first supply of type Battery that is present.
  battery_level_ = -1;
  battery_status_ = BatteryStatus::Unknown;
  for (const auto& dir : sorted_entries(path("/sys/class/power_supply"))) {
    if (read_line(dir / "type").value_or("") != "Battery") continue;
    // Only an explicit 0 rules a battery out; a supply without this file counts as present.
    if (read_long(dir / "present").value_or(1) == 0) continue;
    if (auto cap = read_long(dir / "capacity")) {
      battery_level_ = float(std::clamp(*cap, 0L, 100L)) / 100.0f;
    }
    // Status is taken even if the capacity could not be read, so the level can be -1 beside a
    // known status.
    battery_status_ = parse_status(read_line(dir / "status").value_or(""));
    break;
  }

  // Network: any interface other than loopback that is up and has a carrier.
  network_ = Reachability::None;
  for (const auto& dir : sorted_entries(path("/sys/class/net"))) {
    std::string name = dir.filename().string();
    if (name == "lo") continue;
    auto flags = read_line(dir / "flags");
    // The flags are hexadecimal text, which read_long() would refuse; strtol in base 16 accepts
    // the 0x prefix. 0x1003 has bit 0x1 set, so up, and bit 0x8 clear, so not loopback.
    long f = flags ? std::strtol(flags->c_str(), nullptr, 16) : 0;
    if (flags && (f & 0x8)) continue;  // IFF_LOOPBACK under another name
    bool up = (f & 0x1) != 0 || read_line(dir / "operstate").value_or("") == "up";
    // Up alone is not enough: an interface with no cable or link is skipped, as is one whose
    // carrier file cannot be read.
    if (!up || read_long(dir / "carrier").value_or(0) != 1) continue;
    std::string uevent = read_text(dir / "uevent").value_or("");
    bool wwan = uevent.find("DEVTYPE=wwan") != std::string::npos ||
                starts_with_any(name, {"wwan", "wwp", "ppp", "rmnet", "usb"});
    if (wwan) {
      // The scan goes on after a mobile interface, because a local one found later wins: usb0
      // gives Carrier, then wlan0 turns it into Lan and ends the loop.
      if (network_ == Reachability::None) network_ = Reachability::Carrier;
    } else {
      network_ = Reachability::Lan;  // wireless and wired both count as the local network
      break;
    }
  }

  // Backlight: the first one that reports a maximum.
  backlight_dir_.clear();
  for (const auto& dir : sorted_entries(path("/sys/class/backlight"))) {
    auto max = read_long(dir / "max_brightness");
    if (!max || *max <= 0) continue;
    auto cur = read_long(dir / "actual_brightness");
    // Falls back to the requested level when the driver does not report the actual one.
    if (!cur) cur = read_long(dir / "brightness");
    if (!cur) continue;
    backlight_dir_ = dir.string();
    backlight_max_ = int(*max);
    // A reading of 300 with a maximum of 1200 gives 0.25.
    brightness_ = std::clamp(float(*cur) / float(*max), 0.0f, 1.0f);
    break;
  }
}

float LinuxDevice::battery_level() {
  refresh();
  return battery_level_;
}

BatteryStatus LinuxDevice::battery_status() {
  refresh();
  return battery_status_;
}

Reachability LinuxDevice::network() {
  refresh();
  return network_;
}

float LinuxDevice::brightness() {
  // A value that could not be written to the backlight hides the real reading until a later write
  // succeeds.
  if (brightness_kept_) return *brightness_kept_;
  refresh();
  return brightness_;
}

// Tries the real backlight first and otherwise just remembers the value, so brightness() returns
// what was asked for either way. NaN and infinities are ignored, and the rest is clamped to 0..1.
void LinuxDevice::set_brightness(float v) {
  if (!std::isfinite(v)) return;
  v = std::clamp(v, 0.0f, 1.0f);
  // Brings the backlight directory and its maximum up to date before they are used below.
  refresh();
  if (write_backlight_ && !backlight_dir_.empty()) {
    std::ofstream out(backlight_dir_ + "/brightness");
    if (out) {
      // Scaled to the device's own steps: 0.5 with a maximum of 255 is 127.5, written as 128.
      out << std::lround(double(v) * backlight_max_) << '\n';
      out.flush();
      // Checked again after the flush, since a refused write shows up only once the buffer reaches
      // the file.
      if (out) {
        // Stored here because refresh() may not read the file again for up to a second.
        brightness_ = v;
        brightness_kept_.reset();
        return;
      }
    }
  }
  brightness_kept_ = v;
}

std::string LinuxDevice::model() {
  if (model_) return *model_;
  std::string vendor = read_line(path("/sys/class/dmi/id/sys_vendor")).value_or("");
  std::string product = read_line(path("/sys/class/dmi/id/product_name")).value_or("");
  if (placeholder(vendor)) vendor.clear();
  if (placeholder(product)) product.clear();
  std::string m;
  // With vendor "Acme", product "Acme Book" stays as it is, while "Book" becomes "Acme Book". An
  // empty vendor matches as well and leaves the product alone.
  if (!product.empty() && product.rfind(vendor, 0) == 0) {
    m = product;  // some makers repeat their name in the product
  } else {
    m = trim(vendor + " " + product);
  }
  if (m.empty()) {
    // Boards without DMI (ARM) name themselves in the device tree.
    std::string dt = read_text(path("/proc/device-tree/model")).value_or("");
    // Device tree strings end in a NUL byte, which trim() would not remove, so the text is cut
    // there first.
    dt = trim(dt.substr(0, dt.find('\0')));
    m = dt.empty() ? "Linux PC" : dt;
  }
  model_ = m;
  return m;
}

std::string LinuxDevice::unique_id() {
  if (id_) return *id_;
  std::string secret = read_line(path("/etc/machine-id")).value_or("");
  if (secret.empty()) secret = read_line(path("/var/lib/dbus/machine-id")).value_or("");
  // The host name is the last resort; an id made from it changes when the machine is renamed.
  if (secret.empty()) {
    utsname u{};
    if (uname(&u) == 0) secret = u.nodename;
  }
  // Salted so the id cannot be matched against the machine id other programs see.
  id_ = sha256_hex("qiongzhou:" + secret);
  return *id_;
}

std::string LinuxDevice::os() {
  if (os_) return *os_;
  std::string pretty;
  for (const char* f : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path(f));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      // 12 is the length of "PRETTY_NAME=". The loop reads on, so the last such line in a file
      // counts.
      pretty = trim(line.substr(12));
      // Quotes are stripped only as a matching pair; the size test keeps a lone quote from pairing
      // with itself.
      if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'') &&
          pretty.back() == pretty.front()) {
        pretty = pretty.substr(1, pretty.size() - 2);
      }
    }
    if (!pretty.empty()) break;
  }
  std::string kernel = read_line(path("/proc/sys/kernel/osrelease")).value_or("");
  if (kernel.empty()) {
    utsname u{};
    if (uname(&u) == 0) kernel = u.release;
  }
  std::string s = pretty.empty() ? "Linux" : pretty;
  // Gives, for example, "Some OS 1 (Linux 6.1.0)", or "Linux (Linux 6.1.0)" when no pretty name
  // was found.
  if (!kernel.empty()) s += " (Linux " + kernel + ")";
  os_ = s;
  return s;
}

// ---------------------------------------------------------------------------

ScriptedDevice::ScriptedDevice(DeviceFacts& base) : base_(base) {}

// Once brightness has been set by name, changes stay in this object and the base is not touched,
// even when the new value is not finite and gets dropped.
void ScriptedDevice::set_brightness(float v) {
  if (brightness_) {
    if (std::isfinite(v)) brightness_ = std::clamp(v, 0.0f, 1.0f);
    return;
  }
  base_.set_brightness(v);
}

namespace {

// The text must be a finite number from start to end: "0.5" passes, while "0.5x", "inf" and an
// empty value do not.
std::optional<float> parse_float(std::string_view s) {
  float v = 0;
  auto [end, ec] = float_from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

// Knows nothing: the base under a ScriptedDevice that only checks values.
class NoFacts : public DeviceFacts {
 public:
  float battery_level() override { return -1; }
  BatteryStatus battery_status() override { return BatteryStatus::Unknown; }
  Reachability network() override { return Reachability::None; }
  float brightness() override { return 1; }
  void set_brightness(float) override {}
  int screen_height() override { return 1080; }
  std::string model() override { return ""; }
  std::string unique_id() override { return ""; }
  std::string os() override { return ""; }
  void keep_awake(bool) override {}
  bool keeping_awake() override { return false; }
  void request_quit() override {}
  bool quit_requested() override { return false; }
  void start_location() override {}
};

}  // namespace

// set() writes only to the probe's own fields, so a value can be tested without changing a device
// in use. The result is set()'s own message, empty when the value is good.
std::string ScriptedDevice::check(std::string_view name, std::string_view value) {
  NoFacts none;
  ScriptedDevice probe(none);
  return probe.set(name, value);
}

// Returns an empty string on success, otherwise a message for the user; a refused value leaves the
// earlier one in place.
std::string ScriptedDevice::set(std::string_view name, std::string_view value) {
  std::string bad = "bad value for device " + std::string(name) + ": \"" + std::string(value) + "\"";
  if (name == "battery") {
    auto v = parse_float(value);
    if (!v || *v > 1) return bad + " (expected 0..1, or negative for unknown)";
    // All negative input becomes -1, the same "unknown" that LinuxDevice reports.
    battery_ = *v < 0 ? -1.0f : *v;
    return {};
  }
  if (name == "battery-status") {
    for (auto s : {BatteryStatus::Unknown, BatteryStatus::Discharging, BatteryStatus::NotCharging,
                   BatteryStatus::Full, BatteryStatus::Charging}) {
      // Matching against to_string() keeps the accepted words the same as the printed ones.
      if (value == to_string(s)) {
        status_ = s;
        return {};
      }
    }
    return bad + " (expected unknown, discharging, not-charging, full or charging)";
  }
  if (name == "network") {
    for (auto r : {Reachability::None, Reachability::Carrier, Reachability::Lan}) {
      if (value == to_string(r)) {
        network_ = r;
        return {};
      }
    }
    return bad + " (expected lan, carrier or none)";
  }
  if (name == "brightness") {
    auto v = parse_float(value);
    if (!v || *v < 0 || *v > 1) return bad + " (expected 0..1)";
    brightness_ = *v;
    return {};
  }
  if (name == "screen-height") {
    int v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // Trailing text such as "1080px" is refused, as are zero, negative numbers and values too big
    // for int.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || v <= 0) {
      return bad + " (expected a positive number of pixels)";
    }
    height_ = v;
    return {};
  }
  if (name == "model") {
    // Free text, like the id and os below: anything is accepted, even an empty value.
    model_ = std::string(value);
    return {};
  }
  if (name == "id") {
    id_ = std::string(value);
    return {};
  }
  if (name == "os") {
    os_ = std::string(value);
    return {};
  }
  return "unknown device fact \"" + std::string(name) +
         "\" (expected battery, battery-status, network, brightness, model, id, os or screen-height)";
}

}  // namespace qz
