// Layout of the engine control screen and its 3D engine bank.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/device_kit.hpp"
#include "devices/engine_control.hpp"
#include "devices/props.hpp"
#include "devices/tilt_stick.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "engine/core/scene.hpp"
#include "engine/space/mesh.hpp"
#include "shell/hud_kit.hpp"

namespace qz {

namespace {

// Keeps a label that rides on a slider's handle inside the slider's frame: at either end of the
// track its text would run past the frame ("10000千米").
class KeepInFrame : public Component {
  QZ_COMPONENT(KeepInFrame)
 public:
  // The object whose left and right edges bound the label. While it is null the label is left
  // where it is.
  Object* frame = nullptr;

 protected:
  // Runs each frame because both the handle's position and the text's width change with the
  // slider. The label's offset is worked out from its parent's centre, not from its own position,
  // so last frame's shift doesn't feed into this one.
  void on_frame(float) override {
    auto* t = object().get<Text>();
    Object* parent = object().parent();
    if (!t || !frame || !parent) return;
    Vec3 fc[4], pc[4];
    frame->world_corners(fc);
    parent->world_corners(pc);
    // Corners 0 and 2 are opposite ones; min and max make their order irrelevant. The 8 is a
    // margin at each side.
    float lo = std::min(fc[0].x, fc[2].x) + 8.0f, hi = std::max(fc[0].x, fc[2].x) - 8.0f;
    float half = t->preferred_width() * 0.5f;
    float centre = (pc[0].x + pc[2].x) * 0.5f;  // the handle's centre, where the label would sit
    // Taking the max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a label too wide for the frame lines up with its left margin. For a 390 wide frame
    // and a 120 wide label the centre may go 195 - 8 - 60 = 127 from the middle, so a handle at
    // 165 shifts its label by -38.
    float want = std::clamp(centre, lo + half, std::max(lo + half, hi - half));
    Vec2 p = object().anchored_position();
    // Skips the write when the label is already in place, and leaves its height above the handle
    // alone.
    if (std::fabs(p.x - (want - centre)) > 0.01f) object().set_anchored_position(Vec2(want - centre, p.y));
  }
};


// Sets the number of thrusters, switches and flames together. The seven that trigger a shutdown
// are a separate number in EngineControl, as is the seven in engine_thrust.
constexpr int kEngines = 10;
constexpr float kPi = 3.14159265f;

Object& part(Object& parent, const char* name, Vec3 pos) {
  Object& o = parent.add_child_3d(name);
  o.set_local_position(pos);
  return o;
}

const Color kSteel{0.32f, 0.38f, 0.46f, 1.0f};
const Color kDark{0.12f, 0.16f, 0.22f, 1.0f};
const Color kPlume{0.55f, 0.82f, 1.0f, 0.9f};
const Color kCore{0.92f, 0.97f, 1.0f, 0.95f};

Text& label(Object& parent, const char* name, const std::string& s, float size, Vec2 pos, Vec2 box,
            TextAlign a = TextAlign::Left, Color c = hud::kWhite) {
  Text& t = hud::text(parent, name, s, size, pos, box, a, c);
  t.monospace_hint = true;
  return t;
}

}  // namespace

// Object names here are looked up by path, both in build_engine and in EngineControl::on_create.
// Those lookups skip what they don't find, so a renamed part simply stops reacting without any
// error.
void build_engine_world(Object& w) {
  // the ground of the launch site
  Object& ground = part(w, "Ground", Vec3(0, -0.3f, 0));
  solid(ground, make_box(Vec3(34, 0.6f, 34)), Color{0.07f, 0.1f, 0.15f, 1}).layer = -2;
  Object& pad = part(w, "Pad", Vec3(0, 0.05f, 0));
  solid(pad, make_cylinder(6.5f, 6.2f, 0.3f, 36), kDark).layer = -1;
  Object& padRing = part(pad, "PadRing", Vec3(0, 0.32f, 0));
  solid(padRing, make_torus(6.3f, 0.08f, 48, 4), hud::kCyan, false).layer = -1;

  Object& bank = part(w, "EngineBank", Vec3(0, 0.35f, 0));
  // This is the node that the tilt turns. The base, body, plume and thrusters hang below it and
  // lean together, while the ground, pad, towers and camera rig stay still.
  Object& model = part(bank, "model", Vec3(0, 0, 0));
  Object& base = part(model, "底座", Vec3(0, 0, 0));
  solid(base, make_cylinder(4.6f, 4.0f, 1.2f, 28), kSteel);

  Object& body = part(model, "发射主体", Vec3(0, 1.2f, 0));
  // The body object carries the lowest section itself; Section1 to Section5 are stacked on it as
  // children.
  solid(body, make_cylinder(2.4f, 2.3f, 1.0f, 24), Color{0.22f, 0.55f, 1.0f, 1});
  // the rest of the body in short sections, so that depth sorting stays right around the rings
  for (int i = 1; i < 6; ++i) {
    char nm[16];
    std::snprintf(nm, sizeof nm, "Section%d", i);
    Object& sec = part(body, nm, Vec3(0, static_cast<float>(i), 0));
    // Each section ends at the radius where the next one starts: Section1 narrows from 2.32 to
    // 2.24 and Section2 goes on from 2.24. One unit high each, they reach up to the nozzle at 6.0.
    solid(sec, make_cylinder(2.4f - 0.08f * i, 2.4f - 0.08f * (i + 1), 1.0f, 24),
          Color{0.22f, 0.55f, 1.0f, 1});
  }
  for (int i = 0; i < 3; ++i) {
    char nm[16];
    std::snprintf(nm, sizeof nm, "Ring%d", i);
    // The rings sit at heights 1.2, 3.0 and 4.8, with radii of 2.35, 2.22 and 2.09 that shrink
    // along with the body.
    Object& ring = part(body, nm, Vec3(0, 1.2f + i * 1.8f, 0));
    solid(ring, make_torus(2.35f - i * 0.13f, 0.22f, 28, 6), Color{0.22f, 0.55f, 1.0f, 1});
  }
  Object& nozzle = part(body, "Nozzle", Vec3(0, 6.0f, 0));
  solid(nozzle, make_cylinder(1.9f, 1.5f, 0.6f, 24), kDark);
  // the main plume, grown on its Y scale: 0.5 units of height per unit of scale
  Object& fire = part(body, "Fire", Vec3(0, 6.6f, 0));
  // Starts flat. The first EngineHeightSlider call grows it: a slider at 5 gives a scale of 7.5
  // and so a plume 3.75 units high.
  fire.set_local_scale(Vec3(1, 0, 1));
  solid(fire, make_cylinder(1.4f, 0.0f, 0.5f, 18), kPlume, false);
  // As a child of the plume the core takes on its Y scale, so one tween moves both. It is slightly
  // shorter, 0.42 against 0.5 per unit of scale.
  Object& core = part(fire, "Core", Vec3(0, 0, 0));
  solid(core, make_cylinder(0.7f, 0.0f, 0.42f, 12), kCore, false);

  // the ring of smaller steering engines on the base
  Object& ring = part(model, "Thrusters", Vec3(0, 1.2f, 0));
  for (int i = 0; i < kEngines; ++i) {
    // Ten thrusters stand 36 degrees apart, with T0 on the positive X side and T5 opposite. The
    // index in the name is the one its switch carries.
    float a = 2 * kPi * i / kEngines;
    char nm[16];
    std::snprintf(nm, sizeof nm, "T%d", i);
    Object& t = part(ring, nm, Vec3(std::cos(a) * 3.3f, 0, std::sin(a) * 3.3f));
    solid(t, make_cylinder(0.42f, 0.32f, 1.3f, 10), kSteel);
    Object& f = part(t, "Flame", Vec3(0, 1.3f, 0));
    // The same 0.2 that EngineCon uses for an engine that is on, making a flame 1.2 units high. It
    // has to agree with the switches, which start with the on sprite.
    f.set_local_scale(Vec3(1, 0.2f, 1));
    solid(f, make_cylinder(0.28f, 0.0f, 6.0f, 8), kPlume, false);
  }
  // four service towers
  for (int i = 0; i < 4; ++i) {
    // The towers start at 45 degrees and go round in quarter turns, 8.5 from the middle and so
    // clear of the pad's 6.5 radius.
    float a = kPi * 0.25f + kPi * 0.5f * i;
    char nm[16];
    std::snprintf(nm, sizeof nm, "Tower%d", i);
    Object& t = part(w, nm, Vec3(std::cos(a) * 8.5f, 2.5f, std::sin(a) * 8.5f));
    solid(t, make_box(Vec3(0.8f, 5.6f, 0.8f)), kSteel);
    Object& lamp = part(t, "Lamp", Vec3(0, 2.95f, 0));
    solid(lamp, make_box(Vec3(0.5f, 0.3f, 0.5f)), hud::kWarn, false);
  }

  Object& rig = part(w, "CamRig", Vec3(0, 6.5f, 0));
  // The opening view. EngineControl::on_frame holds the pitch between 5 and 60, so a start outside
  // that range would be moved at once.
  rig.set_local_euler(Vec3(20, 35, 0));
}

// Builds the 3D world first, since the bindings at the end search it, then the widgets, then the
// controller that ties them together. Several widget names are paths that EngineControl::on_create
// searches for, such as "logo/title/code" and "ReStartUI".
void build_engine(Object& screen, Object& engine_world) {
  Scene& scene = screen.scene();
  build_engine_world(engine_world);
  screen.stretch();
  auto& audio = screen.add<AudioSource>();
  // on_create remembers this clip, and on_show plays it each time the screen opens.
  audio.clip = device_clip(scene, "engine_open");

  // title: city + 发动机, and the city code
  Object& logo = hud::box(screen, "logo", Vec2(-560, 430), Vec2(720, 150));
  Object& title = hud::box(logo, "title", Vec2(0, 0), Vec2(720, 150));
  label(title, "title", "发动机", 52, Vec2(0, 22), Vec2(720, 70));
  label(title, "code", "", 24, Vec2(0, -28), Vec2(720, 34), TextAlign::Left, hud::kDim);
  label(title, "caption", "PLANETARY ENGINE // CONTROL", 18, Vec2(0, -60), Vec2(720, 26),
        TextAlign::Left, hud::kCyan);

  // power: height slider, gauge and thrust
  Image& power = hud::panel(screen, "PowerPanel", Vec2(-650, 10), Vec2(440, 600));
  Object& pw = power.object();
  label(pw, "head", "推力控制  POWER", 26, Vec2(0, 262), Vec2(380, 40), TextAlign::Left, hud::kCyan);
  // the slider's frame sits on the power panel but is the screen's own child ("SliderBG")
  Image& sbg = hud::panel(screen, "SliderBG", Vec2(-650, 160), Vec2(390, 150), Image::Frame::Brackets,
                          hud::kGround);
  label(sbg.object(), "cap", "高度", 22, Vec2(-120, 44), Vec2(140, 30), TextAlign::Left, hud::kDim);
  // The range 0 to 10 is built into EngineHeightSlider's factors and into engine_thrust, so a
  // different range would need those changed too.
  Slider& slider = hud::slider(sbg.object(), "Slider", Vec2(0, -30), Vec2(330, 30), 0, 10, 5);
  if (slider.handle_rect) {
    // on_create finds this label by its path under the handle, so both its name and its parent
    // matter.
    Text& t = label(*slider.handle_rect, "Text", "", 22, Vec2(0, 44), Vec2(200, 30), TextAlign::Center);
    t.wrap = false;
    t.object().add<KeepInFrame>().frame = &sbg.object();
  }
  label(pw, "gaugeCap", "功率", 22, Vec2(-150, 40), Vec2(120, 30), TextAlign::Left, hud::kDim);
  Object& gauge = hud::box(pw, "EngineGauge", Vec2(-50, 0), Vec2(260, 34));
  auto& gaugeBack = gauge.add<Image>();
  gaugeBack.color = Color{0.04f, 0.1f, 0.18f, 0.9f};
  gaugeBack.frame = Image::Frame::Gauge;
  gaugeBack.raycast = false;
  Object& fillObj = hud::fill(gauge, "Fill");
  auto& gaugeImg = fillObj.add<Image>();
  gaugeImg.kind = Image::Kind::FilledHorizontal;
  // Agrees with the slider's start at 5 out of 10.
  gaugeImg.fill = 0.5f;
  gaugeImg.color = Color{1, 1, 1, 1};
  gaugeImg.raycast = false;
  // Has to be a child of the fill, because on_create looks for "value" below the object that holds
  // the gauge image.
  label(fillObj, "value", "", 26, Vec2(195, 0), Vec2(110, 34), TextAlign::Right);
  label(pw, "thrustCap", "推力", 22, Vec2(-150, -90), Vec2(120, 30), TextAlign::Left, hud::kDim);
  Text& thrust = label(pw, "thrust", "0亿吨", 56, Vec2(0, -150), Vec2(380, 80), TextAlign::Center);
  label(pw, "foot", "THRUST OUTPUT // 亿吨", 16, Vec2(0, -250), Vec2(380, 24), TextAlign::Center,
        hud::kDim);

  // attitude: tilt reading, stick and reset
  Image& tilt = hud::panel(screen, "TiltPanel", Vec2(720, -40), Vec2(400, 600));
  Object& tp = tilt.object();
  label(tp, "head", "姿态控制  ATTITUDE", 26, Vec2(0, 262), Vec2(350, 40), TextAlign::Left, hud::kCyan);
  label(tp, "rotCap", "Z 倾角     X 倾角", 20, Vec2(0, 210), Vec2(350, 30), TextAlign::Center, hud::kDim);
  Text& rotText = label(tp, "rot", "", 36, Vec2(0, 160), Vec2(350, 56), TextAlign::Center);
  Object& stickObj = hud::box(tp, "TiltStick", Vec2(0, -20), Vec2(240, 240));
  auto& stickBg = stickObj.add<Image>();
  stickBg.color = Color{0.03f, 0.08f, 0.15f, 0.9f};
  stickBg.frame = Image::Frame::Brackets;
  Image& knob = hud::panel(stickObj, "knob", Vec2(0, 0), Vec2(90, 90), Image::Frame::Button,
                           Color{0.08f, 0.3f, 0.45f, 1});
  // Lets a touch on the knob reach the stick's own area beneath it.
  knob.raycast = false;
  auto& stick = stickObj.add<TiltStick>();
  stick.knob = &knob.object();
  Button& reset = plate_button(tp, "btn_reset", "姿态复位", Vec2(0, -220), Vec2(260, 64));

  // the switch row
  Image& row = hud::panel(screen, "Switches", Vec2(0, -450), Vec2(1320, 150));
  label(row.object(), "head", "发动机组", 22, Vec2(-560, 50), Vec2(160, 30), TextAlign::Left, hud::kCyan);
  auto on = device_sprite(scene, "engine_on");
  auto off = device_sprite(scene, "engine_off");
  std::vector<Object*> buttons;
  for (int i = 0; i < kEngines; ++i) {
    // The object's name is the index that EngineCon parses to find the flame. Switches are spaced
    // 120 apart, from -540 for the first to 540 for the tenth.
    Object& b = hud::box(row.object(), std::to_string(i), Vec2(-540 + i * 120.0f, -8), Vec2(96, 96));
    auto& img = b.add<Image>();
    // Every engine starts on, so closeCount begins at 0 to match.
    img.sprite = on;
    img.preserve_aspect = true;
    auto& btn = b.add<Button>();
    btn.target = &img;
    add_click_sound(btn);
    char num[8];
    // People see 01 to 10, while the object names run from 0 to 9.
    std::snprintf(num, sizeof num, "%02d", i + 1);
    label(b, "No", num, 18, Vec2(34, -40), Vec2(40, 22), TextAlign::Right, hud::kDim).raycast = false;
    buttons.push_back(&b);
  }

  // restart dialog and notice
  Image& dlg = hud::panel(screen, "ReStartUI", Vec2(0, 40), Vec2(680, 360));
  label(dlg.object(), "msg", "发动机组已停机\n是否重新启动？", 36, Vec2(0, 70), Vec2(600, 120),
        TextAlign::Center);
  label(dlg.object(), "text_money", "", 28, Vec2(0, -30), Vec2(600, 44), TextAlign::Center, hud::kCyan);
  plate_button(dlg.object(), "btn_ok", "确认重启", Vec2(0, -120), Vec2(260, 64));
  Image& note = hud::panel(screen, "ReStartUIOK", Vec2(0, 40), Vec2(600, 260));
  label(note.object(), "msg", "发动机组重启完成", 34, Vec2(0, 40), Vec2(540, 60), TextAlign::Center);
  plate_button(note.object(), "btn_ok", "确定", Vec2(0, -70), Vec2(220, 60));

  // the controller
  auto& e = screen.add<EngineControl>();
  e.auEngineRot = device_clip(scene, "engine_tilt");
  e.auEngineOpen = device_clip(scene, "engine_open");
  e.auEngineClose = device_clip(scene, "engine_close");
  e.auEngineRestart = device_clip(scene, "engine_restart");
  e.sliderAudio = device_clip(scene, "slider");
  // These are the same sprites the switches were given above. EngineCon tells on from off by
  // comparing sprite names, so the two must differ in name.
  e.sp_open = on;
  e.sp_close = off;
  // on_create reads several of these fields, so the bindings must be in place before it runs.
  e.bind("img_engineValue", &fillObj);
  e.bind("text_enginerRot", &rotText.object());
  e.bind("text_engineInfoValue", &thrust.object());
  e.bind("btn_engine", buttons);
  std::vector<Object*> fires;
  // The flames are collected in order from T0, because their position in the list has to equal the
  // number in the switch's name.
  Object* model = engine_world.find("EngineBank/model");
  for (int i = 0; i < kEngines; ++i)
    if (Object* f = engine_world.find("EngineBank/model/Thrusters/T" + std::to_string(i) + "/Flame"))
      fires.push_back(f);
  e.bind("fireTrans", fires);
  e.bind("engineMainObj", engine_world.find("EngineBank"));
  e.bind("engineRotObj", model);
  e.bind("camCon", engine_world.find("CamRig"));
  // The nine parts that change between red and blue with the power: the body, five sections and
  // three rings. The base and nozzle are left out and keep their own colours.
  std::vector<Object*> parts;
  if (Object* body = engine_world.find("EngineBank/model/发射主体")) {
    parts.push_back(body);
    for (int i = 1; i < 6; ++i)
      if (Object* sec = body->find("Section" + std::to_string(i))) parts.push_back(sec);
    for (int i = 0; i < 3; ++i)
      if (Object* r = body->find("Ring" + std::to_string(i))) parts.push_back(r);
  }
  e.bind("renderers", parts);

  // The callbacks hold a plain pointer, so the stick and the button must not outlive the
  // controller. All of them sit under the same screen object.
  EngineControl* ep = &e;
  stick.on_move = [ep](Vec2 v) { ep->RotEngine(v); };
  stick.on_release = [ep] { ep->EngineRotEnd(); };
  reset.add_listener([ep] { ep->EngineReset(); });
}

}  // namespace qz
