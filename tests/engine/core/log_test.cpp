/*
 * Checks log_safe as a text filter on its own, then a message's whole path through the level
 * functions to a capture, standard error and a file. Registered secrets and the log file belong to
 * the process, not to a test, so tests that set them reset them before they end; otherwise later
 * tests would see their text masked.
 */
#include "engine/core/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/log_capture.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(LogSafe, EscapesControlCharactersAndKeepsText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain 程远舟", "plain 程远舟"},
      {"two\nlines", "two\\nlines"},
      {"cr\rtab\t", "cr\\rtab\\t"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
      {"c1 \xc2\x9b" "2J", "c1 \\u009b2J"},
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_safe(c.in), c.out) << c.in;
  // The explicit length 5 carries the NUL and the x after it; built from the bare literal, the
  // string would end at nul.
  EXPECT_EQ(log_safe(std::string("nul\0x", 5)), "nul\\x00x");
}

TEST(LogSafe, RegisteredSecretsAreMaskedEverywhere) {
  clear_secrets();
  register_secret("4fe2b2be1849ef2d6ed8c8e7443edd73");
  register_secret("abc");  // too short to mask safely: ignored
  EXPECT_EQ(log_safe("GET /v3/ip?key=4fe2b2be1849ef2d6ed8c8e7443edd73&ip=1"), "GET /v3/ip?key=***&ip=1");
  // Two occurrences back to back give two masks of three asterisks, not one merged mask.
  EXPECT_EQ(log_safe("4fe2b2be1849ef2d6ed8c8e7443edd734fe2b2be1849ef2d6ed8c8e7443edd73"), "******");
  EXPECT_EQ(log_safe("abc"), "abc");
  clear_secrets();
}

// The sink itself masks: every level, to the capture, standard error and the file alike.
TEST(Log, LevelsReachTheirPlacesAndTheSinkMasks) {
  fs::path dir = fs::temp_directory_path() / ("qz_log_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(set_log_file((dir / "qiongzhou.log").string()));
  register_secret("SECRETKEY123");
  test::LogCapture cap;
  ::testing::internal::CaptureStderr();
  log_debug("change color 安全部 SECRETKEY123");
  log_info("info line");
  log_warn("warned\nSECRETKEY123");
  log_error("failed");
  std::string err = ::testing::internal::GetCapturedStderr();
  set_log_file("");
  std::string file = slurp(dir / "qiongzhou.log");
  // Only the warning and the error reach standard error, without a level word; the newline inside
  // the warning is now a backslash and an n, so each message stays on one line.
  EXPECT_EQ(err, "warned\\n***\nfailed\n");
  EXPECT_NE(file.find("debug change color 安全部 ***"), std::string::npos) << file;
  EXPECT_NE(file.find("info info line"), std::string::npos) << file;
  EXPECT_NE(file.find("warning warned\\n***"), std::string::npos) << file;
  EXPECT_NE(file.find("error failed"), std::string::npos) << file;
  EXPECT_EQ(file.find("SECRETKEY123"), std::string::npos) << file;
  ASSERT_EQ(cap.lines().size(), 4u);
  EXPECT_EQ(cap.lines()[2].text, "warned\\n***");
  clear_secrets();
  fs::remove_all(dir);
}

TEST(Log, FileRotatesBySize) {
  fs::path dir = fs::temp_directory_path() / ("qz_logrot_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(set_log_file((dir / "qiongzhou.log").string()));
  const std::string line(1000, 'x');
  // Each line adds at least 1000 bytes, so the loop writes about kLogBackups + 2 files' worth,
  // more than the live file and its backups hold, and the oldest must go.
  for (size_t i = 0; i < (kLogFileBytes / 1000) * (kLogBackups + 2); ++i) log_debug(line);
  set_log_file("");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_LE(fs::file_size(e.path()), kLogFileBytes + 2000) << e.path();
  }
  EXPECT_EQ(files, kLogBackups + 1);
  fs::remove_all(dir);
}

TEST(Log, UnopenableFileKeepsStandardErrorOnly) {
  // /dev/null is not a directory, so no path below it can be opened, whatever the user's rights.
  EXPECT_FALSE(set_log_file("/dev/null/qiongzhou.log"));
  ::testing::internal::CaptureStderr();
  log_warn("still here");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "still here\n");
}

}  // namespace
}  // namespace qz
