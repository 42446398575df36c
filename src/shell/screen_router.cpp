/*
 * Runs the top level of the UI: it shows one entry of the screen list at a time and keeps the
 * alert text, notice, side menu and clock in step with it. The first frame resolves scene objects,
 * attaches the button listeners, starts the timed routines and picks the opening screen. After
 * that, messages and buttons change the state, while the frame step re-places the menu, reports
 * store failures, updates dimming and refreshes the clock. The router and the panels share frame
 * numbers: an open panel stamps the current frame, and the dimming ends once the stamps stop.
 */
#include "shell/screen_router.hpp"

#include "shell/hud_kit.hpp"
#include "engine/core/log.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "engine/core/input.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/device.hpp"
#include "engine/text/datetime.hpp"
#include "engine/text/numbers.hpp"
#include "shell/menu_reach.hpp"

namespace qz {

std::optional<int> msg_int(const MsgArg& a) {
  if (auto* i = std::get_if<int>(&a)) return *i;
  if (auto* f = std::get_if<float>(&a)) {
    if (!std::isfinite(*f)) return std::nullopt;
    return static_cast<int>(std::lround(*f));
  }
  if (auto* s = std::get_if<std::string>(&a)) {
    int v = 0;
    auto r = std::from_chars(s->data(), s->data() + s->size(), v);
    // The whole text must be the number: "12" gives 12, while "12a", " 12" and an empty text give
    // nothing.
    if (r.ec == std::errc() && r.ptr == s->data() + s->size()) return v;
  }
  return std::nullopt;
}

std::optional<float> msg_float(const MsgArg& a) {
  if (auto* f = std::get_if<float>(&a)) return *f;
  if (auto* i = std::get_if<int>(&a)) return static_cast<float>(*i);
  if (auto* s = std::get_if<std::string>(&a)) {
    float v = 0;
    auto r = float_from_chars(s->data(), s->data() + s->size(), v);
    if (r.ec == std::errc() && r.ptr == s->data() + s->size() && std::isfinite(v)) return v;
  }
  return std::nullopt;
}

std::string msg_text(const MsgArg& a) {
  if (auto* s = std::get_if<std::string>(&a)) return *s;
  if (auto* i = std::get_if<int>(&a)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&a)) {
    // Six significant digits without trailing zeros: 12.0f reads "12" and 0.5f reads "0.5".
    return fmt::format("{:g}", *f);
  }
  return {};
}

ScreenRouter::ScreenRouter() {
  field("texts_time", texts_time);
  field("uiObj", screen_list);
  field("leftUI", side_menu);
  field("leftBtn", menu_button);
  field("alert", alert);
  field("engineObj", engineObj);
  field("mapObj", mapObj);
  field("gameInfoUI", gameInfoUI);
  field("gameAboutUI", gameAboutUI);
  field("mainUILogo", mainUILogo);
  field("btn_alert", btn_alert);
  field("btn_alertok", btn_alert_ok);
  field("btn_alertScanel", btn_alert_cancel);
  field("alertTitle", alertTitle);
  field("gameInfoAboutUI", gameInfoAboutUI);
  field("text_alert", text_alert);
  field("quitAlert", quitAlert);
  scalar("currentUIid", currentUIid);
  scalar("isAlert", isAlert);
  scalar("screenValue", screenValue);
  scalar("buttonsDimmed", buttons_dimmed_);

  on_message("ChangeUI", [this](const MsgArg& a) {
    if (auto i = msg_int(a))
      ChangeUI(*i);
    else
      log_warn("UIcontroller: ChangeUI needs a screen index, got \"" + msg_text(a) + "\"");
  });
  on_message("Alert", [this](const MsgArg& a) { Alert(msg_text(a)); });
  on_message("ChangeScreenValue", [this](const MsgArg& a) {
    if (auto f = msg_float(a))
      ChangeScreenValue(*f);
    else
      log_warn("UIcontroller: ChangeScreenValue needs a number, got \"" + msg_text(a) + "\"");
  });
  on_message("ChangeGameInfoUI", [this](const MsgArg& a) {
    // Unlike the two handlers above, an argument that is not a number is dropped here without a
    // log line.
    if (auto i = msg_int(a)) ChangeGameInfoUI(*i);
  });
}

GameInfo& ScreenRouter::info() {
  // Built on first use because it needs the scene's store; later calls return the same object.
  if (!gameInfo) gameInfo.emplace(store_of(scene()));
  return *gameInfo;
}

void ScreenRouter::on_create() { info(); }

void ScreenRouter::on_first_frame() {
  Scene& s = scene();
  if (s.services().device) s.services().device->keep_awake(true);

  // the documented paths win; a scene that names them differently keeps its bound objects
  if (Object* o = object().find("leftUI")) side_menu = o;
  if (Object* o = object().find("btn_leftBtn")) menu_button = o;
  if (Object* o = object().find("alert")) alert = o;
  if (menu_button)
    if (Object* o = menu_button->find("alertBtn")) alertTitle = o;
  // Assigned directly, not through ChangeScreenValue, which would place the button before leftPos
  // has taken its position from the scene.
  screenValue = info().GetFloat(info().screenValue);
  if (Object* o = object().find("text_alert"))
    if (auto* t = o->get<Text>()) text_alert = t;

  if (menu_button)
    if (auto* b = menu_button->get<Button>()) b->add_listener([this] { OpenMenu(); });
  if (side_menu)
    if (Object* close = side_menu->find("close"))
      if (auto* b = close->get<Button>()) b->add_listener([this] { CloseMenu(); });
  // Buttons found under the notice replace the bound ones, so this comes before the listeners are
  // added below.
  if (alert) {
    if (Object* o = alert->find("btn_ok"))
      if (auto* b = o->get<Button>()) btn_alert_ok = b;
    if (Object* o = alert->find("btn_scanel"))
      if (auto* b = o->get<Button>()) btn_alert_cancel = b;
  }
  if (btn_alert_ok) btn_alert_ok->add_listener([this] { NoticeOk(); });
  if (btn_alert_cancel) btn_alert_cancel->add_listener([this] { NoticeCancel(); });
  if (btn_alert) {
    // Starts invisible at scale zero; NoticeCancel grows it when the user puts the notice away.
    btn_alert->object().set_local_scale(Vec3(0, 0, 0));
    btn_alert->add_listener([this] { NoticeReopen(); });
  }

  if (alert) tween_scale(*alert, 0.0f, 0.5f);
  if (alertTitle) alertTitle->set_active(false);

  start(NoticeCheck());

  if (gameAboutUI && gameAboutUI->parent()) gameInfoAboutUI = gameAboutUI->parent();
  if (gameInfoAboutUI) {
    Vec3 sc = gameInfoAboutUI->local_scale();
    // Collapsed in x alone, so StartGameInfoUI can unfold it sideways with y and z as the scene
    // set them.
    gameInfoAboutUI->set_local_scale(Vec3(0, sc.y, sc.z));
  }
  start(StartGameInfoUI());
  if (gameInfoAboutUI) gameInfoAboutUI->set_active(true);

  // Keeps the button's y and z. PlaceMenu replaces just x, so without this read first the button
  // would jump to y = 0.
  if (menu_button) leftPos = menu_button->position();
  PlaceMenu();

  if (text_alert) {
    text_alert->text.clear();
    text_alert->set_alpha(0.0f);
  }

  // currentUIid is still -1 here, so neither choice is dropped as a repeat of the current screen.
  ChangeUI(info().GetStr(info().chouqianFinal) == "1" ? 0 : 12);
  // Comes after text_alert was cleared above, which would otherwise wipe the notice.
  show_store_trouble(true);
}

void ScreenRouter::show_store_trouble(bool at_start) {
  Store& store = info().store();
  if (at_start) {
    // Takes the present count as the baseline, so failures from before this point are not
    // announced as new ones in the next frame.
    store_failures_seen_ = store.failures();
    const Store::Notice& n = store.open_notice();
    std::string text;
    if (n.kind == Store::Notice::Kind::MovedAside)
      text = "存储文件已损坏，原文件已移至 " + n.moved_to + "，已启用新的存储";
    else if (n.kind == Store::Notice::Kind::ReadOnly)
      text = "存储文件只读，修改将无法保存";
    else if (n.kind == Store::Notice::Kind::NotSaved)
      text = "存储不可用，修改只在本次运行中保留";
    if (!text.empty()) {
      // long enough to read a path
      alert_seconds_ = 8.0f;
      Alert(text);
      // Alert starts StopAlert, which takes its wait from this field, so the longer time is set
      // before the call and the usual 2 seconds are put back after it.
      alert_seconds_ = 2.0f;
    }
    return;
  }
  // Compares counts, so several failures between two frames raise a single alert.
  if (store.failures() == store_failures_seen_) return;
  store_failures_seen_ = store.failures();
  alert_seconds_ = 4.0f;
  Alert(kStoreFailedAlert);
  alert_seconds_ = 2.0f;
}

void ScreenRouter::on_frame(float) {
  // a window resized wider or narrower moves the reach of the menu
  if (scene().canvas_size().x != placed_for_width_) PlaceMenu();
  show_store_trouble(false);
  DimOwnButtons();
  if (texts_time.empty()) return;
  const DateTime now = scene().now();
  const std::string& culture = scene().services().culture;
  if (clock_.empty() || !(now == clock_at_) || culture != clock_culture_) {
    format_datetime_default_into(clock_, now, culture);
    clock_at_ = now;
    clock_culture_ = culture;
  }
  for (Text* t : texts_time)
    if (t) t->text = clock_;
}

// OpenMenu hides the menu button and CloseMenu shows it, so an inactive button means an open menu.
// Once the menu is closing, a second Esc is passed on.
bool ScreenRouter::on_key(const KeyEvent& k) {
  if (k.ctrl && k.key == Key::Q) {
    if (quitAlert) quitAlert->set_active(true);
    return true;
  }
  if (k.key == Key::Escape && !k.ctrl && menu_button && !menu_button->active_self()) {  // the menu is open
    CloseMenu();
    return true;
  }
  return false;
}

void ScreenRouter::screen_modal_open(bool dims_top_bar) {
  modal_frame_ = scene().frame();
  if (dims_top_bar) top_bar_frame_ = scene().frame();
  DimOwnButtons();  // at once: the frame that opens a panel draws it over the dimmed bar
}

// The panels' marks come after this step in the frame, so the last frame's mark counts.
void ScreenRouter::DimOwnButtons() {
  // Zero means never marked. A mark made in frame 100 holds through frame 101 and lapses in 102,
  // so an open panel has to renew it every frame.
  bool modal = modal_frame_ != 0 && modal_frame_ + 1 >= scene().frame();
  buttons_dimmed_ = modal;
  for (Object* o : {menu_button, btn_alert ? &btn_alert->object() : nullptr}) {
    auto* g = o ? o->get<CanvasGroup>() : nullptr;
    if (!g) continue;
    g->alpha = modal ? 0.3f : 1.0f;
    g->blocks_raycasts = !modal;
  }
  // a panel inside a screen dims the top bar too (the clock, the logo), as a backdrop of the
  // router's own does: one dim for every dialog
  bool bar = top_bar_frame_ != 0 && top_bar_frame_ + 1 >= scene().frame();
  // The first clock text alone stands for the clock here; it and the logo dim if they carry a
  // CanvasGroup.
  Object* clock = texts_time.empty() || !texts_time[0] ? nullptr : &texts_time[0]->object();
  for (Object* o : {clock, mainUILogo})
    if (auto* g = o ? o->get<CanvasGroup>() : nullptr) g->alpha = bar ? 1.0f - hud::kBackdrop.a : 1.0f;
}

// An index outside the list or an empty slot leaves the current screen as it is.
void ScreenRouter::ChangeUI(int _uID) {
  if (_uID < 0 || static_cast<size_t>(_uID) >= screen_list.size() || !screen_list[static_cast<size_t>(_uID)]) {
    log_warn("UIcontroller: no screen " + std::to_string(_uID) + " (the list holds " +
             std::to_string(screen_list.size()) + "); nothing changes");
    return;
  }
  // Screen 9 can be left only for screen 0. This test precedes the repeat check, so asking for 9
  // while on 9 also raises the alert.
  if (_uID != 0 && currentUIid == 9) {
    Alert("当前界面无法执行该操作");
    return;
  }
  if (_uID == currentUIid) return;
  // Runs while currentUIid still holds the old screen. The slot must already hold an object by
  // now, since the check above has rejected empty ones.
  if (before_show) before_show(_uID);
  currentUIid = _uID;
  const std::string& name = screen_list[static_cast<size_t>(_uID)]->name;
  for (size_t i = 0; i < screen_list.size(); ++i) {
    if (screen_list[i]) screen_list[i]->set_active(static_cast<int>(i) == _uID);
    if (engineObj) engineObj->set_active(name == "Engine");
    if (mapObj) mapObj->set_active(name == "daohang");
  }
  if (mainUILogo) mainUILogo->set_active(currentUIid == 0);
}

void ScreenRouter::Alert(const std::string& _value) {
  if (!text_alert) return;
  text_alert->text = _value;
  // Without this the older timer would fade the new text: an alert raised 1.5 seconds after
  // another would last just 0.5 seconds.
  if (isAlert) stop(stop_alert_);
  isAlert = true;
  tween_alpha(*text_alert, 1.0f, 1.0f);
  stop_alert_ = start(StopAlert());
}

Routine ScreenRouter::StopAlert() {
  co_await wait_seconds(alert_seconds_);
  // Cleared as the fade begins, so an alert raised during the fade does not try to stop this
  // finished routine.
  isAlert = false;
  if (text_alert) tween_alpha(*text_alert, 0.0f, 0.5f);
}

// Looks every 10 seconds, the first time after 10, and ends after showing the notice once.
Routine ScreenRouter::NoticeCheck() {
  for (;;) {
    co_await wait_seconds(10.0f);
    if (info().GetStr(info().chouqianFinal) == "1") {
      if (alert) {
        tween_scale(*alert, 1.0f, 0.5f);
        alert->set_active(true);
      }
      co_return;
    }
  }
}

Routine ScreenRouter::StartGameInfoUI() {
  co_await wait_seconds(2.0f);
  if (!gameInfoAboutUI) co_return;
  tween_scale_x(*gameInfoAboutUI, 1.0f, 0.5f);
  if (auto* img = gameInfoAboutUI->get<Image>()) tween_alpha(*img, 0.85f, 3.0f);
}

void ScreenRouter::ChangeGameInfoUI(int _id) {
  if (gameAboutUI) gameAboutUI->set_active(_id == 1);
  if (gameInfoUI) gameInfoUI->set_active(_id != 1);
}

// Without a side menu the answer is false, so callers test the pointer as well.
bool ScreenRouter::menu_closed() const {
  return side_menu && std::fabs(side_menu->position().x - kMenuClosedX) < 1e-3f;
}

// A set position of 2000 gives 1670 on a 1920-wide canvas and 2000 on a 2340-wide one. screenValue
// itself is not cut, so widening the window brings the position back.
float ScreenRouter::menu_x() const { return std::min(screenValue, menu_reach(scene())); }

// A menu on its way out takes no taps: a tap on it while it slides away means what it uncovers
// (the 菜单 button coming back), never one of its entries.
static void menu_takes_taps(Object* menu, bool on) {
  if (!menu) return;
  if (auto* g = menu->get<CanvasGroup>()) g->blocks_raycasts = on;
}

void ScreenRouter::OpenMenu() {
  menu_takes_taps(side_menu, true);
  if (side_menu) tween_position_x(*side_menu, menu_x(), 0.5f);
  if (menu_button) menu_button->set_active(false);
}

// The button returns at once while the menu needs half a second to slide out, hence the menu stops
// taking taps first.
void ScreenRouter::CloseMenu() {
  menu_takes_taps(side_menu, false);
  if (side_menu) tween_position_x(*side_menu, kMenuClosedX, 0.5f);
  if (menu_button) menu_button->set_active(true);
}

void ScreenRouter::ChangeScreenValue(float _value) {
  screenValue = _value;
  PlaceMenu();
}

void ScreenRouter::PlaceMenu() {
  // Recorded here so that on_frame calls again only after the width changes.
  placed_for_width_ = scene().canvas_size().x;
  leftPos.x = menu_x();
  if (menu_button) menu_button->set_position(leftPos);
  // A closed menu stays at its off-screen x; moving it to leftPos.x would make it appear unasked.
  if (side_menu && !menu_closed()) {
    Vec3 p = side_menu->position();
    p.x = leftPos.x;
    side_menu->set_position(p);
  }
}

void ScreenRouter::NoticeOk() {
  // Checked before ChangeUI, which would refuse to leave screen 9, yet the notice would still be
  // put away below.
  if (currentUIid == 9) {
    Alert("当前界面无法执行该操作，请稍后重试");
    return;
  }
  ChangeUI(8);
  if (alert) {
    tween_scale(*alert, 0.0f, 0.5f);
    if (btn_alert) tween_position(*alert, btn_alert->object().position(), 0.5f);
  }
  if (alertTitle) alertTitle->set_active(false);
}

// Leaves the current screen alone and shrinks the notice toward its button, which grows so that
// the notice can be reopened.
void ScreenRouter::NoticeCancel() {
  if (btn_alert) tween_scale(btn_alert->object(), 1.0f, 0.5f);
  if (alert) {
    tween_scale(*alert, 0.0f, 0.5f);
    if (btn_alert) tween_position(*alert, btn_alert->object().position(), 0.5f);
  }
  if (alertTitle) alertTitle->set_active(true);
}

void ScreenRouter::NoticeReopen() {
  if (currentUIid == 8) return;
  if (alert) {
    tween_scale(*alert, 1.0f, 0.5f);
    // Undoes the move toward the button made by NoticeOk or NoticeCancel; scaling alone would open
    // the notice there.
    tween_local_position(*alert, Vec3(0, 0, 0), 0.5f);
  }
  if (alertTitle) alertTitle->set_active(false);
}

}  // namespace qz
