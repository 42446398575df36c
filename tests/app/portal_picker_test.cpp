// The portal's file chooser, run by tests/app/portal_test.sh against a stand-in on a private
// session bus (skipped when run without it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/native/portal_picker.hpp"

namespace qz {
namespace {

struct Answer {
  bool got = false;
  std::optional<std::string> path;
};

// Polls as the frame loop does until the pick is answered (the stand-in waits 200 ms).
void wait_for(PortalPicker& p, const Answer& a) {
  for (int i = 0; i < 500 && !a.got; ++i) {
    p.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

TEST(PortalPicker, WithThePortalAFileIsChosenThenACancelAnswersNothing) {
  if (!env("QZ_PORTAL_LOG")) GTEST_SKIP() << "run by portal_test.sh with the stand-in";
  int fell_back = 0;
  PortalPicker picker([&](GalleryPicker::Done d) {
    ++fell_back;
    d(std::nullopt);
  });
  ASSERT_TRUE(picker.usable());
  Answer a;
  picker.pick([&](std::optional<std::string> p) { a = {true, p}; });
  EXPECT_TRUE(picker.pending());
  wait_for(picker, a);
  ASSERT_TRUE(a.got);
  EXPECT_EQ(a.path, std::string(env("QZ_PORTAL_FILE")));  // the URI decoded to its path
  EXPECT_FALSE(picker.pending());

  Answer b;
  picker.pick([&](std::optional<std::string> p) { b = {true, p}; });
  wait_for(picker, b);
  ASSERT_TRUE(b.got);
  EXPECT_EQ(b.path, std::nullopt);
  EXPECT_EQ(fell_back, 0);  // a cancel is the user's answer, not a missing portal
  EXPECT_TRUE(picker.usable());

  // what the portal was asked: the title, our token (so the request path was known), pictures only
  std::ifstream log(env("QZ_PORTAL_LOG"));
  std::string first;
  std::getline(log, first);
  EXPECT_NE(first.find("\"title\": \"选择图片\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"handle_token\": \"qz"), std::string::npos) << first;
  EXPECT_NE(first.find("image/png"), std::string::npos) << first;
  EXPECT_NE(first.find("\"modal\": true"), std::string::npos) << first;
  EXPECT_NE(first.find("\"multiple\": false"), std::string::npos) << first;
}

TEST(PortalPicker, WithoutAPortalThePickGoesOnToTheNextChooser) {
  if (!env("QZ_PORTAL_NONE")) GTEST_SKIP() << "run by portal_test.sh on a bus without a portal";
  int fell_back = 0;
  PortalPicker picker([&](GalleryPicker::Done d) {
    ++fell_back;
    d(std::string("/from/the/next/chooser.png"));
  });
  ASSERT_TRUE(picker.usable());
  Answer a;
  picker.pick([&](std::optional<std::string> p) { a = {true, p}; });
  wait_for(picker, a);
  ASSERT_TRUE(a.got);
  EXPECT_EQ(fell_back, 1);
  EXPECT_EQ(a.path, std::string("/from/the/next/chooser.png"));
  EXPECT_FALSE(picker.usable());  // later picks go to the next chooser at once
}

}  // namespace
}  // namespace qz
