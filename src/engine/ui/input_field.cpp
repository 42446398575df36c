#include "engine/ui/input_field.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.hpp"
#include "engine/platform/clipboard.hpp"
#include "engine/render/font.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/caret_text.hpp"
#include "engine/ui/widget_support.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

std::string InputField::limit_text(int limit) { return "已达字数上限（" + std::to_string(limit) + "字）"; }

EditRules InputField::rules() const {
  EditRules r;
  r.content = content;
  r.typed_content = typed_content;
  r.multiline = multiline;
  r.limit = character_limit;
  return r;
}

void InputField::refresh() {
  if (text_component) text_component->text = edit_.text();
  bool empty = edit_.text().empty() && composition_.empty();
  if (placeholder && placeholder->enabled() != empty) placeholder->set_enabled(empty);
}

// Text set by code keeps to the content rule but not to the limit: a value stored before the
// limit existed shows whole and is saved whole; only what the user adds is held to it.
void InputField::set_text(std::string s, bool notify) {
  EditRules r = rules();
  r.limit = 0;
  bool cut = false;
  std::string v = accept_text("", s, "", r, false, cut);
  bool differs = v != edit_.text();
  edit_.assign(std::move(v));
  composition_.clear();
  refresh();
  if (differs && notify) run_handlers(changed, edit_.text());
}

void InputField::show_notice() {
  notice_ = limit_text(character_limit);
  notice_left_ = 2.5f;
}

void InputField::replace_selection(std::string_view piece) {
  CaretText::Edit e = edit_.replace(piece, rules());
  if (e.cut) show_notice();
  caret_blink = 0;
  if (!e.committed) return;
  refresh();
  if (e.changed) run_handlers(changed, edit_.text());
}

void InputField::type_text(const std::string& utf8) {
  if (!interactable || utf8.empty()) return;
  composition_.clear();
  if (typing_filter) {
    replace_selection(typing_filter(utf8));
    follow_caret();
    return;
  }
  replace_selection(utf8);
  follow_caret();
}

void InputField::backspace() {
  if (!interactable) return;
  if (has_selection()) return replace_selection("");
  if (!edit_.select_neighbour(true)) return;
  replace_selection("");
  if (typing_deleted) typing_deleted();
}

void InputField::delete_forward() {
  if (!interactable) return;
  if (has_selection()) return replace_selection("");
  if (!edit_.select_neighbour(false)) return;
  replace_selection("");
}

void InputField::select_all() {
  edit_.select_all();
  caret_blink = 0;
  follow_caret();
}

std::string InputField::selected_text() const { return edit_.selected(); }

void InputField::copy() {
  if (has_selection()) scene().clipboard().set_text(selected_text());
}

void InputField::cut() {
  if (!has_selection()) return;
  copy();
  if (interactable) replace_selection("");
}

void InputField::paste() {
  if (!interactable) return;
  std::string clip = scene().clipboard().get_text();
  if (!utf8_valid(clip)) clip = utf8_encode(utf8_decode(clip));
  if (!clip.empty()) replace_selection(clip);
}

int InputField::caret() const { return edit_.caret_code_points(); }
int InputField::anchor() const { return edit_.anchor_code_points(); }

void InputField::set_caret(int cp, bool extend) {
  edit_.place_code_point(cp, extend);
  caret_blink = 0;
  follow_caret();
}

void InputField::set_composition(std::string utf8) {
  if (!interactable) return;
  composition_ = std::move(utf8);
  caret_blink = 0;
  refresh();
  follow_caret();
}

bool InputField::edit_key(const KeyEvent& e) {
  bool took = apply_key(e);
  // each step scrolls, so that keys that arrive together scroll as one at a time would
  if (took) follow_caret();
  return took;
}

bool InputField::apply_key(const KeyEvent& e) {
  if (!can_interact()) return false;
  // while the input method composes, its keys are its own
  if (!composition_.empty() && e.key != Key::Tab) return true;
  auto moved = [&] {
    caret_blink = 0;
    return true;
  };
  if (e.ctrl) {
    switch (e.key) {
      case Key::A: select_all(); return true;
      case Key::C: copy(); return true;
      case Key::X: cut(); return true;
      case Key::V: paste(); return true;
      case Key::Left: case Key::Right: case Key::Home: case Key::End: break;  // as without Ctrl
      case Key::Backspace: backspace(); return true;
      case Key::Delete: delete_forward(); return true;
      default: return false;  // Ctrl+Q and the like belong to the screens
    }
  }
  switch (e.key) {
    case Key::Left: edit_.step(-1, e.shift); return moved();
    case Key::Right: edit_.step(1, e.shift); return moved();
    // Home and End of a multi-line field keep to the caret's line
    case Key::Home: edit_.home(e.ctrl, multiline, e.shift); return moved();
    case Key::End: edit_.end(e.ctrl, multiline, e.shift); return moved();
    case Key::Backspace: backspace(); return true;
    case Key::Delete: delete_forward(); return true;
    case Key::Enter:
      if (multiline && (e.shift || submit.empty())) {
        type_text("\n");
      } else if (!submit.empty()) {
        run_handlers(submit, edit_.text());
      } else {
        finish_edit();
      }
      return true;
    case Key::Escape: finish_edit(); return true;
    case Key::Up: case Key::Down:
      // a single-line field leaves them to the screen
      if (!multiline) return false;
      move_line(e.key == Key::Up ? -1 : 1, e.shift);
      return true;
    case Key::Tab: case Key::PageUp: case Key::PageDown: return false;
    default:
      // keys that type arrive as text too: they are the field's, not the screen's
      return true;
  }
}

void InputField::focus() {
  if (!can_interact()) return;
  scene().set_focus(this);
  caret_blink = 0;
}

void InputField::focus_lost() {
  composition_.clear();
  edit_.collapse();
  dragged_ = false;
  refresh();
  run_handlers(end_edit, edit_.text());
}

void InputField::finish_edit() {
  if (focused())
    scene().set_focus(nullptr);  // which ends the edit
  else
    focus_lost();
}

bool InputField::focused() const { return scene().focused() == this; }

void InputField::on_pointer_down(const Pointer& p) {
  pressed = true;
  dragged_ = false;
  double now = scene().time();
  bool second = now - last_press_time_ <= double_click_seconds &&
                glm::distance(p.position, last_press_at_) <= double_click_pixels;
  // a third press starts over rather than making another double click
  last_press_time_ = second ? -1e9 : now;
  last_press_at_ = p.position;
  if (focused() && can_interact()) {
    if (second && !p.shift) return select_word_at(p.position);
    edit_.place(byte_at_point(p.position), p.shift);  // Shift+click extends the selection
    caret_blink = 0;
    follow_caret();
  }
}

void InputField::on_click(const Pointer& p) {
  if (!can_interact()) return;
  if (!focused()) {
    focus();
    edit_.place(byte_at_point(p.press_position));
  }
  caret_blink = 0;
}

bool InputField::wants_drag() const {
  if (focused()) return true;
  for (const Object* o = object().parent(); o; o = o->parent())
    for (auto& c : o->components())
      if (c->wants_drag()) return false;
  return true;
}

void InputField::on_begin_drag(const Pointer& p) {
  if (!focused()) {
    if (!can_interact()) return;
    focus();
    edit_.place(byte_at_point(p.press_position));
  }
  dragged_ = true;
  edit_.place(byte_at_point(p.position), true);
  follow_caret();
}

void InputField::on_drag(const Pointer& p) {
  if (!focused() || !dragged_) return;
  edit_.place(byte_at_point(p.position), true);
  caret_blink = 0;
  follow_caret();
}

void InputField::on_hide() {
  composition_.clear();
  notice_.clear();
  notice_left_ = 0;
}

void InputField::on_frame(float dt) {
  refresh();
  if (focused())
    caret_blink = std::fmod(caret_blink + dt, 1.0f);
  else
    caret_blink = 0;
  if (notice_left_ > 0) {
    notice_left_ -= dt;
    if (notice_left_ <= 0) notice_.clear();
  }
}

// The shown text (the composition at the caret) placed on its lines, before scrolling.
struct InputField::Lines {
  // what it was laid out for
  std::string shown;
  size_t comp_begin = 0, comp_end = 0;  // composition bytes in `shown`
  float size = 32, spacing = 1;
  Vec2 box{0, 0};
  TextAlign align = TextAlign::Left;
  uint32_t rgba = 0xFFFFFFFFu;
  uint64_t font = 0;
  // the layout
  std::vector<size_t> stop;             // caret stops of `shown`
  std::vector<float> x;                 // pen x at each stop
  std::vector<int> line;                // line of each stop
  std::vector<float> line_w;
  struct Glyph {
    char32_t cp;
    float x;
    int line;
  };
  std::vector<Glyph> glyphs;            // what draws (blanks left out)
  float line_h = 40, ascent = 30;
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Middle;
  // shown byte → text byte, for stops outside the composition
  size_t to_text(size_t b) const {
    if (b <= comp_begin) return b;
    if (b >= comp_end) return b - (comp_end - comp_begin);
    return comp_begin;
  }
};

// The layout of the shown text (the composition at the caret) on its lines, before scrolling;
// kept until the text, the composition or the text's look changes.
const InputField::Lines& InputField::lay_out_lines() const {
  size_t at = composition_.empty() ? 0 : std::min(edit_.caret(), edit_.text().size());
  const Text* t = text_component;
  float size = t ? t->font_size : 32.0f, spacing = t ? t->line_spacing : 1.0f;
  Vec2 box = t ? t->object().size() : Vec2(0, 0);
  TextAlign align = t ? t->align : TextAlign::Left;
  uint32_t ink = 0xFFFFFFFFu;
  if (t) {
    auto ch = [](float v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255.0f)); };
    ink = (ch(t->color.r) << 24) | (ch(t->color.g) << 16) | (ch(t->color.b) << 8) | 0xFFu;
  }
  uint64_t gen = default_font_generation();
  if (lines_) {
    const Lines& c = *lines_;
    bool same_text = composition_.empty() ? c.comp_begin == c.comp_end && c.shown == edit_.text()
                                          : c.comp_begin == at &&
                                                c.comp_end == at + composition_.size() &&
                                                c.shown.size() == edit_.text().size() + composition_.size() &&
                                                c.shown.compare(0, at, edit_.text(), 0, at) == 0 &&
                                                c.shown.compare(at, composition_.size(), composition_) == 0 &&
                                                c.shown.compare(c.comp_end, std::string::npos, edit_.text(), at) == 0;
    if (same_text && c.size == size && c.spacing == spacing && c.box == box && c.align == align &&
        c.rgba == ink && c.font == gen)
      return c;
  }
  if (!lines_) lines_ = std::make_shared<Lines>();
  ++lines_version_;
  Lines& L = *lines_;
  L = Lines{};
  L.shown = edit_.text().substr(0, at) + composition_ + edit_.text().substr(at);
  L.comp_begin = at;
  L.comp_end = at + composition_.size();
  L.size = size;
  L.spacing = spacing;
  L.box = box;
  L.align = align;
  L.rgba = ink;
  L.font = gen;
  switch (align) {
    case TextAlign::Top: case TextAlign::Center: case TextAlign::Bottom: L.halign = HAlign::Center; break;
    case TextAlign::TopRight: case TextAlign::Right: case TextAlign::BottomRight: L.halign = HAlign::Right; break;
    default: L.halign = HAlign::Left; break;
  }
  switch (align) {
    case TextAlign::TopLeft: case TextAlign::Top: case TextAlign::TopRight: L.valign = VAlign::Top; break;
    case TextAlign::BottomLeft: case TextAlign::Bottom: case TextAlign::BottomRight: L.valign = VAlign::Bottom; break;
    default: L.valign = VAlign::Middle; break;
  }
  const Font* font = default_font();
  L.line_h = font->line_height(L.size) * spacing;
  L.ascent = font->ascent(L.size);
  L.stop = caret_stops(L.shown);
  // pen positions at every code point, kept at the stops; no markup in a field: what is typed is
  // what shows
  float x = 0;
  int line = 0;
  char32_t prev = 0;
  size_t si = 0, byte = 0;
  L.line_w.push_back(0);
  auto record = [&] {
    while (si < L.stop.size() && L.stop[si] <= byte) {
      if (L.stop[si] == byte) {
        L.x.push_back(x);
        L.line.push_back(line);
      }
      ++si;
    }
  };
  record();
  for (std::string_view u : utf8_units(L.shown, false)) {
    char32_t c = code_point_of(u);
    if (c == '\n') {
      ++line;
      x = 0;
      prev = 0;
      L.line_w.push_back(0);
    } else {
      if (prev) x += font->kerning(prev, c, L.size);
      bool blank = c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0 || c < 0x20;
      if (!blank) L.glyphs.push_back(Lines::Glyph{c, x, line});
      x += font->advance(c, L.size);
      prev = c;
      L.line_w.back() = x;
    }
    byte += u.size();
    record();
  }
  return L;
}

// The caret's byte in the shown text: after the composition while one runs.
size_t InputField::shown_caret(const Lines& L) const { return composition_.empty() ? edit_.caret() : L.comp_end; }

// Where the lines sit in the text rect: scrolled so that the caret shows (never further than the
// text needs), else aligned as the text component says. Fills `top` and each line's x offset.
void InputField::place(const Lines& L, float& top, std::vector<float>& line_off) const {
  float widest = 0;
  for (float w : L.line_w) widest = std::max(widest, w);
  float total_h = L.line_h * static_cast<float>(L.line_w.size());
  size_t ci = stop_index(L.stop, shown_caret(L));
  float cx = L.x[ci], ctop = L.line_h * static_cast<float>(L.line[ci]);
  bool scrolls = widest + kCaretW > L.box.x;
  if (!scrolls) {
    scroll_.x = 0;
  } else {
    if (cx - scroll_.x > L.box.x - kCaretW) scroll_.x = cx - L.box.x + kCaretW;
    if (cx < scroll_.x) scroll_.x = cx;
    scroll_.x = std::clamp(scroll_.x, 0.0f, widest + kCaretW - L.box.x);
  }
  if (total_h <= L.box.y) {
    scroll_.y = 0;
    top = L.valign == VAlign::Middle   ? (L.box.y - total_h) * 0.5f
          : L.valign == VAlign::Bottom ? L.box.y - total_h
                                       : 0.0f;
  } else {
    if (ctop + L.line_h - scroll_.y > L.box.y) scroll_.y = ctop + L.line_h - L.box.y;
    if (ctop < scroll_.y) scroll_.y = ctop;
    scroll_.y = std::clamp(scroll_.y, 0.0f, total_h - L.box.y);
    top = -scroll_.y;
  }
  line_off.clear();
  for (float w : L.line_w) {
    float off = 0;
    if (scrolls)
      off = -scroll_.x;
    else if (L.halign == HAlign::Center)
      off = (L.box.x - w) * 0.5f;
    else if (L.halign == HAlign::Right)
      off = L.box.x - w - kCaretW;
    line_off.push_back(off);
  }
}

const InputField::View& InputField::view() const {
  const Lines& L = lay_out_lines();
  bool focus = focused(), blink = caret_shown();
  ViewKey key{lines_version_, edit_.caret(), edit_.anchor(), scroll_, focus, blink};
  if (view_ && view_key_ == key) return *view_;
  if (!view_) view_ = std::make_shared<View>();
  View& v = *view_;
  v.text.glyphs.clear();
  v.selection.clear();
  v.composition.clear();
  v.box = L.box;
  float top = 0;
  std::vector<float>& off = line_off_;
  place(L, top, off);
  auto line_top = [&](int line) { return top + L.line_h * static_cast<float>(line); };
  v.text.glyphs.reserve(L.glyphs.size());
  for (const Lines::Glyph& g : L.glyphs)
    v.text.glyphs.push_back(GlyphPlacement{g.cp, off[static_cast<size_t>(g.line)] + g.x,
                                           line_top(g.line) + L.ascent, L.size, L.rgba});
  float widest = 0;
  for (float w : L.line_w) widest = std::max(widest, w);
  v.text.width = widest;
  v.text.height = L.line_h * static_cast<float>(L.line_w.size());
  v.text.lines = static_cast<int>(L.line_w.size());

  // a span between two shown bytes: one rect a line
  auto span = [&](size_t a, size_t b, float y_off, float h, std::vector<Rect>& out) {
    size_t i = stop_index(L.stop, a), j = stop_index(L.stop, b);
    for (int ln = L.line[i]; ln <= L.line[j]; ++ln) {
      float x0 = ln == L.line[i] ? L.x[i] : 0.0f;
      float x1 = ln == L.line[j] ? L.x[j] : L.line_w[static_cast<size_t>(ln)];
      if (x1 > x0) out.push_back(Rect{off[static_cast<size_t>(ln)] + x0, line_top(ln) + y_off, x1 - x0, h});
    }
  };
  // while the input method composes, what it commits replaces the selection: no highlight
  if (focus && has_selection() && composition_.empty()) {
    size_t a = edit_.selection_begin(), b = edit_.selection_end();
    auto shown_of = [&](size_t t) { return t <= L.comp_begin ? t : t + composition_.size(); };
    span(shown_of(a), shown_of(b), 0, L.line_h, v.selection);
  }
  if (!composition_.empty())
    span(L.comp_begin, L.comp_end, L.line_h * 0.9f, std::max(2.0f, L.size * 0.06f), v.composition);
  size_t ci = stop_index(L.stop, shown_caret(L));
  int cl = L.line[ci];
  v.caret = Rect{off[static_cast<size_t>(cl)] + L.x[ci] - kCaretW * 0.5f, line_top(cl) + L.line_h * 0.1f,
                 kCaretW, L.line_h * 0.8f};
  v.caret_on = blink;
  view_key_ = key;
  return v;
}

Mat3 InputField::view_to_canvas() const {
  const Object& o = text_component ? text_component->object() : object();
  return rect_box_to_canvas(o.world_matrix(), o.size(), o.rect().pivot);
}

Rect InputField::caret_on_canvas() const {
  Rect c = view().caret;
  Mat3 m = view_to_canvas();
  Vec2 a = Vec2(m * glm::vec3(c.x, c.y, 1)), b = Vec2(m * glm::vec3(c.right(), c.top(), 1));
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

void InputField::follow_caret() const {
  const Lines& L = lay_out_lines();
  float top = 0;
  place(L, top, line_off_);
}

bool InputField::point_on_lines(Vec2 screen_px, const Lines& L, int& line, float& x) const {
  if (!text_component) return false;
  const Object& to = text_component->object();
  Vec2 local;
  if (!screen_to_local(to, screen_px, local)) return false;
  Vec2 s = to.size();
  Vec2 lo = -to.rect().pivot * s;
  Vec2 hi = (Vec2(1, 1) - to.rect().pivot) * s;
  Vec2 p(local.x - lo.x, hi.y - local.y);  // from the rect's top-left, y down
  float top = 0;
  place(L, top, line_off_);
  line = static_cast<int>(std::floor((p.y - top) / L.line_h));
  line = std::clamp(line, 0, static_cast<int>(L.line_w.size()) - 1);
  x = p.x - line_off_[static_cast<size_t>(line)];
  return true;
}

size_t InputField::byte_at_point(Vec2 screen_px) const {
  const Lines& L = lay_out_lines();
  int line = 0;
  float x = 0;
  if (!point_on_lines(screen_px, L, line, x)) return edit_.text().size();
  // the nearest stop on that line
  size_t best = edit_.text().size();
  float best_d = 1e30f;
  for (size_t i = 0; i < L.stop.size(); ++i) {
    if (L.line[i] != line) continue;
    float d = std::fabs(L.x[i] - x);
    if (d < best_d) {
      best_d = d;
      best = L.to_text(L.stop[i]);
    }
  }
  return snap_to_stop(edit_.text(), best);
}

void InputField::select_word_at(Vec2 screen_px) {
  if (!composition_.empty()) return;
  const Lines& L = lay_out_lines();  // the text itself while nothing is composed
  int line = 0;
  float x = 0;
  if (!point_on_lines(screen_px, L, line, x)) return;
  // the character under the point: the last on its line that starts at or left of it
  size_t n = L.stop.size();
  auto on_line = [&](size_t i) {
    return i + 1 < n && L.line[i] == line && word_class(code_point_of(std::string_view(edit_.text()).substr(
                                                  L.stop[i], L.stop[i + 1] - L.stop[i]))) != WordClass::LineBreak;
  };
  size_t hit = n;
  for (size_t i = 0; i + 1 < n; ++i)
    if (on_line(i) && (hit == n || L.x[i] <= x)) hit = i;
  if (hit == n) {  // an empty line: the caret goes there, nothing to select
    edit_.place(byte_at_point(screen_px));
  } else {
    auto cls = [&](size_t i) {
      return word_class(code_point_of(std::string_view(edit_.text()).substr(L.stop[i], L.stop[i + 1] - L.stop[i])));
    };
    WordClass c = cls(hit);
    size_t a = hit, b = hit + 1;
    if (c != WordClass::Single) {
      while (a > 0 && on_line(a - 1) && cls(a - 1) == c) --a;
      while (b + 1 < n && on_line(b) && cls(b) == c) ++b;
    }
    edit_.select(L.stop[a], L.stop[b]);
  }
  caret_blink = 0;
  follow_caret();
}

void InputField::move_line(int dir, bool extend) {
  const Lines& L = lay_out_lines();  // no composition here: the input method keeps its keys
  float top = 0;
  place(L, top, line_off_);
  size_t ci = stop_index(L.stop, edit_.caret());
  int line = L.line[ci];
  // x across the lines as they show (a scrolled field moves all its lines alike)
  auto shown_x = [&](size_t i) { return line_off_[static_cast<size_t>(L.line[i])] + scroll_.x + L.x[i]; };
  float x = goal_set_ && goal_caret_ == edit_.caret() && goal_lines_ == lines_version_ ? goal_x_ : shown_x(ci);
  int to = line + dir;
  int lines = static_cast<int>(L.line_w.size());
  size_t at;
  if (to < 0) {
    at = 0;  // above the first line: its start, below the last: its end
  } else if (to >= lines) {
    at = edit_.text().size();
  } else {
    size_t best = ci;
    float best_d = 1e30f;
    for (size_t i = 0; i < L.stop.size(); ++i) {
      if (L.line[i] != to) continue;
      float d = std::fabs(shown_x(i) - x);
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    at = L.stop[best];
  }
  edit_.place(at, extend);
  caret_blink = 0;
  goal_x_ = x;
  goal_caret_ = edit_.caret();
  goal_lines_ = lines_version_;
  goal_set_ = true;
}

std::unique_ptr<Component> InputField::clone() const {
  auto c = clone_members(*this);
  c->edit_.assign(edit_.text());
  return c;
}

void InputField::remap(const RemapFn& map) { remap_members(*this, map); }

}  // namespace qz
