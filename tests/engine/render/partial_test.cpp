// A renderer that keeps its picture draws only the region that changed: the result must be the
// picture a full draw gives.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/presenter.hpp"
#include "engine/render/sdl/sdl_backend.hpp"
#include "engine/ui/widgets.hpp"
#include "support/small_scene.hpp"

using namespace qz;

namespace {

constexpr int kW = 960, kH = 540;

struct SoftwareCanvas {
  explicit SoftwareCanvas(Uint32 format = SDL_PIXELFORMAT_RGBA32)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format)) {}
  SDL_Surface* surface;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  std::unique_ptr<SdlBackend> backend = std::make_unique<SdlBackend>(renderer);
  ~SoftwareCanvas() {
    backend.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  void draw(const DrawList& l, const Rect* region = nullptr) {
    backend->draw(l, kW, kH, region);
    SDL_RenderFlush(renderer);
  }
  std::vector<uint8_t> pixels() {
    SDL_LockSurface(surface);
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&px[static_cast<size_t>(y) * kW * 4],
                  static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch, kW * 4);
    SDL_UnlockSurface(surface);
    return px;
  }
};

// Pixels where two pictures differ by more than a rounding step in any channel (the first three
// only for pixels whose fourth byte is unused).
int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channels = 4) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < channels; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
        ++n;
        break;
      }
  return n;
}

Text* first_text(Object& o) {
  if (auto* t = o.get<Text>(); t && !t->text.empty()) return t;
  for (auto& ch : o.children())
    if (ch->active_self())
      if (Text* t = first_text(*ch)) return t;
  return nullptr;
}

TEST(PartialRedraw, TheChangedRegionDrawnAgainGivesTheFullPicture) {
  test::Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  t.run(20);
  Object& home = t.screen_at(0);
  Text* found = first_text(home);
  ASSERT_NE(found, nullptr);
  Text& label = *found;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool small;  // the region is a small part of the canvas
  };
  const Case cases[] = {
      {"the clock's next second", [&] { t.run(1); }, true},
      {"a longer text",
       [&] {
         label.set(label.text + "穹舟终端");
         t.frames(1);
       },
       true},
      {"a shorter text",
       [&] {
         label.set("舟");
         t.frames(1);
       },
       true},
      {"a panel moved",
       [&] {
         home.set_local_position(home.local_position() + Vec3(40, -20, 0));
         t.frames(1);
       },
       false},
  };
  for (const Case& c : cases) {
    DrawList before, after;
    build_draw_list(*t.scene, before);
    c.change();
    build_draw_list(*t.scene, after);
    ASSERT_FALSE(after.same_as(before)) << c.what;
    Rect region;
    ASSERT_TRUE(after.changed_region(before, region)) << c.what;
    EXPECT_GT(region.w * region.h, 0.0f) << c.what;
    if (c.small) {
      EXPECT_LT(region.w * region.h, 0.1f * 1920 * 1080) << c.what;
    }
    SoftwareCanvas full, part;
    ASSERT_TRUE(full.backend->keeps_picture());
    full.draw(after);
    part.draw(before);
    part.draw(after, &region);
    EXPECT_EQ(differing(full.pixels(), part.pixels()), 0) << c.what;
  }
}

TEST(PartialRedraw, ADifferentStructureAsksForAFullDraw) {
  Texture a(4, 4), b(4, 4);
  const Vec2 q[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  DrawList one, two;
  one.quad_tex(q, uv, &a, 0xFFFFFFFFu);
  two.quad_tex(q, uv, &b, 0xFFFFFFFFu);
  Rect r;
  EXPECT_FALSE(two.changed_region(one, r)) << "another picture";
  two.clear();
  two.quad_tex(q, uv, &a, 0xFFFFFFFFu);
  EXPECT_TRUE(two.changed_region(one, r));
  EXPECT_EQ(r.w * r.h, 0.0f) << "nothing changed";
  a.touch();
  two.clear();
  two.quad_tex(q, uv, &a, 0xFFFFFFFFu);
  EXPECT_FALSE(two.changed_region(one, r)) << "the picture's pixels changed in place";
}

}  // namespace

namespace {

// The window's span rasteriser for the 3D world: frames drawn region by region over its kept
// picture end as the full picture does, and that picture looks as SDL's own.
TEST(PartialRedraw, TheWorldDrawnBySpansRegionByRegionGivesTheFullPicture) {
  for (int screen : {10, 8, 4}) {
    test::Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
    t.run(3);  // the about panel is open over the screen
    t.router().send_upwards("ChangeUI", screen);
    SoftwareCanvas part;
    part.backend->set_world_raster(true);
    ASSERT_TRUE(part.backend->world_raster());
    DrawList shown, list;
    build_draw_list(*t.scene, shown);
    ASSERT_GT(shown.world_end(), 6u) << "screen " << screen << " draws a world";
    part.draw(shown);
    int partial = 0;
    for (int f = 0; f < 90; ++f) {
      t.frames(1);
      if (f == 30) t.scene->push_key(KeyEvent{Key::Escape});  // the panel closes over the moving world
      build_draw_list(*t.scene, list);
      Rect region;
      bool some = list.changed_region(shown, region);
      partial += some;
      part.draw(list, some ? &region : nullptr);
      std::swap(list, shown);
    }
    EXPECT_GT(partial, 60) << "screen " << screen << ": most frames draw only what changed";
    SoftwareCanvas full, sdl;
    full.backend->set_world_raster(true);
    full.draw(shown);
    sdl.draw(shown);
    std::vector<uint8_t> want = full.pixels();
    // SDL's filtered pictures at the region's edge come out a few levels apart on a handful of
    // pixels, as they do for any partial draw; a picture left stale would be thousands
    EXPECT_LT(differing(want, part.pixels()), kW * kH / 1000) << "screen " << screen;
    // the same look as SDL's own rasteriser: only edge pixels may fall the other way
    EXPECT_LT(differing(want, sdl.pixels()), kW * kH / 25) << "screen " << screen;
  }
}

}  // namespace

namespace {

// The window draws the whole list with the span rasteriser: on every screen it looks as SDL's
// own drawing of the same list, and frames drawn region by region over its kept picture end as a
// whole draw does, pixel for pixel.
TEST(PartialRedraw, TheWholeListDrawnBySpansLooksAsSdlsOwnOnEveryScreen) {
  for (int screen = 0; screen <= 12; ++screen) {
    test::Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
    t.run(3);  // the about panel is open over the screen
    t.router().send_upwards("ChangeUI", screen);
    for (bool panel : {true, false}) {
      if (!panel) {
        t.scene->push_key(KeyEvent{Key::Escape});
        t.frames(150);
      } else {
        t.frames(90);
      }
      DrawList list;
      build_draw_list(*t.scene, list);
      // the layout of an X window's pixels, which SDL's blenders take their own paths for
      SoftwareCanvas spans(SDL_PIXELFORMAT_RGB888), sdl(SDL_PIXELFORMAT_RGB888);
      spans.backend->set_list_raster(true);
      ASSERT_TRUE(spans.backend->list_raster());
      spans.draw(list);
      sdl.draw(list);
      // edge pixels of the world's triangles may fall the other way; a missing plate, text or
      // picture, or a blend a level off, would be tens of thousands
      EXPECT_LT(differing(spans.pixels(), sdl.pixels(), 3), kW * kH / 25)
          << "screen " << screen << (panel ? ", about panel open" : "");
      if (getenv("QZ_TEST_DUMP")) {
        std::vector<uint8_t> a = spans.pixels(), b = sdl.pixels();
        std::printf("screen %d%s: %d pixels differ\n", screen, panel ? " (panel)" : "", differing(a, b, 3));
      }
    }
  }
}

TEST(PartialRedraw, TheWholeListDrawnBySpansRegionByRegionGivesTheFullPicture) {
  for (int screen : {10, 8, 0, 4}) {
    test::Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
    t.run(3);
    t.router().send_upwards("ChangeUI", screen);
    SoftwareCanvas part;
    part.backend->set_list_raster(true);
    DrawList shown, list;
    build_draw_list(*t.scene, shown);
    part.draw(shown);
    int partial = 0;
    for (int f = 0; f < 90; ++f) {
      t.frames(1);
      if (f == 30) t.scene->push_key(KeyEvent{Key::Escape});  // the panel closes over the screen
      build_draw_list(*t.scene, list);
      Rect region;
      // the box of what changed, not grown to whole pictures: the spans cut nothing differently
      bool some = list.changed_region(shown, region, part.backend->draws_regions_exactly());
      partial += some;
      part.draw(list, some ? &region : nullptr);
      std::swap(list, shown);
    }
    EXPECT_GT(partial, 60) << "screen " << screen << ": most frames draw only what changed";
    SoftwareCanvas full;
    full.backend->set_list_raster(true);
    full.draw(shown);
    EXPECT_EQ(differing(full.pixels(), part.pixels()), 0) << "screen " << screen;
  }
}

}  // namespace

namespace {

// As the window shows its frames: through the presenter, which hands the span rasteriser each
// changed box apart and skips frames whose changes nothing shows. A moving screen under the
// about panel and after it closes ends on the picture a whole draw gives, byte for byte.
TEST(PartialRedraw, ChangedBoxesDrawnApartThroughThePresenterGiveTheFullPicture) {
  for (int screen : {10, 8, 0, 4})
    for (bool direct : {true, false}) {
      test::Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
      t.run(3);  // the about panel is open over the screen
      t.router().send_upwards("ChangeUI", screen);
      SoftwareCanvas part(SDL_PIXELFORMAT_RGB888);
      part.backend->set_list_raster(true);
      // straight into the surface, as into a window's, or through a texture
      if (direct) part.backend->draw_into(part.surface);
      Presenter presenter(*part.backend);
      presenter.set_output(kW, kH);
      DrawList list;
      int boxes = 0, skipped = 0;
      for (int f = 0; f < 120; ++f) {
        t.frames(1);
        if (f == 50) t.scene->push_key(KeyEvent{Key::Escape});
        build_draw_list(*t.scene, list);
        const bool differs = f > 0 && !list.same_as(presenter.on_screen());
        ChangedRegions regions;
        if (differs && list.changed_regions(presenter.on_screen(), regions, true)) {
          boxes = std::max(boxes, regions.count);
          skipped += regions.count == 0;
        }
        presenter.show(list);
        SDL_RenderFlush(part.renderer);
      }
      SoftwareCanvas full(SDL_PIXELFORMAT_RGB888);
      full.backend->set_list_raster(true);
      full.draw(presenter.on_screen());
      EXPECT_TRUE(full.pixels() == part.pixels())
          << "screen " << screen << (direct ? ", drawn straight in" : "");
      if (screen == 10) {
        EXPECT_GE(boxes, 2) << "the turning planet and the countdown are drawn apart";
        EXPECT_GT(skipped, 20) << "the planet turning behind the about panel shows nowhere";
      }
    }
}

// A run of translucent plates hides what lies under it only when its blends leave no level of
// what lies under visible: a triangle moving under it changes no pixel then, and the frame has
// nothing to draw; under a lighter run it does. A text on the run is a hole in it.
TEST(PartialRedraw, TranslucentPlatesHideWhatTheirBlendsLeaveNoTraceOf) {
  struct Case {
    const char* what;
    std::vector<uint32_t> plates;  // drawn over the whole box, in order
    bool hole;                     // a small plate among them, over the moving triangle
    bool hidden;
  };
  const Case cases[] = {
      {"an opaque plate", {0x0A1424FFu}, false, true},
      {"a dimmed backdrop under a panel of three plates",
       {0x00030899u, 0x0A1424DCu, 0x0A1424C8u, 0x0A1424F7u},
       false,
       true},
      {"the panel's plates alone", {0x0A1424DCu, 0x0A1424C8u, 0x0A1424F7u}, false, true},
      {"the backdrop alone", {0x00030899u}, false, false},
      {"two light plates", {0x0A1424DCu, 0x0A1424C8u}, false, false},
      {"the panel with a text over the triangle", {0x0A1424DCu, 0x0A1424C8u, 0x0A1424F7u}, true, false},
  };
  auto build = [](DrawList& l, const Case& c, float x) {
    l.clear();
    const Vec2 tri[3] = {{x, 300}, {x + 120, 300}, {x + 60, 420}};
    Vertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = Vertex{tri[i].x, tri[i].y, 0, 0, 0xF0E0D0FFu};
    l.rect(Rect{0, 0, 1920, 1080}, 0x102030FFu);
    l.triangles(v, 3, nullptr);
    l.set_world_end(static_cast<uint32_t>(l.indices().size()));
    for (size_t i = 0; i < c.plates.size(); ++i) {
      l.rect(Rect{200, 100, 1400, 800}, c.plates[i]);
      if (c.hole && i == 1) l.rect(Rect{620, 320, 100, 60}, 0xFFFFFF80u);
    }
  };
  for (const Case& c : cases) {
    DrawList before, after;
    build(before, c, 600);
    build(after, c, 640);
    ChangedRegions regions;
    ASSERT_TRUE(after.changed_regions(before, regions, true)) << c.what;
    EXPECT_EQ(regions.count == 0, c.hidden) << c.what;
    SoftwareCanvas one(SDL_PIXELFORMAT_RGB888), two(SDL_PIXELFORMAT_RGB888);
    one.backend->set_list_raster(true);
    two.backend->set_list_raster(true);
    one.draw(before);
    two.draw(after);
    // what the compare says is what the pixels say (a hole is only where it may show)
    if (!c.hole) {
      EXPECT_EQ(one.pixels() == two.pixels(), c.hidden) << c.what;
    }
  }
}

}  // namespace
