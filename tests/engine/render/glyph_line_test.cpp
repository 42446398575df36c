// A line in six scripts and an emoji draws every character from some face of the chain, and a
// character no face has is left out: never a box.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/draw_list.hpp"
#include "engine/render/font.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/text/utf8.hpp"

namespace qz {
namespace {

const std::string kLine = "穹舟终端 Terminal Ковчег سفينة ספינה 😀";

TEST(GlyphLine, EveryScriptIsDrawnByAFaceThatHasIt) {
  Font* font = default_font();
  ASSERT_TRUE(font->has_outlines()) << "install fonts-noto-cjk";
  struct Case {
    char32_t cp;
    const char* face;  // part of the drawing face's name
  };
  const Case cases[] = {
      {U'穹', "CJK"}, {U'T', "CJK"},        {U'К', "CJK"},
      {U'س', "Arabic"}, {U'ס', "Hebrew"}, {U'😀', "Symbola"},
  };
  for (const Case& c : cases) {
    const Font* f = font->face_for(c.cp);
    ASSERT_NE(f, nullptr) << "U+" << std::hex << unsigned(c.cp);
    EXPECT_NE(f->face_name().find(c.face), std::string::npos)
        << "U+" << std::hex << unsigned(c.cp) << " drawn by " << f->face_name();
  }
  for (char32_t cp : utf8_decode(kLine)) {
    if (cp == ' ') continue;
    EXPECT_TRUE(font->has_glyph(cp)) << "U+" << std::hex << unsigned(cp);
    GlyphBitmap bm = font->rasterise(cp, 32);
    EXPECT_GT(bm.w, 0) << "U+" << std::hex << unsigned(cp);
    EXPECT_GT(font->advance(cp, 32), 0.0f) << "U+" << std::hex << unsigned(cp);
  }
}

TEST(GlyphLine, TheLineDrawsOneQuadPerCharacterAndSkipsWhatNoFaceHas) {
  Font* font = default_font();
  size_t visible = 0;
  for (char32_t cp : utf8_decode(kLine)) visible += cp != ' ';
  TextStyle st;
  st.size = 32;
  TextLayoutResult lay = layout_fitted(*font, kLine, st, 0, 0);
  EXPECT_EQ(lay.glyphs.size(), visible);
  DrawList list;
  list.text(lay, box_to_canvas(0, 100), 1.0f);
  EXPECT_EQ(list.vertices().size(), visible * 4);  // every glyph found its bitmap

  // U+10FFFD (private use) is in no face: no glyph, no room taken
  const std::string with_unknown = "穹舟\xF4\x8F\xBF\xBD终端";
  TextLayoutResult a = layout_fitted(*font, "穹舟终端", st, 0, 0);
  TextLayoutResult b = layout_fitted(*font, with_unknown, st, 0, 0);
  EXPECT_EQ(b.glyphs.size(), 4u);
  EXPECT_FLOAT_EQ(b.width, a.width);
  EXPECT_FALSE(font->has_glyph(0x10FFFD));
}

}  // namespace
}  // namespace qz
