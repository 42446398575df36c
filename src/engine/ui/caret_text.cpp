/*
 * Edits UTF-8 text by byte offsets while keeping joined code points together. caret_stops() works
 * out the allowed offsets from the whole text, and stop_index() and snap_to_stop() look positions
 * up in that list; it is rebuilt on each use, so nothing has to be refreshed after an edit.
 * CaretText holds the text, the caret and the anchor, with the selection lying between the last
 * two. New input goes through accept_text(), which filters it and then applies the limit, before
 * replace() puts it in place of the selection.
 */
#include "engine/ui/caret_text.hpp"

#include <algorithm>

#include "engine/render/font.hpp"
#include "engine/text/utf8.hpp"

namespace qz {

namespace {

// Marks that belong to the code point before them: combining marks, variation selectors, emoji
// skin tones and tags, and whatever a zero-width joiner glues on.
bool joins_previous(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0x20D0 && c <= 0x20FF);
}

}  // namespace

char32_t code_point_of(std::string_view unit) {
  std::u32string d = utf8_decode(unit);
  return d.empty() ? 0 : d[0];
}

std::vector<size_t> caret_stops(std::string_view s) {
  std::vector<size_t> out{0};
  size_t at = 0;
  char32_t prev = 0;
  int flags = 0;  // regional indicators in a row: each pair is one flag
  for (std::string_view u : utf8_units(s, false)) {
    char32_t c = code_point_of(u);
    bool indicator = c >= 0x1F1E6 && c <= 0x1F1FF;
    // An odd count means the indicator before this one opened a flag. Four in a row, at four bytes
    // each, give stops at 0, 8 and 16.
    bool second_half = indicator && flags % 2 == 1;
    // Stops are placed in front of a unit, and 0 is already in the list. A zero-width joiner binds
    // both ways: it joins what precedes it, and the unit after it gets no stop either.
    if (at > 0 && !joins_previous(c) && prev != 0x200D && !second_half) out.push_back(at);
    flags = indicator ? flags + 1 : 0;
    at += u.size();
    prev = c;
  }
  // The loop never adds the end of the text, so it is added here. Empty text keeps the single stop
  // 0.
  if (out.back() != s.size()) out.push_back(s.size());
  return out;
}

size_t stop_index(const std::vector<size_t>& stops, size_t byte) {
  // The binary search needs the stops in ascending order, as caret_stops() builds them.
  auto it = std::lower_bound(stops.begin(), stops.end(), byte);
  if (it == stops.end()) return stops.size() - 1;
  return static_cast<size_t>(it - stops.begin());
}

size_t snap_to_stop(std::string_view s, size_t byte) {
  auto stops = caret_stops(s);
  size_t i = stop_index(stops, std::min(byte, s.size()));
  // The search gives the stop at or after the byte, so step back if it lies beyond. For 'e', a
  // two-byte accent and 'x' the stops are 0, 3 and 4, and byte 1 first finds 3 and then returns 0.
  if (stops[i] > byte && i > 0) --i;
  return stops[i];
}

WordClass word_class(char32_t c) {
  if (c == '\n') return WordClass::LineBreak;
  if (c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000) return WordClass::Blank;
  // An ASCII sign, the underscore included, is Single, so "foo_bar" falls into three parts.
  if (c < 0x80) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alnum ? WordClass::Letters : WordClass::Single;
  }
  if (is_cjk(c)) return WordClass::Single;
  bool mark = c <= 0xBF || c == 0xD7 || c == 0xF7 ||         // Latin-1 signs and punctuation
              (c >= 0x2000 && c <= 0x2BFF) ||                // general punctuation, symbols, arrows
              (c >= 0xE000 && c <= 0xF8FF) ||                // private use
              (c >= 0xFE00 && c <= 0xFE0F) || c >= 0x1F000;  // variation selectors, emoji
  return mark ? WordClass::Single : WordClass::Letters;
}

std::string accept_text(std::string_view before, std::string_view piece, std::string_view after,
                        const EditRules& rules, bool typed, bool& cut) {
  std::string out;
  out.reserve(piece.size());
  // The typing rule only stands in for Standard. A field whose own content is Integer or Decimal
  // keeps that rule for typed text too.
  const TextContent content =
      typed && rules.content == TextContent::Standard ? rules.typed_content : rules.content;
  // The selected text is in neither before nor after, so replacing a selection that holds the
  // point allows a new one.
  bool dot = content == TextContent::Decimal &&
             (before.find('.') != std::string_view::npos || after.find('.') != std::string_view::npos);
  bool signed_already = !after.empty() && after[0] == '-';
  for (std::string_view u : utf8_units(piece, false)) {
    if (u.size() == 1 && u[0] == '\r') continue;
    if (!rules.multiline && u.size() == 1 && (u[0] == '\n' || u[0] == '\t')) continue;
    if (content != TextContent::Standard) {
      // A unit of several bytes becomes '\0' and fails the tests below, so digits outside ASCII
      // are dropped.
      char ch = u.size() == 1 ? u[0] : '\0';
      bool digit = ch >= '0' && ch <= '9';
      // A minus passes only as the first character of the whole text. Dropped characters do not
      // count: pasting "a-5" into an empty integer field gives "-5".
      bool minus = ch == '-' && before.empty() && out.empty() && !signed_already;
      bool point = content == TextContent::Decimal && ch == '.' && !dot;
      if (!digit && !minus && !point) continue;
      if (point) dot = true;
    }
    out.append(u);
  }
  if (rules.limit > 0) {
    size_t have = utf8_length(before) + utf8_length(after);
    size_t limit = static_cast<size_t>(rules.limit);
    // Text already at or over the limit leaves no room, which also keeps the unsigned subtraction
    // from wrapping.
    size_t room = have >= limit ? 0 : limit - have;
    if (utf8_length(out) > room) {
      // cut on a caret stop, so an emoji never loses its skin tone half-way
      std::string p = utf8_prefix(out, room);
      // With room for one code point, a hand with a skin tone has a four-byte prefix but stops
      // only at 0 and 8. It snaps to 0 and nothing of it goes in.
      out = out.substr(0, snap_to_stop(out, p.size()));
      cut = true;
    }
  }
  return out;
}

std::string CaretText::selected() const {
  return text_.substr(selection_begin(), selection_end() - selection_begin());
}

int CaretText::caret_code_points() const {
  return static_cast<int>(utf8_length(std::string_view(text_).substr(0, caret_)));
}

int CaretText::anchor_code_points() const {
  return static_cast<int>(utf8_length(std::string_view(text_).substr(0, anchor_)));
}

void CaretText::assign(std::string s) {
  text_ = std::move(s);
  caret_ = anchor_ = text_.size();
}

void CaretText::place(size_t byte, bool extend) {
  caret_ = snap_to_stop(text_, byte);
  if (!extend) anchor_ = caret_;
}

void CaretText::select(size_t anchor, size_t caret) {
  anchor_ = snap_to_stop(text_, anchor);
  caret_ = snap_to_stop(text_, caret);
}

void CaretText::place_code_point(int cp, bool extend) {
  cp = std::max(cp, 0);
  // The byte length of the prefix is the offset wanted; a count past the end gives the end of the
  // text.
  place(utf8_prefix(text_, static_cast<size_t>(cp)).size(), extend);
}

void CaretText::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

void CaretText::step(int dir, bool extend) {
  if (has_selection() && !extend) {
    caret_ = anchor_ = dir < 0 ? selection_begin() : selection_end();
    return;
  }
  auto stops = caret_stops(text_);
  size_t i = stop_index(stops, caret_);
  caret_ = dir < 0 ? stops[i > 0 ? i - 1 : 0] : stops[std::min(i + 1, stops.size() - 1)];
  if (!extend) anchor_ = caret_;
}

void CaretText::home(bool whole_text, bool multiline, bool extend) {
  size_t to = 0;
  if (multiline && !whole_text && caret_ > 0) {
    // The search starts one byte before the caret, so a caret already at the start of a line stays
    // there: in "ab\ncd" offset 3 finds the break at 2 and returns 3. The test for a caret above 0
    // keeps the subtraction from wrapping.
    size_t nl = text_.rfind('\n', caret_ - 1);
    to = nl == std::string::npos ? 0 : nl + 1;
  }
  caret_ = to;
  if (!extend) anchor_ = caret_;
}

void CaretText::end(bool whole_text, bool multiline, bool extend) {
  size_t to = text_.size();
  if (multiline && !whole_text) {
    // A caret standing right before a line break finds that break and does not move.
    size_t nl = text_.find('\n', caret_);
    if (nl != std::string::npos) to = nl;
  }
  caret_ = to;
  if (!extend) anchor_ = caret_;
}

CaretText::Edit CaretText::replace(std::string_view piece, const EditRules& rules, bool typed) {
  Edit e;
  size_t a = selection_begin(), b = selection_end();
  std::string_view before(text_.data(), a), after(text_.data() + b, text_.size() - b);
  std::string ok = accept_text(before, piece, after, rules, typed, e.cut);
  // An empty result with a selection still goes on, so replacing with an empty piece deletes the
  // selected text.
  if (ok.empty() && a == b) return e;
  // before and after are views into text_, so the new text is built in full before text_ is
  // overwritten.
  std::string next;
  next.reserve(before.size() + ok.size() + after.size());
  next.append(before).append(ok).append(after);
  e.committed = true;
  e.changed = next != text_;
  text_ = std::move(next);
  caret_ = anchor_ = std::min(a + ok.size(), text_.size());
  return e;
}

bool CaretText::select_neighbour(bool backwards) {
  if (backwards ? caret_ == 0 : caret_ >= text_.size()) return false;
  auto stops = caret_stops(text_);
  size_t i = stop_index(stops, caret_);
  // Only the anchor moves, and any earlier selection is lost. The caller removes the cluster by
  // replacing the new selection with an empty piece.
  anchor_ = backwards ? stops[i > 0 ? i - 1 : 0] : stops[std::min(i + 1, stops.size() - 1)];
  return true;
}

}  // namespace qz
