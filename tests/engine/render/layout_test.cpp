/*
 * Lays out short strings and checks line breaks, tags, alignment and sizes from the glyph
 * placements. The fixture's font has exact widths, so expected positions can be worked out by
 * hand: at size 10 a CJK character takes 10 and a Latin one 5.5. Wrapped lines are turned back
 * into strings through line_texts and utf8, which lets the cases be written as plain text. The
 * last test goes through measure_text instead, which takes no font.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/text_layout.hpp"

namespace qz {
namespace {

// Encodes one code point in one to four bytes, the lead byte carrying the top bits and each later
// byte six more: U+7A79 becomes E7 A9 B9.
std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// Rebuilds the text of each line from the placements; a gap wider than the glyph before it
// reads as one blank.
std::vector<std::string> line_texts(const Font& f, const TextLayoutResult& r) {
  std::vector<std::string> lines;
  // The far-off start value makes the first glyph open a line, so lines.back() always has an
  // element to work on.
  float last_y = -1e9f, pen = 0;
  for (const GlyphPlacement& g : r.glyphs) {
    // Glyphs of one line share a baseline, so a new y means a new line. An empty line has no
    // glyphs and leaves no entry here; the pen left from the line before is not compared with the
    // first glyph of the next.
    if (std::fabs(g.y - last_y) > 0.01f) {
      lines.emplace_back();
      last_y = g.y;
    } else if (g.x > pen + 0.01f) {
      lines.back() += ' ';
    }
    lines.back() += utf8(g.cp);
    // The glyph's own size is used, since a size tag can change it within a line.
    pen = g.x + f.advance(g.cp, g.size);
  }
  return lines;
}

// Metrics-only font: CJK advance = size, everything else 0.55·size, so widths are exact.
class Layout : public ::testing::Test {
 protected:
  std::unique_ptr<Font> font = Font::metrics_only();
  // A box width of 0 sets no limit, so text then breaks only at newlines even with wrap on.
  TextLayoutResult lay(const std::string& s, float box_w, bool wrap = true) {
    return layout_text(*font, s, 10, box_w, 0, wrap, HAlign::Left, VAlign::Top, 0xFFFFFFFFu);
  }
};

struct WrapCase {
  const char* name;
  const char* text;
  float box_w;
  std::vector<std::string> lines;
};

TEST_F(Layout, WrapsByTheRules) {
  // In "数据终端，好" four characters fill the 40 units, but the comma may not start a line, so 端 moves
  // down with it. In "数据「终端」" the opening bracket would fit as the third character, yet it moves
  // down to stay with 终.
  const WrapCase cases[] = {
      {"cjk breaks anywhere", "穹舟个人数据终端", 35, {"穹舟个", "人数据", "终端"}},
      {"latin breaks at blanks", "hello world foo", 40, {"hello", "world", "foo"}},
      {"blanks hang at the line end", "ab    cd", 20, {"ab", "cd"}},
      {"long word breaks anywhere", "abcdefghij", 30, {"abcde", "fghij"}},
      {"word after a short one", "a abcdefghij", 30, {"a", "abcde", "fghij"}},
      {"closing punctuation never starts a line", "数据终端，好", 40, {"数据终", "端，好"}},
      {"all closing marks", "一二三四。五", 40, {"一二三", "四。五"}},
      {"opening punctuation never ends a line", "数据「终端」", 30, {"数据", "「终", "端」"}},
      {"cjk then latin", "中文abc", 25, {"中文", "abc"}},
      {"fits exactly", "一二三", 30, {"一二三"}},
      {"newline breaks", "ab\ncd", 100, {"ab", "cd"}},
      {"newline and wrap", "一二三四\n五", 30, {"一二三", "四", "五"}},
  };
  for (const WrapCase& c : cases) {
    TextLayoutResult r = lay(c.text, c.box_w);
    EXPECT_EQ(line_texts(*font, r), c.lines) << c.name;
    EXPECT_EQ(r.lines, static_cast<int>(c.lines.size())) << c.name;
    // Blanks hanging at a line end must not count: "ab" and its four blanks would be 33 wide in a
    // box of 20.
    EXPECT_LE(r.width, c.box_w + 1e-3f) << c.name;
  }
}

TEST_F(Layout, NoWrapKeepsNaturalWidth) {
  TextLayoutResult r = lay("hello world", 20, false);
  EXPECT_EQ(r.lines, 1);
  // Eleven characters, the blank included, give 60.5, well past the box of 20.
  EXPECT_NEAR(r.width, 11 * 5.5f, 1e-3f);
  EXPECT_NEAR(r.height, font->line_height(10), 1e-3f);
}

TEST_F(Layout, EmptyLinesCount) {
  TextLayoutResult r = lay("a\n\nb", 0);
  // The line between the two newlines has no glyph but takes its full height, so the two letters
  // sit two line heights apart. Empty text, in contrast, has no lines at all.
  EXPECT_EQ(r.lines, 3);
  EXPECT_NEAR(r.height, 3 * font->line_height(10), 1e-3f);
  ASSERT_EQ(r.glyphs.size(), 2u);
  EXPECT_NEAR(r.glyphs[1].y - r.glyphs[0].y, 2 * font->line_height(10), 1e-3f);
  EXPECT_EQ(lay("", 100).lines, 0);
  EXPECT_EQ(lay("", 100).height, 0);
}

TEST_F(Layout, RichTagsApplyAndAreNotDrawn) {
  TextLayoutResult r = layout_text(*font, "<color=#FF0000>红</color>字<color=#00FF0080>绿</color>", 10,
                                   0, 0, false, HAlign::Left, VAlign::Top, 0x112233FFu);
  ASSERT_EQ(r.glyphs.size(), 3u);
  EXPECT_EQ(r.glyphs[0].cp, U'红');
  // Six digits under an opaque text colour give an opaque glyph, eight bring their own alpha, and
  // after a closer the colour passed to the call is back.
  EXPECT_EQ(r.glyphs[0].rgba, 0xFF0000FFu);
  EXPECT_EQ(r.glyphs[1].rgba, 0x112233FFu);
  EXPECT_EQ(r.glyphs[2].rgba, 0x00FF0080u);
  EXPECT_NEAR(r.width, 30, 1e-3f);

  r = lay("<b>粗</b>细<size=20>大</size>小", 0);
  ASSERT_EQ(r.glyphs.size(), 4u);
  EXPECT_TRUE(r.glyphs[0].bold);
  EXPECT_FALSE(r.glyphs[1].bold);
  EXPECT_EQ(r.glyphs[2].size, 20);
  EXPECT_EQ(r.glyphs[3].size, 10);
  // The glyphs before it take 10, 10 and 20, the third at its tagged size.
  EXPECT_NEAR(r.glyphs[3].x, 40, 1e-3f);
  EXPECT_NEAR(r.glyphs[0].y, font->ascent(20), 1e-3f);  // the big glyph sets the baseline
  EXPECT_NEAR(r.height, font->line_height(20), 1e-3f);
}

TEST_F(Layout, TagColourFollowsTheTextAlpha) {
  TextLayoutResult r = layout_text(*font, "<color=#FF0000>红</color>", 10, 0, 0, false, HAlign::Left,
                                   VAlign::Top, 0xFFFFFF80u);
  ASSERT_EQ(r.glyphs.size(), 1u);
  // With six digits the tag sets only red, green and blue; the alpha 80 comes from the text's own
  // colour.
  EXPECT_EQ(r.glyphs[0].rgba, 0xFF000080u);
}

TEST_F(Layout, UnknownOrUnclosedTagsAreText) {
  // A tag that can't be read stays in the text whole, bad value included, so no characters vanish
  // from what the user typed.
  const std::pair<const char*, const char*> cases[] = {
      {"a<i>b", "a<i>b"},
      {"a<b", "a<b"},
      {"<color=#GG0000>x", "<color=#GG0000>x"},
      {"<size=abc>x", "<size=abc>x"},
      {"1 < 2 > 0", "1 < 2 > 0"},
      {"</b>x", "x"},  // a stray closer is still a tag
  };
  for (auto [text, shown] : cases) {
    auto lines = line_texts(*font, lay(text, 0));
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0], shown) << text;
  }
}

TEST_F(Layout, Alignment) {
  TextLayoutResult r = layout_text(*font, "一二\n三", 10, 100, 50, false, HAlign::Right, VAlign::Bottom, 0xFFFFFFFFu);
  ASSERT_EQ(r.glyphs.size(), 3u);
  // Each line is aligned by its own width: 20 units end at 100 when they start at 80, and the
  // single glyph below starts at 90.
  EXPECT_NEAR(r.glyphs[0].x, 80, 1e-3f);
  EXPECT_NEAR(r.glyphs[2].x, 90, 1e-3f);
  // Layout y grows downwards, so the last baseline lies one descent above the box's bottom edge at
  // 50.
  EXPECT_NEAR(r.glyphs[2].y, 50 - font->descent(10), 1e-3f);

  r = layout_text(*font, "一二", 10, 100, 50, false, HAlign::Center, VAlign::Middle, 0xFFFFFFFFu);
  EXPECT_NEAR(r.glyphs[0].x, 40, 1e-3f);
  EXPECT_NEAR(r.glyphs[0].y, (50 - font->line_height(10)) / 2 + font->ascent(10), 1e-3f);
}

TEST_F(Layout, LineSpacingStretchesLines) {
  TextLayoutResult a = layout_text(*font, "a\nb", 10, 0, 0, false, HAlign::Left, VAlign::Top, 0xFFFFFFFFu, 1.0f);
  TextLayoutResult b = layout_text(*font, "a\nb", 10, 0, 0, false, HAlign::Left, VAlign::Top, 0xFFFFFFFFu, 1.5f);
  // The factor scales the total height as well as the step between baselines, so the last line is
  // stretched too.
  EXPECT_NEAR(b.height, a.height * 1.5f, 1e-3f);
  EXPECT_NEAR(b.glyphs[1].y - b.glyphs[0].y, 1.5f * (a.glyphs[1].y - a.glyphs[0].y), 1e-3f);
}

TEST_F(Layout, BadInputGivesNothingOrText) {
  EXPECT_TRUE(lay("", 100).glyphs.empty());
  // A size that is NaN or negative yields no glyphs, whatever the text.
  EXPECT_TRUE(layout_text(*font, "abc", NAN, 100, 0, true, HAlign::Left, VAlign::Top, 0xFFFFFFFFu).glyphs.empty());
  EXPECT_TRUE(layout_text(*font, "abc", -5, 100, 0, true, HAlign::Left, VAlign::Top, 0xFFFFFFFFu).glyphs.empty());
  // invalid UTF-8 becomes replacement characters, nothing is lost around it
  TextLayoutResult r = lay("a\xff\xc3" "b", 0);
  // Each of the two bad bytes gets a replacement of its own: a, U+FFFD, U+FFFD, b.
  ASSERT_EQ(r.glyphs.size(), 4u);
  EXPECT_EQ(r.glyphs[1].cp, 0xFFFDu);
  EXPECT_EQ(r.glyphs[3].cp, U'b');
  // a box narrower than one glyph still places each glyph once
  r = lay("一二三", 1);
  // Every line takes at least one glyph even if it overflows, otherwise wrapping could never move
  // forward.
  EXPECT_EQ(r.lines, 3);
  EXPECT_EQ(r.glyphs.size(), 3u);
}

TEST(RenderMeasure, GrowsWithText) {
  Vec2 one = measure_text("穹", 30, 0);
  Vec2 title = measure_text("穹舟个人数据终端", 30, 0);
  EXPECT_NEAR(one.x, 30, 0.1f);
  EXPECT_NEAR(title.x, 240, 0.5f);
  EXPECT_NEAR(title.y, one.y, 1e-3f);
  Vec2 wrapped = measure_text("穹舟个人数据终端", 30, 100);
  EXPECT_LE(wrapped.x, 100);
  // Three characters of 30 fit in 100, so eight make lines of 3, 3 and 2.
  EXPECT_NEAR(wrapped.y, 3 * one.y, 1e-3f);
  // Blanks between characters add to the measured width, though they leave no glyph behind.
  EXPECT_GT(measure_text("周  岩", 30, 0).x, measure_text("周岩", 30, 0).x);
  EXPECT_GT(measure_text("a\nb", 30, 0).y, measure_text("ab", 30, 0).y);
}

}  // namespace
}  // namespace qz
