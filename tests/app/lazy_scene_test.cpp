// The page's lazy build of the terminal: a screen is built when it is first shown, when a path
// asks into the scene, or one at a time after the first frame; once built, the scene is the
// whole build's, object for object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/host.hpp"
#include "app/runner.hpp"
#include "app/targets.hpp"
#include "app/terminal.hpp"
#include "engine/core/random.hpp"
#include "engine/platform/audio.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/http.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "fake_platform.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A host over a memory store (the lottery won: the first screen is the home screen), whose
// services the scenes below share; each scene is built from the same seed.
class LazyScene : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qz-lazy-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    Platform p = test::fake_platform(opened_, dir_.string(), &audio_);
    CliOptions o;
    o.headless = true;
    o.seed = 1;
    o.now = "2026-12-23 09:05:07";
    host_ = std::make_unique<Host>(o, std::move(p));
    ASSERT_FALSE(host_->start());
  }
  void TearDown() override {
    set_current_scene(&host_->scene());
    host_.reset();
    fs::remove_all(dir_);
  }
  std::unique_ptr<Scene> build(bool lazy) {
    auto s = std::make_unique<Scene>(host_->scene().services());
    s->set_screen_size(1170, 540);
    set_current_scene(s.get());
    shared_random().seed(7);
    build_terminal_scene(*s, lazy);
    s->load();
    return s;
  }
  // Every object below `o`, shown or not: its path, whether it is active, its components' types,
  // its place and, for a text, what it says.
  static void tree(const Object& o, std::string& out) {
    out += o.path() + (o.active_self() ? " on" : " off");
    for (auto& c : o.components()) out += std::string(" ") + c->type_name();
    Vec3 p = o.local_position();
    out += " @" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
    if (auto* t = o.get<Text>()) out += " \"" + t->text + "\"";
    out += "\n";
    for (auto& ch : o.children()) tree(*ch, out);
  }
  static std::string tree(Scene& s) {
    std::string out;
    tree(s.root(), out);
    return out;
  }
  static Object& screen(Scene& s, int index) {
    return *s.canvas().find(std::string("UIcontroller/") +
                            screen_table()[static_cast<size_t>(index)].object_name);
  }
  static bool built(Scene& s, int index) { return !screen(s, index).children().empty(); }
  static int built_count(Scene& s) {
    int n = 0;
    for (size_t i = 0; i < screen_table().size(); ++i) n += built(s, static_cast<int>(i)) ? 1 : 0;
    return n;
  }

  fs::path dir_;
  SilentAudio audio_;
  test::Counts opened_;
  std::unique_ptr<Host> host_;
};

TEST_F(LazyScene, OnlyTheScreenShownIsBuiltAndTheRestOneAtATimeInTableOrder) {
  auto lazy = build(true);
  EXPECT_EQ(built_count(*lazy), 0);
  // the router's first frame shows the home screen (the lottery won), and builds it
  lazy->step(1.0f / 60);
  EXPECT_TRUE(built(*lazy, 0));
  EXPECT_EQ(built_count(*lazy), 1);
  // a choice from the menu builds the screen it shows before showing it
  ASSERT_TRUE(screen(*lazy, 0).send_upwards("ChangeUI", 6));
  lazy->step(1.0f / 60);
  EXPECT_TRUE(built(*lazy, 6));
  EXPECT_TRUE(screen(*lazy, 6).active_self());
  EXPECT_EQ(built_count(*lazy), 2);
  // then the others, lowest index first, one a call
  ASSERT_TRUE(build_next_pending_screen(*lazy));
  EXPECT_TRUE(built(*lazy, 1));
  EXPECT_EQ(built_count(*lazy), 3);
  int calls = 0;
  while (build_next_pending_screen(*lazy)) ++calls;
  EXPECT_EQ(calls, static_cast<int>(screen_table().size()) - 3);
  EXPECT_EQ(built_count(*lazy), static_cast<int>(screen_table().size()));
}

TEST_F(LazyScene, OnceBuiltTheSceneIsTheWholeBuildsObjectForObject) {
  auto whole = build(false);
  auto lazy = build(true);
  // built in another order: the home screen first (as shown), then the rest
  build_pending_screens(*lazy, 0);
  build_pending_screens(*lazy);
  const std::string all = tree(*whole);
  EXPECT_NE(all.find("Settings/"), std::string::npos)
      << all.substr(0, 600);  // the screens' objects, not only their tops
  EXPECT_EQ(tree(*lazy), all);
  // and each screen's builder ran once: nothing is left, nothing is built twice
  EXPECT_FALSE(build_next_pending_screen(*lazy));
  build_pending_screens(*lazy);
  EXPECT_EQ(tree(*lazy), all);
  // shown, the two are the same to a script's dump
  for (Scene* s : {whole.get(), lazy.get()})
    for (int i = 0; i < 3; ++i) s->step(1.0f / 60);
  EXPECT_EQ(dump_json(lazy->root()), dump_json(whole->root()));
}

TEST_F(LazyScene, APathIntoAScreenNotBuiltYetBuildsTheScene) {
  auto lazy = build(true);
  // a script's target, an on-set cue's, the page's queries: all resolve paths
  Target t;
  EXPECT_EQ(resolve_target(*lazy, "Setting:btn_save", t), "");
  EXPECT_NE(t.object, nullptr);
  EXPECT_EQ(built_count(*lazy), built_count(*build(false)));
  EXPECT_FALSE(build_next_pending_screen(*lazy));
}

TEST_F(LazyScene, AWholeBuildAndANewSceneLeaveNothingPending) {
  // a scene built whole has nothing to build later
  auto whole = build(false);
  EXPECT_FALSE(build_next_pending_screen(*whole));
  // a new lazy scene (a restart) takes the place of the last one: the old one is never built into
  auto first = build(true);
  auto second = build(true);
  EXPECT_FALSE(build_next_pending_screen(*first));
  EXPECT_EQ(built_count(*first), 0);
  EXPECT_TRUE(build_next_pending_screen(*second));
  EXPECT_TRUE(built(*second, 0));
}

}  // namespace
}  // namespace qz
