/*
 * Checks how command-line flags become options and how the window size is fitted to the desktop.
 * parse_cli returns an error text or nothing and writes into the options it is given, so the tests
 * look at its return before the values. Each test makes its own options, and they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "app/cli.hpp"

namespace qz {
namespace {

TEST(Cli, ReadsEveryFlag) {
  CliOptions o;
  auto err = parse_cli({"--headless", "--data", "/tmp/d", "--config", "c.toml", "--fps", "30",
                        "--seed", "42", "--now", "2026-12-23 09:05:07", "--size", "800x600",
                        "--script", "-"},
                       o);
  ASSERT_FALSE(err) << *err;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.data_dir, "/tmp/d");
  EXPECT_EQ(o.config_path, "c.toml");
  EXPECT_EQ(o.fps, 30);
  // An assertion that stops the test, because the next line dereferences the optional.
  ASSERT_TRUE(o.seed);
  EXPECT_EQ(*o.seed, 42u);
  ASSERT_TRUE(o.now);
  EXPECT_EQ(*o.now, "2026-12-23 09:05:07");
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.script, "-");
}

TEST(Cli, Defaults) {
  CliOptions o;
  ASSERT_FALSE(parse_cli({}, o));
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.fps, 60);
  EXPECT_FALSE(o.seed);
  EXPECT_FALSE(o.now);
  EXPECT_EQ(o.width, 1920);
  EXPECT_EQ(o.height, 1080);
  EXPECT_TRUE(o.data_dir.empty());
}

// Each case names a piece its error text must contain, often just the flag, so the rest of the
// wording may change freely.
TEST(Cli, RefusesBadFlagsAndKeepsOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown flag \"--bogus\""},
      {{"--fps"}, "--fps needs a value"},
      {{"--fps", "0"}, "--fps"},
      {{"--fps", "12x"}, "--fps"},
      {{"--fps", "1001"}, "--fps"},
      {{"--seed", "-1"}, "--seed"},
      {{"--now", "2026-02-30 10:00:00"}, "--now"},
      {{"--now", "2026-12-23"}, "--now"},
      {{"--size", "800"}, "--size"},
      {{"--size", "0x600"}, "--size"},
      {{"--size", "800x-1"}, "--size"},
      // a side beyond 8192 costs gigabytes per shot
      {{"--size", "8193x600"}, "each side 1 to 8192"},
      {{"--size", "800x16384"}, "each side 1 to 8192"},
      {{"--size", "99999999999x1"}, "--size"},
      {{"--data", ""}, "--data"},
      {{"--headless"}, "--headless needs --script"},
  };
  for (const Case& c : cases) {
    CliOptions o;
    // Neither the default 60 nor a value from the cases, so both a reset and a partial write would
    // show.
    o.fps = 77;
    auto err = parse_cli(c.args, o);
    ASSERT_TRUE(err) << c.args[0];
    EXPECT_NE(err->find(c.says), std::string::npos) << *err;
    EXPECT_EQ(o.fps, 77) << "options must stay as they were";
  }
}

// One factor scales both sides, the smaller of the two ratios and at most 1. For 1366x728 the
// height ratio 728/1080 is smaller, and 1920 times it is 1294.2, hence 1294.
TEST(Cli, TheWindowKeepsItsShapeOnASmallerDesktop) {
  struct Case {
    int avail_w, avail_h, w, h, want_w, want_h;
  } cases[] = {
      {1920, 1080, 1920, 1080, 1920, 1080},  // fits exactly
      {2560, 1440, 1920, 1080, 1920, 1080},  // never grown
      {1366, 728, 1920, 1080, 1294, 728},    // a laptop under its panel: height decides
      {1280, 1024, 1920, 1080, 1280, 720},   // width decides
      {0, 0, 1920, 1080, 1920, 1080},        // no desktop known
  };
  for (const auto& c : cases) {
    // Copies, because the function changes its last two arguments in place.
    int w = c.w, h = c.h;
    fit_window_size(c.avail_w, c.avail_h, w, h);
    EXPECT_EQ(w, c.want_w) << c.avail_w << "x" << c.avail_h;
    EXPECT_EQ(h, c.want_h) << c.avail_w << "x" << c.avail_h;
  }
  CliOptions o;
  ASSERT_FALSE(parse_cli({}, o));
  EXPECT_FALSE(o.size_given);
  // The size asked for equals the default, so size_given alone can tell the two apart.
  ASSERT_FALSE(parse_cli({"--size", "1920x1080"}, o));
  EXPECT_TRUE(o.size_given) << "an asked size is kept as asked";
}

// The accepted side of the limit whose refused side, 8193, is among the bad cases above.
TEST(Cli, LargestSizeIsAccepted) {
  CliOptions o;
  ASSERT_FALSE(parse_cli({"--size", "8192x8192"}, o));
  EXPECT_EQ(o.width, 8192);
  EXPECT_EQ(o.height, 8192);
}

TEST(Cli, UsageNamesEveryFlag) {
  std::string u = cli_usage();
  for (const char* f : {"--headless", "--script", "--data", "--config", "--fps", "--seed", "--now",
                        "--size", "--fullscreen", "--help"})
    EXPECT_NE(u.find(f), std::string::npos) << f;
}

}  // namespace
}  // namespace qz
