// The flags and the [osc] settings of remote cues.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/cli.hpp"
#include "app/settings.hpp"

namespace qz {
namespace {

// parse_cli returns nothing on success and an error text otherwise; each case gives a part of that
// text. 65536 is the first number past the port range, while 0 is accepted.
TEST(OscSettings, FlagsAreCheckedAtStart) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // part of it; nullptr: accepted
  } cases[] = {
      {{"--osc", "9000"}, nullptr},
      {{"--osc", "0"}, nullptr},
      {{"--osc", "65536"}, "--osc wants a UDP port"},
      {{"--osc", "-1"}, "--osc wants a UDP port"},
      {{"--osc", "nine"}, "--osc wants a UDP port"},
      {{"--osc"}, "--osc needs a value"},
      {{"--osc-relay", "127.0.0.1:8731"}, nullptr},
      {{"--osc-relay", "127.0.0.1"}, "--osc-relay wants HOST:PORT"},
  };
  for (const Case& c : cases) {
    CliOptions o;
    auto err = parse_cli(c.args, o);
    // The bare --osc case has no second argument, so its size is checked before the value is added
    // to the trace.
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    if (!c.error) {
      EXPECT_FALSE(err) << *err;
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err->find(c.error), std::string::npos) << *err;
    }
  }
  CliOptions o;
  ASSERT_FALSE(parse_cli({"--osc", "9000", "--osc-relay", "h:1"}, o));
  EXPECT_EQ(o.osc_port, 9000);
  EXPECT_EQ(o.osc_relay, "h:1");
  CliOptions none;
  ASSERT_FALSE(parse_cli({}, none));
  EXPECT_FALSE(none.osc_port) << "off unless asked for";
}

TEST(OscSettings, TheOscTableOfTheSettingsFile) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time from writing over each other's
  // file.
  fs::path file = fs::temp_directory_path() / ("qz-osc-settings-" + std::to_string(::getpid()) + ".toml");
  struct Case {
    const char* text;
    const char* error;  // part of it; nullptr: accepted
  } cases[] = {
      {"[osc]\nport = 9000\nhost = \"0.0.0.0\"\nrelay = \"127.0.0.1:8731\"\n", nullptr},
      {"[osc]\nport = 70000\n", ":2: osc.port must be a whole number from 0 to 65535"},
      {"[osc]\nport = \"9000\"\n", ":2: osc.port must be a whole number"},
      {"[osc]\nhost = \"\"\n", ":2: osc.host must name an address"},
      {"osc = 9000\n", ":1: osc must be a table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Opening truncates what the last case left, and the temporary stream closes before
    // load_settings reads the file.
    std::ofstream(file) << c.text;
    Settings s;
    auto err = load_settings(file.string(), s);
    if (!c.error) {
      ASSERT_FALSE(err) << *err;
      // These values belong to the single accepted case; another accepted one would need
      // expectations of its own.
      EXPECT_EQ(s.osc_port, 9000);
      EXPECT_EQ(s.osc_host, "0.0.0.0");
      EXPECT_EQ(s.osc_relay, "127.0.0.1:8731");
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err->find(c.error), std::string::npos) << *err;
    }
  }
  Settings plain;
  std::ofstream(file) << "culture = \"zh-CN\"\n";
  ASSERT_FALSE(load_settings(file.string(), plain));
  // 0 is a valid port setting, so a port that was not set is marked by -1.
  EXPECT_EQ(plain.osc_port, -1);
  EXPECT_EQ(plain.osc_host, "127.0.0.1") << "loopback unless the settings say otherwise";
  fs::remove(file);
}

}  // namespace
}  // namespace qz
