#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/settings.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"QIONGZHOU_WEATHER_HOST", "QIONGZHOU_WEATHER_KEY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) env.unset(v);
    env.keep("HOME");
  }
  std::string write(const std::string& text) {
    std::string p = (dir / "config.toml").string();
    std::ofstream(p) << text;
    return p;
  }
  test::TempDir tmp{"qz_settings"};
  const fs::path& dir = tmp.path();
  test::EnvOverride env;
};

TEST_F(SettingsFile, MissingFileKeepsDefaults) {
  Settings s;
  EXPECT_EQ(load_settings((dir / "none.toml").string(), s), std::nullopt);
  EXPECT_EQ(s.weather_host, "https://restapi.amap.com");
  EXPECT_EQ(s.weather_key, "");
  EXPECT_EQ(s.culture, "zh-CN");
  EXPECT_EQ(s.font, "");
  EXPECT_EQ(s.config_path, (dir / "none.toml").string());
  EXPECT_FALSE(s.data_dir.empty());
}

TEST_F(SettingsFile, EmptyDeviceFileIsValid) {
  Settings s;
  EXPECT_EQ(load_settings("/dev/null", s), std::nullopt);
  EXPECT_EQ(s.culture, "zh-CN");
}

TEST_F(SettingsFile, ReadsEveryKey) {
  Settings s;
  auto err = load_settings(write("culture = \"en-US\"\nfont = \"/usr/share/fonts/x.ttf\"\n"
                                 "[weather]\nhost = \"http://127.0.0.1:8080/\"\nkey = \"4f0c7e1d9b36a28e5c7f0d4b2e19a6c3\"\n"),
                           s);
  ASSERT_EQ(err, std::nullopt) << *err;
  EXPECT_EQ(s.culture, "en-US");
  EXPECT_EQ(s.font, "/usr/share/fonts/x.ttf");
  EXPECT_EQ(s.weather_host, "http://127.0.0.1:8080");  // trailing slash dropped: paths are appended
  EXPECT_EQ(s.weather_key, "4f0c7e1d9b36a28e5c7f0d4b2e19a6c3");
}

TEST_F(SettingsFile, ErrorsNameFileAndLineAndChangeNothing) {
  struct Case {
    const char* what;
    const char* text;
    const char* line;
  } cases[] = {
      {"malformed", "culture = \"zh-CN\"\n\nfont = \n", ":3"},
      {"unclosed text", "[weather]\nkey = \"abc\n", ":2"},
      {"wrong type", "culture = \"zh-CN\"\n[weather]\nkey = 42\n", ":3"},
      {"table expected", "weather = \"x\"\n", ":1"},
      {"bad host", "[weather]\n\nhost = \"ftp://example.com\"\n", ":3"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.culture = "kept";
    std::string path = write(c.text);
    auto err = load_settings(path, s);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find(path + c.line), std::string::npos) << *err;
    EXPECT_EQ(s.culture, "kept");
  }
}

TEST_F(SettingsFile, KeyNeverAppearsInErrors) {
  Settings s;
  auto err = load_settings(write("[weather]\nkey = \"SECRETKEY\"\nhost = 5\n"), s);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->find("SECRETKEY"), std::string::npos);
}

// A user and password in the host are masked in every log line, as the key is, and never
// shown in an error about the host.
TEST_F(SettingsFile, UserAndPasswordInTheHostAreMaskedAsTheKeyIs) {
  Settings s;
  ASSERT_EQ(load_settings(write("[weather]\nkey = \"k\"\nhost = \"http://admin:pw@127.0.0.1:9\"\n"), s), std::nullopt);
  EXPECT_EQ(s.weather_host, "http://admin:pw@127.0.0.1:9");  // the request still carries them
  test::LogCapture log;
  log_warn("http: http://admin:pw@127.0.0.1:9/v3/geocode/geo?key=k: refused");
  EXPECT_EQ(log.all().find("admin:pw"), std::string::npos) << log.all();
  EXPECT_NE(log.all().find("127.0.0.1:9/v3/geocode/geo"), std::string::npos) << log.all();
  // a short pair, and a password on its own
  ASSERT_EQ(load_settings(write("[weather]\nhost = \"https://a:b@example.test\"\n"), s), std::nullopt);
  ASSERT_EQ(load_settings(write("[weather]\nhost = \"https://reader:hunter22@example.test\"\n"), s), std::nullopt);
  log.clear();
  log_warn("to https://a:b@example.test/x and hunter22 alone");
  EXPECT_EQ(log.all().find("a:b@"), std::string::npos) << log.all();
  EXPECT_EQ(log.all().find("hunter22"), std::string::npos) << log.all();
  clear_secrets();
  auto err = load_settings(write("[weather]\nhost = \"http://admin:SECRETPW@host?x\"\n"), s);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->find("SECRETPW"), std::string::npos) << *err;
}

TEST_F(SettingsFile, UnknownKeysAreIgnoredAndReportedOnceWithTheirCount) {
  Settings s;
  test::LogCapture log;
  std::string path = write("colour = \"red\"\n[weather]\nkey = \"k\"\nunits = \"c\"\n");
  EXPECT_EQ(load_settings(path, s), std::nullopt);
  EXPECT_EQ(s.weather_key, "k");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << log.all();
  EXPECT_EQ(lines[0].level, LogLevel::Warn);
  EXPECT_EQ(lines[0].text, path + ": 2 unknown settings ignored (the first: " + path + ":1: colour)");

  // a file of nothing but unknown settings: still one line
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "k" + std::to_string(i) + " = 1\n";
  log.clear();
  EXPECT_EQ(load_settings(write(many), s), std::nullopt);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.all().find("20000 unknown settings"), std::string::npos) << log.all();
}

TEST_F(SettingsFile, FileOverOneMegabyteIsRefusedUnread) {
  Settings s;
  s.culture = "kept";
  std::string path = write("culture = \"zh-CN\"\n# " + std::string(kMaxSettingsBytes, 'x') + "\n");
  auto err = load_settings(path, s);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, path + ": the settings file is larger than 1024 KiB");
  EXPECT_EQ(s.culture, "kept");
  // exactly at the cap is fine
  std::string at = "culture = \"en-US\"\n#";
  at += std::string(kMaxSettingsBytes - at.size() - 1, 'x') + "\n";
  ASSERT_EQ(at.size(), kMaxSettingsBytes);
  EXPECT_EQ(load_settings(write(at), s), std::nullopt);
  EXPECT_EQ(s.culture, "en-US");
}

TEST_F(SettingsFile, UnknownOrEmptyCultureNamesFileAndLine) {
  for (const char* culture : {"", "fr-FR", "zh", "en-US "}) {
    SCOPED_TRACE(culture);
    Settings s;
    std::string path = write(std::string("font = \"\"\nculture = \"") + culture + "\"\n");
    auto err = load_settings(path, s);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find(path + ":2: culture must be zh-CN or en-US"), std::string::npos) << *err;
    EXPECT_EQ(s.culture, "zh-CN");
  }
  Settings s;
  EXPECT_EQ(load_settings(write("culture = \"en_us\"\n"), s), std::nullopt);  // as the date forms read it
}

TEST_F(SettingsFile, EnvironmentWins) {
  setenv("QIONGZHOU_WEATHER_HOST", "http://127.0.0.1:9", 1);
  setenv("QIONGZHOU_WEATHER_KEY", "fromenv", 1);
  Settings s;
  EXPECT_EQ(load_settings(write("[weather]\nhost = \"https://file.example\"\nkey = \"fromfile\"\n"), s), std::nullopt);
  EXPECT_EQ(s.weather_host, "http://127.0.0.1:9");
  EXPECT_EQ(s.weather_key, "fromenv");

  setenv("QIONGZHOU_WEATHER_HOST", "javascript:alert(1)", 1);
  Settings bad;
  auto err = load_settings((dir / "none.toml").string(), bad);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("QIONGZHOU_WEATHER_HOST"), std::string::npos);
}

TEST_F(SettingsFile, FolderIsAnError) {
  Settings s;
  auto err = load_settings(dir.string(), s);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find(dir.string()), std::string::npos);
}

TEST_F(SettingsFile, DefaultPathsFollowXdg) {
  setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(default_config_path(), "/home/tester/.config/qiongzhou/config.toml");
  EXPECT_EQ(default_data_dir(), "/home/tester/.local/share/qiongzhou");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(default_config_path(), "/cfg/qiongzhou/config.toml");
  EXPECT_EQ(default_data_dir(), "/data/qiongzhou");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(default_data_dir(), "/home/tester/.local/share/qiongzhou");
}

}  // namespace
}  // namespace qz
