#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/render/font.hpp"

namespace qz {
namespace {

// Decodes by hand, so the input must be well-formed UTF-8. The lead byte gives the length, and
// each following byte adds six bits: E7 A9 B9 has length 3 and goes 0x7, 0x1E9, 0x7A79, which is
// 穹.
std::u32string code_points(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    // The shift drops the length bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for
    // three and 0x07 for four.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += size_t(len);
  }
  return out;
}

std::string temp_file(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + "/" + name;
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // the path is returned. Binary mode keeps them unaltered.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(RenderFont, DefaultIsTheSimplifiedChineseFace) {
  Font* f = default_font();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->has_outlines());
  EXPECT_EQ(f->face_name(), "Noto Sans CJK SC");
}

TEST(RenderFont, TitleAndNameHaveEveryGlyph) {
  Font* f = default_font();
  for (const char* s : {"穹舟个人数据终端", "周  岩"}) {
    for (char32_t cp : code_points(s)) {
      EXPECT_TRUE(f->has_glyph(cp)) << s << " U+" << std::hex << unsigned(cp);
      // A blank has a glyph but no ink, so its bitmap has no size to check.
      if (cp != ' ') {
        GlyphBitmap bm = f->rasterise(cp, 32);
        EXPECT_GT(bm.w, 0);
        EXPECT_GT(bm.h, 0);
      }
    }
  }
  EXPECT_FALSE(f->has_glyph(0x10FFFD));  // private use plane: not in the font
}

TEST(RenderFont, MetricsScaleWithSize) {
  Font* f = default_font();
  EXPECT_NEAR(f->advance(U'穹', 40), 40.0f, 0.01f);  // ideographs sit on the em
  EXPECT_GT(f->advance('W', 40), f->advance('i', 40));
  // Advances grow in step with the size, which lets a layout measured at one size be scaled to
  // another.
  EXPECT_NEAR(f->advance('A', 80), 2 * f->advance('A', 40), 1e-3f);
  EXPECT_GT(f->ascent(40), 0);
  EXPECT_GT(f->descent(40), 0);
  EXPECT_GE(f->line_height(40), f->ascent(40) + f->descent(40) - 1e-3f);
  EXPECT_GT(f->line_height(40), 40.0f);
  // Negative kerning pulls the pair together; the ideographs below keep their full em.
  EXPECT_LT(f->kerning('A', 'V', 40), 0.0f);
  EXPECT_EQ(f->kerning(U'中', U'文', 40), 0.0f);
}

TEST(RenderFont, ANamedFaceThatWillNotLoadIsAnErrorNamingTheFile) {
  std::string garbage = temp_file("garbage.ttf", std::string(4096, '\x7f'));
  // right signature, table directory pointing past the end
  std::string lying("OTTO\x00\x01\x00\x00\x00\x00\x00\x00" "cmap\x00\x00\x00\x00\x7f\xff\xff\xff\x00\x00\x10\x00", 28);
  // The explicit length 28 is needed above because the bytes contain NULs: 12 of header and one
  // table record of 16. The literal is split before "cmap" because the c is a hex digit and would
  // join the \x00 escape.
  std::string bad_otf = temp_file("lying.otf", lying);
  std::string empty = temp_file("empty.ttc", "");
  // The last path is a directory: it exists, but cannot be read as a font.
  for (const std::string& path : {std::string("/nonexistent/font.ttf"), garbage, bad_otf, empty,
                                  ::testing::TempDir()}) {
    std::string error;
    // A font asked for by name must not be quietly replaced by the system font; the caller gets
    // null and a message.
    EXPECT_EQ(Font::open_chain(path, error), nullptr) << path;
    // rfind from position 0 matches only at the start, so this tests for the prefix "path: ".
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), path.size() + 2) << "says why";
  }
}

TEST(RenderFont, NamedCollectionPicksItsSimplifiedChineseFace) {
  std::string error;
  auto f = Font::open_chain("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", error);
  ASSERT_NE(f, nullptr) << error;
  EXPECT_EQ(f->path(), "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc");
  EXPECT_EQ(f->face_name(), "Noto Sans CJK SC");
}

TEST(RenderFont, ANamedFaceHeadsTheChain) {
  std::string error;
  auto f = Font::open_chain("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", error);
  ASSERT_NE(f, nullptr) << error;
  EXPECT_EQ(f->face_name(), "Noto Sans");
  EXPECT_EQ(f->face_for('A'), f.get());
  const Font* han = f->face_for(U'穹');  // not in the Latin face: the CJK face draws it
  ASSERT_NE(han, nullptr);
  EXPECT_NE(han, f.get());
  EXPECT_NEAR(f->advance(U'穹', 40), 40.0f, 0.01f);
  EXPECT_FLOAT_EQ(f->line_height(40), f->line_height(40));
}

// Faces handed in from memory, as the page does with its subsets.
class MemorySource : public FontSource {
 public:
  explicit MemorySource(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  size_t count() const override { return paths_.size(); }
  std::unique_ptr<Font> open(size_t i) override {
    // Counted before reading, so an attempt that fails counts too.
    ++opened;
    std::ifstream in(paths_[i], std::ios::binary);
    // An unreadable path yields an empty vector here, and the test below relies on from_memory
    // turning that into a null font.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    std::string error;
    return Font::from_memory(bytes, paths_[i], error);
  }
  int opened = 0;

 private:
  std::vector<std::string> paths_;
};

TEST(RenderFont, FallbacksFromMemoryOpenWhenFirstNeededAndMissingGlyphsAreSkipped) {
  std::string error;
  auto head = Font::open_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", error);
  ASSERT_NE(head, nullptr) << error;
  auto src = std::make_unique<MemorySource>(std::vector<std::string>{
      "/nonexistent/face.ttf", "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf"});
  // Taken before the move, since head owns the source afterwards; it is valid only as long as head
  // keeps it.
  MemorySource* source = src.get();
  head->set_fallbacks(std::move(src));
  EXPECT_TRUE(head->has_glyph('a'));
  EXPECT_EQ(source->opened, 0);  // the first face had it
  EXPECT_TRUE(head->has_glyph(U'א'));
  EXPECT_EQ(source->opened, 2);  // the unreadable face is passed over
  EXPECT_GT(head->rasterise(U'א', 32).w, 0);
  // no face has it: no advance, nothing drawn, and the faces are not asked again
  EXPECT_FALSE(head->has_glyph(U'穹'));
  // A zero advance makes the missing character take no room, instead of leaving a gap or a box.
  EXPECT_EQ(head->advance(U'穹', 40), 0.0f);
  EXPECT_EQ(head->rasterise(U'穹', 40).pixels, nullptr);
  EXPECT_FALSE(head->has_glyph(U'穹'));
  // Still 2 after several lookups that failed: neither the face that would not open nor the one
  // without the glyph is opened again.
  EXPECT_EQ(source->opened, 2);
}

TEST(RenderFont, BytesThatAreNoFontAreRefused) {
  std::string error;
  auto bytes = std::make_shared<std::vector<uint8_t>>(100, uint8_t{7});
  EXPECT_EQ(Font::from_memory(bytes, "subset.ttf", error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Font::from_memory(nullptr, "none", error), nullptr);
}

TEST(RenderFont, MetricsOnlyApproximates) {
  auto f = Font::metrics_only();
  EXPECT_FALSE(f->has_outlines());
  EXPECT_FLOAT_EQ(f->advance(U'中', 20), 20.0f);
  // Full-width punctuation counts as one em like an ideograph; the others get 0.55 * 20 = 11.
  EXPECT_FLOAT_EQ(f->advance(U'，', 20), 20.0f);
  EXPECT_FLOAT_EQ(f->advance('a', 20), 11.0f);
  EXPECT_FLOAT_EQ(f->advance(' ', 20), 11.0f);
  // Widths alone do not make a glyph: this font can lay text out but has nothing to draw.
  EXPECT_FALSE(f->has_glyph(U'中'));
  EXPECT_EQ(f->rasterise(U'中', 20).pixels, nullptr);
  EXPECT_GT(f->line_height(20), 20.0f);
}

TEST(RenderFont, ReplacingTheDefaultKeepsTheOldOneAlive) {
  Font* before = default_font();
  // The generation must rise with each replacement, so that holders of results from the old font
  // can tell they are stale.
  uint64_t gen = default_font_generation();
  set_default_font(Font::metrics_only());
  EXPECT_NE(default_font(), before);
  EXPECT_FALSE(default_font()->has_outlines());
  EXPECT_GT(default_font_generation(), gen);
  EXPECT_TRUE(before->has_glyph(U'穹'));  // still usable
  // Has to come last: other tests in the same process use the default font and need its outlines.
  set_default_font(nullptr);              // back to the system font
  EXPECT_TRUE(default_font()->has_outlines());
}

}  // namespace
}  // namespace qz
