#include "engine/ui/widgets.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/core/scene.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/platform/image.hpp"
#include "engine/ui/assets.hpp"

namespace qz {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// A bare scene whose canvas matches the screen one to one.
class WidgetScene : public ::testing::Test {
 protected:
  Scene scene{Services{}};

  Object& ui(const std::string& name, Vec2 size, Vec2 pos = {0, 0}, Object* parent = nullptr) {
    Object& o = (parent ? *parent : scene.canvas()).add_child(name);
    o.rect().size_delta = size;
    o.set_anchored_position(pos);
    return o;
  }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) scene.step(kDt);
  }
  // Canvas coordinates (bottom-left origin); the events take the top-left origin.
  void pointer(PointerEvent::Kind k, float x, float y) {
    scene.push_pointer(PointerEvent{k, 0, x, Scene::kCanvasH - y});
    frames();
  }
  void tap(float x, float y) {
    pointer(PointerEvent::Kind::Down, x, y);
    pointer(PointerEvent::Kind::Up, x, y);
  }
};

// ---- Button ----

TEST_F(WidgetScene, ButtonRunsHandlersInOrderOnlyWhenItCanInteract) {
  Object& o = ui("btn", {200, 80});
  o.add<Image>();
  auto& b = o.add<Button>();
  Object& label = ui("label", {200, 80}, {0, 0}, &o);
  label.add<Text>().text = "确定";
  std::vector<int> log;
  b.add_listener([&] { log.push_back(1); });
  b.add_listener([&] { log.push_back(2); });
  scene.load();

  tap(960, 540);  // the canvas centre is the button
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(b.label(), "确定");

  log.clear();
  b.interactable = false;
  b.click();
  tap(960, 540);
  EXPECT_TRUE(log.empty());

  b.interactable = true;
  o.set_active(false);
  b.click();
  EXPECT_TRUE(log.empty());
  o.set_active(true);
  b.set_enabled(false);
  b.click();
  EXPECT_TRUE(log.empty());
  b.set_enabled(true);
  b.click();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(WidgetScene, ButtonPressReleasedOutsideIsNoClick) {
  Object& o = ui("btn", {200, 80});
  o.add<Image>();
  int clicks = 0;
  o.add<Button>().add_listener([&] { ++clicks; });
  scene.load();
  pointer(PointerEvent::Kind::Down, 960, 540);
  pointer(PointerEvent::Kind::Up, 100, 100);
  EXPECT_EQ(clicks, 0);
}

// ---- Toggle ----

class ToggleScene : public WidgetScene {
 protected:
  ToggleGroup* group = nullptr;
  std::vector<Toggle*> toggles;
  std::vector<std::string> log;
  void build(bool allow_off) {
    Object& g = ui("group", {600, 100});
    group = &g.add<ToggleGroup>();
    group->allow_switch_off = allow_off;
    const char* names[] = {"工程部", "技术部", "安全部"};
    for (int i = 0; i < 3; ++i) {
      Object& t = ui(names[i], {100, 100}, {-200.0f + 200.0f * i, 0}, &g);
      t.add<Image>();
      Object& mark = ui("mark", {50, 50}, {0, 0}, &t);
      auto& tog = t.add<Toggle>();
      tog.checkmark = &mark.add<Image>();
      tog.set_group(group);
      std::string n = names[i];
      tog.add_listener([this, n](bool on) { log.push_back(n + (on ? ":on" : ":off")); });
      toggles.push_back(&tog);
    }
    scene.load();
  }
};

TEST_F(ToggleScene, SwitchingOnInAGroupSwitchesThePreviousOffFirst) {
  build(false);
  toggles[0]->set_on(true);
  EXPECT_EQ(log, (std::vector<std::string>{"工程部:on"}));
  log.clear();
  toggles[2]->set_on(true);
  EXPECT_EQ(log, (std::vector<std::string>{"工程部:off", "安全部:on"}));
  EXPECT_FALSE(toggles[0]->is_on());
  EXPECT_EQ(group->active_toggle(), toggles[2]);
  EXPECT_FALSE(toggles[0]->checkmark->enabled());
  EXPECT_TRUE(toggles[2]->checkmark->enabled());

  log.clear();
  toggles[2]->set_on(true);  // no change, no handler
  toggles[1]->set_on(false);
  EXPECT_TRUE(log.empty());
}

TEST_F(ToggleScene, ClickOnTheOnToggleRespectsSwitchOff) {
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    log.clear();
    toggles.clear();
    for (auto& c : std::vector<Object*>{scene.canvas().find("group")})
      if (c) scene.destroy(c);
    frames();
    build(allow);
    tap(960, 540);  // the middle toggle
    EXPECT_TRUE(toggles[1]->is_on());
    tap(960, 540);
    EXPECT_EQ(toggles[1]->is_on(), !allow);
    EXPECT_EQ(log.size(), allow ? 2u : 1u);
  }
}

TEST_F(ToggleScene, DestroyedToggleLeavesItsGroup) {
  build(false);
  toggles[1]->set_on(true);
  scene.destroy(&toggles[1]->object());
  frames();
  ASSERT_EQ(group->toggles.size(), 2u);
  EXPECT_EQ(group->active_toggle(), nullptr);
  toggles[0]->set_on(true);
  EXPECT_EQ(group->active_toggle(), toggles[0]);
}

TEST_F(ToggleScene, CloneJoinsTheCopiedGroup) {
  build(false);
  toggles[1]->set_on(true);
  Object& copy = scene.canvas().find("group")->clone_into(scene.canvas());
  auto* g2 = copy.get<ToggleGroup>();
  ASSERT_NE(g2, nullptr);
  ASSERT_EQ(g2->toggles.size(), 3u);
  EXPECT_EQ(group->toggles.size(), 3u);
  EXPECT_EQ(g2->active_toggle(), copy.find("技术部")->get<Toggle>());
  EXPECT_EQ(group->active_toggle(), toggles[1]);
  // the copy's checkmark is the copy's own
  EXPECT_EQ(&g2->toggles[0]->checkmark->object(), copy.find("工程部/mark"));
  g2->toggles[0]->set_on(true);
  EXPECT_TRUE(toggles[1]->is_on());
}

// ---- Slider ----

TEST_F(WidgetScene, SliderClampsAndRounds) {
  struct Case {
    float min, max;
    bool whole;
    float in, want;
  } cases[] = {
      {0, 1, false, 0.25f, 0.25f}, {0, 1, false, -3, 0},    {0, 1, false, 7, 1},
      {0, 10, true, 4.6f, 5},      {0, 10, true, 4.4f, 4},  {0, 100, false, NAN, 0},
      {-5, 5, false, -9, -5},
  };
  Object& o = ui("slider", {400, 40});
  auto& s = o.add<Slider>();
  scene.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    s.min = c.min;
    s.max = c.max;
    s.whole_numbers = c.whole;
    s.set_value(c.min, false);
    s.set_value(c.in);
    EXPECT_FLOAT_EQ(s.value(), c.want);
  }
}

TEST_F(WidgetScene, SliderHandlersRunOnlyOnChange) {
  Object& o = ui("slider", {400, 40});
  auto& s = o.add<Slider>();
  s.max = 10;
  std::vector<float> seen;
  s.add_listener([&](float v) { seen.push_back(v); });
  scene.load();
  s.set_value(3);
  s.set_value(3);
  s.set_value(12);   // clamps to 10
  s.set_value(100);  // still 10: no change
  s.set_value(5, false);
  EXPECT_EQ(seen, (std::vector<float>{3, 10}));
  EXPECT_FLOAT_EQ(s.value(), 5);
}

TEST_F(WidgetScene, SliderPlacesFillAndHandleAndFollowsThePointer) {
  Object& o = ui("slider", {400, 40});  // x from 760 to 1160
  o.add<Image>();
  Object& fill = ui("fill", {0, 0}, {0, 0}, &o);
  Object& handle = ui("handle", {20, 0}, {0, 0}, &o);
  auto& s = o.add<Slider>();
  s.min = 0;
  s.max = 100;
  s.fill_rect = &fill;
  s.handle_rect = &handle;
  scene.load();
  s.set_value(25);
  EXPECT_FLOAT_EQ(fill.rect().anchor_max.x, 0.25f);
  EXPECT_FLOAT_EQ(handle.rect().anchor_min.x, 0.25f);
  EXPECT_FLOAT_EQ(fill.size().x, 100);

  pointer(PointerEvent::Kind::Down, 760 + 300, 540);
  EXPECT_NEAR(s.value(), 75, 1e-3);
  pointer(PointerEvent::Kind::Move, 760 + 100, 540);  // a drag
  EXPECT_NEAR(s.value(), 25, 1e-3);
  pointer(PointerEvent::Kind::Move, 2000, 540);  // past the end
  EXPECT_FLOAT_EQ(s.value(), 100);
  pointer(PointerEvent::Kind::Up, 2000, 540);

  s.interactable = false;
  pointer(PointerEvent::Kind::Down, 760 + 200, 540);
  pointer(PointerEvent::Kind::Up, 760 + 200, 540);
  EXPECT_FLOAT_EQ(s.value(), 100);
}

TEST_F(WidgetScene, SliderTweenFiresHandlersEveryFrame) {
  Object& o = ui("slider", {400, 40});
  auto& s = o.add<Slider>();
  s.max = 100;
  std::vector<float> seen;
  s.add_listener([&](float v) { seen.push_back(v); });
  scene.load();
  tween_value(s, 100, 1.0f);
  frames(30);
  ASSERT_EQ(seen.size(), 30u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_GT(seen.back(), 50);  // out-quad is past half way at half time
  frames(40);
  EXPECT_FLOAT_EQ(s.value(), 100);
  EXPECT_FLOAT_EQ(seen.back(), 100);
  EXPECT_LE(seen.size(), 61u);
}

TEST_F(WidgetScene, SliderCloneRemapsItsRects) {
  Object& o = ui("slider", {400, 40});
  Object& fill = ui("fill", {0, 0}, {0, 0}, &o);
  auto& s = o.add<Slider>();
  s.max = 10;
  s.fill_rect = &fill;
  s.add_listener([](float) {});
  scene.load();
  s.set_value(4);
  Object& copy = o.clone_into(scene.canvas());
  auto* c = copy.get<Slider>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fill_rect, copy.find("fill"));
  EXPECT_FLOAT_EQ(c->value(), 4);
  EXPECT_TRUE(c->handlers.empty());
  c->set_value(10);
  EXPECT_FLOAT_EQ(copy.find("fill")->rect().anchor_max.x, 1);
  EXPECT_FLOAT_EQ(fill.rect().anchor_max.x, 0.4f);
}

// ---- Scrollbar ----

TEST_F(WidgetScene, ScrollbarClampsPlacesHandleAndNotifiesOnChange) {
  Object& o = ui("bar", {20, 400});
  Object& h = ui("handle", {0, 0}, {0, 0}, &o);
  auto& b = o.add<Scrollbar>();
  b.size = 0.2f;
  b.handle_rect = &h;
  int calls = 0;
  b.add_listener([&](float) { ++calls; });
  scene.load();
  b.set_value(0.5f);
  EXPECT_FLOAT_EQ(h.rect().anchor_min.y, 0.4f);
  EXPECT_FLOAT_EQ(h.rect().anchor_max.y, 0.6f);
  b.set_value(3);
  EXPECT_FLOAT_EQ(b.value(), 1);
  b.set_value(1);
  b.set_value(-1);
  EXPECT_FLOAT_EQ(b.value(), 0);
  EXPECT_EQ(calls, 3);
}

// ---- InputField ----

class InputScene : public WidgetScene {
 protected:
  InputField* field = nullptr;
  Text* shown = nullptr;
  Text* hint = nullptr;
  void SetUp() override {
    Object& o = ui("input", {400, 60});
    o.add<Image>();
    Object& t = ui("Text", {400, 60}, {0, 0}, &o);
    Object& p = ui("Placeholder", {400, 60}, {0, 0}, &o);
    shown = &t.add<Text>();
    hint = &p.add<Text>();
    hint->text = "请输入";
    field = &o.add<InputField>();
    field->text_component = shown;
    field->placeholder = hint;
    scene.load();
  }
};

TEST_F(InputScene, PlaceholderShowsOnlyWhileEmpty) {
  EXPECT_TRUE(hint->enabled());
  field->set_text("穹舟");
  EXPECT_FALSE(hint->enabled());
  EXPECT_EQ(shown->text, "穹舟");
  field->set_text("");
  EXPECT_TRUE(hint->enabled());
  EXPECT_EQ(shown->text, "");
}

TEST_F(InputScene, ContentTypesAndLimitFilterTheText) {
  struct Case {
    InputField::Content content;
    int limit;
    bool multiline;
    std::string in, want;
  } cases[] = {
      {InputField::Content::Standard, 0, false, "a\nb\tc", "abc"},
      {InputField::Content::Standard, 0, true, "a\nb", "a\nb"},
      {InputField::Content::Integer, 0, false, "a-12-3.4", "-1234"},
      {InputField::Content::Decimal, 0, false, "1.2.3", "1.23"},
      {InputField::Content::Decimal, 0, false, "-.5x", "-.5"},
      {InputField::Content::Integer, 0, false, "九十", ""},
      // the limit holds what the user adds, not what code sets (a longer stored value stays whole)
      {InputField::Content::Standard, 3, false, "穹舟终端", "穹舟终端"},
      {InputField::Content::Integer, 2, false, "12a345", "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    field->content = c.content;
    field->character_limit = c.limit;
    field->multiline = c.multiline;
    field->set_text(c.in);
    EXPECT_EQ(field->text(), c.want);
  }
}

TEST_F(InputScene, ChangeHandlersRunOnlyWhenTheTextDiffers) {
  std::vector<std::string> seen;
  field->changed.push_back([&](const std::string& s) { seen.push_back(s); });
  field->set_text("abc");
  field->set_text("abc");
  field->content = InputField::Content::Integer;
  field->set_text("x");  // filtered to empty
  field->set_text("y");  // still empty
  EXPECT_EQ(seen, (std::vector<std::string>{"abc", ""}));
}

TEST_F(InputScene, TypingGoesToTheFocusedFieldAndEnterEndsTheEdit) {
  std::vector<std::string> ended;
  field->end_edit.push_back([&](const std::string& s) { ended.push_back(s); });
  scene.push_text("ignored");  // nothing focused yet
  frames();
  EXPECT_EQ(field->text(), "");

  tap(960, 540);
  ASSERT_TRUE(field->focused());
  scene.push_text("穹舟");
  scene.push_text("ab");
  frames();
  EXPECT_EQ(field->text(), "穹舟ab");
  scene.push_key({Key::Backspace});
  scene.push_key({Key::Backspace});
  scene.push_key({Key::Backspace});
  frames();
  EXPECT_EQ(field->text(), "穹");
  EXPECT_FALSE(hint->enabled());
  scene.push_key({Key::Enter});
  frames();
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(ended, (std::vector<std::string>{"穹"}));
  scene.push_text("x");
  frames();
  EXPECT_EQ(field->text(), "穹");
}

// ---- ScrollView ----

class ScrollScene : public WidgetScene {
 protected:
  ScrollView* view = nullptr;
  Object* content = nullptr;
  std::vector<std::string> log;
  // A 400 × 400 view at the canvas centre over content 1000 high, pinned at its top.
  void SetUp() override {
    Object& v = ui("Scroll View", {400, 400});
    v.add<Image>();
    view = &v.add<ScrollView>();
    Object& vp = ui("Viewport", {0, 0}, {0, 0}, &v);
    vp.stretch();
    Object& c = ui("Content", {0, 1000}, {0, 0}, &vp);
    c.set_anchors({0, 1}, {1, 1});
    c.set_pivot({0.5f, 1});
    c.rect().size_delta = {0, 1000};
    view->viewport = &vp;
    view->content = &c;
    content = &c;
    view->begin_drag.push_back([this](const Component::Pointer&) { log.push_back("begin"); });
    view->end_drag.push_back([this](const Component::Pointer&) { log.push_back("end"); });
    scene.load();
  }
  float y() const { return content->anchored_position().y; }
};

TEST_F(ScrollScene, DragMovesTheContentAndCallsHandlers) {
  pointer(PointerEvent::Kind::Down, 960, 540);
  pointer(PointerEvent::Kind::Move, 960, 560);
  EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
  EXPECT_TRUE(view->is_dragging());
  EXPECT_FLOAT_EQ(y(), 20);
  pointer(PointerEvent::Kind::Move, 960, 700);
  EXPECT_FLOAT_EQ(y(), 160);
  pointer(PointerEvent::Kind::Move, 990, 700);  // horizontal movement is off
  EXPECT_FLOAT_EQ(content->anchored_position().x, 0);
  pointer(PointerEvent::Kind::Up, 990, 700);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
  EXPECT_FALSE(view->is_dragging());
}

TEST_F(ScrollScene, PulledPastTheLimitItStretchesAndSpringsBack) {
  pointer(PointerEvent::Kind::Down, 960, 540);
  pointer(PointerEvent::Kind::Move, 960, 440);  // pulls the top down, past the limit
  EXPECT_LT(y(), 0);
  EXPECT_GT(y(), -100);  // less than the pointer moved
  pointer(PointerEvent::Kind::Up, 960, 440);
  float released = y();
  frames(6);
  EXPECT_GT(y(), released);
  frames(18);  // 0.4 s after release
  EXPECT_NEAR(y(), 0, 1.0f);
  frames(60);
  EXPECT_NEAR(y(), 0, 0.01f);
}

TEST_F(ScrollScene, FlingGlidesOnAfterRelease) {
  pointer(PointerEvent::Kind::Down, 960, 400);
  for (int i = 1; i <= 5; ++i) pointer(PointerEvent::Kind::Move, 960, 400 + 30.0f * i);
  pointer(PointerEvent::Kind::Up, 960, 550);
  float released = y();
  EXPECT_GT(view->velocity().y, 0);
  frames(10);
  EXPECT_GT(y(), released + 10);
  frames(600);
  EXPECT_EQ(view->velocity(), Vec2(0, 0));
  EXPECT_LE(y(), 600.01f);  // never left past the bottom end
}

TEST_F(ScrollScene, NormalizedPositionAndLinkedBar) {
  EXPECT_FLOAT_EQ(view->vertical_normalized(), 1);
  view->set_vertical_normalized(0);
  EXPECT_FLOAT_EQ(y(), 600);
  EXPECT_FLOAT_EQ(view->vertical_normalized(), 0);
  view->set_vertical_normalized(0.5f);
  EXPECT_FLOAT_EQ(y(), 300);

  Object& b = ui("Scrollbar Vertical", {20, 400}, {210, 0}, &view->object());
  auto& bar = b.add<Scrollbar>();
  view->vertical_bar = &bar;
  frames();
  EXPECT_FLOAT_EQ(bar.value(), 0.5f);
  EXPECT_NEAR(bar.size, 0.4f, 1e-5);
  bar.set_value(0);  // the end
  EXPECT_FLOAT_EQ(y(), 600);
  bar.set_value(1);
  EXPECT_FLOAT_EQ(y(), 0);
  frames();
  EXPECT_FLOAT_EQ(bar.value(), 1);
}

TEST_F(ScrollScene, ShortContentStaysAtTheTop) {
  content->rect().size_delta = {0, 100};
  EXPECT_FLOAT_EQ(view->vertical_normalized(), 1);
  view->set_vertical_normalized(0);
  EXPECT_FLOAT_EQ(y(), 0);
  frames(5);
  EXPECT_FLOAT_EQ(y(), 0);
}

// ---- layouts ----

TEST_F(WidgetScene, GridPlacesCellsLeftToRightTopToBottom) {
  Object& g = ui("grid", {350, 300});
  g.set_pivot({0, 1});
  auto& grid = g.add<GridLayout>();
  grid.cell_size = {100, 50};
  grid.spacing = {10, 5};
  for (int i = 0; i < 5; ++i) ui("cell" + std::to_string(i), {10, 10}, {0, 0}, &g);
  Object* hidden = &ui("hidden", {10, 10}, {0, 0}, &g);
  hidden->set_active(false);
  scene.load();
  frames();
  Vec3 top_left = g.position() ;  // the pivot is the top-left corner
  struct Want {
    int i;
    float x, y;
  } wants[] = {{0, 0, 0}, {1, 110, 0}, {2, 220, 0}, {3, 0, 55}, {4, 110, 55}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.i);
    Object* c = g.child(static_cast<size_t>(w.i));
    Vec3 corners[4];
    c->world_corners(corners);  // [1] is the top-left
    EXPECT_NEAR(corners[1].x - top_left.x, w.x, 1e-3);
    EXPECT_NEAR(top_left.y - corners[1].y, w.y, 1e-3);
    EXPECT_EQ(c->size(), Vec2(100, 50));
  }
  EXPECT_EQ(g.size(), Vec2(350, 300));  // a flowing grid keeps its size

  grid.horizontal_flow = false;  // one row, as pagers use
  frames();
  EXPECT_FLOAT_EQ(g.size().x, 5 * 110 - 10);
  Vec3 corners[4];
  g.child(4)->world_corners(corners);
  EXPECT_NEAR(corners[1].x - top_left.x, 440, 1e-3);
}

TEST_F(WidgetScene, VerticalLayoutStacksByPreferredHeight) {
  Object& col = ui("Content", {300, 10});
  col.set_pivot({0.5f, 1});
  auto& vl = col.add<VerticalLayout>();
  vl.spacing = 10;
  vl.pad_top = 5;
  vl.pad_bottom = 7;
  vl.pad_left = 20;
  vl.pad_right = 20;
  ui("fixed", {50, 40}, {0, 0}, &col);
  Object& bubble = ui("bubble", {50, 10}, {0, 0}, &col);
  auto& t = bubble.add<Text>();
  t.text = "一条很长的消息，会在气泡里折成好几行，所以气泡要长高才放得下它的全部文字。";
  t.font_size = 30;
  scene.load();
  frames();
  float text_h = t.preferred_size(260).y;
  EXPECT_GT(text_h, 35);  // wraps to several lines at 260 wide
  EXPECT_EQ(col.child(0)->size(), Vec2(260, 40));
  EXPECT_FLOAT_EQ(bubble.size().x, 260);
  EXPECT_FLOAT_EQ(bubble.size().y, text_h);
  EXPECT_FLOAT_EQ(col.size().y, 5 + 40 + 10 + text_h + 7);
  EXPECT_FLOAT_EQ(vl.preferred_height(), col.size().y);
  Vec3 a[4], b[4];
  col.child(0)->world_corners(a);
  bubble.world_corners(b);
  EXPECT_NEAR(a[0].y - b[1].y, 10, 1e-3);  // the gap between them
  Vec3 top[4];
  col.world_corners(top);
  EXPECT_NEAR(top[1].y - a[1].y, 5, 1e-3);
  EXPECT_NEAR(a[1].x - top[1].x, 20, 1e-3);
}

TEST_F(WidgetScene, SizeFitterWrapsAtItsMaximumWidth) {
  Object& o = ui("label", {10, 10});
  auto& t = o.add<Text>();
  t.text = "短";
  auto& f = o.add<SizeFitter>();
  f.max_width = 200;
  f.padding = {4, 2};
  scene.load();
  frames();
  EXPECT_NEAR(o.size().x, t.preferred_width() + 8, 1e-3);
  t.text = "这是一段超过两百单位宽度的文字，它必须折行才能放下。";
  frames();
  EXPECT_LE(o.size().x, 200.001f);
  EXPECT_NEAR(o.size().y, t.preferred_size(o.size().x - 8).y + 4, 1e-3);
  EXPECT_GT(o.size().y, t.preferred_size(0).y + 4);
}

// ---- typing effect ----

TEST_F(WidgetScene, TypingTweenRevealsCodePoints) {
  Object& o = ui("t", {400, 60});
  auto& t = o.add<Text>();
  scene.load();
  struct Case {
    std::string from, to;
    int frame;  // of 48 (0.8 s, linear): k = floor(frame / 48 × code points of `to`)
    std::string want;
  } cases[] = {
      {"", "穹舟个人数据终端", 27, "穹舟个人"},
      {"", "穹舟个人数据终端", 3, ""},
      {"ABCDEFGH", "穹舟个人数据终端", 15, "穹舟CDEFGH"},
      {"穹舟个人数据终端", "穹舟个人数据终端", 27, "穹舟个人数据终端"},
      {"旧", "新的文字", 40, "新的文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + " @" + std::to_string(c.frame));
    t.text = c.from;
    tween_text(t, c.to, 0.8f).ease(Ease::Linear);
    frames(c.frame);
    EXPECT_EQ(t.text, c.want);
    frames(48);
    EXPECT_EQ(t.text, c.to);
  }
}

TEST_F(WidgetScene, TypingKeepsRichTextTagsWhole) {
  Object& o = ui("t", {400, 60});
  auto& t = o.add<Text>();
  scene.load();
  const std::string to = "<color=#ff0000>警告</color>：能源不足";
  // the tag, 警, 告, the closing tag, ：, 能, 源, 不, 足
  const std::vector<std::string> whole = {"",
                                          "<color=#ff0000>",
                                          "<color=#ff0000>警",
                                          "<color=#ff0000>警告",
                                          "<color=#ff0000>警告</color>",
                                          "<color=#ff0000>警告</color>：",
                                          "<color=#ff0000>警告</color>：能",
                                          "<color=#ff0000>警告</color>：能源",
                                          "<color=#ff0000>警告</color>：能源不",
                                          to};
  tween_text(t, to, 0.9f).ease(Ease::Linear);
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) {
    frames();
    SCOPED_TRACE(i);
    ASSERT_NE(std::find(whole.begin(), whole.end(), t.text), whole.end()) << t.text;
    seen.insert(t.text);
  }
  EXPECT_EQ(t.text, to);
  EXPECT_EQ(seen.size(), whole.size());  // every state is shown for a frame at least
}

TEST_F(WidgetScene, TypingOntoItselfNeverChangesTheText) {
  Object& o = ui("t", {400, 60});
  auto& t = o.add<Text>();
  t.text = "<color=#ff0000>警告</color>：能源不足";
  scene.load();
  std::string start = t.text;
  tween_text(t, start, 0.5f);
  for (int i = 0; i < 40; ++i) {
    frames();
    ASSERT_EQ(t.text, start);
  }
}

TEST_F(WidgetScene, ColourAlphaAndFillTweensReachTheirTargets) {
  Object& o = ui("img", {100, 100});
  auto& img = o.add<Image>();
  img.kind = Image::Kind::FilledHorizontal;
  img.fill = 0;
  auto& grp = o.add<CanvasGroup>();
  scene.load();
  tween_color(img, Color{0, 0.5f, 1, 1}, 0.5f);
  tween_fill(img, 2.0f, 0.5f);  // past 1: full
  tween_alpha(grp, 0, 0.5f);
  frames(15);
  EXPECT_GT(img.fill, 0);
  EXPECT_LT(img.fill, 1);
  frames(20);
  EXPECT_EQ(img.color, (Color{0, 0.5f, 1, 1}));
  EXPECT_FLOAT_EQ(img.fill, 1);
  EXPECT_FLOAT_EQ(grp.alpha, 0);
}

// ---- assets ----

class AssetsTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qz_assets_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "pictures");
    Pixels px;
    px.w = 3;
    px.h = 2;
    px.rgba.assign(3 * 2 * 4, 200);
    ASSERT_TRUE(write_png((dir / "pictures" / "logo.png").string(), px));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(AssetsTest, SpritesByNameAreCachedAndDecodedOnUse) {
  Assets a(dir.string());
  auto s = a.sprite("logo");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(a.sprite("logo"), s);
  EXPECT_EQ(s->pixels, nullptr);
  ASSERT_NE(s->get_pixels(), nullptr);
  EXPECT_EQ(s->w, 3);
  EXPECT_EQ(s->h, 2);

  auto missing = a.sprite("nothing_here");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->get_pixels(), nullptr);
  EXPECT_EQ(a.sprite(""), nullptr);
}

TEST_F(AssetsTest, SpriteFromFileIsNullForBadFilesAndCreatesNothing) {
  Assets a(dir.string());
  auto good = a.sprite_from_file((dir / "pictures" / "logo.png").string());
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE(good->from_file);
  EXPECT_EQ(good->w, 3);
  Image img;
  img.set_sprite(good);
  EXPECT_EQ(img.picture_name(), (dir / "pictures" / "logo.png").string());

  std::string absent = (dir / "absent.png").string();
  EXPECT_EQ(a.sprite_from_file(absent), nullptr);
  EXPECT_FALSE(std::filesystem::exists(absent));
  std::filesystem::path junk = dir / "junk.jpg";
  { std::FILE* f = std::fopen(junk.c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
  EXPECT_EQ(a.sprite_from_file(junk.string()), nullptr);
  EXPECT_EQ(a.sprite_from_file(dir.string()), nullptr);  // a folder
}

// The page sends some pictures after its first frame: a listed name is a sprite with its path
// that draws nothing, then its picture from the draw after it arrived; an unlisted missing name
// stays without a path, and a listed name that arrived before it was asked for is there at once.
TEST_F(AssetsTest, ListedPicturesArriveLater) {
  {
    std::ofstream list(dir / "pictures" / "later.txt");
    list << "map\nplanet\r\n../secret\n\n";
  }
  Pixels px;
  px.w = 4;
  px.h = 4;
  px.rgba.assign(4 * 4 * 4, 90);
  Assets a(dir.string());
  EXPECT_TRUE(a.picture_pending("map"));
  EXPECT_TRUE(a.picture_pending("planet"));
  EXPECT_FALSE(a.picture_pending("../secret"));

  auto map = a.sprite("map");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->path, (dir / "pictures" / "map.png").string());
  EXPECT_EQ(map->get_pixels(), nullptr);  // not there yet
  EXPECT_EQ(map->get_pixels(), nullptr);
  ASSERT_TRUE(write_png((dir / "pictures" / "map.png").string(), px));
  EXPECT_EQ(map->get_pixels(), nullptr);  // there, but not announced: not tried again each frame
  EXPECT_TRUE(a.picture_arrived("map"));
  EXPECT_FALSE(a.picture_pending("map"));
  ASSERT_NE(map->get_pixels(), nullptr);
  EXPECT_EQ(map->w, 4);
  EXPECT_EQ(a.sprite("map"), map);
  EXPECT_FALSE(a.picture_arrived("map"));  // once

  ASSERT_TRUE(write_png((dir / "pictures" / "planet.png").string(), px));
  EXPECT_TRUE(a.picture_arrived("planet"));
  ASSERT_NE(a.sprite("planet")->get_pixels(), nullptr);

  EXPECT_FALSE(a.picture_arrived("nothing_here"));
  EXPECT_TRUE(a.sprite("nothing_here")->path.empty());
}

// On screen: a picture on its way draws nothing (not a plain box), then itself once it arrived.
TEST_F(AssetsTest, APictureOnItsWayIsDrawnWhenItArrives) {
  { std::ofstream(dir / "pictures" / "later.txt") << "archive_0\n"; }
  Assets a(dir.string());
  Services services;
  services.assets = &a;
  Scene scene(services);
  scene.set_screen_size(400, 300);
  Object& o = scene.canvas().add_child("pic");
  o.rect().size_delta = Vec2(200, 100);
  auto& img = o.add<Image>();  // solid, as the archive's picture is
  img.sprite = a.sprite("archive_0");
  scene.load();
  auto textured = [](const DrawList& dl) {
    for (const DrawCmd& c : dl.commands())
      if (c.texture && c.texture->w == 4) return true;
    return false;
  };
  DrawList dl;
  build_draw_list(scene, dl);
  EXPECT_FALSE(textured(dl));
  for (const Vertex& v : dl.vertices()) EXPECT_NE(v.rgba, rgba(255, 255, 255, 255)) << "a plain box in its place";

  Pixels px;
  px.w = 4;
  px.h = 4;
  px.rgba.assign(4 * 4 * 4, 120);
  ASSERT_TRUE(write_png((dir / "pictures" / "archive_0.png").string(), px));
  ASSERT_TRUE(a.picture_arrived("archive_0"));
  build_draw_list(scene, dl);
  EXPECT_TRUE(textured(dl));
}

}  // namespace
}  // namespace qz
