// Layout of the settings form: two columns of labelled rows inside one framed scroll view, the
// save and quit buttons under it, and the quit confirmation on top.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "shell/hud_kit.hpp"
#include "shell/shell_view.hpp"
#include "profile/profile_rows.hpp"
#include "profile/settings_form.hpp"
#include "profile/views.hpp"
#include "shell/department_tint.hpp"
#include "shell/menu_reach.hpp"

namespace qz {
namespace {

constexpr float kColW = 800, kRowH = 70, kRowGap = 4, kLabelW = 230;

struct RowInfo {
  const char* name;
  const char* label;
  const char* latin;
};

// The row object with its caption; widgets go at the returned widget position (row-centred).
Object& row_at(Object& panel, const RowInfo& r, int col, int line) {
  Object& row = hud::node(panel, r.name,
                        hud::top_left({kColW, kRowH}, {col * (kColW + 60), line * (kRowH + kRowGap)}));
  hud::text(row, "label", r.label, hud::top_left({kLabelW, 34}, {10, 6}), 28).wrap = false;
  auto& lat = hud::text(row, "latin", r.latin, hud::top_left({kLabelW, 20}, {10, 42}), 15,
                       TextAlign::Left, hud::kDim);
  lat.monospace_hint = true;
  lat.wrap = false;
  return row;
}

Vec2 widget_pos() { return {kLabelW / 2 + 10, 0}; }
Vec2 widget_size() { return {kColW - kLabelW - 20, 56}; }

}  // namespace

void build_settings(Object& screen) {
  screen.stretch();
  auto& tint = screen.add<DepartmentTint>();
  auto& ui = screen.add<SettingsForm>();
  screen.add<TabScope>();  // Tab runs through the whole form: fields, toggles, slider, 保存设置

  Object& head = hud::title(screen, "header", "系统设置", "SETTINGS // PROFILE EDITOR",
                           hud::top_left({640, 84}, {110, 40}));

  Image& frame = hud::panel(screen, "form", hud::centered({1760, 800}, {0, -30}));
  frame.raycast = false;
  auto& accent = hud::rule(frame.object(), "accent", hud::top_left({1760, 6}, {0, 0}));
  accent.color.a = 1.0f;
  std::vector<Image*> tinted = {&accent};
  if (Object* rule = head.find("rule"))
    if (auto* r = rule->get<Image>()) tinted.push_back(r);
  tint._imgColors = tinted;

  // the scroll view sits directly below the screen object, at the path the controller uses
  Object& view = hud::node(screen, "Scroll View", hud::centered({1700, 744}, {0, -30}));
  Object& viewport = hud::fill(view, "Viewport");
  viewport.add<RectMask>();
  auto& vpImg = viewport.add<Image>();
  vpImg.color = Color{0, 0, 0, 0.01f};  // catches drags between rows
  const int lines = 10;
  const float contentH = lines * (kRowH + kRowGap);
  Object& content = hud::node(viewport, "Content", hud::Place{{1700, contentH}, {0, 0}, {0, 1}, {0, 1}});
  Object& panel = hud::fill(content, "Panel", 20, 0, 0, 0);
  auto& sv = view.add<ScrollView>();
  sv.viewport = &viewport;
  sv.content = &content;
  sv.horizontal = false;

  // the rows column by column, top down, so that Tab runs down the left column first
  std::vector<const ProfileRow*> rows;
  for (const ProfileRow& r : profile_rows()) rows.push_back(&r);
  std::stable_sort(rows.begin(), rows.end(), [](const ProfileRow* a, const ProfileRow* b) {
    return std::pair(a->column, a->line) < std::pair(b->column, b->line);
  });
  for (const ProfileRow* r : rows) {
    Object& row = row_at(panel, {r->row, r->label, r->latin}, r->column, r->line);
    InputField& f = hud::input(row, "InputField", std::string("请输入") + r->label, widget_pos(), widget_size());
    f.typed_content = r->typed_content();
  }

  // department: three toggles in one group, named after the departments
  Object& dept = row_at(panel, {"IDtype", "部门类别", "DEPARTMENT"}, 1, 7);
  auto& group = dept.add<ToggleGroup>();
  const char* depts[] = {"技术部", "工程部", "安全部"};
  for (int i = 0; i < 3; ++i) {
    Toggle& t = hud::toggle(dept, depts[i], depts[i], {kLabelW / 2 + 10 - 190 + i * 190.0f, 0},
                            {180, 50}, false);
    t.set_group(&group);
    t.tab_stop = true;
  }

  // side-menu position, across the canvas width less the menu's own (wider screens reach further)
  Object& sr = row_at(panel, {"screenValue", "菜单位置", "MENU POSITION"}, 1, 8);
  Slider& slider = hud::slider(sr, "Slider", {kLabelW / 2 + 10 - 60, 0}, {kColW - kLabelW - 140, 28},
                               0, Scene::kCanvasW - kMenuWidth, 0);
  slider.object().add<MenuReach>();
  slider.tab_stop = true;
  auto& readout = hud::text(sr, "value", "0", hud::top_right({100, 40}, {10, 16}), 24, TextAlign::Right, hud::kCyan);
  readout.monospace_hint = true;
  Text* ro = &readout;
  Slider* sl = &slider;
  slider.add_listener([ro, sl](float) {
    ro->text = fmt::format("{:.0f}", sl->value());
  });

  auto& note = hud::text(panel, "note", "修改后点击“保存设置”生效；菜单位置拖动即时预览。",
                        hud::top_left({800, 40}, {kColW + 70, 9 * (kRowH + kRowGap) + 18}), 22,
                        TextAlign::Left, hud::kDim);
  note.wrap = false;

  hud::button(screen, "btn_save", "保存设置", hud::centered({300, 76}, {720, -482}), 30).tab_stop = true;
  hud::button(screen, "btn_quit", "退出终端", hud::centered({300, 76}, {-700, -482}), 30, hud::kWarn);

  // the quit confirmation covers the form over a dimmed screen; Esc is its 取消
  build_quit_question(screen, "quit alert");

  (void)ui;
}

}  // namespace qz
