/*
 * Exercises two pickers that hand a chosen file path to a callback: one is answered by the test
 * itself, the other runs an external chooser program. In both, pick() registers the callback and a
 * later poll() delivers the result, so the tests pump poll() before looking at what arrived. For
 * the desktop picker, the fixture writes small shell scripts into a temporary directory placed
 * first on PATH, and the picker is given their names.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/platform/gallery.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

TEST(ScriptedPicker, AnswersThePendingRequest) {
  ScriptedPicker picker;
  std::vector<std::optional<std::string>> got;
  picker.pick([&](std::optional<std::string> p) { got.push_back(p); });
  EXPECT_TRUE(picker.pending());
  EXPECT_TRUE(picker.waiting());
  picker.poll();
  EXPECT_TRUE(got.empty());  // no answer yet
  picker.answer("/photos/head.png");
  EXPECT_TRUE(got.empty());  // delivered on the main thread's poll, not inside answer()
  picker.poll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "/photos/head.png");
  EXPECT_FALSE(picker.pending());
}

// Answers given while nothing is pending are queued and used up in order, one per pick(). The
// nullopt is a queued answer too: it must reach the first callback rather than count as "no answer
// yet".
TEST(ScriptedPicker, AnswerGivenFirstServesTheNextRequest) {
  ScriptedPicker picker;
  picker.answer(std::nullopt);  // `pick cancel` before the tap
  picker.answer("/b.jpg");
  std::vector<std::optional<std::string>> got;
  auto done = [&](std::optional<std::string> p) { got.push_back(p); };
  picker.pick(done);
  picker.poll();
  picker.pick(done);
  picker.poll();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::nullopt);
  EXPECT_EQ(got[1], "/b.jpg");
}

// Puts a stand-in chooser program on PATH for one test.
class FakeChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = getenv("PATH");
    // The old PATH stays behind the temporary directory because the scripts still need ordinary
    // tools such as sleep.
    env.set("PATH", dir.string() + ":" + (p ? p : ""));
  }
  void program(const std::string& name, const std::string& script) {
    fs::path p = dir / name;
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is executed.
    std::ofstream(p) << "#!/bin/sh\n" << script;
    chmod(p.c_str(), 0755);
  }
  static std::optional<std::string> run(DesktopPicker& picker) {
    // The marker tells a callback that never ran from one that ran with nullopt. The loop gives up
    // after 500 sleeps of 10 ms, about 5 s.
    std::optional<std::string> got = "unanswered";
    picker.pick([&](std::optional<std::string> p) { got = p; });
    for (int i = 0; i < 500 && picker.pending(); ++i) {
      picker.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  }
  // Must be declared before dir, which binds to tmp.path() during member initialisation.
  test::TempDir tmp{"qz_gallery"};
  const fs::path& dir = tmp.path();
  test::EnvOverride env;
};

TEST_F(FakeChooser, ChosenPathComesBack) {
  // Writes its arguments one per line, then answers like the real chooser does.
  program("qz-chooser", "for a in \"$@\"; do echo \"$a\" >> \"" + (dir / "args").string() +
                            "\"; done\necho '/home/u/图片/头像 1.png'\n");
  DesktopPicker picker("qz-chooser");
  ASSERT_TRUE(picker.available());
  EXPECT_EQ(run(picker), "/home/u/图片/头像 1.png");
  std::ifstream args(dir / "args");
  std::string first;
  std::getline(args, first);
  EXPECT_EQ(first, "--file-selection");
}

TEST_F(FakeChooser, CancelOrFailureGivesNothing) {
  // A failing exit status and a successful exit that prints no path must both read as "nothing
  // chosen".
  program("qz-cancel", "exit 1\n");
  program("qz-silent", "exit 0\n");
  for (const char* name : {"qz-cancel", "qz-silent"}) {
    SCOPED_TRACE(name);
    DesktopPicker picker(name);
    EXPECT_EQ(run(picker), std::nullopt);
  }
}

TEST_F(FakeChooser, NoChooserProgram) {
  DesktopPicker picker("qz-no-such-chooser");
  EXPECT_FALSE(picker.available());
  EXPECT_EQ(run(picker), std::nullopt);
}

TEST_F(FakeChooser, SecondPickWhileOpenIsAnsweredWithNothing) {
  program("qz-slow", "sleep 0.3\necho /a.png\n");
  DesktopPicker picker("qz-slow");
  std::optional<std::string> first = "unanswered", second = "unanswered";
  picker.pick([&](std::optional<std::string> p) { first = p; });
  // The script is still sleeping here, so this request overlaps the first. It gets nullopt and
  // must not disturb the first one's answer.
  picker.pick([&](std::optional<std::string> p) { second = p; });
  for (int i = 0; i < 500 && picker.pending(); ++i) {
    picker.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(first, "/a.png");
  EXPECT_EQ(second, std::nullopt);
}

}  // namespace
}  // namespace qz
