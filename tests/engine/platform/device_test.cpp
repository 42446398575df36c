/*
 * Checks the SHA-256 helper, the device readings taken from Linux system files, and the scripted
 * device laid over them. Tests write small files under a temporary root and give that root to
 * LinuxDevice, so the results don't depend on the machine running them. Readings may be cached, so
 * a test that rewrites a file calls invalidate() or makes a new device before it reads again.
 * ScriptedDevice answers from values set by name and passes the rest to its base.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "engine/platform/device.hpp"
#include "engine/platform/sha256.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

TEST(Sha256, KnownDigests) {
  // The lengths exercise the padding. 56 bytes leave no room in the 64-byte block for the marker
  // and the 8-byte length, so a second block is needed. A million bytes is exactly 15625 blocks,
  // so the padding takes a block of its own.
  struct Case {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (auto& c : cases) EXPECT_EQ(sha256_hex(c.in), c.hex) << c.in.size();
}

// A fake /sys and /etc under a temp folder.
class FakeRoot : public ::testing::Test {
 public:
  // rel starts with a slash, as the real path does. It is cut off because joining an absolute path
  // with / would drop root and write to the real system.
  void put(const std::string& rel, const std::string& text) {
    fs::path p = root / rel.substr(1);
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // Gives the first line without its newline, or an empty string when the file is missing.
  std::string read(const std::string& rel) {
    std::ifstream in(root / rel.substr(1));
    std::string s;
    std::getline(in, s);
    return s;
  }
  // Writes one network interface. An empty carrier leaves that file out altogether, while uevent
  // is written even when empty. It has to be public: the lambdas in NetworkKinds call it through a
  // FakeRoot reference.
  void net(const std::string& name, const std::string& flags, const std::string& carrier,
           const std::string& uevent = "") {
    std::string d = "/sys/class/net/" + name + "/";
    put(d + "flags", flags + "\n");
    if (!carrier.empty()) put(d + "carrier", carrier + "\n");
    put(d + "uevent", uevent);
  }
  // Declared before root, which is initialised from it.
  test::TempDir tmp{"qz_device"};
  const fs::path& root = tmp.path();
};

TEST_F(FakeRoot, EmptySystemGivesUnknowns) {
  LinuxDevice dev(root.string());
  // With no files to read, each getter still has an answer: a negative level stands for no battery
  // reading, brightness is full, and the id is still 64 hex digits.
  EXPECT_LT(dev.battery_level(), 0);
  EXPECT_EQ(dev.battery_status(), BatteryStatus::Unknown);
  EXPECT_EQ(dev.network(), Reachability::None);
  EXPECT_FLOAT_EQ(dev.brightness(), 1.0f);
  EXPECT_EQ(dev.model(), "Linux PC");
  EXPECT_EQ(dev.unique_id().size(), 64u);
  EXPECT_EQ(dev.screen_height(), 1080);
  EXPECT_FALSE(dev.os().empty());
}

TEST_F(FakeRoot, BatteryFromTheFirstBatterySupply) {
  // The mains supply sits beside the battery and has no capacity file, so the supply has to be
  // picked by its type.
  put("/sys/class/power_supply/AC/type", "Mains\n");
  put("/sys/class/power_supply/AC/online", "1\n");
  put("/sys/class/power_supply/BAT0/type", "Battery\n");
  put("/sys/class/power_supply/BAT0/capacity", "57\n");
  put("/sys/class/power_supply/BAT0/status", "Charging\n");
  LinuxDevice dev(root.string());
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.57f);
  EXPECT_EQ(dev.battery_status(), BatteryStatus::Charging);

  struct Case {
    const char* text;
    BatteryStatus status;
  } cases[] = {{"Discharging", BatteryStatus::Discharging}, {"Not charging", BatteryStatus::NotCharging},
               {"Full", BatteryStatus::Full}, {"Unknown", BatteryStatus::Unknown},
               {"garbage", BatteryStatus::Unknown}};
  for (auto& c : cases) {
    put("/sys/class/power_supply/BAT0/status", std::string(c.text) + "\n");
    // Without this the status cached by the previous read could be returned instead of the one
    // just written.
    dev.invalidate();
    EXPECT_EQ(dev.battery_status(), c.status) << c.text;
  }
  // An unreadable level must come out as unknown, not as 0, which would read as an empty battery.
  put("/sys/class/power_supply/BAT0/capacity", "not a number\n");
  dev.invalidate();
  EXPECT_LT(dev.battery_level(), 0);
}

TEST_F(FakeRoot, ReadingsAreCachedBriefly) {
  put("/sys/class/power_supply/BAT0/type", "Battery\n");
  put("/sys/class/power_supply/BAT0/capacity", "40\n");
  LinuxDevice dev(root.string());
  // This first read fills the cache. The file then says 90, but 0.40 is still the answer until
  // invalidate() drops it.
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.40f);
  put("/sys/class/power_supply/BAT0/capacity", "90\n");
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.40f);  // within the cache window
  dev.invalidate();
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.90f);
}

TEST_F(FakeRoot, NetworkKinds) {
  // The lowest bit of the flags says the interface is up: 0x1002 is down, 0x1003 is up. Being up
  // is not enough, since a carrier of 0 still gives None, and neither is loopback, which is up
  // with a carrier here. A modem is known by DEVTYPE=wwan or, when uevent is empty, by its wwan
  // name.
  struct Case {
    const char* what;
    std::function<void(FakeRoot&)> setup;
    Reachability want;
  } cases[] = {
      {"loopback only", [](FakeRoot& f) { f.net("lo", "0x9", "1"); }, Reachability::None},
      {"wired down", [](FakeRoot& f) { f.net("eth0", "0x1002", ""); }, Reachability::None},
      {"wired up, no cable", [](FakeRoot& f) { f.net("eth0", "0x1003", "0"); }, Reachability::None},
      {"wired up", [](FakeRoot& f) { f.net("eth0", "0x1003", "1"); }, Reachability::Lan},
      {"wireless", [](FakeRoot& f) { f.net("wlp2s0", "0x1003", "1", "DEVTYPE=wlan\n"); }, Reachability::Lan},
      {"modem by type", [](FakeRoot& f) { f.net("mbim0", "0x1091", "1", "DEVTYPE=wwan\n"); },
       Reachability::Carrier},
      {"modem by name", [](FakeRoot& f) { f.net("wwan0", "0x1091", "1"); }, Reachability::Carrier},
      {"modem and wifi", [](FakeRoot& f) {
         // Both links are up, and the local network wins over the modem.
         f.net("wwan0", "0x1091", "1");
         f.net("wlan0", "0x1003", "1");
       }, Reachability::Lan},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one root, so the interfaces of the previous case must go first or they would
    // count in this one.
    fs::remove_all(root / "sys/class/net");
    c.setup(*this);
    LinuxDevice dev(root.string());
    EXPECT_EQ(dev.network(), c.want);
  }
}

TEST_F(FakeRoot, BrightnessReadAndWritten) {
  put("/sys/class/backlight/intel_backlight/max_brightness", "1000\n");
  put("/sys/class/backlight/intel_backlight/actual_brightness", "250\n");
  put("/sys/class/backlight/intel_backlight/brightness", "250\n");
  LinuxDevice dev(root.string());
  EXPECT_FLOAT_EQ(dev.brightness(), 0.25f);
  // Written in the backlight's own units: 0.8 of a maximum of 1000 is 800. Nothing updates
  // actual_brightness in the fake root, so it still says 250, and the 0.8 read back below comes
  // from the value just set.
  dev.set_brightness(0.8f);
  EXPECT_EQ(read("/sys/class/backlight/intel_backlight/brightness"), "800");
  EXPECT_FLOAT_EQ(dev.brightness(), 0.8f);
  dev.set_brightness(7.0f);  // clamped
  EXPECT_EQ(read("/sys/class/backlight/intel_backlight/brightness"), "1000");

  // With false as the second argument the backlight file is left alone: the new level is only
  // remembered, and the file keeps the 1000 from the clamped write above.
  LinuxDevice no_write(root.string(), false);
  no_write.set_brightness(0.1f);
  EXPECT_FLOAT_EQ(no_write.brightness(), 0.1f);
  EXPECT_EQ(read("/sys/class/backlight/intel_backlight/brightness"), "1000");
}

TEST_F(FakeRoot, BrightnessKeptInMemoryWithoutBacklight) {
  LinuxDevice dev(root.string());
  dev.set_brightness(0.3f);
  EXPECT_FLOAT_EQ(dev.brightness(), 0.3f);
}

TEST_F(FakeRoot, ModelIdAndOs) {
  put("/sys/class/dmi/id/sys_vendor", "LENOVO\n");
  put("/sys/class/dmi/id/product_name", "20XW\n");
  put("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  put("/etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  put("/proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  LinuxDevice dev(root.string());
  EXPECT_EQ(dev.model(), "LENOVO 20XW");
  EXPECT_EQ(dev.os(), "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)");
  std::string id = dev.unique_id();
  // The machine id is hashed behind a fixed prefix and without its trailing newline. Changing
  // either would give every device a new id.
  EXPECT_EQ(id, sha256_hex("qiongzhou:0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos);  // never the raw secret

  // Filler vendor and product names are passed over for the device-tree model, whose closing NUL
  // must not end up in the result.
  put("/sys/class/dmi/id/sys_vendor", "To Be Filled By O.E.M.\n");
  put("/sys/class/dmi/id/product_name", "To Be Filled By O.E.M.\n");
  put("/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4") + '\0');
  EXPECT_EQ(LinuxDevice(root.string()).model(), "Raspberry Pi 4 Model B Rev 1.4");
}

TEST_F(FakeRoot, ControlsAreRemembered) {
  LinuxDevice dev(root.string());
  EXPECT_FALSE(dev.keeping_awake());
  dev.keep_awake(true);
  EXPECT_TRUE(dev.keeping_awake());
  EXPECT_FALSE(dev.quit_requested());
  dev.request_quit();
  EXPECT_TRUE(dev.quit_requested());
  dev.start_location();
  EXPECT_TRUE(dev.location_started());
  dev.set_screen_height(720);
  EXPECT_EQ(dev.screen_height(), 720);
  // Zero is ignored, so the 720 set before stays.
  dev.set_screen_height(0);
  EXPECT_EQ(dev.screen_height(), 720);
}

TEST_F(FakeRoot, ScriptedOverridesAndFallsThrough) {
  put("/sys/class/power_supply/BAT0/type", "Battery\n");
  put("/sys/class/power_supply/BAT0/capacity", "30\n");
  LinuxDevice base(root.string(), false);
  // dev works through base, as the quit request at the end shows, so base has to outlive it.
  ScriptedDevice dev(base);
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.30f);  // nothing set: the base answers

  // Scripted names are lower case with hyphens, unlike the system's own "Not charging". set()
  // returns an empty string on success and a message otherwise.
  struct Case {
    const char* name;
    const char* value;
  } ok[] = {{"battery", "0.57"}, {"battery-status", "not-charging"}, {"network", "carrier"},
            {"brightness", "0.8"}, {"model", "PDT-730"}, {"id", "abc"}, {"os", "UEG OS 2"},
            {"screen-height", "1440"}};
  for (auto& c : ok) EXPECT_EQ(dev.set(c.name, c.value), "") << c.name;
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.57f);
  EXPECT_EQ(dev.battery_status(), BatteryStatus::NotCharging);
  EXPECT_EQ(dev.network(), Reachability::Carrier);
  EXPECT_FLOAT_EQ(dev.brightness(), 0.8f);
  EXPECT_EQ(dev.model(), "PDT-730");
  EXPECT_EQ(dev.unique_id(), "abc");
  EXPECT_EQ(dev.os(), "UEG OS 2");
  EXPECT_EQ(dev.screen_height(), 1440);

  // -1 is accepted although it is outside 0 to 1: it scripts an unknown battery level.
  EXPECT_EQ(dev.set("battery", "-1"), "");
  EXPECT_LT(dev.battery_level(), 0);
  dev.set_brightness(0.2f);  // the slider moves a scripted brightness
  EXPECT_FLOAT_EQ(dev.brightness(), 0.2f);
  dev.request_quit();
  EXPECT_TRUE(base.quit_requested());
}

TEST(ScriptedDevice, BadValuesAreRefusedAndChangeNothing) {
  LinuxDevice base("/nonexistent-root", false);
  ScriptedDevice dev(base);
  // Valid values come first, so that a refused one that still overwrote or cleared them would show
  // in the checks at the end.
  ASSERT_EQ(dev.set("battery", "0.5"), "");
  ASSERT_EQ(dev.set("network", "lan"), "");
  ASSERT_EQ(dev.set("screen-height", "900"), "");
  // Several of these would pass a looser check: "0.5%" and "12.5" start with a valid number, and
  // "nan" is neither below 0 nor above 1, so a plain range comparison lets it through. "Full"
  // fails on its capital letter, and "volume" is not a known name.
  struct Case {
    const char* name;
    const char* value;
  } bad[] = {{"battery", "1.5"},       {"battery", "abc"},        {"battery", ""},
             {"battery", "0.5%"},      {"battery", "nan"},        {"battery-status", "plugged"},
             {"battery-status", "Full"}, {"network", "wifi"},     {"brightness", "-0.1"},
             {"brightness", "2"},      {"screen-height", "0"},    {"screen-height", "12.5"},
             {"screen-height", "-5"},  {"screen-height", "x"},    {"volume", "3"}};
  for (auto& c : bad) {
    std::string e = dev.set(c.name, c.value);
    EXPECT_FALSE(e.empty()) << c.name << " " << c.value;
    // The message has to name the setting that was refused, even an unknown one.
    EXPECT_NE(e.find(c.name), std::string::npos) << e;
  }
  EXPECT_FLOAT_EQ(dev.battery_level(), 0.5f);
  EXPECT_EQ(dev.network(), Reachability::Lan);
  EXPECT_EQ(dev.screen_height(), 900);
}

}  // namespace
}  // namespace qz
