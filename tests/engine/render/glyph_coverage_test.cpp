// Every text the app can show must have a glyph in the font: no missing-glyph boxes anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/render/font.hpp"
#include "engine/text/utf8.hpp"

namespace fs = std::filesystem;
using namespace qz;

namespace {

// The string literals of one C++ source file (plain "..." literals, escapes kept raw).
std::vector<std::string> literals(const std::string& src) {
  std::vector<std::string> out;
  for (size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    // Line comments go first, because a quote or an apostrophe inside one would otherwise open a
    // literal that is not there.
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '\'' ) {  // skip character literals such as '"'
      // A backslash takes the next character with it, so in '\'' the scan steps over the escaped
      // quote and stops at the closing one.
      size_t j = i + 1;
      while (j < src.size() && src[j] != '\'') j += src[j] == '\\' ? 2 : 1;
      i = j;
      continue;
    }
    if (c != '"') continue;
    std::string lit;
    size_t j = i + 1;
    for (; j < src.size() && src[j] != '"'; ++j) {
      // Skipping the escaped character also keeps \" from ending the literal early.
      if (src[j] == '\\' && j + 1 < src.size()) {
        ++j;
        continue;  // escapes are ASCII controls: nothing to draw
      }
      lit += src[j];
    }
    out.push_back(lit);
    // Left on the closing quote, so the loop's own step moves past it and it cannot open another
    // literal.
    i = j;
  }
  return out;
}

TEST(GlyphCoverage, EveryNonAsciiCharacterOfTheAppsTextsHasAGlyph) {
  std::string error;
  std::unique_ptr<Font> font = Font::open_chain("", error);
  // Without outlines every lookup below would fail, so this stops at once with the cause.
  ASSERT_TRUE(font->has_outlines()) << "the CJK font is missing: install fonts-noto-cjk";
  std::set<char32_t> seen;
  std::map<char32_t, std::string> where;
  const fs::path src = fs::path(QZ_SOURCE_DIR) / "src";
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    auto ext = e.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    ++files;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    for (const std::string& lit : literals(ss.str())) {
      for (char32_t cp : utf8_decode(lit)) {
        // Each character is checked once and remembered with the first literal that holds it,
        // which the failure message quotes.
        if (cp < 0x80 || seen.count(cp)) continue;
        seen.insert(cp);
        where[cp] = e.path().filename().string() + ": " + lit;
      }
    }
  }
  // These two guard against passing for nothing: a wrong source path or a scanner that finds no
  // text would leave the loop below empty.
  ASSERT_GT(files, 10u);
  ASSERT_FALSE(seen.empty());
  for (char32_t cp : seen)
    EXPECT_TRUE(font->has_glyph(cp)) << "U+" << std::hex << static_cast<uint32_t>(cp) << " in "
                                     << where[cp];
}

TEST(GlyphCoverage, PresetContactNamesAndTitleHaveGlyphs) {
  std::string error;
  std::unique_ptr<Font> font = Font::open_chain("", error);
  for (const char* s : {"TARQ", "程远舟", "苏小禾", "周  岩", "林清源", "白文博", "高  屹",
                        "穹舟个人数据终端"})
    for (char32_t cp : utf8_decode(s))
      if (cp != U' ') {
        // Blanks are left out because they draw nothing; some of the names are padded with two of
        // them.
        EXPECT_TRUE(font->has_glyph(cp)) << s;
      }
}

}  // namespace
