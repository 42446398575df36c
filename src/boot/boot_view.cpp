/*
 * Builds the whole object tree of the boot screen in code and wires it to its controller.
 * build_boot() adds the controller and the intro to the screen, then has one builder make each
 * stage: hold area, authorization pad, start animation and main view, all of them hidden at first.
 * Parts reach the running code in two ways: BootCeremony::find() looks some up by object name, and
 * others are handed over with bind() under a field name. Both kinds of string are therefore part
 * of the contract and cannot be changed here alone. Build order matters too, since later siblings
 * lie over earlier ones.
 */
#include "boot/views.hpp"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "boot/boot_intro.hpp"
#include "boot/mission_button.hpp"
#include "boot/start_animation.hpp"
#include "boot/quantum_computer.hpp"
#include "boot/touch_hold.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"
#include "shell/panel_dim.hpp"
#include "shell/selected_while.hpp"
#include "shell/click_sound.hpp"

namespace qz {

namespace {

constexpr float kW = 1920, kH = 1080;

// Centre offset of a rect given by its top-left corner within a parent of size (pw, ph).
Vec2 tl(float x, float y, float w, float h, float pw = kW, float ph = kH) {
  // Offsets run from the parent's centre with y upward, so tl(110, 30, 140, 140) gives (110 + 70 -
  // 960, 540 - 30 - 70) = (-780, 440).
  return Vec2(x + w * 0.5f - pw * 0.5f, ph * 0.5f - y - h * 0.5f);
}

// The object only serves to reach the scene's services. Without an assets service the result is
// null and the image simply gets no sprite.
std::shared_ptr<Sprite> sprite(Object& any, const std::string& name) {
  Assets* a = any.scene().services().assets;
  return a ? a->sprite(name) : nullptr;
}

Button& button(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, float font = 28) {
  return hud::button(parent, name, label, pos, size, font);
}

// Also turns wrapping off, so text that needs both must set wrap again afterwards, as the start
// animation's log does. Returning the same Text lets it enclose a hud::text() call.
Text& mono(Text& t) {
  t.monospace_hint = true;
  t.wrap = false;
  return t;
}

// A ring from the loading picture, revealed by a radial fill.
Image& ring(Object& parent, const std::string& name, Vec2 pos, float size, Color tint) {
  Object& o = hud::box(parent, name, pos, {size, size});
  Image& img = o.add<Image>();
  img.sprite = sprite(parent, "boot_loading");
  img.solid = false;
  img.kind = Image::Kind::FilledRadial;
  img.color = tint;
  // Rings lie over other parts, so they stay out of pointer hits; in the hold area the touch is
  // left to the pad's own image.
  img.raycast = false;
  return img;
}

// Track and fill are siblings on the same centre. The fill is 4 units smaller each way, so an 800
// by 36 bar has a 796 by 32 fill with a rim of 2. Only the fill carries the plain name and is
// returned; its fill value runs from 0 to 1.
Image& bar(Object& parent, const std::string& name, Vec2 pos, Vec2 size, Color c = hud::kCyan) {
  Object& track = hud::box(parent, name + "_track", pos, size);
  Image& bg = track.add<Image>();
  bg.color = Color{0.05f, 0.12f, 0.2f, 0.9f};
  bg.frame = Image::Frame::Gauge;
  bg.raycast = false;
  Object& o = hud::box(parent, name, pos, size - Vec2(4, 4));
  Image& img = o.add<Image>();
  img.kind = Image::Kind::FilledHorizontal;
  img.color = c;
  img.fill = 0;
  img.raycast = false;
  return img;
}

// ---- hold area ----

Object& build_hold(Object& screen, QuantumComputer& ctrl) {
  // BootCeremony::find() reaches these parts by path, such as handui/btn_touch/progress, so both
  // their names and their nesting have to stay as they are.
  Image& frame = hud::panel(screen, "handui", {0, -40}, {640, 700});
  Object& h = frame.object();
  frame.raycast = false;
  // The 15 is only a first text; reset() and step() overwrite it from window_left.
  mono(hud::text(h, "text_timer", "15", 84, {0, 290}, {600, 90}, TextAlign::Center, hud::kCyan));
  hud::text(h, "hint", "按住下方指纹区域 3 秒完成启动认证", 26, {0, 232}, {600, 40}, TextAlign::Center,
            hud::kDim);

  Object& pad = hud::box(h, "btn_touch", {0, -70}, {420, 520});
  Image& padImg = pad.add<Image>();
  padImg.color = hud::kCyan;
  padImg.frame = Image::Frame::Brackets;
  Image& print = ring(pad, "print", {0, 20}, 300, Color{0.16f, 0.83f, 1.0f, 0.35f});
  print.fill = 1;
  // fills while the finger is down, full at 3 s
  Image& progress = ring(pad, "progress", {0, 20}, 360, hud::kCyan);
  progress.fill = 0;
  mono(hud::text(pad, "label", "BIOMETRIC SCAN", 20, {0, -225}, {400, 30}, TextAlign::Center, hud::kDim));
  // The pad is 520 high, so its edges lie at 260 and -260. hold() turns the marker round at 256
  // and -200, which keeps the sweep about within them.
  Object& marker = hud::box(pad, "touch", {0, 0}, {400, 6});
  Image& line = marker.add<Image>();
  line.color = Color{0.6f, 0.95f, 1.0f, 0.95f};
  line.raycast = false;
  marker.set_active(false);

  auto& hold = pad.add<TouchHold>();
  QuantumComputer* c = &ctrl;
  // The touch counts only while the controller is enabled, but the release below is passed on
  // regardless, so held time and marker are cleared even if the controller was switched off in the
  // middle of a hold. The raw pointer holds because the controller sits on the screen that this
  // pad is built under.
  hold.on_touch = [c] {
    if (c->active_and_enabled()) c->boot.hold();
  };
  hold.on_release = [c] { c->boot.release(); };
  h.set_active(false);  // shown by the boot once the intro has played
  return h;
}

// ---- authorization pad and code panel ----

std::vector<std::string> code_lines() {
  static const std::array<const char*, 8> ops = {"LOAD", "ENTGL", "HADM", "CNOT", "MEAS", "SYNC", "ECC", "PHASE"};
  static const std::array<const char*, 6> regs = {"QREG", "CORE", "GRID", "ENG", "NAV", "LINK"};
  std::vector<std::string> out;
  // A fixed seed and a linear congruential step give the same 64 lines on each run. The arithmetic
  // is unsigned, so its overflow wraps in a defined way.
  unsigned x = 0x730Bu;
  for (int i = 0; i < 64; ++i) {
    x = x * 1103515245u + 12345u;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04X  %-5s %s[%03u] <- 0x%06X  ;%s", 0x7300 + i * 4,
                  ops[(x >> 8) % ops.size()], regs[(x >> 16) % regs.size()], (x >> 4) % 512u,
                  (x >> 6) & 0xFFFFFFu, i % 5 == 4 ? " checksum ok" : "");
    out.emplace_back(buf);
  }
  return out;
}

Object& build_code(Object& auth) {
  // A child of the pad, so it can be seen only while the pad is; hiding the pad hides the code
  // too.
  Image& frame = hud::panel(auth, "Code", {370, 0}, {700, 560}, Image::Frame::Brackets, hud::kCyan);
  Object& code = frame.object();
  mono(hud::text(code, "title", "AUTH CODE STREAM", 22, {-60, 250}, {540, 32}, TextAlign::Left, hud::kCyan));

  Object& view = hud::box(code, "Scroll View", {-16, -20}, {640, 480});
  Object& viewport = view.add_child("Viewport");
  viewport.stretch();
  viewport.add<RectMask>();
  Object& content = viewport.add_child("Content");
  // Anchored and pivoted at the viewport's top edge, so the content extends downward from there.
  // Its 64 rows of 26 and 63 gaps of 4 come to 1916 units, about four times the 480-unit view, and
  // the mask cuts off the rest.
  content.set_anchors({0, 1}, {1, 1});
  content.set_pivot({0.5f, 1});
  content.rect().size_delta = {0, 0};
  auto& vl = content.add<VerticalLayout>();
  vl.spacing = 4;
  vl.pad_left = 10;
  int i = 0;
  for (const std::string& l : code_lines()) {
    Object& lo = content.add_child("line" + std::to_string(i++));
    lo.rect().size_delta = {600, 26};
    Text& t = lo.add<Text>();
    t.text = l;
    t.font_size = 20;
    // i has already moved on past this row's name, so the cyan rows are line6, line13 and so on up
    // to line62.
    t.color = i % 7 == 0 ? hud::kCyan : hud::kDim;
    mono(t);
  }

  Object& sb = hud::box(code, "Scrollbar Vertical", {326, -20}, {14, 480});
  Image& sbImg = sb.add<Image>();
  sbImg.color = Color{0.05f, 0.12f, 0.2f, 0.9f};
  Object& area = sb.add_child("Sliding Area");
  area.stretch();
  Object& handle = area.add_child("Handle");
  handle.stretch();
  Image& hi = handle.add<Image>();
  hi.color = hud::kCyan;
  hi.raycast = false;
  auto& bar = sb.add<Scrollbar>();
  bar.vertical = true;
  bar.handle_rect = &handle;
  bar.size = 0.15f;
  bar.interactable = false;  // the boot runs it
  // Starts at 1, as reset() also sets it; step() then brings it down to 0.
  bar.set_value(1.0f, false);

  auto& sv = view.add<ScrollView>();
  sv.viewport = &viewport;
  sv.content = &content;
  sv.vertical_bar = &bar;
  sv.inertia = false;
  code.set_active(false);
  return code;
}

Object& build_auth(Object& screen, std::vector<Object*>& keys, std::vector<Object*>& lamps) {
  Image& frame = hud::panel(screen, "授权", {0, -110}, {1500, 620});
  Object& auth = frame.object();
  frame.raycast = false;
  hud::text(auth, "title", "身份授权", 38, {-370, 260}, {700, 50}, TextAlign::Center);
  mono(hud::text(auth, "caption", "ENTER PASSCODE // 6 DIGITS", 20, {-370, 222}, {700, 28},
                 TextAlign::Center, hud::kCyan));

  // The lamps run from x = -620 to -120, centred on -370 like the title. They are pushed from left
  // to right because press_pad() lights them by index, and their count is also the number of
  // presses it takes, so the caption's 6 DIGITS has to agree with this loop.
  for (int i = 0; i < 6; ++i) {
    Vec2 p{-370 - 250 + i * 100.0f, 160};
    Object& slot = hud::box(auth, "pas" + std::to_string(i), p, {44, 44});
    Image& ring_bg = slot.add<Image>();
    ring_bg.color = hud::kCyan;
    ring_bg.frame = Image::Frame::Brackets;
    ring_bg.raycast = false;
    Object& lit = hud::box(slot, "lit", {0, 0}, {26, 26});
    Image& li = lit.add<Image>();
    li.color = hud::kCyan;
    li.raycast = false;
    // Only the image is disabled while its object stays active, because press_pad() and reset()
    // switch lamps with set_enabled().
    li.set_enabled(false);
    lamps.push_back(&lit);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Row 1, column 2 gives key 6, at x = -370 + 170 = -200 and y = 50 - 120 = -70. The label
      // has to stay the bare digit, since pad_key() compares it with the digit typed on the
      // keyboard.
      int n = r * 3 + c + 1;
      Vec2 p{-370 + (c - 1) * 170.0f, 50 - r * 120.0f};
      Button& b = button(auth, "key" + std::to_string(n), std::to_string(n), p, {150, 100}, 44);
      keys.push_back(&b.object());
    }
  build_code(auth);
  auth.set_active(false);
  return auth;
}

// ---- start animation ----

Object& build_start(Object& screen) {
  Object& s = hud::box(screen, "启动", {0, -80}, {1760, 700});
  auto& show = s.add<StartAnimation>();
  const Vec2 core{-380, 0};
  struct R { float size, secs, spin; Color c; };
  const std::array<R, 4> rs = {{{620, 9.0f, 12.0f, Color{0.16f, 0.83f, 1.0f, 0.35f}},
                                {520, 6.0f, -24.0f, Color{0.16f, 0.83f, 1.0f, 0.7f}},
                                {420, 4.0f, 40.0f, Color{0.92f, 0.96f, 1.0f, 0.85f}},
                                {300, 12.0f, -70.0f, Color{0.16f, 0.83f, 1.0f, 1.0f}}}};
  int i = 0;
  for (const R& r : rs) {
    Image& img = ring(s, "ring" + std::to_string(i++), core, r.size, r.c);
    img.fill = 0;
    // i was advanced when the ring was named, so ring0 gets false and ring1 true: neighbouring
    // rings fill in opposite directions, just as their spins alternate in sign.
    img.fill_clockwise = i % 2 == 0;
    show.rings.push_back({&img, r.secs, r.spin});
  }
  Text& pct = mono(hud::text(s, "percent", "00%", 72, core + Vec2(0, 10), {300, 90}, TextAlign::Center));
  Text& head = hud::text(s, "headline", "730K 正在启动", 26, core + Vec2(0, -60), {300, 40},
                         TextAlign::Center, hud::kCyan);
  show.percent = &pct;
  show.headline = &head;

  const std::array<const char*, 6> names = {"量子比特阵列校准", "低温恒态维持", "纠错编码载入",
                                            "行星发动机集群联机", "全球算力网格同步", "主控界面加载"};
  // Seven marks bound six stages: stage k runs from marks[k] to marks[k + 1], so stage 2 covers
  // 5.5 to 8.0 and the next one starts where it ends. There must be one mark more than there are
  // names. The last, 15.0, leaves a margin before EndStartAnimation() hides the panel at 16
  // seconds.
  const std::array<float, 7> marks = {0.5f, 3.0f, 5.5f, 8.0f, 10.5f, 13.0f, 15.0f};
  for (size_t k = 0; k < names.size(); ++k) {
    float y = 290 - static_cast<float>(k) * 62;
    hud::text(s, "stage" + std::to_string(k), names[k], 26, {260, y}, {420, 36});
    Image& b = bar(s, "stage_bar" + std::to_string(k), {620, y}, {300, 16});
    Text& st = mono(hud::text(s, "stage_state" + std::to_string(k), "等待", 22, {820, y}, {100, 32},
                              TextAlign::Right, hud::kDim));
    show.stages.push_back({&b, &st, marks[k], marks[k + 1]});
  }
  Image& logBox = hud::panel(s, "log_box", {500, -220}, {800, 250}, Image::Frame::Brackets, hud::kCyan);
  Text& log = mono(hud::text(logBox.object(), "log", "", 18, {0, 0}, {760, 230}, TextAlign::TopLeft,
                             hud::kDim));
  // mono() turned wrapping off; the log needs it on.
  log.wrap = true;
  show.log = &log;
  // The stamps go up by 1.5 and end at 15.0, level with the last stage mark.
  show.log_lines = {
      "[00.0] power bus A/B ............ online", "[01.5] cryostat 0.012 K ........... stable",
      "[03.0] qubit lattice 4096 ........ aligned", "[04.5] error correction ........... loaded",
      "[06.0] engine cluster link ....... 10000/10000", "[07.5] orbit solver .............. warm",
      "[09.0] grid sync north ........... ok", "[10.5] grid sync south ........... ok",
      "[12.0] navigation model .......... ok", "[13.5] main console ............. ready",
      "[15.0] 730K online"};
  // Hidden until ShowStartAnimationLater() shows it, 3 seconds after the code has scrolled out.
  s.set_active(false);
  return s;
}

// ---- main view ----

struct Mission {
  const char* name;
  const char* text;
};

const std::array<Mission, 4>& missions() {
  // The position in this table is also the number in the picture's name: entry k goes with sprite
  // mission_k, so reordering the texts means renaming the pictures.
  static const std::array<Mission, 4> m = {{
      {"发动机推力校准", "对赤道带第 3 集群的推进发动机进行推力校准，修正因地壳形变产生的推力偏差，误差需控制在千分之一以内。"},
      {"地下城能源调度", "根据各地下城未来 72 小时的用电预测，重新分配聚变电站的输出，保障居住区与发动机的同时运行。"},
      {"引力弹弓演算", "演算行星借助巨行星引力加速的轨道窗口，给出三套备选航线与各自的风险评估。"},
      {"空间站通讯维护", "巡检领航空间站与地面之间的激光通讯链路，更换衰减的中继节点，恢复全带宽传输。"},
  }};
  return m;
}

Object& status_row(Object& parent, int row, const std::string& label) {
  float y = 250 - row * 80.0f;
  hud::text(parent, "label" + std::to_string(row), label, 28, {-420, y}, {260, 44}, TextAlign::Left, hud::kDim);
  Object& rule = hud::box(parent, "rule" + std::to_string(row), {0, y - 34}, {1100, 1});
  auto& ri = rule.add<Image>();
  ri.color = Color{0.16f, 0.83f, 1.0f, 0.25f};
  ri.raycast = false;
  return parent;
}

Text& status_value(Object& parent, int row, const std::string& name) {
  // The same formula as in status_row(), so a row's label and value stay level: row 3 sits at 250
  // - 240 = 10 for both.
  float y = 250 - row * 80.0f;
  return hud::text(parent, name, "--", 28, {180, y}, {700, 44}, TextAlign::Left);
}

void build_main(Object& screen, QuantumComputer& ctrl) {
  Object& m = hud::fill(screen, "730kMain");
  // covers the boot stages below the header, edge to edge; the header (title, clock) stays
  Object& groundObj = hud::fill(m, "ground", 0, 0, 0, 180);
  auto& ground = groundObj.add<Image>();
  ground.color = Color{0.024f, 0.043f, 0.086f, 1.0f};
  ground.raycast = false;
  mono(hud::text(m, "caption", "730K ONLINE // MAIN CONSOLE", 20, tl(1100, 100, 700, 28), {700, 28},
                 TextAlign::Right, hud::kCyan));

  // views
  Object& area = hud::box(m, "views", tl(420, 190, 1420, 780), {1420, 780});
  // The order of the pushes below is the page index: 0 status, 1 missions, 2 digital life. The
  // tabs pass that index to LookPlane() and the controller gets this same list as planeValue, so
  // tabs and pages have to keep one order.
  std::vector<Object*> planes;

  // status
  Image& st = hud::panel(area, "状态", {0, 0}, {1420, 780});
  st.raycast = false;
  Object& so = st.object();
  hud::text(so, "title", "系统状态", 32, {-480, 340}, {400, 44});
  const std::array<const char*, 7> labels = {"屏幕亮度", "供电状态", "电池电量", "通讯网络",
                                             "设备型号", "设备标识", "操作系统"};
  for (int r = 0; r < 7; ++r) status_row(so, r, labels[static_cast<size_t>(r)]);
  // Takes the place of a value on row 0, at that row's height of 250, which is why the
  // status_value() calls start at row 1.
  Slider& sun = hud::slider(so, "slider_sun", {80, 250}, {500, 30}, 0, 1, 1);
  Text& bt = status_value(so, 1, "text_batType");
  Text& bv = status_value(so, 2, "text_batValue");
  Text& nt = status_value(so, 3, "text_netType");
  Text& s1 = status_value(so, 4, "text_sysInfo1");
  Text& s2 = status_value(so, 5, "text_sysInfo2");
  // Sets the monospace hint by hand rather than through mono(), which would switch off the
  // wrapping this value needs.
  s2.font_size = 20;  // a long hash wraps onto two lines
  s2.monospace_hint = true;
  Text& s3 = status_value(so, 6, "text_sysInfo3");
  planes.push_back(&so);

  // missions
  Image& mp = hud::panel(area, "任务", {0, 0}, {1420, 780});
  mp.raycast = false;
  Object& mo = mp.object();
  hud::text(mo, "title", "任务系统", 32, {-480, 340}, {400, 44});
  for (size_t k = 0; k < missions().size(); ++k) {
    Button& b = button(mo, "mission" + std::to_string(k), missions()[k].name,
                       {-440, 220 - static_cast<float>(k) * 130}, {440, 100}, 30);
    auto& info = b.object().add<MissionButton>();
    // The controller is a component of the screen object, so the screen is what each mission
    // button is given.
    info.bind("tarqCon", &screen);
    info.missionValue = missions()[k].text;
    info._sprite = sprite(screen, "mission_" + std::to_string(k));
  }
  Object& pic = hud::box(mo, "img_mission", {260, 160}, {560, 350});
  auto& pi = pic.add<Image>();
  pi.solid = false;
  pi.preserve_aspect = true;
  pi.raycast = false;
  Object& picFrame = hud::box(mo, "img_frame", {260, 160}, {580, 370});
  auto& pf = picFrame.add<Image>();
  pf.color = hud::kCyan;
  pf.frame = Image::Frame::Brackets;
  pf.raycast = false;
  picFrame.set_sibling_index(pic.sibling_index());  // the frame under the picture
  Text& mn = hud::text(mo, "text_missionName", "请选择左侧任务", 32, {260, -60}, {580, 48}, TextAlign::Left,
                       hud::kCyan);
  Text& mv = hud::text(mo, "text_missionValue", "", 24, {260, -170}, {580, 170}, TextAlign::TopLeft);
  Button& accept = button(mo, "missionBtn", "执行任务", {400, -310}, {280, 80}, 30);
  planes.push_back(&mo);

  // digital life
  Image& dp = hud::panel(area, "数字生命", {0, 0}, {1420, 780});
  dp.raycast = false;
  Object& dop = dp.object();
  hud::text(dop, "title", "数字生命", 32, {-480, 340}, {400, 44});
  hud::text(dop, "text",
            "将意识与记忆以数字形式完整上传至 730K，上传完成后可进入数字世界。\n上传过程包括握手协议、确认与数据传输三个阶段，请勿中途离开。",
            28, {0, 120}, {1200, 200}, TextAlign::TopLeft);
  Image& lifeRing = ring(dop, "ring", {0, -110}, 220, Color{0.16f, 0.83f, 1.0f, 0.6f});
  lifeRing.fill = 1;
  Button& up = button(dop, "btn_digitalLife", "开始上传", {0, -290}, {320, 90}, 32);
  planes.push_back(&dop);

  // tabs
  const std::array<const char*, 3> tabs = {"系统状态", "任务系统", "数字生命"};
  QuantumComputer* c = &ctrl;
  for (int k = 0; k < 3; ++k) {
    Button& t = button(m, "btn_plane" + std::to_string(k), tabs[static_cast<size_t>(k)],
                       tl(110, 200 + k * 120.0f, 260, 96), {260, 96}, 30);
    // Both captures are by value, since the listener outlives this function and the loop variable;
    // the controller is on the screen above these buttons.
    t.add_listener([c, k] { c->main_view.LookPlane(k); });
    if (static_cast<size_t>(k) < planes.size()) t.object().add<SelectedWhile>().shown = planes[static_cast<size_t>(k)];
  }
  up.add_listener([c] { c->main_view.DigitalLifeStart(); });
  // Page 0 alone stays active, so the console opens on the system status.
  for (size_t k = 1; k < planes.size(); ++k) planes[k]->set_active(false);

  // upload dialogs, over the digital-life page and its own 开始上传, each over a dimmed screen;
  // the controller answers their keys (Esc is each one's 取消)
  const Vec2 upAt = tl(420, 190, 1420, 780) + Vec2(0, -150);
  // upAt is the centre of the views area, (170, -40), moved down by 150 to (170, -190). A dialog
  // 400 high then spans 10 to -390 and covers the page's upload button, whose centre lies at -40 -
  // 290 = -330.
  auto upload = [&](const char* name, const char* caption, Vec2 size) -> Object& {
    hud::Dialog d = hud::dialog(m, name, "数字生命上传", caption, size, upAt);
    d.backdrop->get<PanelDim>()->takes_keys = false;
    return *d.panel;
  };
  Object& l1o = upload("剩余进度", "DIGITAL LIFE // HANDSHAKE", {960, 400});
  Image& prog = bar(l1o, "进度", {0, -10}, {800, 36});
  hud::text(prog.object(), "Text", "", 28, {0, -60}, {800, 44}, TextAlign::Center);

  // Named because the dialog and dialog_body(), which places the text inside it, must be given the
  // same size.
  const Vec2 askS{960, 420};
  Object& l2o = upload("上传数据提示框", "DIGITAL LIFE // CONFIRM", askS);
  hud::text(l2o, "text", "握手完成。是否开始上传数字生命？\n上传开始后将同步全部记忆数据。", hud::dialog_body(askS), 30,
            TextAlign::Center);
  hud::dialog_button(l2o, "btn_ok", "开始上传", 0, 2);
  hud::dialog_button(l2o, "btn_cencel", "取消", 1, 2);

  Object& l3o = upload("剩余进度2", "DIGITAL LIFE // TRANSFER", {960, 440});
  // Runs from 0 to 100, unlike the bar in the first dialog, whose fill goes from 0 to 1. It only
  // shows progress, so dragging is turned off.
  Slider& prg = hud::slider(l3o, "Slider", {0, 10}, {800, 36}, 0, 100, 0);
  prg.interactable = false;
  hud::text(prg.object(), "Text", ".00%", 28, {0, -50}, {800, 44}, TextAlign::Center);
  hud::dialog_button(l3o, "btn_ok", "完成", 0, 2);
  hud::dialog_button(l3o, "btn_cencel", "取消", 1, 2);

  // These strings name the controller's fields, not scene objects, even where the two happen to be
  // spelled alike.
  ctrl.bind("text_batType", &bt.object());
  ctrl.bind("text_batValue", &bv.object());
  ctrl.bind("text_netType", &nt.object());
  ctrl.bind("text_sysInfo1", &s1.object());
  ctrl.bind("text_sysInfo2", &s2.object());
  ctrl.bind("text_sysInfo3", &s3.object());
  ctrl.bind("text_missionName", &mn.object());
  ctrl.bind("text_missionValue", &mv.object());
  ctrl.bind("img_mission", &pic);
  ctrl.bind("slider_sun", &sun.object());
  ctrl.bind("planeValue", planes);
  ctrl.bind("missionBtn", &accept.object());
  // Has to start hidden, because its opaque ground would cover the boot stages.
  m.set_active(false);
}

}  // namespace

void build_boot(Object& screen) {
  screen.stretch();
  auto& ground = screen.add<Image>();
  ground.color = hud::kGround;
  ground.raycast = false;
  auto& ctrl = screen.add<QuantumComputer>();
  auto& intro = screen.add<BootIntro>();

  // header: icon in its loading ring, title, clock
  Vec2 iconAt = tl(110, 30, 140, 140);
  // Ring and icon share one centre; 170 against 110 leaves 30 units of ring on each side. These
  // are the resting places BootIntro stores and later glides back to.
  Object& ringObj = hud::box(screen, "Image", iconAt, {170, 170});
  auto& ri = ringObj.add<Image>();
  ri.sprite = sprite(screen, "boot_loading");
  ri.solid = false;
  ri.kind = Image::Kind::FilledRadial;
  ri.raycast = false;
  Object& icon = hud::box(screen, "ICON", iconAt, {110, 110});
  auto& ii = icon.add<Image>();
  ii.sprite = sprite(screen, "boot_icon");
  ii.solid = false;
  ii.raycast = false;
  hud::text(screen, "title", "智能量子计算机 730K", 44, tl(300, 40, 900, 56), {900, 56});
  mono(hud::text(screen, "caption", "QUANTUM COMPUTER 730K // BOOT SEQUENCE", 20, tl(300, 100, 900, 28),
                 {900, 28}, TextAlign::Left, hud::kCyan));
  Text& clock = mono(hud::text(screen, "text_time", "", 22, tl(300, 134, 600, 30), {600, 30},
                               TextAlign::Left, hud::kDim));
  Text& caption = mono(hud::text(screen, "intro_caption", "", 30, {0, -260}, {1200, 50},
                                 TextAlign::Center, hud::kCyan));
  caption.object().set_active(false);

  // The main view is built after the boot stages so that its ground lies over them, and the exit
  // button and reveal picture come later still, to stay on top of it.
  build_hold(screen, ctrl);
  std::vector<Object*> keys, lamps;
  build_auth(screen, keys, lamps);
  build_start(screen);
  Text& info = hud::text(screen, "Text_info", "", 34, {0, -470}, {1500, 50}, TextAlign::Center);
  info.wrap = false;
  build_main(screen, ctrl);

  Button& cancel = button(screen, "btn_sencleStart", "退出 730K", tl(1620, 980, 240, 70), {240, 70}, 28);
  cancel.interactable = false;  // until the intro has handed over

  // Starts inactive with alpha 0, the state from which EndStartAnimation() activates it and fades
  // it in.
  Object& k730 = hud::fill(screen, "img730k");
  auto& kimg = k730.add<Image>();
  kimg.sprite = sprite(screen, "k730");
  kimg.solid = false;
  kimg.preserve_aspect = true;
  kimg.color = Color{1, 1, 1, 0};
  k730.set_active(false);

  ctrl.bind("text_time", &clock.object());
  ctrl.bind("_img730k", &k730);
  // Lists are bound whole and in order; for the lamps that order decides which one each press
  // lights.
  ctrl.bind("btn_pas", keys);
  ctrl.bind("img_pas", lamps);
  ctrl.bind("btn_sencleStart", &cancel.object());
  // BootIntro::on_create() reads the icon and ring positions through these pointers, so they must
  // be set before it runs; with a null pointer the stored home stays at the origin.
  intro.icon = &icon;
  intro.ring = &ringObj;
  intro.caption = &caption;
  // The intro enables the controller when it ends, and does not play if the controller is already
  // enabled when the screen is shown.
  intro.target = &ctrl;
}

}  // namespace qz
