// Layout of the weather panel: day 1 large on the left, days 2 and 3 stacked on the right, the
// underground city's name as the title.
#include <string>

#include "engine/core/scene.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"
#include "weather/forecast_panel.hpp"
#include "weather/views.hpp"

namespace qz {
namespace {

using hud::kCyan;
using hud::kDim;
using hud::kWhite;

// Wrapping is off, so a text longer than its box stays on one line; boxes have to be wide enough
// for the longest phrase.
Text& label(Object& parent, const std::string& name, const std::string& s, float size, Vec2 pos,
            Vec2 box, TextAlign align = TextAlign::Left, Color c = kWhite) {
  Text& t = hud::text(parent, name, s, size, pos, box, align, c);
  t.wrap = false;
  return t;
}

Text& caption(Object& parent, const std::string& name, const std::string& s, Vec2 pos, Vec2 box,
              TextAlign align = TextAlign::Left) {
  Text& t = label(parent, name, s, 20, pos, box, align, kDim);
  t.monospace_hint = true;
  return t;
}

// A filled panel without a frame, thin enough to read as a line. It takes no part in raycasts.
Image& rule(Object& parent, const std::string& name, Vec2 pos, Vec2 size, Color c = kCyan) {
  Image& img = hud::panel(parent, name, pos, size, Image::Frame::None, c);
  img.raycast = false;
  return img;
}

// The number is the panel's icon index, so 2 gives "weather_2", the rain picture. Asset names and
// the index table in ForecastPanel have to agree.
std::shared_ptr<Sprite> icon(Scene& scene, int i) {
  std::string name = "weather_" + std::to_string(i);
  if (Assets* a = scene.services().assets) return a->sprite(name);
  // without assets (unit tests) the icon is known by its name alone
  auto s = std::make_shared<Sprite>();
  s->name = name;
  return s;
}

// Centres a temperature on its digits: the degree sign hangs to the right of them, so the text
// moves right by half its width, over the weather phrase below.
class DegreeCentre : public Component {
  QZ_COMPONENT(DegreeCentre)
 public:
  // The x the text would have without a degree sign. The builder sets it to the text's own x; each
  // shift starts from it and not from the current position, so repeated changes do not add up.
  float base_x = 0;

 protected:
  void on_frame(float) override {
    auto* t = object().get<Text>();
    // Measuring happens only when the text changes. A change of font size alone does not move the
    // text.
    if (!t || t->text == last_) return;
    last_ = t->text;
    static const std::string kDegree = "°";
    // The sign takes two bytes in UTF-8, so the size check keeps the subtraction below from
    // wrapping on shorter texts. "25°" matches; "25" does not and goes back to base_x.
    bool ends = last_.size() >= kDegree.size() &&
                last_.compare(last_.size() - kDegree.size(), kDegree.size(), kDegree) == 0;
    // Centring "25°" as a whole leaves the digits half a sign too far left. With a sign 40 wide,
    // the text moves from 220 to 240 and the digits sit on the centre.
    float shift = ends ? measure_text(kDegree, t->font_size, 0).x * 0.5f : 0.0f;
    Vec2 p = object().anchored_position();
    object().set_anchored_position(Vec2(base_x + shift, p.y));
  }

 private:
  std::string last_;
};

// One of the two short days on the right.
void short_day(Object& parent, ForecastPanel& c, int day, Vec2 pos) {
  // The number goes into every object and binding name. Only 2 and 3 fit: any day other than 2
  // gets the caption of day 3.
  const std::string n = std::to_string(day);
  Image& frame = hud::panel(parent, "Day" + n, pos, {620, 350});
  frame.raycast = false;
  // Positions below are offsets from the card's centre with y upwards, so moving the card moves
  // everything on it.
  Object& p = frame.object();
  caption(p, "label", "DAY 0" + n + " // " + (day == 2 ? "明日" : "后日"), {-160, 145}, {260, 30});
  Text& week = label(p, "text_day" + n + "week", "", 34, {-150, 95}, {280, 50});
  Text& time = label(p, "text_day" + n + "time", "----", 26, {140, 95}, {300, 44}, TextAlign::Right, kDim);
  time.monospace_hint = true;
  rule(p, "rule", {0, 62}, {560, 2}, Color{kCyan.r, kCyan.g, kCyan.b, 0.35f});
  Image& img = hud::picture(p, "img_day" + n + "Weather", "", {-170, -50}, {170, 170});
  img.raycast = false;
  img.preserve_aspect = true;
  Text& weather = label(p, "text_day" + n + "_weather", ForecastPanel::kWaitingText, 40, {130, -10}, {320, 60},
                        TextAlign::Center, kCyan);
  Text& alltemp = label(p, "text_day" + n + "alltemp", "--°~--°", 34, {130, -85}, {320, 50},
                        TextAlign::Center);
  alltemp.monospace_hint = true;
  // The names must be spelled as the panel's members are, including the underscore that only the
  // weather phrase has: text_day2week, but text_day2_weather.
  c.bind("text_day" + n + "week", &week.object());
  c.bind("text_day" + n + "time", &time.object());
  c.bind("text_day" + n + "_weather", &weather.object());
  c.bind("text_day" + n + "alltemp", &alltemp.object());
  c.bind("img_day" + n + "Weather", &img.object());
}

}  // namespace

void build_weather(Object& screen) {
  screen.stretch();
  auto& ground = screen.add<Image>();
  ground.color = hud::kGround;
  // The ground has to cover whatever lies behind the screen, so its alpha is set to full whatever
  // the shared colour carries.
  ground.color.a = 1.0f;

  // The fill is fully transparent: only the corner brackets show over the ground.
  Image& frame = hud::panel(screen, "frame", {0, 0}, {1872, 1032}, Image::Frame::Brackets,
                            Color{0, 0, 0, 0});
  frame.raycast = false;
  label(screen, "title", "气象", 44, {-650, 472}, {400, 56});
  caption(screen, "caption", "WEATHER // MODULE 03", {-650, 430}, {400, 28});
  rule(screen, "title_rule", {-650, 410}, {400, 2});

  // Added before the texts because the bind calls below go to it. Its text and image pointers are
  // null until then.
  auto& c = screen.add<ForecastPanel>();

  Text& city = label(screen, "text_cityName", "地下城", 60, {0, 440}, {900, 80}, TextAlign::Center, kCyan);
  caption(screen, "subtitle", "地表气象 · 三日预报 // SURFACE FORECAST", {0, 385}, {900, 30},
          TextAlign::Center);
  c.bind("text_cityName", &city.object());
  // Both service lines start empty and sit in the gap between the subtitle, whose box ends at y
  // 370, and the day cards, whose top is at 300. The hint's box reaches down to 309, so neither
  // line can grow much taller.
  Text& service = label(screen, "text_service", "", 24, {0, 352}, {1700, 36}, TextAlign::Center, hud::kWarn);
  c.bind("text_service", &service.object());
  Text& hint = label(screen, "text_serviceHint", "", 18, {0, 322}, {1700, 26}, TextAlign::Center, hud::kDim);
  hint.color.a = 0.8f;
  c.bind("text_serviceHint", &hint.object());

  // day 1 in full
  Image& d1 = hud::panel(screen, "Day1", {-360, -60}, {1000, 720});
  d1.raycast = false;
  Object& p = d1.object();
  caption(p, "label", "DAY 01 // 今日", {-330, 315}, {300, 36});
  Text& week = label(p, "text_day1week", "", 40, {-300, 245}, {360, 60});
  Text& time = label(p, "text_day1time", "----", 30, {250, 245}, {420, 50}, TextAlign::Right, kDim);
  time.monospace_hint = true;
  rule(p, "rule", {0, 205}, {920, 2}, Color{kCyan.r, kCyan.g, kCyan.b, 0.35f});
  // The card has two columns: the icon and the temperature range centred on x -260, the
  // temperature, phrase and wind on x 220. A block that moves sideways should take its caption
  // along.
  Image& img = hud::picture(p, "img_day1Weather", "", {-260, 40}, {280, 280});
  img.raycast = false;
  img.preserve_aspect = true;
  Text& temp = label(p, "text_day1temp", "--°", 140, {220, 90}, {460, 170}, TextAlign::Center);
  temp.monospace_hint = true;
  // Must equal the x given to the temperature just above; otherwise the first shift would move the
  // text off its column.
  temp.object().add<DegreeCentre>().base_x = 220;
  Text& weather = label(p, "text_day1_weather", ForecastPanel::kWaitingText, 48, {220, -30}, {460, 70},
                        TextAlign::Center, kCyan);
  caption(p, "alltemp_label", "温度区间 // RANGE", {-260, -150}, {400, 32}, TextAlign::Center);
  Text& alltemp = label(p, "text_day1alltemp", "--°~--°", 40, {-260, -200}, {400, 60}, TextAlign::Center);
  alltemp.monospace_hint = true;
  caption(p, "wind_label", "地表风力 // WIND", {220, -150}, {400, 32}, TextAlign::Center);
  Text& wind = label(p, "text_day1wind", "--", 40, {220, -200}, {400, 60}, TextAlign::Center);
  rule(p, "rule_low", {0, -265}, {920, 2}, Color{kCyan.r, kCyan.g, kCyan.b, 0.35f});
  Text& uptime = label(p, "text_day1uptime", "更新时间：--", 24, {0, -310}, {900, 40},
                       TextAlign::Center, kDim);
  // The large temperature, the wind and the update line exist for day 1 alone, which is why
  // short_day does not build this card.
  c.bind("text_day1week", &week.object());
  c.bind("text_day1time", &time.object());
  c.bind("img_day1Weather", &img.object());
  c.bind("text_day1temp", &temp.object());
  c.bind("text_day1_weather", &weather.object());
  c.bind("text_day1alltemp", &alltemp.object());
  c.bind("text_day1wind", &wind.object());
  c.bind("text_day1uptime", &uptime.object());

  // The two cards together match day 1 in height: day 1 spans y -420 to 300, day 2 -50 to 300 and
  // day 3 -420 to -70, leaving a gap of 20 between them.
  short_day(screen, c, 2, {560, 125});
  short_day(screen, c, 3, {560, -245});

  Text& info = label(screen, "text_mapInfo", "数据来源：地表气象观测网，经地下城通讯中继转发，仅供出行参考",
                     22, {0, -470}, {1700, 40}, TextAlign::Center, kDim);
  c.bind("text_mapInfo", &info.object());

  // Position i must hold icon i, since the panel picks by index from 0 to 7. This relies on the
  // list being empty before the loop.
  for (int i = 0; i < 8; ++i) c.sprite.push_back(icon(screen.scene(), i));
}

}  // namespace qz
