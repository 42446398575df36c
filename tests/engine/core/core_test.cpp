#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/core/small_fn.hpp"
#include "engine/core/tween.hpp"

using namespace qz;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Records its lifecycle calls into a shared log.
class Probe : public Component {
  QZ_COMPONENT(Probe)
 public:
  Probe(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  int frames = 0;
  int routine_steps = 0;
  RoutineId rid = 0;

  Routine Ticker(float wait) {
    for (;;) {
      ++routine_steps;
      co_await wait_seconds(wait);
    }
  }
  // Hides its own object in the middle of its step, as a screen that leaves itself does.
  Routine HideSelf(Object* top) {
    co_await wait_seconds(0.1f);
    top->set_active(false);
    log_.push_back(tag_ + ":after-hide");  // the step still finishes
    co_await wait_seconds(0.1f);
    log_.push_back(tag_ + ":resumed");
  }
  Routine Once(float wait, std::string what) {
    co_await wait_seconds(wait);
    log_.push_back(tag_ + ":" + what);
  }

 protected:
  void on_create() override { log_.push_back(tag_ + ":create"); }
  void on_show() override { log_.push_back(tag_ + ":show"); }
  void on_first_frame() override { log_.push_back(tag_ + ":first"); }
  void on_frame(float) override { ++frames; }
  void on_hide() override { log_.push_back(tag_ + ":hide"); }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

struct CoreFixture : ::testing::Test {
  Scene scene{Services{}};
  std::vector<std::string> log;
};

TEST_F(CoreFixture, LoadCreatesAndShowsBeforeTheFirstFrameAndInactiveObjectsWait) {
  Object& a = scene.canvas().add_child("a");
  Object& b = a.add_child("b");
  Object& hidden = scene.canvas().add_child("hidden");
  hidden.set_active(false);
  a.add<Probe>(log, "a");
  b.add<Probe>(log, "b");
  auto& h = hidden.add<Probe>(log, "h");
  scene.load();
  EXPECT_EQ(log, (std::vector<std::string>{"a:create", "a:show", "b:create", "b:show"}));
  scene.step(kDt);
  EXPECT_EQ(log.back(), "b:first");
  EXPECT_FALSE(h.created());

  log.clear();
  hidden.set_active(true);  // created synchronously inside the call that shows it
  EXPECT_EQ(log, (std::vector<std::string>{"h:create", "h:show"}));
  EXPECT_EQ(h.frames, 0);
  scene.step(kDt);  // first frame in the next frame, before the per-frame step
  EXPECT_EQ(log.back(), "h:first");
  EXPECT_EQ(h.frames, 1);
  hidden.set_active(false);
  hidden.set_active(true);
  EXPECT_EQ(log.back(), "h:show");  // shown again, never created twice
  EXPECT_EQ(std::count(log.begin(), log.end(), "h:create"), 1);
}

TEST_F(CoreFixture, HidingAnAncestorHidesAndEndsRoutinesForGood) {
  Object& a = scene.canvas().add_child("a");
  Object& b = a.add_child("b");
  auto& p = b.add<Probe>(log, "b");
  scene.load();
  scene.step(kDt);
  p.rid = p.start(p.Ticker(0.1f));
  EXPECT_EQ(p.routine_steps, 1);  // first step at once
  a.set_active(false);
  EXPECT_EQ(log.back(), "b:hide");
  EXPECT_FALSE(p.running(p.rid));
  a.set_active(true);
  for (int i = 0; i < 30; ++i) scene.step(kDt);
  EXPECT_EQ(p.routine_steps, 1);  // never resumes
}

TEST_F(CoreFixture, DisabledComponentKeepsRoutinesButGetsNoFrames) {
  Object& a = scene.canvas().add_child("a");
  auto& p = a.add<Probe>(log, "a");
  scene.load();
  scene.step(kDt);
  p.start(p.Ticker(0.0f));
  int frames = p.frames;
  p.set_enabled(false);
  EXPECT_EQ(log.back(), "a:hide");
  for (int i = 0; i < 5; ++i) scene.step(kDt);
  EXPECT_EQ(p.frames, frames);
  EXPECT_EQ(p.routine_steps, 6);
  p.set_enabled(true);
  EXPECT_EQ(log.back(), "a:show");
}

// Logs each per-frame step; `hide` is hidden by this component's step, as a screen leaving.
class Stepper : public Component {
  QZ_COMPONENT(Stepper)
 public:
  Stepper(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  Object* hide = nullptr;
  Object* show = nullptr;

 protected:
  void on_frame(float) override {
    log_.push_back(tag_);
    if (hide) hide->set_active(false);
    if (show) show->set_active(true);
  }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

// The per-frame steps follow the tree as it is in each frame: moves among siblings and between
// parents, objects shown, hidden or destroyed, components enabled, added or started.
TEST_F(CoreFixture, PerFrameStepsFollowEveryChangeOfTheTree) {
  Object& a = scene.canvas().add_child("a");
  Object& b = scene.canvas().add_child("b");
  Object& c = scene.canvas().add_child("c");
  auto& sa = a.add<Stepper>(log, "a");
  b.add<Stepper>(log, "b");
  auto& sc = c.add<Stepper>(log, "c");
  scene.load();
  auto frame = [&] {
    log.clear();
    scene.step(kDt);
    return log;
  };
  using L = std::vector<std::string>;
  frame();  // first frames
  EXPECT_EQ(frame(), (L{"a", "b", "c"}));
  c.set_sibling_index(0);
  EXPECT_EQ(frame(), (L{"c", "a", "b"}));
  c.set_parent(&b);  // below b, which comes after a
  EXPECT_EQ(frame(), (L{"a", "b", "c"}));
  a.set_active(false);
  EXPECT_EQ(frame(), (L{"b", "c"}));
  a.set_active(true);
  sc.set_enabled(false);
  EXPECT_EQ(frame(), (L{"a", "b"}));
  sc.set_enabled(true);
  Object& d = b.add_child("d");
  d.add<Stepper>(log, "d");
  EXPECT_EQ(frame(), (L{"a", "b", "c", "d"}));  // its first frame, then its first step
  b.add<Stepper>(log, "b2");  // a component added to a shown object
  EXPECT_EQ(frame(), (L{"a", "b", "b2", "c", "d"}));

  // a step that hides a later object: that one gets no step in the same frame
  sa.hide = &b;
  EXPECT_EQ(frame(), (L{"a"}));
  sa.hide = nullptr;
  sa.show = &b;
  EXPECT_EQ(frame(), (L{"a"}));  // shown during the steps: its own come from the next frame
  sa.show = nullptr;
  EXPECT_EQ(frame(), (L{"a", "b", "b2", "c", "d"}));
  scene.destroy(&b);
  EXPECT_EQ(frame(), (L{"a"}));
  EXPECT_EQ(frame(), (L{"a"}));
}

TEST_F(CoreFixture, WaitsResumeInGameTimeAndZeroMeansNextFrame) {
  Object& a = scene.canvas().add_child("a");
  auto& p = a.add<Probe>(log, "a");
  scene.load();
  scene.step(kDt);
  p.start(p.Ticker(0.0f));
  EXPECT_EQ(p.routine_steps, 1);
  scene.step(kDt);
  EXPECT_EQ(p.routine_steps, 2);

  log.clear();
  p.start(p.Once(2.0f, "two"));
  for (int i = 0; i < 119; ++i) scene.step(kDt);
  EXPECT_TRUE(log.empty());
  scene.step(kDt);  // the 120th frame at 60 fps is exactly 2 s later
  EXPECT_EQ(log, std::vector<std::string>{"a:two"});
}

TEST_F(CoreFixture, ARoutineThatHidesItsOwnObjectEndsAfterItsStep) {
  Object& a = scene.canvas().add_child("a");
  auto& p = a.add<Probe>(log, "a");
  scene.load();
  RoutineId id = p.start(p.HideSelf(&a));
  for (int i = 0; i < 30; ++i) scene.step(kDt);
  EXPECT_EQ(std::count(log.begin(), log.end(), "a:after-hide"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "a:resumed"), 0);
  EXPECT_FALSE(p.running(id));
  EXPECT_EQ(scene.routine_count(), 0u);
}

TEST_F(CoreFixture, StopByHandleEndsOnlyThatRoutine) {
  Object& a = scene.canvas().add_child("a");
  auto& p = a.add<Probe>(log, "a");
  scene.load();
  RoutineId one = p.start(p.Once(0.5f, "one"));
  p.start(p.Once(0.5f, "other"));
  p.stop(one);
  for (int i = 0; i < 40; ++i) scene.step(kDt);
  EXPECT_EQ(log.back(), "a:other");
  EXPECT_EQ(std::count(log.begin(), log.end(), "a:one"), 0);
}

TEST_F(CoreFixture, UpwardMessagesReachEveryAncestorNearestFirst) {
  Object& top = scene.canvas().add_child("top");
  Object& mid = top.add_child("mid");
  Object& leaf = mid.add_child("leaf");
  auto& pt = top.add<Probe>(log, "t");
  auto& pm = mid.add<Probe>(log, "m");
  std::vector<std::string> got;
  pt.on_message("ChangeUI", [&](const MsgArg& a) { got.push_back("top " + std::to_string(std::get<int>(a))); });
  pm.on_message("ChangeUI", [&](const MsgArg& a) { got.push_back("mid " + std::to_string(std::get<int>(a))); });
  EXPECT_TRUE(leaf.send_upwards("ChangeUI", 7));
  EXPECT_EQ(got, (std::vector<std::string>{"mid 7", "top 7"}));
  EXPECT_FALSE(leaf.send_upwards("Nobody", 1));  // no receiver is fine
}

TEST_F(CoreFixture, FindByPathTakesTheFirstMatchInSiblingOrder) {
  Object& s = scene.canvas().add_child("screen");
  Object& first = s.add_child("Panel");
  s.add_child("Panel").add_child("x");
  first.add_child("y");
  EXPECT_EQ(s.find("Panel"), &first);
  EXPECT_NE(s.find("Panel/y"), nullptr);
  EXPECT_EQ(s.find("Panel/x"), nullptr);  // first Panel has no x
  EXPECT_EQ(s.find("Nope/y"), nullptr);
}

TEST_F(CoreFixture, ClonedTemplatesAreDeepAndDestroyedObjectsGoAtFrameEnd) {
  Object& tpl = scene.canvas().add_child("tpl");
  tpl.add_child("Name");
  tpl.set_active(false);
  Object& list = scene.canvas().add_child("list");
  scene.load();
  Object& row = tpl.clone_into(list);
  row.set_active(true);
  EXPECT_NE(row.find("Name"), nullptr);
  EXPECT_EQ(list.child_count(), 1u);
  scene.destroy(&row);
  EXPECT_FALSE(row.active_in_scene());
  scene.step(kDt);
  EXPECT_EQ(list.child_count(), 0u);
}

// Holds scene fields that point into a subtree which then goes.
class Holder : public Component {
  QZ_COMPONENT(Holder)
 public:
  Object* one = nullptr;
  std::vector<Object*> list;
  Holder() {
    field("one", one);
    field("list", list);
  }
};

TEST_F(CoreFixture, FieldsNamingADestroyedSubtreeAreClearedNotLeftDangling) {
  Object& keeper = scene.canvas().add_child("keeper");
  Object& page = scene.canvas().add_child("page");
  Object& button = page.add_child("button");
  Object& other = scene.canvas().add_child("other");
  auto& h = keeper.add<Holder>();
  h.bind("one", &button);
  h.bind("list", std::vector<Object*>{&other, &button, &page});
  scene.load();
  scene.destroy(&page);
  scene.step(kDt);
  EXPECT_EQ(h.one, nullptr);
  EXPECT_EQ(h.list, std::vector<Object*>{&other});
}

// A component of N bytes of payload, each byte its row's mark: a block handed out twice, or a
// freed one still in use, shows as a foreign mark.
template <size_t N>
class Payload : public Component {
  QZ_COMPONENT(Payload)
 public:
  std::array<unsigned char, N> bytes{};
  void mark(unsigned char m) { bytes.fill(m); }
  bool marked(unsigned char m) const {
    for (unsigned char b : bytes)
      if (b != m) return false;
    return true;
  }
  std::unique_ptr<Component> clone() const override {
    auto c = std::make_unique<Payload<N>>();
    c->bytes = bytes;
    return c;
  }
};

// Rows of a list are made, freed and made again in turn (objects and components of several sizes,
// some larger than the blocks kept for reuse), renamed, moved out and back: each keeps its own
// memory, name and path, and no two live ones overlap.
TEST_F(CoreFixture, RowsMadeFreedAndMadeAgainKeepTheirOwnMemoryNamesAndPaths) {
  Object& tpl = scene.canvas().add_child("tpl");
  tpl.add<Payload<8>>();
  tpl.add<Payload<200>>();
  tpl.add_child("Name").add<Payload<24>>();
  tpl.add_child("Big").add<Payload<3000>>();
  tpl.set_active(false);
  Object& list = scene.canvas().add_child("list");
  Object& aside = scene.canvas().add_child("aside");
  scene.load();
  unsigned char next_mark = 1;
  auto make = [&](int n) {
    Object& row = tpl.clone_into(list);
    row.name = "row " + std::to_string(n);
    row.set_active(true);
    unsigned char m = next_mark++;
    if (next_mark == 0) next_mark = 1;
    row.get<Payload<8>>()->mark(m);
    row.get<Payload<200>>()->mark(m);
    row.find("Name")->get<Payload<24>>()->mark(m);
    row.find("Big")->get<Payload<3000>>()->mark(m);
    return m;
  };
  std::map<std::string, unsigned char> live;  // row name -> its mark
  for (int n = 0; n < 300; ++n) live["row " + std::to_string(n)] = make(n);
  for (int n = 0; n < 300; n += 3) {
    scene.destroy(list.find("row " + std::to_string(n)));
    live.erase("row " + std::to_string(n));
  }
  scene.step(kDt);
  for (int n = 300; n < 450; ++n) live["row " + std::to_string(n)] = make(n);
  // renamed, moved aside and back
  for (int n = 1; n < 300; n += 3) {
    Object* row = list.find("row " + std::to_string(n));
    ASSERT_NE(row, nullptr);
    unsigned char m = live["row " + std::to_string(n)];
    live.erase(row->name);
    row->name = "renamed " + std::to_string(n);
    live[row->name] = m;
    row->set_parent(&aside);
    row->set_parent(&list);
  }
  scene.step(kDt);
  ASSERT_EQ(list.child_count(), live.size());
  std::vector<std::pair<const char*, const char*>> spans;
  auto span = [&](const void* p, size_t n) {
    spans.emplace_back(static_cast<const char*>(p), static_cast<const char*>(p) + n);
  };
  for (auto& [name, m] : live) {
    SCOPED_TRACE(name);
    Object* row = list.find(name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->path(), "Canvas/list/" + name);
    EXPECT_TRUE(row->active_in_scene());
    auto* a = row->get<Payload<8>>();
    auto* b = row->get<Payload<200>>();
    auto* c = row->find("Name")->get<Payload<24>>();
    auto* d = row->find("Big")->get<Payload<3000>>();
    ASSERT_TRUE(a && b && c && d);
    EXPECT_TRUE(a->marked(m) && b->marked(m) && c->marked(m) && d->marked(m));
    span(row, sizeof(Object));
    span(row->find("Name"), sizeof(Object));
    span(row->find("Big"), sizeof(Object));
    span(a, sizeof(*a));
    span(b, sizeof(*b));
    span(c, sizeof(*c));
    span(d, sizeof(*d));
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first) << "blocks overlap";
}

// Handlers and fields are made with the first one: a component without them has none to find,
// bind or run, and one added later works as ever.
TEST_F(CoreFixture, AComponentGetsItsFieldsAndHandlersWithTheFirstOne) {
  Object& o = scene.canvas().add_child("o");
  auto& p = o.add<Payload<8>>();
  EXPECT_TRUE(p.fields().empty());
  EXPECT_EQ(p.find_field("one"), nullptr);
  EXPECT_FALSE(p.handle_message("ping", {}));
  EXPECT_FALSE(o.send_upwards("ping"));
  int pings = 0;
  p.on_message("ping", [&](const MsgArg&) { ++pings; });
  EXPECT_TRUE(o.send_upwards("ping"));
  EXPECT_EQ(pings, 1);
  auto& h = o.add<Holder>();
  EXPECT_EQ(h.fields().size(), 2u);
  EXPECT_TRUE(h.bind("one", &o));
  EXPECT_EQ(h.one, &o);
  EXPECT_NE(h.find_field("list"), nullptr);
}

TEST(Euler, ReadBackInZeroTo360AndRotateAboutOwnAxes) {
  struct Case { Vec3 in, out; };
  for (auto c : std::vector<Case>{{{-25, 0, 0}, {335, 0, 0}},
                                  {{10, 20, 30}, {10, 20, 30}},
                                  {{0, -90, 0}, {0, 270, 0}},
                                  {{0, 0, 360}, {0, 0, 0}}}) {
    Vec3 e = euler_from_quat(quat_from_euler(c.in));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.out[i], 1e-3) << i;
  }
  Scene scene{Services{}};
  Object& o = scene.root().add_child_3d("o");
  o.set_local_euler({0, 90, 0});
  o.rotate_self({10, 0, 0});  // about its own x, which now points along world -z
  Vec3 e = o.local_euler();
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 90, 1e-3);
}

TEST(Tween, ReplacesSameValueAndRotatesTheShorterWay) {
  Scene scene{Services{}};
  Object& o = scene.root().add_child_3d("o");
  scene.load();
  tween_position_x(o, 100, 1.0f);
  tween_position_x(o, -100, 1.0f);  // replaces
  EXPECT_EQ(scene.tweens().count(), 1u);
  for (int i = 0; i < 60; ++i) scene.step(kDt);
  EXPECT_NEAR(o.position().x, -100, 1e-3);

  o.set_local_euler({0, 350, 0});
  tween_local_rotation(o, {0, 10, 0}, 1.0f).ease(Ease::Linear);
  for (int i = 0; i < 30; ++i) scene.step(kDt);
  EXPECT_NEAR(o.local_euler().y, 0, 0.5);  // through 0, not back through 180
  for (int i = 0; i < 30; ++i) scene.step(kDt);
  EXPECT_NEAR(o.local_euler().y, 10, 1e-3);
}

TEST(Tween, DefaultEaseIsOutQuadAndZeroDurationSetsAtOnce) {
  EXPECT_FLOAT_EQ(apply_ease(Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(apply_ease(Ease::InOutQuint, 0.5f), 0.5f);
  EXPECT_NEAR(apply_ease(Ease::InOutQuint, 0.25f), 16 * std::pow(0.25f, 5.0f), 1e-6);
  Scene scene{Services{}};
  Object& o = scene.root().add_child_3d("o");
  bool done = false;
  tween_scale(o, 0.0f, 0.0f).on_complete([&] { done = true; });
  EXPECT_EQ(o.local_scale(), Vec3(0));
  EXPECT_TRUE(done);
  tween_scale(o, 1.0f, 1.0f);
  scene.step(0.5f);
  EXPECT_NEAR(o.local_scale().x, 0.75f, 1e-5);
}

// A tween's callbacks live in the tween: what they capture is released when it ends or is
// replaced, and a tween started from a callback (a loop) runs on.
TEST(Tween, CapturesLiveAsLongAsTheTweenAndCallbacksMayStartTweens) {
  Scene scene{Services{}};
  Object& o = scene.root().add_child_3d("o");
  scene.load();
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  float seen = 0;
  scene.tweens().add(&o, Channel::Custom, &o, 0.5f, [held = std::move(held), &seen](float t) {
    seen = t * static_cast<float>(*held);
  });
  scene.step(0.25f);
  EXPECT_NEAR(seen, 7 * 0.75f, 1e-5);
  EXPECT_FALSE(watch.expired());
  scene.step(0.25f);
  EXPECT_FLOAT_EQ(seen, 7.0f);
  EXPECT_TRUE(watch.expired());  // ended: its capture is gone

  auto big = std::make_shared<int>(1);
  watch = big;
  tween_position_x(o, 10, 1.0f).on_complete([big = std::move(big)] {});
  tween_position_x(o, 20, 1.0f);  // replaces it
  scene.step(kDt);
  EXPECT_TRUE(watch.expired());

  // a loop: each end starts the next run, five in all
  int runs = 0;
  std::function<void()> again = [&] {
    if (++runs < 5) tween_scale_x(o, runs % 2 ? 2.0f : 1.0f, 0.1f).on_complete(again);
  };
  tween_scale_x(o, 2.0f, 0.1f).on_complete(again);
  for (int i = 0; i < 60; ++i) scene.step(kDt);
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(scene.tweens().count(), 0u);
  EXPECT_NEAR(o.local_scale().x, 1.0f, 1e-5);  // there and back twice
}

// Small callables stay inside; a large one goes to the heap and still runs and is freed once;
// an empty std::function or null function pointer makes an empty one.
TEST(SmallFnTest, HoldsSmallAndLargeTargetsAndStaysEmptyForEmptyOnes) {
  auto counter = std::make_shared<int>(0);
  std::array<char, 200> ballast{};
  ballast[0] = 3;
  SmallFn<int(int)> small = [counter](int x) { return x + *counter; };
  SmallFn<int(int)> large = [counter, ballast](int x) { return x * ballast[0]; };
  EXPECT_EQ(counter.use_count(), 3);
  EXPECT_EQ(small(4), 4);
  EXPECT_EQ(large(4), 12);
  SmallFn<int(int)> moved = std::move(large);
  EXPECT_FALSE(large);
  EXPECT_EQ(moved(5), 15);
  moved = std::move(small);
  EXPECT_EQ(counter.use_count(), 2);  // the large one freed once, by the assignment
  EXPECT_EQ(moved(1), 1);
  moved.reset();
  EXPECT_EQ(counter.use_count(), 1);

  EXPECT_FALSE(SmallFn<void()>(std::function<void()>{}));
  void (*none)() = nullptr;
  EXPECT_FALSE(SmallFn<void()>(none));
  EXPECT_TRUE(SmallFn<void()>(std::function<void()>([] {})));
}

}  // namespace
