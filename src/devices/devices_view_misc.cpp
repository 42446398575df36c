// Layouts of the timer, device status and planet screens.
#include <cstdio>

#include "devices/device_kit.hpp"
#include "devices/planet_view.hpp"
#include "devices/props.hpp"
#include "devices/vital_signs.hpp"
#include "devices/countdown_timer.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "engine/core/scene.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/mesh.hpp"
#include "engine/text/format.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"
#include "shell/panel_dim.hpp"

namespace qz {

namespace {

// Returns the text so that a builder can bind it to a component or change its colour and wrapping
// afterwards.
Text& label(Object& parent, const std::string& name, const std::string& s, float size, Vec2 pos,
            Vec2 box, TextAlign a = TextAlign::Left, Color c = hud::kWhite) {
  Text& t = hud::text(parent, name, s, size, pos, box, a, c);
  t.monospace_hint = true;
  return t;
}

void title(Object& screen, const char* zh, const char* latin) {
  label(screen, "title", zh, 52, Vec2(-600, 450), Vec2(600, 70));
  label(screen, "caption", latin, 18, Vec2(-600, 402), Vec2(600, 26), TextAlign::Left, hud::kCyan);
}

Image& icon(Object& parent, const std::string& name, std::shared_ptr<Sprite> s, Vec2 pos, Vec2 size) {
  Object& o = hud::box(parent, name, pos, size);
  auto& img = o.add<Image>();
  img.sprite = std::move(s);
  img.preserve_aspect = true;
  img.raycast = false;
  // A sprite without a path has no picture behind it, as with the bare named one `device_sprite`
  // makes when there are no assets. The image is then marked as not solid.
  if (!img.sprite || img.sprite->path.empty()) img.solid = false;
  return img;
}

}  // namespace

// Builds the widgets first and adds the `CountdownTimer` last, because its fields are bound to
// objects that must already exist. Several object names are part of the contract: the timer finds
// the banner by `TimerStop`, and the step buttons are found again by the names they get here.
void build_timer(Object& screen) {
  Scene& scene = screen.scene();
  screen.stretch();
  title(screen, "倒计时", "COUNTDOWN // CHRONOMETER");

  Image& clock = hud::panel(screen, "Clock", Vec2(0, 60), Vec2(1400, 520));
  Object& c = clock.object();
  struct Col {
    const char* name;
    const char* cap;
    float x;
  };
  // the three columns centred on the panel, the hundredths hung on the right
  const Col cols[] = {{"hour", "时  HOUR", -320}, {"min", "分  MIN", 0}, {"sec", "秒  SEC", 320}};
  // Filled in the order of `cols`, so index 0 is the hours, 1 the minutes and 2 the seconds. The
  // bindings further down rely on that order.
  std::vector<Text*> digits;
  for (const Col& col : cols) {
    Text& d = label(c, std::string("text_") + col.name, "0 0", 150, Vec2(col.x, 0), Vec2(280, 180),
                    TextAlign::Center);
    digits.push_back(&d);
    label(c, std::string(col.name) + "_cap", col.cap, 22, Vec2(col.x, -118), Vec2(280, 30),
          TextAlign::Center, hud::kDim);
    // The column name plus the sign gives names such as `hour+` or `sec-`. They must match both
    // the list at the end of this function and the step table in `ChangeTimerValue`; a name that
    // differs leaves the button without effect.
    plate_button(c, std::string(col.name) + "+", "+", Vec2(col.x, 190), Vec2(150, 64), 40);
    plate_button(c, std::string(col.name) + "-", "-", Vec2(col.x, -190), Vec2(150, 64), 40);
  }
  // The colons stand halfway between columns: -160 lies between -320 and 0, and 160 between 0 and
  // 320.
  label(c, "colon1", ":", 120, Vec2(-160, 10), Vec2(60, 180), TextAlign::Center, hud::kCyan);
  label(c, "colon2", ":", 120, Vec2(160, 10), Vec2(60, 180), TextAlign::Center, hud::kCyan);
  Text& frac = label(c, "text_frac", ".0 0", 80, Vec2(585, -24), Vec2(210, 120), TextAlign::Left,
                     hud::kCyan);

  Button& start = plate_button(screen, "btn_start", "开始计时", Vec2(-180, -340), Vec2(300, 84), 32);
  Image& startIcon = icon(start.object(), "icon", device_sprite(scene, "play"), Vec2(-110, 0), Vec2(48, 48));
  Button& pause = plate_button(screen, "btn_pase", "暂停 / 继续", Vec2(180, -340), Vec2(300, 84), 32);
  // pause / continue: two bars, not the stop square
  Object& bars = hud::box(pause.object(), "icon", Vec2(-120, 0), Vec2(44, 44));
  for (float x : {-9.0f, 9.0f}) {
    Image& bar = hud::box(bars, x < 0 ? "left" : "right", Vec2(x, 0), Vec2(10, 34)).add<Image>();
    bar.color = hud::kWhite;
    // The bars are only drawn; with raycast on they could take the press meant for the button
    // beneath them.
    bar.raycast = false;
  }

  // the end banner: a dialog over the clock, shown by its X scale, over the dimmed screen; a
  // tap anywhere (or its 关闭) dismisses it
  hud::Dialog end = hud::dialog(screen, "TimerStop", "倒计时", "COUNTDOWN // TIME UP", Vec2(1100, 420),
                                Vec2(0, 60), hud::kWarn);
  Image& banner = *end.plate;
  // This button is the single way to dismiss the banner. The timer attaches `Dismiss` to it on its
  // first frame, and the backdrop tap, the escape key and the close button all forward to its
  // `click`, so a new way to close should do the same. It must sit on the banner object itself,
  // where the timer looks for it.
  auto& bb = banner.object().add<Button>();
  bb.target = &banner;
  add_click_sound(bb);
  banner.object().set_local_scale(Vec3(0, 1, 1));  // hidden until the end, also before the first frame
  auto& pd = *end.backdrop->get<PanelDim>();
  Button* bbp = &bb;
  pd.on_tap = [bbp] { bbp->click(); };
  pd.on_escape = [bbp] { bbp->click(); };
  Text& msg = label(banner.object(), "msg", "计时结束", 90, Vec2(0, 10), Vec2(1000, 120), TextAlign::Center);
  msg.color = hud::kWarn;
  hud::dialog_button(banner.object(), "btn_close", "关闭", 0, 1, hud::kWarn).add_listener([bbp] { bbp->click(); });
  // The source sits on the banner object because the timer takes its alarm from there.
  auto& alarm = banner.object().add<AudioSource>();
  alarm.clip = device_clip(scene, "alarm");
  alarm.loop = true;  // rings until the banner is dismissed or the timer restarted

  // The keys given to `bind` are the ones the timer's constructor registered, including
  // `btn_pase`, so a key has to be changed in both places. The banner and its alarm are not bound
  // here, as the timer finds them itself on its first frame.
  auto& t = screen.add<CountdownTimer>();
  t.bind("text_hour1", &digits[0]->object());
  t.bind("text_min1", &digits[1]->object());
  t.bind("text_sec1", &digits[2]->object());
  t.bind("text_sec2", &frac.object());
  t.bind("btn_start", &start.object());
  t.bind("btn_pase", &pause.object());
  t.bind("img_start", &startIcon.object());
  // Set before any label change, because `set_label` leaves the icon as it is when the sprite it
  // needs is null.
  t._playIcon = device_sprite(scene, "play");
  t._stopIcon = device_sprite(scene, "stop");
  CountdownTimer* tp = &t;
  // Each listener keeps its own copy of the step name and a plain pointer to the timer, so the
  // timer component must exist for as long as these buttons can be pressed.
  for (const char* step : {"hour+", "hour-", "min+", "min-", "sec+", "sec-"})
    if (Object* b = c.find(step))
      if (auto* btn = b->get<Button>()) btn->add_listener([tp, s = std::string(step)] { tp->ChangeTimerValue(s); });
}

// Builds four reading cards and an oxygen panel, then hands their texts and the gauge fill to
// `VitalSigns`. The value texts start empty and get their content through those bindings.
void build_vitals(Object& screen) {
  screen.stretch();
  title(screen, "设备状态", "DEVICE STATUS // LIFE SUPPORT");
  struct Card {
    const char* name;
    const char* cap;
    const char* unit;
    Vec2 pos;
  };
  // The order of the cards is also the order of `values`, so moving a row here means changing the
  // indices in the bindings at the end. The position within the screen comes from the row itself
  // and does not depend on the order.
  const Card cards[] = {{"Heart", "心率  HEART RATE", "BPM", Vec2(-520, 170)},
                        {"Body", "体温  BODY TEMP", "", Vec2(-90, 170)},
                        {"Blood", "血压  BLOOD PRESSURE", "mmHg", Vec2(-520, -150)},
                        {"Battery", "电量  BATTERY", "", Vec2(-90, -150)}};
  std::vector<Text*> values;
  for (const Card& cd : cards) {
    Image& p = hud::panel(screen, cd.name, cd.pos, Vec2(400, 280));
    label(p.object(), "cap", cd.cap, 22, Vec2(0, 104), Vec2(340, 30), TextAlign::Left, hud::kCyan);
    values.push_back(&label(p.object(), "value", "", 84, Vec2(0, -6), Vec2(340, 110), TextAlign::Center));
    label(p.object(), "unit", cd.unit, 22, Vec2(0, -96), Vec2(340, 30), TextAlign::Right, hud::kDim);
  }
  Image& o2 = hud::panel(screen, "Oxygen", Vec2(500, 10), Vec2(560, 600));
  Object& op = o2.object();
  label(op, "cap", "血氧  OXYGEN", 22, Vec2(0, 262), Vec2(500, 30), TextAlign::Left, hud::kCyan);
  // a ring of ticks turning behind the reading
  Object& ring = hud::box(op, "Ring", Vec2(0, 70), Vec2(300, 300));
  for (int i = 0; i < 12; ++i) {
    // Each arm shares the ring's centre and size and is turned by 30 degrees more than the last,
    // so twelve of them close the circle. The tick is placed 140 above the arm's centre and is
    // carried round by the arm: tick 3 is turned by 90 degrees. Ticks 0, 3, 6 and 9 are the
    // larger, brighter ones.
    Object& arm = hud::box(ring, "tick" + std::to_string(i), Vec2(0, 0), Vec2(300, 300));
    arm.set_local_euler(Vec3(0, 0, 30.0f * i));
    Object& tick = hud::box(arm, "t", Vec2(0, 140), Vec2(i % 3 == 0 ? 6 : 3, i % 3 == 0 ? 26 : 14));
    auto& ti = tick.add<Image>();
    ti.color = i % 3 == 0 ? hud::kCyan : hud::kDim;
    ti.raycast = false;
  }
  // The spin is on the ring alone, and the reading is a child of the panel, so the text stays
  // upright while the ticks turn.
  auto& spin = ring.add<Spin>();
  spin.speed = -24.0f;
  spin.rotType = RotType::z;
  Text& o2text = label(op, "value", "", 70, Vec2(0, 70), Vec2(300, 100), TextAlign::Center);
  Object& gauge = hud::box(op, "Gauge", Vec2(0, -160), Vec2(460, 40));
  auto& back = gauge.add<Image>();
  back.color = Color{0.04f, 0.1f, 0.18f, 0.9f};
  back.frame = Image::Frame::Gauge;
  back.raycast = false;
  Object& fillObj = hud::fill(gauge, "Fill");
  auto& fill = fillObj.add<Image>();
  fill.kind = Image::Kind::FilledHorizontal;
  // Starts empty, so no full bar is seen before the fill is first set.
  fill.fill = 0.0f;
  fill.color = hud::kCyan;
  fill.raycast = false;
  fillObj.add<GaugeFillAnim>().duration = 4.0f;
  // a scan line sweeping the gauge each time the screen opens
  Object& scan = hud::box(gauge, "Scan", Vec2(-230, 0), Vec2(4, 56));
  auto& scanImg = scan.add<Image>();
  scanImg.color = Color{1, 1, 1, 0.8f};
  scanImg.raycast = false;
  auto& mv = scan.add<Drift>();
  mv.moveType = MoveType::x;
  mv.speed = 115.0f;
  label(op, "foot", "SpO2 // SENSOR LINK ACTIVE", 16, Vec2(0, -240), Vec2(500, 24), TextAlign::Center,
        hud::kDim);

  auto& s = screen.add<VitalSigns>();
  s.bind("text_heart", &values[0]->object());
  s.bind("text_body", &values[1]->object());
  s.bind("text_blood", &values[2]->object());
  s.bind("text_bt", &values[3]->object());
  s.bind("text_O2", &o2text.object());
  // The fill object is bound rather than the gauge around it, because the image whose fill changes
  // is on the inner object.
  s.bind("img_O2", &fillObj);
}

// Builds a 3D stage and the flat panels of this screen, then joins them through `PlanetView` for
// the readings and `PlanetStage` for the stage and its zoom.
void build_planet(Object& screen) {
  Scene& scene = screen.scene();
  screen.stretch();
  title(screen, "星球", "PLANET VIEW // ORBITAL WATCH");

  // the planet itself, in 3D below the root, shown with this screen
  Object& stage = scene.root().add_child_3d("PlanetWorld");
  stage.set_local_position(Vec3(0, 200, 0));
  stage.set_active(false);
  Object& planet = stage.add_child_3d("Planet");
  planet.set_local_position(Vec3(0.4f, -0.2f, 0));
  planet.set_local_euler(Vec3(0, 0, 12));
  auto& pr = planet.add<MeshRenderer>();
  pr.mesh = make_sphere(2.1f, 18, 32);
  // Turns true only when the assets give a sprite with a path. Otherwise the sphere gets a plain
  // blue colour and no texture name, so the planet still shows without its picture.
  bool textured = false;
  if (Assets* a = scene.services().assets)
    if (auto sp = a->sprite("planet"); sp && !sp->path.empty()) textured = true;
  pr.color = textured ? Color{1, 1, 1, 1} : Color{0.35f, 0.55f, 0.85f, 1};
  if (textured) pr.texture = "planet";
  auto& turn = planet.add<Spin>();
  turn.speed = 14.0f;
  turn.rotType = RotType::y;
  Object& belt = stage.add_child_3d("Belt");
  // The belt has the planet's centre but is its sibling, so the planet's spin does not turn it.
  // Its radius of 3.0 keeps it clear of the 2.1 sphere.
  belt.set_local_position(Vec3(0.4f, -0.2f, 0));
  belt.set_local_euler(Vec3(-70, 0, 12));
  auto& br = belt.add<MeshRenderer>();
  br.mesh = make_torus(3.0f, 0.03f, 64, 3);
  br.color = hud::kCyan;
  br.lit = false;

  Image& left = hud::panel(screen, "Countdown", Vec2(-600, 40), Vec2(560, 520));
  Object& lp = left.object();
  label(lp, "cap", "窗口倒计时  WINDOW", 22, Vec2(0, 222), Vec2(500, 30), TextAlign::Left, hud::kCyan);
  Text& timer = label(lp, "timer", "168:59:59", 76, Vec2(0, 130), Vec2(500, 100), TextAlign::Center);
  label(lp, "cap2", "洛希系数  ROCHE", 22, Vec2(0, 0), Vec2(500, 30), TextAlign::Left, hud::kCyan);
  Text& luoxi = label(lp, "luoxi", "1.00", 96, Vec2(0, -100), Vec2(500, 120), TextAlign::Center);
  label(lp, "foot", "HH:MM:SS // ACCELERATED", 16, Vec2(0, -226), Vec2(500, 24), TextAlign::Center,
        hud::kDim);

  Image& right = hud::panel(screen, "Controls", Vec2(640, 40), Vec2(500, 560));
  Object& rp = right.object();
  label(rp, "cap1", "发动机功率", 22, Vec2(0, 238), Vec2(440, 30), TextAlign::Left, hud::kCyan);
  // The label next to each slider starts with the text for the slider's own starting value, 50
  // here and 0.25 below, so both must be changed together.
  Slider& s1 = hud::slider(rp, "slider1", Vec2(0, 180), Vec2(420, 30), 0, 100, 50);
  Text& t1 = label(rp, "sliderT1", "50%", 30, Vec2(0, 130), Vec2(420, 40), TextAlign::Right);
  t1.wrap = false;
  label(rp, "cap2", "大气流失率", 22, Vec2(0, 60), Vec2(440, 30), TextAlign::Left, hud::kCyan);
  Slider& s2 = hud::slider(rp, "slider2", Vec2(0, 2), Vec2(420, 30), 0, 1, 0.25f);
  Text& t2 = label(rp, "sliderT2", "0.25%", 30, Vec2(0, -48), Vec2(420, 40), TextAlign::Right);
  t2.wrap = false;
  label(rp, "cap3", "观测焦距  ZOOM", 22, Vec2(0, -118), Vec2(440, 30), TextAlign::Left, hud::kCyan);
  Slider& s3 = hud::slider(rp, "slider3", Vec2(0, -176), Vec2(420, 30), 0, 1, 0.5f);
  // one line whatever the value ("97.61905" must not break in two)
  Text& t3 = label(s3.object(), "value", "50", 30, Vec2(110, -50), Vec2(200, 40), TextAlign::Right);
  t3.wrap = false;
  s3.object().add<SliderValueText>();

  auto& m = screen.add<PlanetView>();
  m.bind("text_timer", &timer.object());
  m.bind("text_luoxi", &luoxi.object());
  m.bind("slider1", &s1.object());
  m.bind("slider2", &s2.object());
  m.bind("sliderT1", &t1.object());
  m.bind("sliderT2", &t2.object());
  // Added to the screen while the stage it points to lives under the root, so this pointer is the
  // link between the two.
  auto& st = screen.add<PlanetStage>();
  st.stage = &stage;
  // the zoom slider brings the camera closer
  PlanetStage* sp = &st;
  // The listener keeps a plain pointer to the component and a reference to the scene, so both must
  // outlive the slider.
  s3.add_listener([sp, &scene](float v) {
    // A higher value narrows the view: 0 gives 56, the starting 0.5 gives 42 and 1 gives 28. The
    // result is stored even while the stage is hidden, so the setting is not lost.
    sp->fov = 56.0f - v * 28.0f;
    // The main camera belongs to the whole scene, so it is changed only while this stage is
    // active.
    if (sp->stage && sp->stage->active_self())
      if (Camera* cam = scene.main_camera()) cam->fov = sp->fov;
  });
}

}  // namespace qz
