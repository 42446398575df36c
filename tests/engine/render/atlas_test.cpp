/*
 * Tests a glyph atlas that rasterises characters on request into fixed-size texture pages and
 * returns a record of where each one landed. A repeated request for the same character and size
 * reuses its slot, a full page leads to another one, and at the page limit the page unused for
 * longest is emptied and refilled. Page version numbers show when pixels changed. The last test
 * covers the texture's own identity and its log of changed areas.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/texture.hpp"

namespace qz {
namespace {

TEST(RenderAtlas, SameKeyReusesTheSlot) {
  GlyphAtlas atlas(*default_font());
  const GlyphInfo& a = atlas.glyph(U'穹', 32);
  uint64_t version = atlas.page(0).version;
  const GlyphInfo& b = atlas.glyph(U'穹', 32);
  // Comparing addresses shows that the very same record is returned, not an equal one.
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(atlas.glyph_count(), 1u);
  EXPECT_EQ(atlas.page(0).version, version);  // nothing rasterised again
  const GlyphInfo& c = atlas.glyph(U'穹', 33);
  EXPECT_NE(&a, &c);
  // Written this way the check allows equal widths: one pixel more in size need not widen the
  // glyph.
  EXPECT_GT(c.w, a.w - 1);
  EXPECT_EQ(c.page, 0);
  EXPECT_GT(atlas.page(0).version, version);
}

TEST(RenderAtlas, GlyphPixelsLandInTheirSlot) {
  GlyphAtlas atlas(*default_font(), 256);
  const GlyphInfo& g = atlas.glyph(U'终', 40);
  ASSERT_EQ(g.page, 0);
  const Texture& page = atlas.page(0);
  EXPECT_EQ(page.format, PixelFormat::Alpha8);
  // Alpha8 stores one byte per pixel, so the buffer named rgba holds 256 * 256 bytes here, not
  // four times as many.
  ASSERT_EQ(page.rgba.size(), 256u * 256u);
  int inside = 0, outside = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      bool in = x >= g.x && x < g.x + g.w && y >= g.y && y < g.y + g.h;
      (in ? inside : outside) += page.rgba[size_t(y) * 256 + size_t(x)] > 0;
    }
  }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  // Texture coordinates are the slot's pixel edges divided by the page size.
  EXPECT_FLOAT_EQ(g.u0, float(g.x) / 256);
  EXPECT_FLOAT_EQ(g.v1, float(g.y + g.h) / 256);
  EXPECT_LT(g.y_off, 0);  // an ideograph rises above the baseline
}

// Page -1 marks a glyph with nothing to draw. A font that has only metrics must not cause a page
// to be created at all.
TEST(RenderAtlas, BlanksAndMetricsOnlyDrawNothing) {
  GlyphAtlas atlas(*default_font());
  EXPECT_EQ(atlas.glyph(' ', 30).page, -1);
  auto none = Font::metrics_only();
  GlyphAtlas empty(*none);
  EXPECT_EQ(empty.glyph(U'中', 30).page, -1);
  EXPECT_EQ(empty.page_count(), 0);
}

TEST(RenderAtlas, FullPageStartsANewOneWithoutOverlap) {
  GlyphAtlas atlas(*default_font(), 128);
  std::vector<const GlyphInfo*> all;
  // Pointers to earlier records are kept while later glyphs add pages, so the records must stay
  // where they are.
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 60; ++cp) all.push_back(&atlas.glyph(cp, 30));
  EXPECT_GT(atlas.page_count(), 1);
  for (size_t i = 0; i < all.size(); ++i) {
    const GlyphInfo& a = *all[i];
    if (a.page < 0) continue;
    EXPECT_GE(a.x, 0);
    EXPECT_LE(a.x + a.w, 128);
    EXPECT_LE(a.y + a.h, 128);
    for (size_t j = i + 1; j < all.size(); ++j) {
      const GlyphInfo& b = *all[j];
      if (b.page != a.page) continue;
      // Two slots are apart when one ends at or before the start of the other on either axis;
      // touching edges are allowed.
      bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      EXPECT_TRUE(apart) << i << " overlaps " << j;
    }
  }
  // pages are stable objects with distinct ids
  EXPECT_NE(atlas.page(0).id, atlas.page(1).id);
}

TEST(RenderAtlas, ManyGlyphsShareOneBigPage) {
  GlyphAtlas atlas(*default_font());
  // 300 glyphs of about 24 x 24 pixels cover some 173,000 of the page's 1,048,576 pixels, so a
  // second page would mean wasted space.
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 300; ++cp) atlas.glyph(cp, 24);
  EXPECT_EQ(atlas.page_count(), 1);
  EXPECT_EQ(atlas.page(0).w, 1024);
}

TEST(RenderAtlas, HugeSizesAreCappedAndStillFit) {
  GlyphAtlas atlas(*default_font());
  const GlyphInfo& g = atlas.glyph(U'岩', 5000);
  // The record holds the size after clamping, not the requested one: 5000 becomes the maximum and
  // -3 becomes 1.
  EXPECT_EQ(g.px, GlyphAtlas::kMaxPixelSize);
  EXPECT_EQ(g.page, 0);
  EXPECT_EQ(atlas.glyph(U'岩', -3).px, 1);
}

TEST(RenderAtlas, StaysWithinItsPagesByEmptyingTheOneUsedLongestAgo) {
  GlyphAtlas atlas(*default_font(), 128, 2);
  const GlyphInfo& keep = atlas.glyph(U'穹', 30);
  // Copied as a plain number, so the comparison after the loop does not depend on what the record
  // holds by then.
  int keep_page = keep.page;
  // many glyphs, while 穹 is drawn every few: its page is never the one emptied
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 200; ++cp) {
    atlas.glyph(cp, 30);
    // Asking for the glyph again counts as use and keeps its page recent, so the other page is the
    // one given up.
    if (cp % 4 == 0) atlas.glyph(U'穹', 30);
  }
  EXPECT_EQ(atlas.page_count(), 2);
  EXPECT_GT(atlas.pages_emptied(), 2u);
  const GlyphInfo& again = atlas.glyph(U'穹', 30);
  EXPECT_EQ(again.page, keep_page);
  // a glyph whose page was emptied comes back, rasterised again into a page with room
  const GlyphInfo& first = atlas.glyph(0x4E01, 30);
  ASSERT_GE(first.page, 0);
  const Texture& page = atlas.page(first.page);
  // Counts inked pixels inside the slot, because a valid page number alone would not show that the
  // bitmap was drawn again.
  int ink = 0;
  for (int y = first.y; y < first.y + first.h; ++y)
    for (int x = first.x; x < first.x + first.w; ++x) ink += page.rgba[size_t(y) * 128 + size_t(x)] > 0;
  EXPECT_GT(ink, 20);
}

TEST(RenderTexture, CopiesGetTheirOwnIdAndUpdatesAreLogged) {
  Texture t(4, 4);
  Texture copy = t;
  EXPECT_NE(copy.id, t.id);
  EXPECT_EQ(copy.rgba.size(), 64u);
  uint64_t v = t.version;
  // A touch with a rectangle raises the version and logs that area. A touch without one raises the
  // version again and clears the log, since the whole texture then counts as changed.
  t.touch(1, 1, 2, 2);
  ASSERT_EQ(t.updates.size(), 1u);
  EXPECT_EQ(t.updates.back().version, v + 1);
  t.touch();
  EXPECT_TRUE(t.updates.empty());
  EXPECT_EQ(t.version, v + 2);
}

}  // namespace
}  // namespace qz
