// Panels over the screens: drawing order, the backdrop that takes the input, the place of the
// floating 通知 button, texts that must not pin the menu to one side.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/ui/widgets.hpp"
#include "profile/residence_lottery.hpp"
#include "shell/panel_dim.hpp"
#include "shell/shell_view.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::Terminal;

struct Box {
  Vec2 lo, hi;
  bool overlaps(const Box& o) const {
    return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y;
  }
};

Box box_of(const Object& o) {
  Vec3 c[4];
  o.world_corners(c);
  Box b{Vec2(1e9f), Vec2(-1e9f)};
  for (auto& p : c) {
    b.lo = glm::min(b.lo, Vec2(p));
    b.hi = glm::max(b.hi, Vec2(p));
  }
  return b;
}

Vec2 centre_px(Scene& s, const Object& o) {
  Box b = box_of(o);
  return s.canvas_to_screen((b.lo + b.hi) * 0.5f);
}

// The object whose component the pointer would reach at the centre of `o`.
Object* hit_at(Terminal& t, const Object& o) {
  Component* c = t.scene->ui_hit(centre_px(*t.scene, o));
  return c ? &c->object() : nullptr;
}

TEST(Panels, TheAboutPanelTakesTheInputOfEverythingBehindIt) {
  Terminal t;
  Object* menuBtn = t.ui->menu_button;
  EXPECT_EQ(hit_at(t, *menuBtn), menuBtn);  // before it opens
  t.run(3.0);
  Object* dim = t.router().find("aboutDim");
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(hit_at(t, *menuBtn), dim);
  EXPECT_TRUE(t.ui->gameInfoAboutUI->is_ancestor_of(hit_at(t, t.screen_at(12))));
  EXPECT_GT(dim->get<Image>()->color.a, 0.5f);
  // closed, it takes nothing
  t.ui->gameInfoAboutUI->set_active(false);
  EXPECT_EQ(hit_at(t, *menuBtn), menuBtn);
  t.frames(1);
  EXPECT_FLOAT_EQ(dim->get<Image>()->color.a, 0.0f);
}

TEST(Panels, TheNoticeOpensAboveTheAboutPanel) {
  Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  t.run(11.0);
  ASSERT_TRUE(t.ui->gameInfoAboutUI->active_in_scene());
  ASSERT_FLOAT_EQ(t.ui->alert->local_scale().x, 1.0f);
  for (Button* b : {t.ui->btn_alert_ok, t.ui->btn_alert_cancel}) {
    Object* hit = hit_at(t, b->object());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(b->object().is_ancestor_of(hit)) << hit->path();
  }
  // everything else, the about panel's close button included, is behind the notice's backdrop
  EXPECT_EQ(hit_at(t, *t.ui->gameInfoAboutUI->find("btn_close")), t.router().find("alertDim"));
}

// Every control of every screen, in the states a user sees, stays clear of the floating button;
// so does the 菜单 button wherever the settings put it.
TEST(Panels, TheFloatingNoticeButtonCoversNoControl) {
  Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  t.ui->btn_alert->object().set_local_scale(Vec3(1));
  t.frames(1);
  Box floating = box_of(t.ui->btn_alert->object());
  for (int size : {1080, 720}) {
    t.scene->set_screen_size(size * 16 / 9, size);
    Vec2 lo = t.scene->canvas_to_screen(floating.lo), hi = t.scene->canvas_to_screen(floating.hi);
    EXPECT_GE(lo.x, 0);
    EXPECT_GE(lo.y, 0);
    EXPECT_LE(hi.x, size * 16 / 9);
    EXPECT_LE(hi.y, size);
  }
  t.scene->set_screen_size(1920, 1080);
  for (float x : {0.0f, 300.0f, 900.0f, 1200.0f, 1290.0f, 1400.0f, 1670.0f}) {
    t.ui->ChangeScreenValue(x);
    EXPECT_FALSE(box_of(*t.ui->menu_button).overlaps(floating)) << "menu at " << x;
  }
  std::function<void(Object&, int)> check = [&](Object& o, int screen) {
    if (!o.active_in_scene()) return;
    for (auto& c : o.components())
      if (dynamic_cast<Selectable*>(c.get()) && o.is_ui()) {
        EXPECT_FALSE(box_of(o).overlaps(floating)) << "screen " << screen << ": " << o.path();
      }
    for (auto& ch : o.children()) check(*ch, screen);
  };
  for (int i = 0; i < 13; ++i) {
    t.ui->ChangeUI(0);  // the way out of 9
    t.ui->ChangeUI(i);
    t.run(4.0);  // past intros and first refreshes
    check(t.screen_at(i), i);
    if (i == 12)
      if (auto* l = t.screen_at(12).get<ResidenceLottery>()) {
        for (Object* page : {l->form_page, l->draw_page})
          if (page) page->set_active(true);
        check(t.screen_at(12), 12);
      }
  }
}

// Hover follows the mouse only: a finger never leaves a button looking hovered.
TEST(Panels, ButtonsShowHoverUnderTheMouseOnly) {
  Terminal t;
  Button* menu = t.ui->menu_button->get<Button>();
  ASSERT_NE(menu, nullptr);
  Vec2 at = centre_px(*t.scene, *t.ui->menu_button);
  float y = t.scene->screen_size().y - at.y;
  t.scene->push_pointer({PointerEvent::Kind::Move, 0, at.x, y});
  t.frames(1);
  EXPECT_TRUE(menu->hovered);
  EXPECT_EQ(t.scene->hovered(), menu);
  t.scene->push_pointer({PointerEvent::Kind::Move, 0, at.x + 400, y});
  t.frames(1);
  EXPECT_FALSE(menu->hovered);
  // a touch on it and off again
  t.scene->push_pointer({PointerEvent::Kind::Down, 3, at.x, y});
  t.frames(1);
  EXPECT_FALSE(menu->hovered);
  t.scene->push_pointer({PointerEvent::Kind::Up, 3, at.x, y});
  t.frames(1);
  EXPECT_FALSE(menu->hovered);
  t.ui->CloseMenu();  // the tap opened it
  t.run(0.6);
  // hidden under the mouse, it is no longer hovered
  t.scene->push_pointer({PointerEvent::Kind::Move, 0, at.x, y});
  t.frames(1);
  ASSERT_TRUE(menu->hovered);
  t.ui->menu_button->set_active(false);
  EXPECT_FALSE(menu->hovered);
  EXPECT_EQ(t.scene->hovered(), nullptr);
}

// The menu button may sit anywhere along the screen (a setting), so no text names its side.
TEST(Panels, AboutTextsDoNotPlaceTheMenuOnOneSide) {
  for (const std::string* s : {&about_info_text(), &about_page_text()}) {
    EXPECT_EQ(s->find("左侧"), std::string::npos) << *s;
    EXPECT_EQ(s->find("右侧"), std::string::npos) << *s;
  }
}

}  // namespace
}  // namespace qz
