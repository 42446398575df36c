// A frame in which nothing new starts allocates nothing, on every screen and in the states a user
// leaves a screen in. Its own binary, since it counts every operator new (the benchmarks' counter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "alloc_count.hpp"
#include "app/runner.hpp"
#include "temp_host.hpp"

namespace qz {
namespace {

struct SteadyCase {
  const char* name;
  // Brings the terminal into the state, and checks that it got there.
  const char* script;
  double seconds;  // how long the state is held and counted
};

// Every screen opened from the router as the side menu does, left until its opening has played,
// then the states that keep changing on their own: clocks, countdowns, spinning props, sliders
// drawn by the user and left, a conversation with its bubbles, the side menu open.
const SteadyCase kCases[] = {
    {"Home", "screen 0\nwait 25\nexpect UIcontroller.currentUIid = 0", 10},
    {"Settings", "screen 1\nwait 6\nexpect UIcontroller.currentUIid = 1", 10},
    {"Messenger", "screen 2\nwait 6\nexpect UIcontroller.currentUIid = 2", 10},
    {"Weather", "screen 3\nwait 6\nexpect UIcontroller.currentUIid = 3", 10},
    {"Engine", "screen 4\nwait 6\nexpect UIcontroller.currentUIid = 4", 10},
    {"Timer", "screen 5\nwait 6\nexpect UIcontroller.currentUIid = 5", 10},
    {"Vitals", "screen 6\nwait 6\nexpect UIcontroller.currentUIid = 6", 10},
    {"Badge", "screen 7\nwait 6\nexpect UIcontroller.currentUIid = 7", 10},
    {"Navigation", "screen 8\nwait 6\nexpect UIcontroller.currentUIid = 8", 10},
    // the intro plays for 3 s, then the 15 s countdown to hold the start area runs
    {"BootCountdown",
     "screen 9\nuntil TARQstart.handui active = true within 5\nwait 0.5\n"
     "expect UIcontroller.currentUIid = 9",
     8},
    {"Planet", "screen 10\nwait 6\nexpect UIcontroller.currentUIid = 10", 10},
    {"Archive", "screen 11\nwait 6\nexpect UIcontroller.currentUIid = 11", 10},
    {"Lottery", "screen 12\nwait 6\nexpect UIcontroller.currentUIid = 12", 10},
    {"SideMenuOpen",
     "wait 3\ntap UIcontroller.gameInfoAboutUI//btn_close\ntap UIcontroller.leftBtn\nwait 1\n"
     "expect UIcontroller.leftBtn active = false",
     10},
    {"Conversation",
     "screen 2\nwait 2.2\ntap UIcontroller:gameInfoAboutUI/btn_close\n"
     "tap Chat.chatPressonPreant//TARQ\n"
     "type Chat:CHATui/input_chatValue \"我到了，发送位置信息：北门\"\ntap Chat:CHATui/btn_send\n"
     "until Chat.currentChatUI//Content count = 2 within 3\nwait 4\n"
     "expect Chat.currentChatUI//Content count = 2",
     10},
    {"TimerRunning",
     "wait 2.6\ntap UIcontroller:gameInfoAboutUI/btn_close\nscreen 5\nframe 1\n"
     "tap TimerUI.btn_start\nwait 1\nexpect TimerUI.btn_start text = 结束计时",
     10},
    {"EngineAtPower",
     "wait 2.6\ntap UIcontroller:gameInfoAboutUI/btn_close\nscreen 4\nframe 1\n"
     "slide Engine:SliderBG/Slider 8.5\nwait 1.1\nexpect Engine.text_engineValue = 85%",
     10},
    {"BootMainView",
     "wait 3\ntap UIcontroller.gameInfoAboutUI//btn_close\n"
     "screen 9\nuntil TARQstart.handui active = true within 5\n"
     "hold TARQstart:handui/btn_touch 3.1\nwait 4.2\ntap @1\ntap @2\ntap @3\ntap @4\ntap @5\ntap @6\n"
     "until TARQstart._730kMain active = true within 30\nwait 3\n"
     "expect UIcontroller.currentUIid = 9",
     10},
};

void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyFrames : public ::testing::TestWithParam<SteadyCase> {
 protected:
  void SetUp() override {
    auto err = run_.start();
    ASSERT_FALSE(err) << *err;
  }
  Host& host() { return run_.host(); }

  bench::TempHost run_;
};

TEST_P(SteadyFrames, AllocateNothing) {
  const SteadyCase& c = GetParam();
  Script script;
  auto parse_err = parse_script(std::string("frame 2\n") + c.script + "\n", script);
  ASSERT_FALSE(parse_err) << *parse_err;
  std::ostringstream out;
  Runner runner(host(), out);
  ASSERT_EQ(runner.run(script), 0) << runner.error() << "\n" << out.str();

  Scene& scene = host().scene();
  const int frames = static_cast<int>(std::lround(c.seconds / host().dt()));
  const uint64_t before = bench::allocations();
  uint64_t worst_frame = 0, frames_that_allocated = 0;
  for (int i = 0; i < frames; ++i) {
    uint64_t at = bench::allocations();
    scene.step(host().dt());
    uint64_t n = bench::allocations() - at;
    frames_that_allocated += n ? 1 : 0;
    worst_frame = std::max(worst_frame, n);
  }
  EXPECT_EQ(bench::allocations() - before, 0u)
      << frames_that_allocated << " of " << frames << " frames allocated, at most " << worst_frame
      << " times in one frame";
}

INSTANTIATE_TEST_SUITE_P(States, SteadyFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SteadyCase>& i) { return std::string(i.param.name); });

// The counter sees what the scene allocates, so that the zeros above mean something: opening a
// screen for the first time builds its parts.
TEST_F(SteadyFrames, OpeningAScreenIsCounted) {
  Script script;
  ASSERT_FALSE(parse_script("frame 2\n", script));
  std::ostringstream out;
  Runner runner(host(), out);
  ASSERT_EQ(runner.run(script), 0) << runner.error();
  const uint64_t before = bench::allocations();
  ASSERT_FALSE(parse_script("screen 2\nframe 1\nexpect UIcontroller.currentUIid = 2\n", script));
  ASSERT_EQ(runner.run(script), 0) << runner.error();
  EXPECT_GT(bench::allocations() - before, 0u);
}

}  // namespace
}  // namespace qz
