/*
 * Tests the text model behind an input field: where the caret may stand, how a selection grows and
 * collapses, what an edit lets in, and how characters are classed for a double click. Positions
 * are byte offsets into UTF-8 text and stay on the borders of whole clusters, while the length
 * limit counts code points. CaretText keeps a caret and an anchor with the selection between them,
 * and replace puts a piece in its place under the rules that the accept_text tests check directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/caret_text.hpp"

namespace qz {
namespace {

// Sizes in bytes, which the expected offsets build on: tone 8, flag 8, family 11, accent 3.
const std::string kTone = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                // thumbs up, skin tone
const std::string kFlag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";                // two regional indicators
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man, joiner, woman
const std::string kAcute = "e\xCC\x81";                                      // e, combining acute

// Takes the caret first, while select takes the anchor first. Equal values give a bare caret.
CaretText at(const std::string& text, size_t caret, size_t anchor) {
  CaretText t;
  t.assign(text);
  t.select(anchor, caret);
  return t;
}

// From 1 in a + thumb + b, one step forward lands on 1 + 8 = 9, past the thumb and its tone
// together. A step off either end leaves the caret where it is.
TEST(CaretText, StepsMoveOverWholeClustersAndStopAtTheEnds) {
  struct Case {
    std::string text;
    size_t from;
    int dir;
    size_t to;
  } cases[] = {
      {"a" + kTone + "b", 1, 1, 1 + kTone.size()},
      {"a" + kTone + "b", 1 + kTone.size(), -1, 1},
      {kFlag + kFlag, kFlag.size() * 2, -1, kFlag.size()},  // a flag is one step, not two
      {"x" + kFamily, 1, 1, 1 + kFamily.size()},
      {kAcute + "z", 0, 1, kAcute.size()},
      {"程远", 3, 1, 6},
      {"ab", 0, -1, 0},
      {"ab", 2, 1, 2},
  };
  for (const Case& c : cases) {
    CaretText t = at(c.text, c.from, c.from);
    t.step(c.dir, false);
    EXPECT_EQ(t.caret(), c.to) << c.text << " from " << c.from;
    EXPECT_FALSE(t.has_selection());
  }
}

TEST(CaretText, ASelectionCollapsesToTheSideMovedToOrGrowsWhenExtended) {
  CaretText t = at("hello", 1, 4);  // caret before the anchor
  // Without extending, the caret goes to the far edge of the selection, 4, rather than one step on
  // from 1 to 2.
  t.step(1, false);
  EXPECT_EQ(t.caret(), 4u);
  EXPECT_EQ(t.anchor(), 4u);

  t = at("hello", 4, 1);
  t.step(-1, false);
  EXPECT_EQ(t.caret(), 1u);
  EXPECT_FALSE(t.has_selection());

  t = at("hello", 2, 2);
  t.step(1, true);
  t.step(1, true);
  EXPECT_EQ(t.anchor(), 2u);
  EXPECT_EQ(t.caret(), 4u);
  EXPECT_EQ(t.selected(), "ll");
  EXPECT_EQ(t.selection_begin(), 2u);
  t.step(-1, true);
  t.step(-1, true);
  t.step(-1, true);  // past the anchor: the selection turns round
  EXPECT_EQ(t.selected(), "e");
  EXPECT_EQ(t.selection_begin(), 1u);
  EXPECT_EQ(t.selection_end(), 2u);
}

TEST(CaretText, HomeAndEndKeepToTheLineOfAMultiLineText) {
  // The breaks sit at 2 and 5, so the lines cover 0 to 2, 3 to 5 and 6 to 8. End stops before the
  // break: from 4 it gives 5. With whole set, or in a single-line text, the moves go to 0 and 8.
  const std::string text = "ab\ncd\nef";
  struct Case {
    bool home, whole, multiline;
    size_t from, to;
  } cases[] = {
      {true, false, true, 4, 3},  {false, false, true, 4, 5},  {true, false, true, 3, 3},
      {false, false, true, 2, 2}, {true, true, true, 4, 0},    {false, true, true, 4, 8},
      {true, false, false, 4, 0}, {false, false, false, 4, 8}, {true, false, true, 8, 6},
  };
  for (const Case& c : cases) {
    CaretText t = at(text, c.from, c.from);
    if (c.home)
      t.home(c.whole, c.multiline, false);
    else
      t.end(c.whole, c.multiline, false);
    EXPECT_EQ(t.caret(), c.to) << (c.home ? "home" : "end") << " from " << c.from;
    EXPECT_EQ(t.anchor(), c.to);
  }
  CaretText t = at(text, 4, 4);
  t.end(false, true, true);
  EXPECT_EQ(t.selected(), "d");
}

TEST(CaretText, PlacesSnapBackOutOfAClusterAndCountCodePoints) {
  const std::string text = "a" + kTone + "b";  // code points: a, thumb, tone, b
  CaretText t;
  t.assign(text);
  EXPECT_EQ(t.caret(), text.size());
  EXPECT_EQ(t.caret_code_points(), 4);

  t.place(3);  // inside the thumb's bytes
  EXPECT_EQ(t.caret(), 1u);
  t.place(1 + 4);  // between the thumb and its tone
  EXPECT_EQ(t.caret(), 1u);
  t.place(999);
  EXPECT_EQ(t.caret(), text.size());

  // Code point 2 is byte 5, inside the cluster, so the caret falls back to 1. Extending to code
  // point 3 then reaches byte 9 and takes in the whole emoji.
  t.place_code_point(2);  // after the thumb, before its tone: snaps back
  EXPECT_EQ(t.caret(), 1u);
  EXPECT_EQ(t.caret_code_points(), 1);
  t.place_code_point(3, true);
  EXPECT_EQ(t.caret(), 1 + kTone.size());
  EXPECT_EQ(t.anchor_code_points(), 1);
  EXPECT_EQ(t.selected(), kTone);
  t.place_code_point(-5);
  EXPECT_EQ(t.caret(), 0u);

  t.select(2, 6);  // both ends inside the cluster
  EXPECT_EQ(t.anchor(), 1u);
  EXPECT_EQ(t.caret(), 1u);
  t.select_all();
  EXPECT_EQ(t.selected(), text);
}

// In the result, committed tells that the edit was carried out, changed that the text came out
// different, and cut that the limit shortened the piece. An empty piece is an edit if there is a
// selection to remove.
TEST(CaretText, ReplaceTakesTheSelectionAndSaysWhatHappened) {
  EditRules any;
  CaretText t = at("hello world", 5, 0);
  CaretText::Edit e = t.replace("bye", any);
  EXPECT_EQ(t.text(), "bye world");
  EXPECT_EQ(t.caret(), 3u);
  EXPECT_FALSE(t.has_selection());
  EXPECT_TRUE(e.committed && e.changed && !e.cut);

  t = at("abc", 3, 1);
  e = t.replace("bc", any);  // the same text again: placed, but nothing changed
  EXPECT_TRUE(e.committed);
  EXPECT_FALSE(e.changed);
  EXPECT_EQ(t.caret(), 3u);
  EXPECT_FALSE(t.has_selection());

  t = at("abc", 1, 1);
  e = t.replace("", any);
  EXPECT_FALSE(e.committed);
  EXPECT_EQ(t.text(), "abc");

  t = at("abc", 1, 1);
  e = t.replace("\n", any);  // a single line takes no break: nothing goes in
  EXPECT_FALSE(e.committed);

  t = at("abcd", 3, 1);
  e = t.replace("", any);  // deleting a selection
  EXPECT_TRUE(e.committed && e.changed);
  EXPECT_EQ(t.text(), "ad");
  EXPECT_EQ(t.caret(), 1u);
}

// True selects the cluster before the caret and false the one after it; deleting is then a replace
// with an empty piece. With no neighbour on that side the call returns false.
TEST(CaretText, TheNeighbourSelectedForDeletingIsAWholeCluster) {
  const std::string text = "a" + kTone + kFlag;
  CaretText t = at(text, 1 + kTone.size(), 1 + kTone.size());
  ASSERT_TRUE(t.select_neighbour(true));
  EXPECT_EQ(t.selected(), kTone);
  t.replace("", EditRules{});
  EXPECT_EQ(t.text(), "a" + kFlag);

  t = at(t.text(), 1, 1);
  ASSERT_TRUE(t.select_neighbour(false));
  EXPECT_EQ(t.selected(), kFlag);

  t = at("ab", 0, 0);
  EXPECT_FALSE(t.select_neighbour(true));
  t = at("ab", 2, 2);
  EXPECT_FALSE(t.select_neighbour(false));
  EXPECT_FALSE(t.has_selection());
}

TEST(AcceptText, ContentRulesLetInOnlyWhatTheirTextMayHold) {
  // content holds for typed and set text alike, typed_content only when the typed flag is passed.
  auto rules = [](TextContent c, TextContent typed = TextContent::Standard, bool multi = false) {
    EditRules r;
    r.content = c;
    r.typed_content = typed;
    r.multiline = multi;
    return r;
  };
  // The text around the insertion counts: a minus is refused after a 1 or in front of an existing
  // -3. Unfit characters are dropped one by one, so -1a2.3 becomes -123.
  struct Case {
    const char* what;
    EditRules rules;
    bool typed;
    std::string before, piece, after, out;
  } cases[] = {
      {"integer", rules(TextContent::Integer), true, "", "-1a2.3", "", "-123"},
      {"a minus only first", rules(TextContent::Integer), true, "1", "-2", "", "2"},
      {"no second sign", rules(TextContent::Integer), true, "", "-5", "-3", "5"},
      {"one point", rules(TextContent::Decimal), true, "", "1.2.3", "", "1.23"},
      {"a point already after", rules(TextContent::Decimal), true, "1", ".5", ".2", "5"},
      {"typing rule", rules(TextContent::Standard, TextContent::Integer), true, "", "4x2", "", "42"},
      {"code is not typing", rules(TextContent::Standard, TextContent::Integer), false, "", "4x2", "", "4x2"},
      {"single line", rules(TextContent::Standard), true, "", "a\nb\tc\r", "", "abc"},
      {"multi line", rules(TextContent::Standard, TextContent::Standard, true), true, "", "a\r\nb\tc", "",
       "a\nb\tc"},
      {"CJK passes", rules(TextContent::Standard), true, "", "程远舟", "", "程远舟"},
  };
  for (const Case& c : cases) {
    bool cut = false;
    EXPECT_EQ(accept_text(c.before, c.piece, c.after, c.rules, c.typed, cut), c.out) << c.what;
    // Dropping unfit characters does not count as a cut.
    EXPECT_FALSE(cut) << c.what;
  }
}

TEST(AcceptText, TheLimitCountsCodePointsAndCutsOnACaretStop) {
  // Text on both sides uses up the limit: with 4 allowed and one character on each side, xyz comes
  // in as xy. A toned emoji is two code points, so after four letters it needs a limit of 6, and
  // at 5 it is left out whole. Zero means no limit.
  struct Case {
    const char* what;
    int limit;
    std::string before, piece, after, out;
    bool cut;
  } cases[] = {
      {"fits", 5, "ab", "cde", "", "cde", false},
      {"cut", 5, "ab", "cdefg", "", "cde", true},
      {"around", 4, "a", "xyz", "b", "xy", true},
      {"CJK counts one each", 3, "程", "远舟号", "", "远舟", true},
      {"a toned emoji stays whole", 5, "abcd", kTone, "", "", true},
      {"room for it", 6, "abcd", kTone, "", kTone, false},
      {"over already", 2, "abc", "d", "", "", true},
      {"none", 0, "abc", "def", "", "def", false},
  };
  for (const Case& c : cases) {
    EditRules r;
    r.limit = c.limit;
    bool cut = false;
    EXPECT_EQ(accept_text(c.before, c.piece, c.after, r, true, cut), c.out) << c.what;
    EXPECT_EQ(cut, c.cut) << c.what;
  }
  // through an edit: the selection's room is given back, and a piece cut to nothing at a bare
  // caret commits nothing
  EditRules r;
  r.limit = 4;
  // Replacing cd frees two of the four places, so xy goes in and z is cut. The text is then full,
  // and q is refused.
  CaretText t = at("abcd", 4, 2);
  CaretText::Edit e = t.replace("xyz", r);
  EXPECT_EQ(t.text(), "abxy");
  EXPECT_TRUE(e.cut && e.committed);
  e = t.replace("q", r);
  EXPECT_TRUE(e.cut);
  EXPECT_FALSE(e.committed);
  EXPECT_EQ(t.text(), "abxy");
}

TEST(CaretStops, BrokenBytesAreStopsOfTheirOwn) {
  // The b is joined on separately because a hex escape takes in every hex digit that follows, and
  // b is one.
  const std::string s = std::string("a\xE7\xA8") + "b";  // a truncated three-byte sequence
  std::vector<size_t> stops = caret_stops(s);
  EXPECT_EQ(stops, (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(caret_stops(""), (std::vector<size_t>{0}));
}

TEST(WordClass, SortsWhatADoubleClickJoins) {
  // Digits join with letters into one word, while an ideograph, a comma or an emoji stands alone.
  EXPECT_EQ(word_class('a'), WordClass::Letters);
  EXPECT_EQ(word_class('7'), WordClass::Letters);
  EXPECT_EQ(word_class(U'\u00E9'), WordClass::Letters);  // é
  EXPECT_EQ(word_class(' '), WordClass::Blank);
  EXPECT_EQ(word_class(U'\u3000'), WordClass::Blank);
  EXPECT_EQ(word_class('\n'), WordClass::LineBreak);
  EXPECT_EQ(word_class(U'程'), WordClass::Single);
  EXPECT_EQ(word_class(','), WordClass::Single);
  EXPECT_EQ(word_class(U'\U0001F44D'), WordClass::Single);
}

}  // namespace
}  // namespace qz
