#include "shell/shell_view.hpp"

#include <algorithm>
#include <cmath>

#include "shell/hud_kit.hpp"
#include "engine/ui/assets.hpp"
#include "shell/button_action.hpp"
#include "shell/department_tint.hpp"
#include "shell/panel_dim.hpp"
#include "shell/selected_while.hpp"
#include "engine/platform/device.hpp"

namespace qz {

const std::string& about_info_text() {
  static const std::string s =
      "型号：QZ-PDT 个人数据终端\n"
      "系统：穹舟个人数据终端\n"
      "接入：地下城公共数据网 / 730K 量子计算中枢\n\n"
      "功能：身份信息、系统设置、通讯、气象、行星发动机控制、倒计时、设备状态、工作证、导航、"
      "730K 启动授权、星球观测、档案、地下城入住抽签。\n\n"
      "提示：点击“菜单”按钮打开导航菜单；按钮的位置可在系统设置中调整。";
  return s;
}

const std::string& about_page_text() {
  static const std::string s =
      "穹舟个人数据终端随身记录持有人的身份、岗位与居住资格，并连接所在城市的气象与设备网络。\n\n"
      "全部个人资料只保存在本机，不上传任何服务器；气象数据来自公共气象服务。\n\n"
      "终端在运行期间保持屏幕常亮。获得地下城入住资格后，通知面板会引导您前往导航界面。";
  return s;
}

namespace {

Image* image_sprite(Object& o, const std::string& name) {
  auto& img = o.add<Image>();
  if (Assets* a = o.scene().services().assets) {
    img.sprite = a->sprite(name);
  } else {
    img.solid = false;  // no assets: draw nothing rather than a blank box
  }
  img.preserve_aspect = true;
  img.raycast = false;
  return &img;
}

void tint(Object& o, std::vector<Image*> images) { o.add<DepartmentTint>()._imgColors = std::move(images); }

}  // namespace

namespace {

// Follows the banner text: as wide as the text and as visible as it is.
class BannerPlate : public Component {
  QZ_COMPONENT(BannerPlate)
 public:
  BannerPlate(Text& text, Image& plate) : text_(text), plate_(plate) {}

 protected:
  void on_frame(float) override {
    float a = text_.text.empty() ? 0.0f : text_.alpha();
    plate_.color.a = 0.88f * a;
    Vec2 size = object().size();
    float w = std::min(1800.0f, text_.preferred_width() + 120.0f);
    if (std::fabs(size.x - w) > 0.5f) object().set_size(Vec2(w, size.y));
    object().set_local_scale(a > 0.0f ? Vec3(1) : Vec3(0));  // nothing drawn while hidden
  }

 private:
  Text& text_;
  Image& plate_;
};

}  // namespace

Object& build_quit_question(Object& parent, const std::string& name) {
  hud::Dialog d = hud::dialog(parent, name, "退出终端", "QUIT // CONFIRM", {860, 380}, {0, 0}, hud::kWarn);
  Object& q = *d.panel;
  d.backdrop->get<PanelDim>()->on_escape = [&q] { q.set_active(false); };
  hud::text(q, "text", "确定要退出穹舟个人数据终端吗？", hud::dialog_body({860, 380}), 32,
            TextAlign::Center);
  hud::dialog_button(q, "btn_ok", "退出", 0, 2, hud::kWarn);
  hud::dialog_button(q, "btn_cancel", "取消", 1, 2);
  q.set_active(false);
  return q;
}

void build_shell_parts(Object& router, ScreenRouter& ui, const std::vector<MenuEntry>& menu) {
  // main logo, shown with the home screen only
  Object& logo = hud::node(router, "mainUILogo", hud::Place{{420, 96}, {0, -16}, {0.5f, 1}, {0.5f, 1}});
  Object& mark = hud::node(logo, "mark", hud::Place{{88, 88}, {0, 0}, {0, 0.5f}, {0, 0.5f}});
  image_sprite(mark, "logo");
  hud::text(logo, "name", "穹舟个人数据终端", hud::Place{{320, 44}, {100, 10}, {0, 0.5f}, {0, 0.5f}}, 30);
  auto& sub = hud::text(logo, "sub", "QIONGZHOU PERSONAL DATA TERMINAL",
                       hud::Place{{320, 24}, {100, -24}, {0, 0.5f}, {0, 0.5f}}, 14, TextAlign::Left, hud::kCyan);
  sub.monospace_hint = true;

  // clock in the top bar
  auto& clock = hud::text(router, "text_time", "", hud::top_right({440, 40}, {36, 28}), 26,
                         TextAlign::Right, hud::kWhite);
  clock.monospace_hint = true;
  clock.wrap = false;
  clock.object().add<CanvasGroup>();  // dimmed with the screen under a screen's dialog
  logo.add<CanvasGroup>();

  // Drawing order, bottom to top: the screens (added before), the logo and clocks, the 菜单 and
  // 通知 buttons, the side menu, the about panel, the notice panel, the banner. Each panel that
  // covers content has a dimmed backdrop just below it that takes the input while it is open.
  // open button, placed by the stored menu position; its badge marks a parked notice
  Button& open = hud::button(router, "btn_leftBtn", "菜\n单",
                            hud::Place{{64, 150}, {0, 0}, {0, 0.5f}, {0, 0.5f}}, 26);
  Object& badge = hud::node(open.object(), "alertBtn", hud::Place{{30, 30}, {6, 6}, {1, 1}, {0.5f, 0.5f}});
  auto& badgeImg = badge.add<Image>();
  badgeImg.color = hud::kWarn;
  badgeImg.raycast = false;
  hud::text(badge, "mark", "!", hud::Place{{30, 30}, {0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}}, 22,
           TextAlign::Center, hud::kWhite);

  // floating button that reopens a parked notice: in the top bar beside the clock, where no
  // screen has a control and the 菜单 button (always at mid-height) never comes
  Button& floating = hud::button(router, "btn_alert", "通知", hud::Place{{132, 56}, {-566, -48}, {1, 1}, {0.5f, 0.5f}}, 26, hud::kWarn);
  // a panel inside a screen dims these two, as its backdrop cannot reach them
  open.object().add<CanvasGroup>();
  floating.object().add<CanvasGroup>();

  // side menu: pivot on its left edge, closed at world x -250
  Object& left = hud::node(router, "leftUI", hud::Place{{250, 1080}, {-250, 0}, {0, 0.5f}, {0, 0.5f}});
  left.add<OverLayer>();
  auto& leftPanel = left.add<Image>();
  left.add<CanvasGroup>();  // lets the taps through while the menu slides away
  leftPanel.color = Color{hud::kNavy.r, hud::kNavy.g, hud::kNavy.b, 0.94f};
  leftPanel.frame = Image::Frame::Panel;
  leftPanel.frame_color = hud::kCyan;
  hud::text(left, "title", "终端菜单", hud::top_left({150, 40}, {20, 28}), 28);
  auto& cap = hud::text(left, "caption", "MENU // INDEX", hud::top_left({200, 20}, {20, 70}), 14,
                       TextAlign::Left, hud::kCyan);
  cap.monospace_hint = true;
  auto& rule = hud::rule(left, "rule", hud::top_left({210, 2}, {20, 96}));
  tint(rule.object(), {&rule});
  hud::button(left, "close", "收起", hud::top_right({76, 44}, {16, 24}), 22);
  float y = 112;
  for (const MenuEntry& m : menu) {
    Button& b = hud::button(left, "btn_menu_" + std::to_string(m.index), m.title,
                           hud::top_left({210, 56}, {20, y}), 24);
    Object* o = &b.object();
    int idx = m.index;
    // the current screen's entry shows it is the current one
    if (static_cast<size_t>(idx) < ui.screen_list.size()) b.object().add<SelectedWhile>().shown = ui.screen_list[static_cast<size_t>(idx)];
    ScreenRouter* r = &ui;
    b.add_listener([o, idx, r] {
      o->send_upwards("ChangeUI", idx);
      r->CloseMenu();  // the choice is made: the menu gets out of the way
    });
    y += 64;
  }
  auto& menuClock = hud::text(left, "text_time", "", hud::top_left({210, 28}, {20, y + 8}), 18,
                             TextAlign::Left, hud::kDim);
  menuClock.monospace_hint = true;
  menuClock.wrap = false;

  // about panel: two pages, opened 2 s after start
  const Vec2 aboutSize{1200, 720};
  hud::Dialog ad = hud::dialog(router, "gameInfoAboutUI", "关于终端", "ABOUT // QZ-PDT", aboutSize);
  Object& about = *ad.panel;
  ad.backdrop->name = "aboutDim";
  auto& aboutBack = *ad.backdrop->get<PanelDim>();
  aboutBack.on_escape = [&about] { about.set_active(false); };  // as its 关闭 does
  about.set_active(false);
  // the panel's image fades to a translucent navy as it opens (a step of its own); an opaque
  // plate just inside its border, under everything in it, keeps the screen from reading through
  Object& plateObj = hud::fill(about, "plate", 3, 3, 3, 3);
  plateObj.set_sibling_index(0);
  Image& aboutPlate = plateObj.add<Image>();
  aboutPlate.color = Color{hud::kNavy.r, hud::kNavy.g, hud::kNavy.b, 0.97f};
  aboutPlate.raycast = false;
  // the two pages' tabs under the title, the one button row at the bottom
  Button& pInfo = hud::button(about, "btn_info", "终端信息", hud::top_left({180, 56}, {hud::kDialogMargin, hud::kDialogBodyTop}), 26);
  Button& pAbout = hud::button(about, "btn_about", "关于", hud::top_left({180, 56}, {hud::kDialogMargin + 200, hud::kDialogBodyTop}), 26);
  Button& close = hud::dialog_button(about, "btn_close", "关闭", 0, 1);
  auto& closer = close.object().add<ButtonAction>();
  closer.BtnType = btnType::cancel;
  closer.activeObj = &about;
  const hud::Place body = hud::dialog_body(aboutSize, true, 80);
  Object& info = hud::node(about, "gameInfoUI", body);
  hud::text(info, "text", about_info_text(), hud::Place{body.size, {0, 0}, {0, 1}, {0, 1}}, 28);
  Object& aboutPage = hud::node(about, "gameAboutUI", body);
  hud::text(aboutPage, "text", about_page_text(), hud::Place{body.size, {0, 0}, {0, 1}, {0, 1}}, 28);
  aboutPage.set_active(false);
  pInfo.object().add<SelectedWhile>().shown = &info;
  pAbout.object().add<SelectedWhile>().shown = &aboutPage;
  ScreenRouter* router_ui = &ui;
  pInfo.add_listener([router_ui] { router_ui->ChangeGameInfoUI(0); });
  pAbout.add_listener([router_ui] { router_ui->ChangeGameInfoUI(1); });

  // notice panel, collapsed until a stored win is found
  hud::Dialog nd = hud::dialog(router, "alert", "通知", "NOTICE // UNDERGROUND CITY", {900, 440});
  Object& alertObj = *nd.panel;
  nd.backdrop->name = "alertDim";
  auto& alertBack = *nd.backdrop->get<PanelDim>();
  alertObj.set_local_scale(Vec3(0, 0, 0));
  hud::text(alertObj, "text", "恭喜您已获得地下城入住资格，是否前往地下城？", hud::dialog_body({900, 440}), 34,
            TextAlign::Center);
  Button& ok = hud::dialog_button(alertObj, "btn_ok", "前往", 0, 2);
  Button& cancel = hud::dialog_button(alertObj, "btn_scanel", "稍后", 1, 2);

  // Esc on the notice is 稍后: it parks, as the cancel button does
  Button* later = &cancel;
  alertBack.on_escape = [later] { later->click(); };

  // the quit question that Ctrl+Q asks from any screen, the same as the settings form's
  Object& quit = build_quit_question(router, "quitAlert");
  if (auto* b = quit.find("btn_ok")->get<Button>())
    b->add_listener([&quit] {
      if (DeviceFacts* d = quit.scene().services().device) d->request_quit();
    });
  if (auto* b = quit.find("btn_cancel")->get<Button>()) b->add_listener([&quit] { quit.set_active(false); });

  // the banner, topmost, on a dark plate so that it reads over any screen
  Object& plate = hud::node(router, "alertPlate", hud::Place{{600, 64}, {0, -124}, {0.5f, 1}, {0.5f, 1}});
  auto& plateImg = plate.add<Image>();
  plateImg.color = Color{0.02f, 0.05f, 0.1f, 0.0f};
  plateImg.raycast = false;
  auto& banner = hud::text(router, "text_alert", "", hud::Place{{1400, 60}, {0, -124}, {0.5f, 1}, {0.5f, 1}},
                          32, TextAlign::Center, hud::kWhite);
  banner.set_alpha(0.0f);
  banner.wrap = false;
  plate.add<BannerPlate>(banner, plateImg);
  plate.add<OverLayer>();

  ui.bind("texts_time", std::vector<Object*>{&clock.object(), &menuClock.object()});
  ui.bind("leftUI", &left);
  ui.bind("leftBtn", &open.object());
  ui.bind("alert", &alertObj);
  ui.bind("gameInfoUI", &info);
  ui.bind("gameAboutUI", &aboutPage);
  ui.bind("mainUILogo", &logo);
  ui.bind("btn_alert", &floating.object());
  ui.bind("btn_alertok", &ok.object());
  ui.bind("btn_alertScanel", &cancel.object());
  ui.bind("alertTitle", &badge);
  ui.bind("gameInfoAboutUI", &about);
  ui.bind("text_alert", &banner.object());
  ui.bind("quitAlert", &quit);
}

}  // namespace qz
