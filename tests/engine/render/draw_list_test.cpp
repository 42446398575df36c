#include <gtest/gtest.h>

#include <new>

#include "engine/render/draw_list.hpp"

namespace qz {
namespace {

const Vec2 kSquare[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Vec2 kUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(RenderDrawList, ConsecutiveSameStateDrawsMerge) {
  Texture tex(2, 2);
  DrawList dl;
  dl.quad(kSquare, 0xFF0000FFu);
  dl.quad(kSquare, 0x00FF00FFu);
  dl.quad_tex(kSquare, kUv, &tex, 0xFFFFFFFFu);
  dl.quad_tex(kSquare, kUv, &tex, 0xFFFFFFFFu);
  dl.line({0, 0}, {5, 5}, 2, 0xFFFFFFFFu);
  ASSERT_EQ(dl.commands().size(), 3u);
  EXPECT_EQ(dl.commands()[0].texture, nullptr);
  EXPECT_EQ(dl.commands()[0].index_count, 12u);
  EXPECT_EQ(dl.commands()[1].texture, &tex);
  EXPECT_EQ(dl.commands()[1].first_index, 12u);
  EXPECT_EQ(dl.commands()[2].first_index, 24u);
  EXPECT_EQ(dl.vertices().size(), 20u);
  EXPECT_EQ(dl.indices().size(), 30u);
  for (uint32_t i : dl.indices()) EXPECT_LT(i, dl.vertices().size());
  EXPECT_EQ(dl.vertices()[4].rgba, 0x00FF00FFu);
  dl.clear();
  EXPECT_TRUE(dl.commands().empty());
  EXPECT_TRUE(dl.vertices().empty());
}

TEST(RenderDrawList, ClipsSplitNestAndRestore) {
  DrawList dl;
  dl.quad(kSquare, 0xFFFFFFFFu);
  dl.push_clip(Rect{0, 0, 100, 100});
  dl.quad(kSquare, 0xFFFFFFFFu);
  dl.push_clip(Rect{50, 50, 100, 100});
  dl.quad(kSquare, 0xFFFFFFFFu);
  dl.pop_clip();
  dl.quad(kSquare, 0xFFFFFFFFu);  // same clip as the second: a new command, but equal clip
  dl.pop_clip();
  dl.pop_clip();  // unmatched: ignored
  dl.quad(kSquare, 0xFFFFFFFFu);
  const auto& c = dl.commands();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_FALSE(c[0].has_clip);
  EXPECT_TRUE(c[1].has_clip);
  EXPECT_EQ(c[2].clip, (Rect{50, 50, 50, 50}));
  EXPECT_EQ(c[3].clip, (Rect{0, 0, 100, 100}));
  EXPECT_FALSE(c[4].has_clip);

  DrawList same;
  same.push_clip(Rect{0, 0, 10, 10});
  same.quad(kSquare, 0xFFFFFFFFu);
  same.pop_clip();
  same.push_clip(Rect{0, 0, 10, 10});
  same.quad(kSquare, 0xFFFFFFFFu);
  EXPECT_EQ(same.commands().size(), 1u);
}

TEST(RenderDrawList, EmptyClipDropsGeometry) {
  DrawList dl;
  dl.push_clip(Rect{0, 0, 10, 10});
  dl.push_clip(Rect{20, 20, 10, 10});
  dl.quad(kSquare, 0xFFFFFFFFu);
  EXPECT_TRUE(dl.commands().empty());
  EXPECT_TRUE(dl.vertices().empty());
}

TEST(RenderDrawList, TrianglesAndLines) {
  DrawList dl;
  Vertex v[7] = {};
  dl.triangles(v, 7, nullptr);
  EXPECT_EQ(dl.vertices().size(), 6u);
  EXPECT_EQ(dl.commands().at(0).index_count, 6u);
  dl.triangles(v, 2, nullptr);
  dl.line({3, 3}, {3, 3}, 2, 0xFFFFFFFFu);   // zero length
  dl.line({0, 0}, {10, 0}, 0, 0xFFFFFFFFu);  // zero width
  EXPECT_EQ(dl.vertices().size(), 6u);
  dl.line({0, 0}, {10, 0}, 4, 0xFFFFFFFFu);
  ASSERT_EQ(dl.vertices().size(), 10u);
  float ymin = 1e9f, ymax = -1e9f;
  for (size_t i = 6; i < 10; ++i) {
    ymin = std::min(ymin, dl.vertices()[i].y);
    ymax = std::max(ymax, dl.vertices()[i].y);
  }
  EXPECT_FLOAT_EQ(ymin, -2);
  EXPECT_FLOAT_EQ(ymax, 2);
}

TEST(RenderDrawList, TextBecomesAtlasQuadsUnderTheTransform) {
  GlyphAtlas atlas(*default_font());
  DrawList dl(&atlas);
  TextLayoutResult r = layout_text(*default_font(), "穹<b>舟</b> <color=#FF000080>端</color>", 40, 0, 0,
                                   false, HAlign::Left, VAlign::Top, 0xFFFFFFFFu);
  ASSERT_EQ(r.glyphs.size(), 3u);
  dl.text(r, box_to_canvas(100, 900), 0.5f);
  ASSERT_EQ(dl.commands().size(), 1u);  // one atlas page, one command
  EXPECT_EQ(dl.commands()[0].texture, &atlas.page(0));
  ASSERT_EQ(dl.vertices().size(), 4u * 4u);  // bold glyph drawn twice
  EXPECT_FLOAT_EQ(dl.vertices()[8].x - dl.vertices()[4].x, 1.0f);
  EXPECT_EQ(dl.vertices()[0].rgba, 0xFFFFFF80u);
  EXPECT_EQ(dl.vertices()[12].rgba, 0xFF000040u);
  // the first glyph lies inside its em box below the box top, y up in canvas units
  for (int i = 0; i < 4; ++i) {
    const Vertex& v = dl.vertices()[size_t(i)];
    EXPECT_GE(v.x, 99.0f);
    EXPECT_LE(v.x, 141.0f);
    EXPECT_LE(v.y, 900.0f);
    EXPECT_GE(v.y, 900.0f - default_font()->line_height(40));
  }
  dl.clear();
  dl.text(r, box_to_canvas(0, 0), 0.0f);
  EXPECT_TRUE(dl.vertices().empty());
}

// A text drawn from the quads it kept draws exactly what drawing it afresh draws, whatever changed
// since: its layout, its place, its fade, or where the atlas keeps its glyphs.
TEST(RenderDrawList, KeptTextQuadsFollowEveryChange) {
  struct Scene {
    GlyphAtlas atlas{*default_font(), 128, 1};  // one small page: filling it empties it
    TextLayoutResult layout;
    Mat3 m = box_to_canvas(100, 900);
    float alpha = 0.8f;
  };
  auto lay = [](const char* s) {
    TextLayoutResult r =
        layout_text(*default_font(), s, 30, 0, 0, false, HAlign::Left, VAlign::Top, 0xFFFFFFFFu);
    r.serial = TextLayoutResult::next_serial();
    return r;
  };
  struct Case {
    const char* name;
    void (*change)(Scene&, TextLayoutResult (*)(const char*));
    bool shows;  // the picture differs from the first drawing
  };
  const Case cases[] = {
      {"nothing", [](Scene&, TextLayoutResult (*)(const char*)) {}, false},
      {"new text", [](Scene& s, TextLayoutResult (*l)(const char*)) { s.layout = l("穹舟终端"); }, true},
      {"moved", [](Scene& s, TextLayoutResult (*)(const char*)) { s.m = box_to_canvas(101, 900); }, true},
      {"faded", [](Scene& s, TextLayoutResult (*)(const char*)) { s.alpha = 0.4f; }, true},
      {"atlas page emptied",
       [](Scene& s, TextLayoutResult (*)(const char*)) {
         size_t before = s.atlas.pages_emptied();
         for (char32_t cp = 0x4E00; s.atlas.pages_emptied() == before && cp < 0x4E00 + 400; ++cp)
           s.atlas.glyph(cp, 30);
         // glyphs placed after the emptying take the page's first places
         for (char32_t cp = 0x5E00; cp < 0x5E00 + 3; ++cp) s.atlas.glyph(cp, 30);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.layout = lay("身份信息");
    TextMesh mesh;
    DrawList first(&s.atlas), kept(&s.atlas), fresh(&s.atlas);
    first.text(s.layout, s.m, s.alpha, &mesh);
    ASSERT_EQ(first.vertices().size(), 16u);
    c.change(s, lay);
    kept.text(s.layout, s.m, s.alpha, &mesh);
    fresh.text(s.layout, s.m, s.alpha);
    EXPECT_TRUE(kept.same_as(fresh));
    EXPECT_EQ(!first.same_as(fresh), c.shows);
  }
}

TEST(RenderDrawList, SameAsSeesEveryChangeThatShows) {
  Texture tex(4, 4);
  auto build = [&](DrawList& dl, float x, uint32_t colour, bool clip) {
    dl.clear();
    dl.rect(Rect{0, 0, 100, 100}, 0x050A14FFu);
    if (clip) dl.push_clip(Rect{10, 10, 50, 50});
    const Vec2 c[4] = {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    dl.quad_tex(c, uv, &tex, colour);
    if (clip) dl.pop_clip();
  };
  DrawList a, b;
  build(a, 5, 0xFFFFFFFFu, false);
  build(b, 5, 0xFFFFFFFFu, false);
  EXPECT_TRUE(a.same_as(b)) << "an unchanged frame is not presented again";
  struct Case {
    const char* what;
    float x;
    uint32_t colour;
    bool clip;
  };
  for (const Case& k :
       {Case{"moved a hair", 5.001f, 0xFFFFFFFFu, false}, Case{"faded by one step", 5, 0xFFFFFFFEu, false},
        Case{"clipped", 5, 0xFFFFFFFFu, true}}) {
    build(b, k.x, k.colour, k.clip);
    EXPECT_FALSE(a.same_as(b)) << k.what;
  }
  build(b, 5, 0xFFFFFFFFu, false);
  tex.touch(0, 0, 1, 1);  // new pixels (a glyph rasterised into the page) under the same triangles
  build(b, 5, 0xFFFFFFFFu, false);
  EXPECT_FALSE(a.same_as(b)) << "the texture's pixels changed";
  b.clear();
  EXPECT_FALSE(a.same_as(b));
}

TEST(DrawListCompare, AnotherTextureMadeWhereAFreedOneWasIsAChange) {
  // the allocator hands a freed texture's place to the next one, and both start at version 1
  alignas(Texture) unsigned char place[sizeof(Texture)];
  const Vec2 c[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto* first = new (place) Texture(2, 2);
  DrawList a;
  a.quad_tex(c, uv, first, 0xFFFFFFFFu);
  first->~Texture();
  auto* second = new (place) Texture(2, 2);
  second->rgba.assign(second->rgba.size(), 0xFF);
  ASSERT_EQ(second->version, uint64_t{1});
  DrawList b;
  b.quad_tex(c, uv, second, 0xFFFFFFFFu);
  EXPECT_FALSE(b.same_as(a)) << "a new picture under the same triangles is presented";
  Rect region{};
  EXPECT_FALSE(b.changed_region(a, region)) << "and drawn whole, not as an unchanged region";
  second->~Texture();
}

// Where only vertices changed (same commands, same indices) the boxes are those of every triangle
// that uses a changed vertex, in both frames, and nothing else; a list with more or fewer
// commands than the other is compared as far as both go.
TEST(DrawListCompare, AMovedVertexChangesEveryTriangleThatUsesIt) {
  auto build = [](DrawList& dl, float corner_x, float far_x, uint32_t far_colour) {
    dl.clear();
    const Vec2 a[4] = {{100, 100}, {200, 100}, {corner_x, 200}, {100, 200}};  // corner 2: both triangles'
    dl.quad(a, 0xFF0000FFu);
    dl.rect(Rect{600, 100, 100, 100}, 0x00FF00FFu);  // never changes
    dl.rect(Rect{far_x, 600, 50, 50}, far_colour);
  };
  DrawList before, now;
  build(before, 200, 1500, 0x0000FFFFu);
  struct Case {
    const char* what;
    float corner_x, far_x;
    uint32_t far_colour;
    std::vector<Rect> boxes;  // before the exact drawer's margin of 2
  };
  const Case cases[] = {
      {"nothing", 200, 1500, 0x0000FFFFu, {}},
      {"the shared corner moved: the whole quad, then and now",
       230,
       1500,
       0x0000FFFFu,
       {{100, 100, 130, 100}}},
      {"a colour far away", 200, 1500, 0x0000FEFFu, {{1500, 600, 50, 50}}},
      {"both: two boxes apart", 230, 1520, 0x0000FFFFu, {{100, 100, 130, 100}, {1500, 600, 70, 50}}},
  };
  for (const Case& c : cases) {
    build(now, c.corner_x, c.far_x, c.far_colour);
    ChangedRegions r;
    ASSERT_TRUE(now.changed_regions(before, r, true)) << c.what;
    ASSERT_EQ(r.count, int(c.boxes.size())) << c.what;
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      const Rect& want = c.boxes[i];
      EXPECT_EQ(r.boxes[i], (Rect{want.x - 2, want.y - 2, want.w + 4, want.h + 4})) << c.what << " box " << i;
    }
  }
  // an extra command at the end (a picture that appeared): its triangles are the change
  Texture tex(2, 2);
  build(now, 200, 1500, 0x0000FFFFu);
  const Vec2 q[4] = {{900, 900}, {950, 900}, {950, 950}, {900, 950}};
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  now.quad_tex(q, uv, &tex, 0xFFFFFFFFu);
  ChangedRegions grown, shrunk;
  ASSERT_TRUE(now.changed_regions(before, grown, true));
  ASSERT_EQ(grown.count, 1);
  EXPECT_EQ(grown.boxes[0], (Rect{898, 898, 54, 54}));
  ASSERT_TRUE(before.changed_regions(now, shrunk, true)) << "and gone again";
  ASSERT_EQ(shrunk.count, 1);
  EXPECT_EQ(shrunk.boxes[0], grown.boxes[0]);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A frame's changes as a few boxes: far apart they stay apart, touching or close they become one,
// and past the most kept the two that waste least together are joined.
TEST(DrawListCompare, ChangedBoxesStayApartUnlessOneBoxCostsLess) {
  struct Case {
    const char* what;
    std::vector<Rect> added;
    int boxes;
  };
  const Case cases[] = {
      {"nothing", {}, 0},
      {"a planet and a clock across the screen", {{700, 200, 550, 550}, {100, 700, 40, 60}}, 2},
      {"overlapping", {{0, 0, 100, 100}, {50, 50, 100, 100}}, 1},
      {"side by side", {{0, 0, 100, 100}, {101, 0, 100, 100}}, 1},
      {"one inside another", {{0, 0, 500, 500}, {100, 100, 10, 10}}, 1},
      {"five far apart",
       {{0, 0, 100, 100}, {400, 0, 100, 100}, {800, 0, 100, 100}, {1200, 0, 100, 100}, {1600, 0, 100, 100}},
       ChangedRegions::kMax},
  };
  for (const Case& c : cases) {
    ChangedRegions r;
    Rect want;
    for (size_t i = 0; i < c.added.size(); ++i) {
      r.add(c.added[i]);
      const Rect& a = c.added[i];
      want = i == 0 ? a : Rect{std::min(want.x, a.x), std::min(want.y, a.y), 0, 0};
    }
    r.settle();
    EXPECT_EQ(r.count, c.boxes) << c.what;
    // every added box lies in one of them
    for (const Rect& a : c.added) {
      bool inside = false;
      for (int i = 0; i < r.count; ++i)
        inside = inside || (a.x >= r.boxes[i].x && a.right() <= r.boxes[i].right() && a.y >= r.boxes[i].y &&
                            a.top() <= r.boxes[i].top());
      EXPECT_TRUE(inside) << c.what;
    }
    if (!c.added.empty()) {
      EXPECT_EQ(r.bounds().x, want.x) << c.what;
      EXPECT_EQ(r.bounds().y, want.y) << c.what;
    }
  }
  // the five far apart: the joined pair are neighbours, not the ends
  ChangedRegions r;
  for (float x : {0.0f, 400.0f, 800.0f, 1200.0f, 1700.0f}) r.add(Rect{x, 0, 100, 100});
  float widest = 0;
  for (int i = 0; i < r.count; ++i) widest = std::max(widest, r.boxes[i].w);
  EXPECT_EQ(widest, 500.0f);
}

}  // namespace
}  // namespace qz
