/*
 * Checks splitting UTF-8 into units, counting and cutting by character, converting to and from
 * code points, validation, and the typing effect that turns one text into another. Broken bytes
 * run through the cases: splitting keeps each one as its own unit, while decoding turns it into
 * U+FFFD. The typing tests show progress moving by whole units, so neither a character nor a rich
 * tag appears in part.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/text/utf8.hpp"

namespace qz {
namespace {

// Copies each unit into its own string, so a result can be compared with a plain list and does not
// depend on how long s lives.
std::vector<std::string> units(std::string_view s, bool rich) {
    std::vector<std::string> out;
    for (auto u : utf8_units(s, rich)) out.emplace_back(u);
    return out;
}

using V = std::vector<std::string>;

TEST(Utf8Units, SplitsCodePoints) {
    EXPECT_EQ(units("a程远舟", false), (V{"a", "程", "远", "舟"}));
    EXPECT_EQ(units("😀x", false), (V{"😀", "x"}));
    EXPECT_TRUE(units("", true).empty());
}

TEST(Utf8Units, InvalidBytesAreSingleUnits) {
    // A truncated three-byte sequence, a stray continuation byte and an
    // overlong '/' are each split byte by byte, losing nothing.
    const std::string s = std::string("\xE7\xA8") + "a" + "\x80" + "\xC0\xAF";
    // The six units are E7, A8, a, 80, C0 and AF. The size is asserted first because u[2] is read
    // below.
    const auto u = units(s, false);
    ASSERT_EQ(u.size(), 6u);
    std::string joined;
    for (const auto& x : u) joined += x;
    EXPECT_EQ(joined, s);
    EXPECT_EQ(u[2], "a");
}

TEST(Utf8Units, RichTagsAreWhole) {
    EXPECT_EQ(units("<color=#ff0000>红</color>", true), (V{"<color=#ff0000>", "红", "</color>"}));
    EXPECT_EQ(units("<b>x</b><size=40>y", true), (V{"<b>", "x", "</b>", "<size=40>", "y"}));
    EXPECT_EQ(units("<b>", false), (V{"<", "b", ">"}));
}

// A '<' opens a tag only when a tag really follows. In "1 < 2 <b>" the first one must not run on
// to the later '>', and neither an empty pair nor a digit after '<' makes a tag.
TEST(Utf8Units, PlainAngleBracketsStayCharacters) {
    EXPECT_EQ(units("a<b", true), (V{"a", "<", "b"}));
    EXPECT_EQ(units("1 < 2 <b>", true), (V{"1", " ", "<", " ", "2", " ", "<b>"}));
    EXPECT_EQ(units("<>", true), (V{"<", ">"}));
    EXPECT_EQ(units("<3 >", true), (V{"<", "3", " ", ">"}));
}

TEST(Utf8, LengthAndPrefix) {
    EXPECT_EQ(utf8_length("穹舟个人数据终端"), 8u);
    EXPECT_EQ(utf8_length(""), 0u);
    EXPECT_EQ(utf8_length("\xFF\xFE"), 2u);
    EXPECT_EQ(utf8_prefix("穹舟个人", 2), "穹舟");
    EXPECT_EQ(utf8_prefix("穹舟", 0), "");
    EXPECT_EQ(utf8_prefix("穹舟", 10), "穹舟");
}

TEST(Utf8, DecodeEncodeRoundTrip) {
    const std::string s = "a\u00e9程😀";
    const std::u32string d = utf8_decode(s);
    EXPECT_EQ(d, (std::u32string{U'a', U'\u00e9', U'程', U'\U0001F600'}));
    EXPECT_EQ(utf8_encode(d), s);
}

TEST(Utf8, MalformedBecomesReplacement) {
    // The literal is split because a hex escape would otherwise take the b as another digit.
    EXPECT_EQ(utf8_decode("a\xFF" "b"), (std::u32string{U'a', U'\uFFFD', U'b'}));
    EXPECT_EQ(utf8_decode("\xED\xA0\x80"), std::u32string(3, U'\uFFFD'));  // encoded surrogate
    EXPECT_EQ(utf8_encode(std::u32string{0xD800, 0x110000}), "\uFFFD\uFFFD");
}

TEST(Utf8, Validity) {
    EXPECT_TRUE(utf8_valid(""));
    EXPECT_TRUE(utf8_valid("穹舟 ok 😀"));
    EXPECT_FALSE(utf8_valid("\xE7\xA8"));
    EXPECT_FALSE(utf8_valid("\xC0\xAF"));
    // These four bytes would decode to 0x110000, the first value beyond the Unicode range.
    EXPECT_FALSE(utf8_valid("\xF4\x90\x80\x80"));  // past U+10FFFF
}

// The count shown is progress times length, rounded down: 0.34 of three characters is 1.02, so one
// appears, and 0.99 still gives two.
TEST(Typing, ChineseFromEmpty) {
    const std::string name = "程远舟";
    const std::vector<std::pair<float, std::string>> steps = {
        {0.0f, ""}, {0.2f, ""}, {0.34f, "程"}, {0.5f, "程"}, {0.67f, "程远"}, {0.99f, "程远"}, {1.0f, "程远舟"},
        {1.5f, "程远舟"}};
    for (const auto& [p, shown] : steps) EXPECT_EQ(typing_text("", name, p), shown) << p;
}

TEST(Typing, ReplacesOldTextFromTheLeft) {
    // One of the two new characters is in; the old text past the first
    // character stays.
    EXPECT_EQ(typing_text("abcdef", "程远", 0.5f), "程bcdef");
    EXPECT_EQ(typing_text("abcdef", "程远", 0.0f), "abcdef");
    EXPECT_EQ(typing_text("abcdef", "程远", 1.0f), "程远");
    // Three of four new characters are in, which already covers both old ones, so nothing of "ab"
    // is left.
    EXPECT_EQ(typing_text("ab", "程远舟人", 0.75f), "程远舟");
}

// The target has three units: opening tag, character and closing tag. At 0.34 the first is
// complete, so the whole tag appears at once.
TEST(Typing, RichTagIsRevealedWhole) {
    const std::string to = "<color=#ff0000>红</color>";
    EXPECT_EQ(typing_text("", to, 0.0f), "");
    EXPECT_EQ(typing_text("", to, 0.34f), "<color=#ff0000>");
    EXPECT_EQ(typing_text("", to, 0.67f), "<color=#ff0000>红");
    EXPECT_EQ(typing_text("", to, 1.0f), to);
    for (float p = 0.0f; p < 1.0f; p += 0.05f) {
        const std::string shown = typing_text("", to, p);
        // Both searches return npos while nothing is shown; after that the first '<' must begin
        // the complete "<color".
        EXPECT_EQ(shown.find("<color"), shown.find('<')) << "partial tag at " << p;
    }
}

TEST(Typing, OntoItselfShowsNoChange) {
    for (const std::string text : {"程远舟", "<b>姓名</b>:程远舟", "abc", ""}) {
        // Dividing a whole-number counter reaches exactly 0 and 1, which adding up 0.05f might
        // miss.
        for (int i = 0; i <= 20; ++i) {
            const float p = static_cast<float>(i) / 20.0f;
            EXPECT_EQ(typing_text(text, text, p), text) << text << " at " << p;
        }
    }
}

// Negative progress and NaN count as not started, and infinity as finished.
TEST(Typing, OddProgress) {
    EXPECT_EQ(typing_text("旧", "新", -1.0f), "旧");
    EXPECT_EQ(typing_text("旧", "新", std::numeric_limits<float>::quiet_NaN()), "旧");
    EXPECT_EQ(typing_text("旧", "新", std::numeric_limits<float>::infinity()), "新");
}

}  // namespace
}  // namespace qz
