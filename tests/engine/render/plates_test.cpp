// Upright plates of one colour drawn one after another by the window's span rasteriser: however it
// groups them (row by row, several looked up at once where they leave few values), every pixel
// must get exactly what blending each plate in turn gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/draw_list.hpp"
#include "engine/render/sdl/world_raster.hpp"

using namespace qz;

namespace {

constexpr int kW = 480, kH = 270;

struct Plate {
  float x, y, w, h;  // canvas units: origin bottom-left, y up; whole pixels at scale 1
  uint32_t rgba;     // 0xRRGGBBAA
};

// Every level of every channel somewhere under the plates.
std::vector<uint32_t> gradient() {
  std::vector<uint32_t> px(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t r = (x * 3 + y) & 255, g = (x + y * 5 + 85) & 255, b = (x * 7 + y * 2 + 170) & 255;
      px[size_t(y) * kW + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  return px;
}

// Each plate blended in turn over the pixels whose centres it holds: the colour premultiplied and
// what lies under scaled by what is left, both rounded down.
std::vector<uint32_t> blended_in_turn(std::vector<uint32_t> px, const std::vector<Plate>& plates) {
  auto mul = [](uint32_t a, uint32_t b) { return a * b / 255; };
  for (const Plate& p : plates) {
    const uint32_t a = p.rgba & 0xFF, c[3] = {p.rgba >> 24, (p.rgba >> 16) & 0xFF, (p.rgba >> 8) & 0xFF};
    if (a == 0) continue;
    const int x0 = int(p.x), x1 = int(p.x + p.w), y0 = kH - int(p.y + p.h), y1 = kH - int(p.y);
    for (int y = std::max(y0, 0); y < std::min(y1, kH); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kW); ++x) {
        uint32_t& d = px[size_t(y) * kW + x];
        uint32_t v[3] = {(d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF};
        for (int ch = 0; ch < 3; ++ch) v[ch] = a == 255 ? c[ch] : mul(c[ch], a) + mul(v[ch], 255 - a);
        d = 0xFF000000u | (v[0] << 16) | (v[1] << 8) | v[2];
      }
  }
  return px;
}

TEST(SpanPlates, PlatesOneAfterAnotherGiveExactlyEachBlendedInTurn) {
  struct Case {
    const char* what;
    std::vector<Plate> plates;
  };
  const Case cases[] = {
      {"a dimmed backdrop under a dialog's two plates (a level or two left)",
       {{0, 0, 480, 270, 0x00030899u}, {40, 30, 400, 200, 0x0A1424FAu}, {40, 30, 400, 200, 0x0A1424C8u}}},
      {"the same with the dialog's rule and a plate past the canvas",
       {{-20, -20, 520, 310, 0x00030899u},
        {40, 30, 400, 200, 0x0A1424FAu},
        {40, 30, 400, 200, 0x0A1424C8u},
        {40, 30, 400, 1, 0x3399CC73u}}},
      {"two light plates over the same pixels (many levels left)",
       {{0, 0, 480, 270, 0xFFFFFF40u}, {0, 0, 480, 270, 0x20408060u}}},
      {"plates over parts of each other",
       {{0, 0, 300, 270, 0x00030899u}, {100, 50, 380, 150, 0x0A1424DCu}, {200, 0, 80, 270, 0x0A1424C8u}}},
      {"an opaque plate among them",
       {{0, 0, 480, 270, 0x00030899u}, {60, 60, 200, 100, 0x405060FFu}, {0, 0, 480, 270, 0x0A1424DCu}}},
      {"small plates among large ones",
       {{0, 0, 480, 270, 0x00030899u},
        {10, 10, 30, 20, 0x80FF40A0u},
        {12, 12, 30, 20, 0x0A1424C8u},
        {0, 0, 480, 270, 0x0A1424DCu}}},
      {"a plate that draws nothing among them",
       {{0, 0, 480, 270, 0x00030899u}, {0, 0, 480, 270, 0xFFFFFF00u}, {0, 0, 480, 270, 0x0A1424DCu}}},
      {"one plate", {{20, 20, 300, 200, 0x30609080u}}},
      {"more plates than one run takes",
       {{0, 0, 480, 270, 0x00030899u},
        {10, 10, 460, 250, 0x0A1424C8u},
        {20, 20, 440, 230, 0x30609080u},
        {30, 30, 420, 210, 0x0A1424DCu},
        {40, 40, 400, 190, 0xFFFFFF30u},
        {50, 50, 380, 170, 0x00030899u},
        {60, 60, 360, 150, 0x0A1424FAu},
        {70, 70, 340, 130, 0x0A1424C8u},
        {80, 80, 320, 110, 0x80FF40A0u},
        {90, 90, 300, 90, 0x0A1424DCu}}},
  };
  const std::vector<uint32_t> under = gradient();
  for (const Case& c : cases) {
    DrawList list;
    list.set_canvas({float(kW), float(kH)});
    // what lies under: one triangle taken from the gradient's picture, not drawn
    const Vertex tri[3] = {{0, 0, 0, 0, 0xFFFFFFFFu}, {1, 0, 0, 0, 0xFFFFFFFFu}, {0, 1, 0, 0, 0xFFFFFFFFu}};
    list.triangles(tri, 3, nullptr);
    list.set_world_end(static_cast<uint32_t>(list.indices().size()));
    for (const Plate& p : c.plates) list.rect(Rect{p.x, p.y, p.w, p.h}, p.rgba);
    std::vector<uint32_t> px(size_t(kW) * kH, 0xFF000000u);
    WorldRaster raster(1);
    const WorldRaster::Target target{px.data(), kW, kW, kH, 1.0f, 0.0f, 0.0f};
    raster.draw_over(list, list.world_end(), static_cast<uint32_t>(list.indices().size()), under.data(),
                     target);
    const std::vector<uint32_t> want = blended_in_turn(under, c.plates);
    int wrong = 0, first = -1;
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != want[i]) {
        if (first < 0) first = static_cast<int>(i);
        ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.what << ": first at (" << first % kW << ", " << first / kW << ") " << std::hex
                        << (first >= 0 ? px[size_t(first)] : 0) << " instead of "
                        << (first >= 0 ? want[size_t(first)] : 0);
  }
}

}  // namespace
