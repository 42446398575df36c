// Fitting texts into their rects: shrink, ellipsis, wrap, clip, and label and value rows.
// The metrics-only font makes widths exact: an ideograph is one em, anything else 0.55 em
// ("…" too), a line 1.448 em high with the baseline 1.16 em below its top.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/text_layout.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/core/scene.hpp"

namespace qz {
namespace {

// Both are multiples of the font size, so a glyph's line top is its baseline y minus kAscent *
// size.
constexpr float kAscent = 1.16f, kLine = 1.448f;

// Turns placed glyphs back into text. A baseline more than 0.01 away from the previous glyph's
// starts a new line and adds one "|", so lines without glyphs leave no trace. An empty result
// gives an empty string.
std::string shown(const TextLayoutResult& r) {
  std::u32string s;
  float last_y = r.glyphs.empty() ? 0 : r.glyphs.front().y;
  for (const GlyphPlacement& g : r.glyphs) {
    if (std::fabs(g.y - last_y) > 0.01f) s += U'|';
    last_y = g.y;
    s += g.cp;
  }
  return utf8_encode(s);
}

// Every glyph's ink lies inside the box.
void expect_inside(const Font& f, const TextLayoutResult& r, float w, float h, const char* name) {
  // Only the em square has to fit, not the whole 1.448 em line, so the last line's spacing may
  // hang below the box: text of size 20 fits a height of 20 although its line is 28.96 high. The
  // half unit of slack absorbs rounding.
  for (const GlyphPlacement& g : r.glyphs) {
    float top = g.y - kAscent * g.size;
    EXPECT_GE(g.x, -0.01f) << name;
    EXPECT_LE(g.x + f.advance(g.cp, g.size), w + 0.51f) << name;
    EXPECT_GE(top, -0.51f) << name;
    EXPECT_LE(top + g.size, h + 0.51f) << name;
  }
}

struct FitCase {
  const char* name;
  const char* text;
  float w, h;
  bool wrap;
  float min_size;
  const char* expect;  // lines joined by "|"
  // The worked scales sit a touch under the exact ratio: 240 wide into 180 is 0.75 and 0.74925 is
  // expected, 160 into 80 is 0.5 and 0.4995 is expected.
  float scale;         // expected scale (0: only "below 1")
  bool truncated;
};

TEST(TextFit, KeepsToTheBox) {
  // At the minimum size of 20 an ideograph is 20 wide and "…" 11. In 150, six and the ellipsis
  // take 131, and a seventh would make 151. In the clipped case a line holds six; three lines need
  // 2 * 28.96 + 20 = 77.92 of the 100, a fourth would need 106.88, and the last line gives up one
  // ideograph to make room for "…" (111 of 120).
  const FitCase cases[] = {
      {"fits as it is", "一二三", 200, 60, false, 20, "一二三", 1, false},
      {"shrinks to the width", "一二三四五六", 180, 60, false, 20, "一二三四五六", 0.74925f, false},
      {"ellipsis at the readable minimum", "一二三四五六七八九十", 150, 60, false, 20, "一二三四五六…", 0.5f, true},
      {"blanks before the ellipsis go", "ab cdefghijklmnopqrstuvwxyz", 40, 60, false, 20, "ab…", 0.5f, true},
      {"shrinks to the height", "一二", 200, 20, false, 10, "一二", 0.5f, false},
      {"unwrapped lines shrink to the widest", "一二\n一二三四", 80, 200, false, 10, "一二|一二三四", 0.4995f, false},
      {"long lines end in an ellipsis each", "一二三四五\n一\n六七八九十", 60, 200, false, 20, "一二…|一|六七…", 0.5f, true},
      {"wraps within the width", "一二三四五六", 120, 200, true, 20, "一二三|四五六", 1, false},
      {"wrapped text shrinks to the height", "一二三四五六七八九十", 120, 130, true, 20, "", 0, false},
      {"then clips whole lines, the last one says it goes on",
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", 120, 100, true, 20,
       "一二三四五六|七八九十一二|三四五六七…", 0.5f, true},
      {"an unbounded box is left alone", "一二三四五六七八九十", 0, 0, false, 20, "一二三四五六七八九十", 1, false},
  };
  std::unique_ptr<Font> font = Font::metrics_only();
  for (const FitCase& c : cases) {
    TextStyle st;
    st.size = 40;
    st.wrap = c.wrap;
    st.min_size = c.min_size;
    TextLayoutResult r = layout_fitted(*font, c.text, st, c.w, c.h);
    // An empty expectation means the line breaks are not pinned down, only the scale, the
    // truncation flag and the box.
    if (*c.expect) {
      EXPECT_EQ(shown(r), c.expect) << c.name;
    }
    if (c.scale > 0)
      EXPECT_NEAR(r.scale, c.scale, 1e-3f) << c.name;
    else
      EXPECT_LT(r.scale, 1.0f) << c.name;
    // 40 is the size set above, so the scale may not take the text below its readable minimum,
    // give or take rounding.
    EXPECT_GE(r.scale, c.min_size / 40 - 1e-4f) << c.name;
    EXPECT_EQ(r.truncated, c.truncated) << c.name;
    // A width of 0 stands for no limit, so there is no box to check against.
    if (c.w > 0) expect_inside(*font, r, c.w, c.h, c.name);
  }
}

TEST(TextFit, WrappedTextThatShrinksKeepsEveryCharacter) {
  std::unique_ptr<Font> font = Font::metrics_only();
  TextStyle st;
  st.size = 40;
  st.min_size = 20;
  TextLayoutResult r = layout_fitted(*font, "一二三四五六七八九十", st, 120, 130);
  EXPECT_EQ(r.glyphs.size(), 10u);
  // At size 20 six ideographs would fit a line and ten would make two lines. More than two shows
  // that shrinking stopped well before the minimum, at the first sizes that fit.
  EXPECT_GT(r.lines, 2);
  // The height counts the last line in full, so its spacing below the em is taken off first. At
  // size 30, three lines are 130.32 high, of which 116.88 has to fit into 130.
  EXPECT_LE(r.height - (kLine - 1) * r.glyphs.back().size, 130.5f);
}

TEST(TextFit, TheReadableMinimum) {
  TextStyle st;
  // A min_size of 0 asks for the default: 24 for size 40, but 18 for size 28, where the same
  // proportion would give 16.8. Neither the default nor a given minimum exceeds the size itself:
  // 14 stays 14, and 30 asked for at size 20 becomes 20.
  for (auto [size, min_size, expect] : {std::tuple{40.0f, 0.0f, 24.0f}, {28.0f, 0.0f, 18.0f},
                                        {14.0f, 0.0f, 14.0f}, {40.0f, 30.0f, 30.0f}, {20.0f, 30.0f, 20.0f}}) {
    st.size = size;
    st.min_size = min_size;
    EXPECT_FLOAT_EQ(st.readable_minimum(), expect) << size << " " << min_size;
  }
}

TEST(TextFit, AlignmentPlacesTheFittedLine) {
  std::unique_ptr<Font> font = Font::metrics_only();
  TextStyle st;
  st.size = 40;
  st.min_size = 20;
  st.wrap = false;
  st.valign = VAlign::Middle;
  // shrinks to 20 and ends in "…" (11 wide): 131 wide in 150
  for (auto [h, first_x] : {std::pair{HAlign::Left, 0.0f}, {HAlign::Center, 9.5f}, {HAlign::Right, 19.0f}}) {
    st.halign = h;
    TextLayoutResult r = layout_fitted(*font, "一二三四五六七八九十", st, 150, 60);
    ASSERT_FALSE(r.glyphs.empty());
    // The 19 units left over go wholly after the line, half to each side, or wholly before it.
    EXPECT_NEAR(r.glyphs.front().x, first_x, 0.2f);
  }
}

struct PairCase {
  const char* name;
  std::vector<std::string> labels;
  // One line per label, split at "\n"; an empty line still takes up its row, which keeps later
  // values beside their labels.
  std::string values;
  std::vector<std::string> rows;  // what each row shows after its label
};

TEST(TextPairs, EveryValueStaysBesideItsOwnLabel) {
  std::string occupation;
  for (int i = 0; i < 100; ++i) occupation += "航";
  const PairCase cases[] = {
      {"short values", {"姓名", "城市"}, "程远舟\n北京", {"程远舟", "北京"}},
      {"a long value is cut in its own row", {"姓名", "职业", "城市"},
       "程远舟\n" + occupation + "\n北京", {"程远舟", "航航航航航航航航航航航航航航航航航航航…"  /* 19 × 15 + 8.25 in 300 */, "北京"}},
      {"a missing value leaves its row empty", {"姓名", "城市", "次数"}, "程远舟\n\n3次", {"程远舟", "", "3次"}},
  };
  std::unique_ptr<Font> font = Font::metrics_only();
  for (const PairCase& c : cases) {
    TextStyle st;
    st.size = 30;
    st.min_size = 15;
    // The values get the 300 units right of the label column. At size 30 a line is 43.44 high, so
    // a row of 50 holds one line.
    const float w = 400, label_w = 100, row_h = 50, h = row_h * float(c.labels.size());
    TextLayoutResult r = layout_pairs(*font, c.labels, c.values, st, label_w, 0x808080FFu, w, h);
    // Every row starts as an empty string, so a row that gets no glyph compares equal to an
    // expected "".
    std::vector<std::string> labels(c.labels.size()), values(c.labels.size());
    for (const GlyphPlacement& g : r.glyphs) {
      // Finds the row from the line's top. The added quarter lets a top slightly above its row
      // still count for it: 49 / 50 + 0.25 = 1.23 is row 1, while a line centred in row 0 stays in
      // row 0.
      int row = int((g.y - kAscent * g.size) / row_h + 0.25f);
      ASSERT_GE(row, 0) << c.name;
      ASSERT_LT(row, int(c.labels.size())) << c.name;
      EXPECT_LE(g.y - kAscent * g.size + g.size, row_h * float(row + 1) + 0.5f) << c.name << " row " << row;
      // The grey passed to layout_pairs is the only mark that tells label glyphs from value
      // glyphs, so the values' own colour must differ from it.
      bool is_label = g.rgba == 0x808080FFu;
      if (is_label) {
        EXPECT_LE(g.x + font->advance(g.cp, g.size), label_w + 0.5f) << c.name;
      } else {
        EXPECT_GE(g.x, label_w - 0.01f) << c.name;
        EXPECT_LE(g.x + font->advance(g.cp, g.size), w + 0.5f) << c.name;
      }
      (is_label ? labels : values)[size_t(row)] += utf8_encode(std::u32string(1, g.cp));
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    EXPECT_EQ(values, c.rows) << c.name;
  }
}

TEST(TextCache, LaysOutAgainOnlyWhenTheTextItsStyleOrItsRectChange) {
  Scene scene{Services{}};
  Object& o = scene.canvas().add_child("t");
  Text& t = o.add<Text>();
  t.text = "穹舟个人数据终端";
  t.font_size = 40;
  t.wrap = false;
  Vec2 box{200, 60};
  // The counter is shared by all Text objects, so the checks compare it with an earlier reading
  // and not with fixed numbers.
  uint64_t made = Text::layouts_made();
  const TextLayoutResult* first = &t.layout(box);
  // Kept before the changes below for the last check: eight ideographs at size 40 are 320 wide, so
  // they have to shrink to fit 200.
  float scale = first->scale;
  EXPECT_EQ(Text::layouts_made(), made + 1);
  for (int i = 0; i < 5; ++i) t.layout(box);
  EXPECT_EQ(Text::layouts_made(), made + 1);  // drawn again: nothing laid out
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // The changes pile up on the same Text and box, and each must cost exactly one layout: one on
  // the next call, none on the call after. The colour counts because every placed glyph carries
  // its own rgba.
  const Change changes[] = {
      {"text", [&] { t.text = "穹舟"; }},
      {"size", [&] { t.font_size = 30; }},
      {"alignment", [&] { t.align = TextAlign::Right; }},
      {"rect", [&] { box = {120, 60}; }},
      {"colour", [&] { t.color = Color{1, 0, 0, 1}; }},
      {"labels", [&] { t.row_labels = {"名"}; }},
  };
  for (const Change& c : changes) {
    uint64_t before = Text::layouts_made();
    c.apply();
    t.layout(box);
    EXPECT_EQ(Text::layouts_made(), before + 1) << c.name;
    t.layout(box);
    EXPECT_EQ(Text::layouts_made(), before + 1) << c.name;
  }
  t.color.a = 0.3f;  // alpha is applied when drawing: the layout stays
  uint64_t before = Text::layouts_made();
  t.layout(box);
  EXPECT_EQ(Text::layouts_made(), before);
  EXPECT_LT(scale, 1.0f);
}

}  // namespace
}  // namespace qz
