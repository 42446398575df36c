#pragma once
// A text with a caret and a selection, edited as a field's keyboard edits it, knowing nothing of
// drawing. Positions are byte offsets on caret stops: between code points that do not join, so a
// mark that belongs to the one before it (an emoji's skin tone, a variation selector, what a
// zero-width joiner glues on, a flag's second half) never stands apart from it. What goes in
// keeps to a content rule and a length limit.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Byte offsets where a caret may stand: 0, the end, and between code points that do not join.
std::vector<size_t> caret_stops(std::string_view s);
// The index of the first stop at or after `byte` (the last stop past the end).
size_t stop_index(const std::vector<size_t>& stops, size_t byte);
// The stop at or before a byte offset (offsets inside a cluster snap back).
size_t snap_to_stop(std::string_view s, size_t byte);
// The code point one UTF-8 unit spells (0 for none).
char32_t code_point_of(std::string_view unit);

// What a double click takes together with its neighbours: letters and digits of alphabetic
// scripts run into words, blanks into a gap; a CJK character is a word of its own, and so is any
// other mark.
enum class WordClass { Letters, Blank, Single, LineBreak };
WordClass word_class(char32_t c);

enum class TextContent { Standard, Integer, Decimal };

// What an edit lets in.
struct EditRules {
  TextContent content = TextContent::Standard;
  // What typing and pasting let in while `content` is Standard (a number field whose text code
  // sets whole).
  TextContent typed_content = TextContent::Standard;
  bool multiline = false;  // else line breaks and tabs are dropped
  int limit = 0;           // code points; 0 = none
};

// What of `piece` may go between `before` and `after`: the content rule (`typed`: the typing
// rule) and the length limit, cut on a caret stop; `cut` is set when the limit took some.
std::string accept_text(std::string_view before, std::string_view piece, std::string_view after,
                        const EditRules& rules, bool typed, bool& cut);

class CaretText {
 public:
  const std::string& text() const { return text_; }
  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  bool has_selection() const { return anchor_ != caret_; }
  size_t selection_begin() const { return anchor_ < caret_ ? anchor_ : caret_; }
  size_t selection_end() const { return anchor_ < caret_ ? caret_ : anchor_; }
  std::string selected() const;
  // Both counted in code points.
  int caret_code_points() const;
  int anchor_code_points() const;

  // The whole text as code sets it, as it is (the caller applies its rules); the caret at the end.
  void assign(std::string s);
  // Places the caret (each offset snapped to a stop at or before it); `extend` keeps the anchor.
  void place(size_t byte, bool extend = false);
  void select(size_t anchor, size_t caret);
  void place_code_point(int cp, bool extend = false);
  void select_all();
  void collapse() { anchor_ = caret_; }

  // One stop left (dir < 0) or right; a selection left unextended collapses to that side.
  void step(int dir, bool extend);
  // To the start or end of the caret's line (of a multi-line text), or of the whole text.
  void home(bool whole_text, bool multiline, bool extend);
  void end(bool whole_text, bool multiline, bool extend);

  struct Edit {
    bool committed = false;  // the text was replaced and the caret placed after the piece
    bool changed = false;    // and the text differs from before
    bool cut = false;        // the limit took part of the piece
  };
  // What of `piece` the rules let in replaces the selection (or goes in at the caret). Nothing
  // goes in when the rules take all of it and nothing was selected.
  Edit replace(std::string_view piece, const EditRules& rules, bool typed = true);
  // Selects the cluster before (or after) the caret, what Backspace (Delete) takes; false at that
  // end of the text.
  bool select_neighbour(bool backwards);

 private:
  std::string text_;
  size_t caret_ = 0, anchor_ = 0;  // byte offsets on caret stops
};

}  // namespace qz
