// Layout of the navigation screen and its 3D map.
#include <cstdio>

#include "devices/map_labels.hpp"
#include "devices/navigation_map.hpp"
#include "devices/device_kit.hpp"
#include "devices/views.hpp"
#include "engine/core/audio_source.hpp"
#include "engine/space/collider.hpp"
#include "engine/space/line.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"

namespace qz {

namespace {

// The name becomes the target object's name under Targets, and build_map copies it into the
// on-screen label, so changing it changes what the user reads.
struct City {
  const char* name;
  float lon, lat;
};
// Cities with an underground city, by longitude and latitude.
constexpr City kCities[] = {
    {"北京", 116.4f, 39.9f}, {"上海", 121.5f, 31.2f}, {"广州", 113.3f, 23.1f},
    {"西安", 108.9f, 34.3f}, {"成都", 104.1f, 30.7f}, {"武汉", 114.3f, 30.6f},
    {"重庆", 106.5f, 29.6f}, {"哈尔滨", 126.6f, 45.8f}, {"乌鲁木齐", 87.6f, 43.8f},
    {"拉萨", 91.1f, 29.7f}, {"昆明", 102.7f, 25.0f}, {"兰州", 103.8f, 36.1f},
};

// The plane, the fallback grid, map_point and the view limits all derive from this size and
// centre; homeCamPos in the header repeats the centre's x of 2 by hand.
constexpr Vec2 kMapSize{25.6f, 19.2f};
constexpr Vec3 kMapCentre{2.0f, 0.0f, 0.0f};

// Where a longitude and latitude lie on the map picture's landmass, in world units.
Vec3 map_point(float lon, float lat) {
  // Longitudes 75 to 135 cover u 0.14 to 0.87, latitudes 53 down to 18 cover v 0.16 to 0.90.
  // Nothing clamps, so a place beyond them lands further out on the same scale.
  float u = 0.14f + (lon - 75.0f) / 60.0f * 0.73f;
  float v = 0.16f + (53.0f - lat) / 35.0f * 0.74f;  // from the top
  // v counts down from the top while y goes up, hence 0.5 - v. Beijing (116.4, 39.9) gives u =
  // 0.644 and v = 0.437, so x = 5.68 and y = 1.21. The z of -0.05 lies 0.15 in front of the
  // picture at 0.1, as the camera looks from negative z.
  return Vec3(kMapCentre.x + (u - 0.5f) * kMapSize.x, kMapCentre.y + (0.5f - v) * kMapSize.y, -0.05f);
}

Object& marker(Object& parent, const char* name, Color c, float r) {
  Object& o = parent.add_child_3d(name);
  solid(o, make_sphere(r, 8, 12), c, false);
  Object& ring = o.add_child_3d("Ring");
  ring.set_local_euler(Vec3(-90, 0, 0));
  solid(ring, make_torus(r * 1.8f, r * 0.18f, 24, 4), c, false);
  o.set_active(false);
  return o;
}

Text& label(Object& parent, const char* name, const std::string& s, float size, Vec2 pos, Vec2 box,
            TextAlign a = TextAlign::Left, Color c = hud::kWhite) {
  return hud::text(parent, name, s, size, pos, box, a, c);
}

}  // namespace

// build_map finds Route, Route/chinaMap, Targets and the three markers again by these exact names,
// so a rename must be made in both functions.
void build_map_world(Object& w) {
  Scene& scene = w.scene();
  Object& route = w.add_child_3d("Route");
  auto& line = route.add<LineRenderer>();
  line.width = 5.0f;
  line.color = Color{1.0f, 0.78f, 0.25f, 1.0f};
  line.set_enabled(false);

  Object& map = route.add_child_3d("chinaMap");
  map.set_local_position(kMapCentre + Vec3(0, 0, 0.1f));
  bool textured = false;
  // The picture counts only if there is an asset service, it knows the sprite and the sprite has a
  // path; otherwise the drawn grid stands in.
  if (Assets* a = scene.services().assets)
    if (auto s = a->sprite("map"); s && !s->path.empty()) textured = true;
  auto& surface = solid(map, make_plane(kMapSize, 16, 12), Color{1, 1, 1, 0}, false);
  surface.layer = -1;
  if (textured) {
    surface.texture = "map";
  } else {
    // no picture: a navy plate with a grid
    surface.color = Color{0.05f, 0.12f, 0.22f, 0.0f};
    Object& grid = map.add_child_3d("Grid");
    int n = 0;
    // Lines run from -12.8 to 11.2, 13 in all, as the next would be 13.2, past the edge at 12.8.
    // The 0.01 absorbs rounding from the repeated addition, for sizes that are a multiple of the
    // step.
    for (float x = -kMapSize.x / 2; x <= kMapSize.x / 2 + 0.01f; x += 2.0f) {
      auto& l = grid.add_child_3d("gx" + std::to_string(n++)).add<LineRenderer>();
      l.points[0] = kMapCentre + Vec3(x, -kMapSize.y / 2, 0.05f);
      l.points[1] = kMapCentre + Vec3(x, kMapSize.y / 2, 0.05f);
      l.width = 1.0f;
      l.color = Color{0.16f, 0.5f, 0.7f, 0.5f};
    }
    for (float y = -kMapSize.y / 2; y <= kMapSize.y / 2 + 0.01f; y += 2.0f) {
      auto& l = grid.add_child_3d("gy" + std::to_string(n++)).add<LineRenderer>();
      l.points[0] = kMapCentre + Vec3(-kMapSize.x / 2, y, 0.05f);
      l.points[1] = kMapCentre + Vec3(kMapSize.x / 2, y, 0.05f);
      l.width = 1.0f;
      l.color = Color{0.16f, 0.5f, 0.7f, 0.5f};
    }
  }

  Object& targets = w.add_child_3d("Targets");
  for (const City& c : kCities) {
    Object& t = targets.add_child_3d(c.name);
    t.tag = "map";
    t.set_local_position(map_point(c.lon, c.lat));
    auto& col = t.add<SphereCollider>();
    // Wider than the ring's outer edge (0.3 + 0.035), which leaves room for an imprecise tap.
    col.radius = 0.45f;
    Object& dot = t.add_child_3d("Dot");
    solid(dot, make_sphere(0.16f, 6, 10), hud::kCyan);
    Object& ring = t.add_child_3d("Ring");
    ring.set_local_euler(Vec3(-90, 0, 0));
    solid(ring, make_torus(0.3f, 0.035f, 20, 4), hud::kCyan, false);
  }
  marker(w, "StartMarker", Color{0.3f, 1.0f, 0.55f, 1}, 0.2f);
  marker(w, "EndMarker", Color{1.0f, 0.45f, 0.2f, 1}, 0.2f);
  marker(w, "Traveller", Color{1, 1, 1, 1}, 0.13f);
}

// The world is built first because the labels, the view limits and the bindings below search it.
// Call this once per screen and world, since each call adds a full set of objects again.
void build_map(Object& screen, Object& map_world) {
  Scene& scene = screen.scene();
  build_map_world(map_world);
  screen.stretch();
  auto& audio = screen.add<AudioSource>();
  audio.clip = device_clip(scene, "map_voice");

  // labels over the cities (they let taps through)
  Object& labels = hud::fill(screen, "CityLabels");
  auto& ml = labels.add<MapLabels>();
  if (Object* targets = map_world.find("Targets"))
    for (auto& t : targets->children()) {
      Object& l = labels.add_child(t->name);
      l.set_anchors(Vec2(0, 0), Vec2(0, 0));
      l.set_pivot(Vec2(0.5f, 0.5f));
      l.rect().size_delta = Vec2(220, 36);
      auto& tx = l.add<Text>();
      tx.text = t->name;
      tx.font_size = 24;
      tx.align = TextAlign::Center;
      tx.color = hud::kWhite;
      // Both pointers are plain and own nothing: an entry must not outlive its city or its label.
      ml.entries.push_back({t.get(), &l});
    }

  // the title block and the route row stand on plates, so that a city under them is hidden
  // as under the destination panel, never read through a caption
  Image& headPlate = hud::panel(screen, "headPlate", Vec2(-715, 420), Vec2(410, 160));
  Image& clockPlate = hud::panel(screen, "clockPlate", hud::top_right({290, 64}, {18, 16}));  // under the clock
  Text& head = label(screen, "title", "导航", 52, Vec2(-600, 450), Vec2(600, 70));
  (void)head;
  label(screen, "caption", "NAVIGATION // UNDERGROUND CITY ROUTES", 18, Vec2(-600, 402), Vec2(600, 26),
        TextAlign::Left, hud::kCyan);
  // each face names its own gestures
  const char* gestures = scene.services().fingers ? "单指拖动平移 · 双指缩放 · 轻触城市选择"
                                                  : "拖动平移 · 滚轮缩放 · 点击城市选择";
  label(screen, "hint", gestures, 20, Vec2(-600, 370), Vec2(600, 28), TextAlign::Left, hud::kDim);

  Image& bg = hud::panel(screen, "mapBG", Vec2(720, 70), Vec2(440, 380));
  label(bg.object(), "head", "目的地  DESTINATION", 24, Vec2(0, 150), Vec2(400, 36), TextAlign::Left, hud::kCyan);
  label(bg.object(), "targetpos", "", 38, Vec2(0, 80), Vec2(400, 60));
  label(bg.object(), "targetDis", "", 30, Vec2(0, -40), Vec2(400, 130));
  // Fixed text that repeats kKmPerUnit and kKmPerHour, so change them together. At these figures 2
  // units are 892 km, about 3.2 hours.
  label(bg.object(), "foot", "1 UNIT = 446 Km // 280 Km/h", 16, Vec2(0, -160), Vec2(400, 24),
        TextAlign::Left, hud::kDim);

  // Backs both boxes below: they span x -840 to -440 and -400 to 0, the plate -860 to 20, so 20 is
  // left on either side.
  Image& routePlate = hud::panel(screen, "routePlate", Vec2(-420, -430), Vec2(880, 136));
  Object& sp = hud::box(screen, "startPos", Vec2(-640, -430), Vec2(400, 130));
  Button& bs = plate_button(sp, "btn", "", Vec2(0, -18), Vec2(400, 80));
  {
    Object& t = bs.object().add_child("Text");
    t.stretch();
    auto& tx = t.add<Text>();
    tx.font_size = 28;
    tx.align = TextAlign::Center;
  }
  label(sp, "caption", "起点  START", 20, Vec2(0, 46), Vec2(400, 28), TextAlign::Left, hud::kDim);
  Object& ep = hud::box(screen, "endPos", Vec2(-200, -430), Vec2(400, 130));
  Button& be = plate_button(ep, "btn", "", Vec2(0, -18), Vec2(400, 80));
  {
    Object& t = be.object().add_child("Text");
    t.stretch();
    auto& tx = t.add<Text>();
    tx.font_size = 28;
    tx.align = TextAlign::Center;
  }
  label(ep, "caption", "终点  END", 20, Vec2(0, 46), Vec2(400, 28), TextAlign::Left, hud::kDim);

  Button& reset = plate_button(screen, "camReset", "视角复位", Vec2(560, -450), Vec2(240, 72));
  Object& ab = hud::box(screen, "btn_audio", Vec2(780, -450), Vec2(96, 96));
  auto& abImg = ab.add<Image>();
  abImg.preserve_aspect = true;
  auto play = device_sprite(scene, "play");
  abImg.sprite = play;
  auto& abBtn = ab.add<Button>();
  abBtn.target = &abImg;
  add_click_sound(abBtn);

  // while the voice plays: a caption beside the button (which pulses)
  Text& voice = label(screen, "voiceHint", "语音播报中…", 22, Vec2(780, -378), Vec2(200, 32),
                      TextAlign::Center, hud::kCyan);
  voice.object().set_active(false);
  // Filled only now because all of these must exist first. The caption and hint were not kept when
  // made, so they are found by the names given above.
  ml.avoid = {&headPlate.object(), &clockPlate.object(), &head.object(), screen.find("caption"),
              screen.find("hint"), &bg.object(), &routePlate.object(), &sp, &ep, &reset.object(), &ab,
              &voice.object()};

  auto& d = screen.add<NavigationMap>();
  // the view keeps off the picture's edges and the frame corners drawn in it
  constexpr float kFrameMargin = 1.8f;
  Object* mapObj = map_world.find("Route/chinaMap");
  Vec3 mc = mapObj ? mapObj->position() : kMapCentre;
  // With the picture centred on (2, 0) the limits are x -9 to 13 and y -7.8 to 7.8. From
  // homeCamPos, 10.7 away, a 60° view at 16:9 reaches about 10.98 to each side, x -8.98 to 12.98,
  // so a larger margin would cut into the opening view.
  d.mapMin = Vec2(mc.x - kMapSize.x / 2 + kFrameMargin, mc.y - kMapSize.y / 2 + kFrameMargin);
  d.mapMax = Vec2(mc.x + kMapSize.x / 2 - kFrameMargin, mc.y + kMapSize.y / 2 - kFrameMargin);
  d.mapZ = mc.z;
  // bind() takes field names as strings, so the compiler will not notice when a field is renamed
  // only in the class.
  d.bind("voiceHint", &voice.object());
  d._playIcon = play;
  d._stopIcon = device_sprite(scene, "stop");
  d.bind("_lineRenderer", map_world.find("Route"));
  d.bind("currentPos", map_world.find("Traveller"));
  d.bind("startPosObj", map_world.find("StartMarker"));
  d.bind("stopPosObj", map_world.find("EndMarker"));
  NavigationMap* dp = &d;
  // 0 stands for the start button, 1 for the end button. The lambdas hold a plain pointer to the
  // component, which sits on the same screen as both buttons.
  bs.add_listener([dp] { dp->Change(0); });
  be.add_listener([dp] { dp->Change(1); });
}

}  // namespace qz
