#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/ui/caret_text.hpp"
#include "engine/ui/selectable.hpp"

namespace qz {

class Text;

// A one-line (or multi-line) text field edited as the keyboard does it: a caret and a selection
// (positions count code points; a mark that joins the one before it, such as an emoji's skin tone
// or variation selector, moves with it), the input method's unfinished text shown at the caret,
// copy, cut and paste through the scene's clipboard, and a length limit that says so when reached.
// The text, caret and selection are a CaretText's (caret_text.hpp); the field adds the focus, the
// pointer, the input method, the clipboard and what is drawn.
class InputField : public Selectable {
  QZ_COMPONENT(InputField)
 public:
  using Content = TextContent;
  Text* text_component = nullptr;
  Text* placeholder = nullptr;
  Content content = Content::Standard;
  // What typing and pasting let in, for a field whose text code sets whole (a stored value, a
  // value checked when saved): a number field takes only what can be part of its number.
  Content typed_content = Content::Standard;
  int character_limit = 0;  // code points; 0 = none
  bool multiline = false;
  std::vector<std::function<void(const std::string&)>> changed;
  std::vector<std::function<void(const std::string&)>> end_edit;
  // Enter in the field. A field with submit handlers keeps the focus after Enter (the next
  // message is typed at once); one without ends its edit. Shift+Enter breaks a line in a
  // multi-line field.
  std::vector<std::function<void(const std::string&)>> submit;
  void on_submit(std::function<void(const std::string&)> fn) { submit.push_back(std::move(fn)); }
  const std::string& text() const { return edit_.text(); }
  // Sets the text as code does: filtered by the content type but not cut to the limit (a longer
  // stored value stays whole; only what the user adds keeps to it), the caret at the end;
  // value-change handlers run when it differs.
  void set_text(std::string s, bool notify = true);

  // Editing. The scene hands the focused field each key first; true when the field took it.
  bool edit_key(const KeyEvent& e);
  void type_text(const std::string& utf8);  // at the caret, replacing the selection
  void backspace();
  void delete_forward();
  void select_all();
  void copy();
  void cut();
  void paste();
  // Code-point positions; the selection lies between the anchor and the caret.
  int caret() const;
  int anchor() const;
  bool has_selection() const { return edit_.has_selection(); }
  std::string selected_text() const;
  void set_caret(int cp, bool extend = false);
  // The word at a screen point (a run of letters and digits, a run of blanks, or one CJK
  // character or other mark) selected, as a double click does.
  void select_word_at(Vec2 screen_px);
  // Two presses this close in time (seconds) and place (screen pixels) are a double click. The
  // desktops' common defaults; a face that can read the platform's own sets them.
  // What typed text becomes before it is inserted (a prepared text on set), and who hears of a
  // character deleted by Backspace; null: text goes in as typed.
  static inline std::function<std::string(const std::string&)> typing_filter;
  static inline std::function<void()> typing_deleted;
  static inline float double_click_seconds = 0.5f;
  static inline float double_click_pixels = 10.0f;  // as far as a press may move and stay a tap
  // The input method's unfinished text, shown at the caret and underlined; "" ends it.
  void set_composition(std::string utf8);
  const std::string& composition() const { return composition_; }

  void focus();        // takes the keyboard focus (the caret stays where it was)
  void finish_edit();  // gives the focus up, ending the edit
  bool focused() const;
  void on_pointer_down(const Pointer& p) override;
  void on_click(const Pointer& p) override;
  // A drag selects, except that a drag starting on a field not being edited inside a scroll view
  // scrolls the view (a finger moving a form must not land in a field).
  bool wants_drag() const override;
  void on_begin_drag(const Pointer& p) override;
  void on_drag(const Pointer& p) override;
  void on_frame(float dt) override;
  float caret_blink = 0;  // seconds into the caret's blink cycle (1 s) while focused
  bool caret_shown() const { return focused() && caret_blink < 0.5f; }

  // What the field draws in its text rect, in layout units from the rect's top-left corner with
  // y down: the text (with the composition at the caret) scrolled so that the caret shows, the
  // selection, the composition's underline and the caret.
  struct View {
    TextLayoutResult text;
    std::vector<Rect> selection;
    std::vector<Rect> composition;
    Rect caret{};
    bool caret_on = false;
    Vec2 box{0, 0};
  };
  const View& view() const;  // valid until the field changes
  // From the view's units to canvas units (the text rect's placement in the scene).
  Mat3 view_to_canvas() const;
  // The caret's rect on the canvas, where the input method shows its candidates.
  Rect caret_on_canvas() const;

  // The length limit was reached in the last seconds: what the field says about it.
  const std::string& limit_notice() const { return notice_; }
  static std::string limit_text(int limit);

  template <class L>
  static void members(L& list) {
    Selectable::members(list);
    list.copy(&InputField::text_component, &InputField::placeholder, &InputField::content,
              &InputField::typed_content, &InputField::character_limit, &InputField::multiline);
    list.keep(&InputField::changed, &InputField::end_edit, &InputField::submit, &InputField::caret_blink);
    // the text is copied with the caret at its end; the rest is the edit in progress and its layout
    list.keep(&InputField::edit_, &InputField::composition_, &InputField::notice_,
              &InputField::notice_left_, &InputField::dragged_, &InputField::goal_x_,
              &InputField::goal_caret_, &InputField::goal_lines_, &InputField::goal_set_,
              &InputField::last_press_time_, &InputField::last_press_at_);
    list.keep(&InputField::lines_, &InputField::lines_version_, &InputField::view_, &InputField::view_key_,
              &InputField::line_off_, &InputField::scroll_);
  }
  std::unique_ptr<Component> clone() const override;
  void remap(const RemapFn& map) override;
  // Shows the text in text_component and the placeholder only while the text is empty.
  void refresh();

 protected:
  void on_create() override { refresh(); }
  void on_show() override { refresh(); }
  void on_hide() override;

 private:
  friend class Scene;
  void focus_lost();  // the scene moved the focus away
  EditRules rules() const;
  void replace_selection(std::string_view piece);
  void show_notice();
  size_t byte_at_point(Vec2 screen_px) const;
  struct Lines;
  // The line under a screen point and the point's x on it, in the lines' own units (before each
  // line's offset); false without a text rect.
  bool point_on_lines(Vec2 screen_px, const Lines& L, int& line, float& x) const;
  void move_line(int dir, bool extend);
  const Lines& lay_out_lines() const;
  size_t shown_caret(const Lines& L) const;
  mutable std::shared_ptr<Lines> lines_;
  mutable uint64_t lines_version_ = 0;
  struct ViewKey {
    uint64_t lines = 0;
    size_t caret = 0, anchor = 0;
    Vec2 scroll{0, 0};
    bool focused = false, caret_on = false;
    bool operator==(const ViewKey&) const = default;
  };
  mutable std::shared_ptr<View> view_;
  mutable ViewKey view_key_;
  mutable std::vector<float> line_off_;
  void place(const Lines& L, float& top, std::vector<float>& line_off) const;
  void follow_caret() const;
  bool apply_key(const KeyEvent& e);
  static constexpr float kCaretW = 2.0f;
  mutable Vec2 scroll_{0, 0};  // follows the caret
  CaretText edit_;
  std::string composition_;
  std::string notice_;
  float notice_left_ = 0;
  bool dragged_ = false;
  // Up/Down keep the x they started from across short lines, while nothing else moves the caret
  float goal_x_ = 0;
  size_t goal_caret_ = 0;
  uint64_t goal_lines_ = 0;
  bool goal_set_ = false;
  double last_press_time_ = -1e9;
  Vec2 last_press_at_{0, 0};
};

}  // namespace qz
