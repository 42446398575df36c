/*
 * Draws HUD pieces into a DrawList and checks the recorded vertices, so no renderer is needed. The
 * gauge tests count quads by colour, while the others look at vertex positions, colours and
 * counts. Pieces append to the list they are given, so a test that compares results starts each
 * one with a fresh list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/hud.hpp"

namespace qz {
namespace {

// Looks at the first vertex of each group of four, so it holds only for lists made of whole quads
// with one colour each.
int quads_of(const DrawList& dl, uint32_t rgba) {
  int n = 0;
  for (size_t i = 0; i < dl.vertices().size(); i += 4) n += dl.vertices()[i].rgba == rgba;
  return n;
}

TEST(RenderHud, GaugeLightsTheRoundedShare) {
  // The share is rounded to whole segments: 0.57 of ten is 5.7 and lights 6, 0.54 is 5.4 and
  // lights 5. Values past either end are clamped, and NaN lights none.
  const struct {
    float fraction;
    int lit;
  } cases[] = {{0, 0}, {0.57f, 6}, {0.54f, 5}, {1, 10}, {2, 10}, {-1, 0}, {NAN, 0}};
  for (auto c : cases) {
    DrawList dl;
    hud_gauge_segments(dl, Rect{0, 0, 200, 20}, c.fraction, 10, 0xFFFFFFFFu, 0x000000FFu);
    EXPECT_EQ(quads_of(dl, 0xFFFFFFFFu), c.lit) << c.fraction;
    EXPECT_EQ(quads_of(dl, 0x000000FFu), 10 - c.lit) << c.fraction;
  }
}

TEST(RenderHud, VerticalGaugeFillsFromTheBottom) {
  DrawList dl;
  hud_gauge_segments(dl, Rect{0, 0, 20, 200}, 0.1f, 10, 0xFFFFFFFFu, 0x000000FFu);
  // Ten segments of four vertices, lit or not; a tenth lights just the first, which starts at y 0,
  // the bottom.
  ASSERT_EQ(dl.vertices().size(), 40u);
  EXPECT_EQ(dl.vertices()[0].rgba, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(dl.vertices()[0].y, 0);
}

TEST(RenderHud, PiecesStayInsideTheirRect) {
  DrawList dl;
  Rect r{100, 200, 300, 150};
  hud_panel(dl, r, kHudCyan, 1.0f);
  for (ButtonLook look : {ButtonLook::Normal, ButtonLook::Hover, ButtonLook::Selected, ButtonLook::Pressed})
    hud_button(dl, r, look, kHudCyan);
  hud_scanlines(dl, r, 0.1f);
  ASSERT_FALSE(dl.vertices().empty());
  for (const Vertex& v : dl.vertices()) {
    EXPECT_GE(v.x, r.x - 1e-3f);
    EXPECT_LE(v.x, r.right() + 1e-3f);
    EXPECT_GE(v.y, r.y - 1e-3f);
    EXPECT_LE(v.y, r.top() + 1e-3f);
  }
  // Zero opacity or an empty rect must add no vertices at all.
  DrawList none;
  hud_panel(none, r, kHudCyan, 0.0f);
  hud_panel(none, Rect{0, 0, 0, 10}, kHudCyan, 1.0f);
  EXPECT_TRUE(none.vertices().empty());
}

// Each state of a button plate reads differently: a mouse over it, the current choice, a press.
TEST(RenderHud, ButtonStatesLookDifferent) {
  Rect r{100, 200, 300, 150};
  // Positions are left out of the result, so two states must differ in vertex count or colour to
  // pass.
  auto draw = [&](ButtonLook look) {
    DrawList dl;
    hud_button(dl, r, look, kHudCyan);
    std::vector<uint32_t> colours;
    for (const Vertex& v : dl.vertices()) colours.push_back(v.rgba);
    return std::make_pair(dl.vertices().size(), colours);
  };
  auto normal = draw(ButtonLook::Normal), hover = draw(ButtonLook::Hover);
  auto selected = draw(ButtonLook::Selected), pressed = draw(ButtonLook::Pressed);
  EXPECT_NE(normal, hover);
  EXPECT_NE(hover, selected);
  EXPECT_NE(selected, pressed);
  EXPECT_NE(normal, selected);
  EXPECT_GT(selected.first, pressed.first);  // the selected mark along the edge
}

TEST(RenderHud, RingVerticesLieOnTheAnnulus) {
  DrawList dl;
  hud_ring(dl, Vec2{500, 500}, 100, 10, -45, 270, 0xFFFFFFFFu);
  ASSERT_FALSE(dl.vertices().empty());
  for (const Vertex& v : dl.vertices()) {
    float d = std::hypot(v.x - 500, v.y - 500);
    // The radius runs along the middle of the band: 100 with thickness 10 gives edges at 95 and
    // 105.
    EXPECT_TRUE(std::fabs(d - 95) < 0.01f || std::fabs(d - 105) < 0.01f) << d;
  }
}

}  // namespace
}  // namespace qz
