// Layout of the home screen: the identity card in the middle of the canvas, the card button at
// its foot and the folded pop-up above everything.
#include "shell/hud_kit.hpp"
#include "shell/panel_dim.hpp"
#include "profile/home_screen.hpp"
#include "profile/views.hpp"
#include "shell/department_tint.hpp"

namespace qz {
namespace {

// A caption over a value; returns the value text, which the controller types in.
Text& card_row(Object& parent, const std::string& key, const std::string& label,
               const std::string& latin, Vec2 at, float width, float value_size = 40) {
  Object& row = hud::node(parent, "row_" + key, hud::top_left({width, 96}, at));
  auto& cap = hud::text(row, "label", label + "  " + latin, hud::top_left({width, 28}, {0, 0}), 20,
                       TextAlign::Left, hud::kDim);
  cap.wrap = false;
  auto& val = hud::text(row, key, "", hud::top_left({width, 56}, {0, 30}), value_size);
  val.wrap = false;
  hud::rule(row, "rule", hud::top_left({width, 1}, {0, 92}), Color{hud::kCyan.r, hud::kCyan.g, hud::kCyan.b, 0.35f});
  return val;
}

}  // namespace

void build_home(Object& screen) {
  screen.stretch();
  auto& ui = screen.add<HomeScreen>();

  Image& card = hud::panel(screen, "card", hud::centered({1440, 780}, {20, -40}));
  card.raycast = false;
  Object& c = card.object();
  // the department tint sits on the accents of the card frame
  auto& bar = hud::rule(c, "accent", hud::top_left({1440, 6}, {0, 0}));
  auto& strip = hud::rule(c, "strip", hud::top_left({6, 780}, {0, 0}));
  auto& seal = hud::rule(c, "seal", hud::top_right({120, 6}, {40, 146}));
  bar.color.a = strip.color.a = seal.color.a = 1.0f;
  c.add<DepartmentTint>()._imgColors = {&bar, &strip, &seal};

  auto& title = hud::text(c, "text_title", "", hud::top_left({1000, 64}, {60, 40}), 50);
  title.wrap = false;
  auto& cap = hud::text(c, "caption", "IDENTITY CARD // 身份信息", hud::top_left({700, 28}, {62, 108}), 20,
                       TextAlign::Left, hud::kCyan);
  cap.monospace_hint = true;
  auto& serial = hud::text(c, "serial", "QZ-PDT / ID", hud::top_right({300, 28}, {40, 108}), 20,
                          TextAlign::Right, hud::kDim);
  serial.monospace_hint = true;

  const float col1 = 60, col2 = 520, col3 = 980, top = 170, step = 112;
  Text& name = card_row(c, "text_name", "姓名", "NAME", {col1, top}, 400, 48);
  Text& sex = card_row(c, "text_sex", "性别", "SEX", {col2, top}, 400);
  Text& age = card_row(c, "text_age", "年龄", "AGE", {col3, top}, 400);
  Text& work = card_row(c, "text_work", "职业", "OCCUPATION", {col1, top + step}, 860);
  Text& blood = card_row(c, "text_blood", "血型", "BLOOD", {col3, top + step}, 400);
  Text& height = card_row(c, "text_height", "身高", "HEIGHT", {col1, top + 2 * step}, 400);
  Text& body = card_row(c, "text_body", "体重", "WEIGHT", {col2, top + 2 * step}, 400);
  Text& id = card_row(c, "text_userID", "身份编号", "ID NUMBER", {col1, top + 3 * step}, 1320);
  id.monospace_hint = true;
  Text& money = card_row(c, "text_money", "积分", "POINTS", {col1, top + 4 * step}, 400, 44);
  money.color = hud::kCyan;
  money.monospace_hint = true;
  Text& date = card_row(c, "text_moneyDate", "积分日期", "POINTS DATE", {col2, top + 4 * step}, 400);
  date.monospace_hint = true;

  // on the card's foot; a direct child of the screen, where the controller looks for it
  hud::button(screen, "btn_IDCard", "工作证", hud::centered({340, 84}, {510, -338}), 34);

  // the card pop-up, unfolded horizontally by the card button
  const Vec2 popS{1000, 420};
  hud::Dialog popD = hud::dialog(screen, "alert-idcard", "身份核验中", "VERIFYING IDENTITY // OPENING WORK BADGE",
                                 popS, {20, -20});
  popD.backdrop->get<PanelDim>()->takes_keys = false;  // the screen answers its own keys
  Object& p = *popD.panel;
  p.set_local_scale(Vec3(0, 1, 1));
  if (Object* rule = p.find("header/rule"))
    if (auto* r = rule->get<Image>()) p.add<DepartmentTint>()._imgColors = {r};  // the department's accent
  hud::text(p, "status", "正在核对持有人身份，随后打开工作证。", hud::top_left({912, 50}, {44, 190}), 30,
            TextAlign::Center, hud::kDim);
  hud::gauge(p, "gauge", hud::centered({800, 24}, {0, -110}), 1.0f);

  ui.bind("text_name", &name.object());
  ui.bind("text_sex", &sex.object());
  ui.bind("text_age", &age.object());
  ui.bind("text_work", &work.object());
  ui.bind("text_height", &height.object());
  ui.bind("text_blood", &blood.object());
  ui.bind("text_body", &body.object());
  ui.bind("text_userID", &id.object());
  ui.bind("text_money", &money.object());
  ui.bind("text_moneyDate", &date.object());
  ui.bind("text_title", &title.object());
}

}  // namespace qz
