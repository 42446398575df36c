#include "engine/ui/widgets.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <typeinfo>

#include "engine/core/scene.hpp"
#include "engine/platform/clipboard.hpp"
#include "engine/platform/image.hpp"
#include "engine/render/font.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/text/utf8.hpp"

namespace qz {

namespace {

// The copy of a component that lives on an object inside a cloned subtree: the same position
// among the components of the same type on the mapped object. Outside references stay.
template <class T>
T* remap_component(T* c, const std::function<Object*(const Object*)>& map) {
  if (!c) return nullptr;
  const Object& src = c->object();
  Object* dst = map(&src);
  if (!dst || dst == &src) return c;
  const Component& cref = *c;
  const std::type_info& type = typeid(cref);
  int k = 0;
  for (auto& x : src.components()) {
    if (x.get() == c) break;
    const Component& xr = *x;
    if (typeid(xr) == type) ++k;
  }
  for (auto& x : dst->components()) {
    const Component& xr = *x;
    if (typeid(xr) == type && k-- == 0) return dynamic_cast<T*>(x.get());
  }
  return nullptr;
}

Object* remap_object(Object* o, const std::function<Object*(const Object*)>& map) {
  return o ? map(o) : nullptr;
}

// Handlers may add or remove handlers, or destroy the widget: run a snapshot.
template <class F, class... A>
void run_handlers(const std::vector<F>& list, A&&... args) {
  auto copy = list;
  for (auto& fn : copy)
    if (fn) fn(args...);
}

void copy_graphic(const Graphic& from, Graphic& to) {
  to.color = from.color;
  to.raycast = from.raycast;
}

// A screen point (bottom-left origin) in an object's local units; false if the object is
// collapsed (zero scale) and has no inverse.
bool screen_to_local(const Object& o, Vec2 screen_px, Vec2& out) {
  Mat4 m = o.world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return false;
  Vec2 c = o.scene().screen_to_canvas(screen_px);
  Vec4 l = glm::inverse(m) * Vec4(c.x, c.y, 0, 1);
  out = Vec2(l.x, l.y);
  return true;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Color lerp_color(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
               a.a + (b.a - a.a) * t};
}

}  // namespace

// ---- Sprite ----

const Pixels* Sprite::get_pixels() {
  if (!pixels && !path.empty() && !decode_failed) {
    pixels = decode_image_file(path, 4096);
    if (!pixels) decode_failed = true;  // try once; a missing picture draws nothing
  }
  if (pixels) {
    w = pixels->w;
    h = pixels->h;
  }
  return pixels.get();
}

// ---- Text ----

Vec2 Text::measure(float max_w) const {
  uint64_t font = default_font_generation();
  for (auto& m : cache_)
    if (m.size == font_size && m.max_w == max_w && m.spacing == line_spacing && m.font == font &&
        m.text == text)
      return m.result;
  Measured& m = cache_[cache_next_];
  cache_next_ = (cache_next_ + 1) % 2;
  m.text = text;
  m.size = font_size;
  m.max_w = max_w;
  m.spacing = line_spacing;
  m.font = font;
  m.result = measure_text(text, font_size, max_w, line_spacing);
  return m.result;
}

float Text::preferred_width() const { return measure(0).x; }

float Text::preferred_height() const {
  float w = wrap ? object().size().x : 0.0f;
  return measure(w > 0 ? w : 0.0f).y;
}

Vec2 Text::preferred_size(float max_width) const {
  return measure(wrap && max_width > 0 ? max_width : 0.0f);
}

namespace {

uint32_t opaque_rgba(const Color& c) {
  auto ch = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return (ch(c.r) << 24) | (ch(c.g) << 16) | (ch(c.b) << 8) | 0xFFu;
}

HAlign h_align(TextAlign a) {
  switch (a) {
    case TextAlign::TopLeft: case TextAlign::Left: case TextAlign::BottomLeft: return HAlign::Left;
    case TextAlign::Top: case TextAlign::Center: case TextAlign::Bottom: return HAlign::Center;
    default: return HAlign::Right;
  }
}

VAlign v_align(TextAlign a) {
  switch (a) {
    case TextAlign::TopLeft: case TextAlign::Top: case TextAlign::TopRight: return VAlign::Top;
    case TextAlign::Left: case TextAlign::Center: case TextAlign::Right: return VAlign::Middle;
    default: return VAlign::Bottom;
  }
}

}  // namespace

namespace {
std::atomic<uint64_t> g_layouts_made{0};
}  // namespace

uint64_t Text::layouts_made() { return g_layouts_made.load(); }

const TextLayoutResult& Text::layout(Vec2 box) const {
  uint64_t font = default_font_generation();
  Laid& l = laid_;
  // a colour as set is compared first; packing it is the slower part of this check
  auto same_rgb = [](const Color& was, uint32_t was_rgb, const Color& now) {
    return (was.r == now.r && was.g == now.g && was.b == now.b) || was_rgb == opaque_rgba(now);
  };
  if (l.valid && l.font == font && l.size == font_size && l.box == box && same_rgb(l.color, l.rgb, color) &&
      l.align == align && l.wrap == wrap && l.fit == fit && l.spacing == line_spacing &&
      l.min_size == min_font_size && l.label_w == label_width &&
      same_rgb(l.label_color, l.label_rgb, label_color) && l.text == text && l.labels == row_labels) {
    l.color = color;
    l.label_color = label_color;
    return l.result;
  }
  l.color = color;
  l.label_color = label_color;
  uint32_t rgb = opaque_rgba(color), label_rgb = opaque_rgba(label_color);
  ++g_layouts_made;
  l.valid = true;
  l.font = font;
  l.size = font_size;
  l.box = box;
  l.rgb = rgb;
  l.label_rgb = label_rgb;
  l.align = align;
  l.wrap = wrap;
  l.fit = fit;
  l.spacing = line_spacing;
  l.min_size = min_font_size;
  l.label_w = label_width;
  l.text = text;
  l.labels = row_labels;
  TextStyle st;
  st.size = font_size;
  st.wrap = wrap;
  st.halign = h_align(align);
  st.valign = v_align(align);
  st.rgba = rgb;
  st.line_spacing = line_spacing;
  st.fit = fit;
  st.min_size = min_font_size;
  Font* f = default_font();
  if (!f)
    l.result = TextLayoutResult{};
  else if (!row_labels.empty())
    l.result = layout_pairs(*f, row_labels, text, st, label_width, label_rgb, box.x, box.y);
  else
    l.result = layout_fitted(*f, text, st, box.x, box.y);
  l.result.serial = TextLayoutResult::next_serial();
  return l.result;
}

std::unique_ptr<Component> Text::clone() const {
  auto c = std::make_unique<Text>();
  copy_graphic(*this, *c);
  c->text = text;
  c->font_size = font_size;
  c->align = align;
  c->wrap = wrap;
  c->line_spacing = line_spacing;
  c->monospace_hint = monospace_hint;
  c->fit = fit;
  c->min_font_size = min_font_size;
  c->row_labels = row_labels;
  c->label_width = label_width;
  c->label_color = label_color;
  return c;
}

// ---- Image, CanvasGroup, RectMask ----

std::string Image::picture_name() const {
  if (!sprite) return "";
  return sprite->from_file ? sprite->path : sprite->name;
}

std::unique_ptr<Component> Image::clone() const {
  auto c = std::make_unique<Image>();
  copy_graphic(*this, *c);
  c->sprite = sprite;
  c->solid = solid;
  c->kind = kind;
  c->fill = fill;
  c->fill_clockwise = fill_clockwise;
  c->preserve_aspect = preserve_aspect;
  c->frame = frame;
  c->frame_color = frame_color;
  return c;
}

std::unique_ptr<Component> CanvasGroup::clone() const {
  auto c = std::make_unique<CanvasGroup>();
  c->alpha = alpha;
  c->blocks_raycasts = blocks_raycasts;
  return c;
}

std::unique_ptr<Component> RectMask::clone() const { return std::make_unique<RectMask>(); }

// ---- Selectable, Button ----

bool Selectable::can_interact() const { return interactable && active_and_enabled(); }

void Selectable::remap(const std::function<Object*(const Object*)>& map) {
  target = remap_component(target, map);
}

void Selectable::copy_selectable(Selectable& to) const {
  to.interactable = interactable;
  to.target = target;
}

void Button::click() {
  if (!can_interact()) return;
  run_handlers(handlers);
}

std::string Button::label() const {
  Text* t = object().get_in_children<Text>();
  return t ? t->text : std::string();
}

std::unique_ptr<Component> Button::clone() const {
  auto c = std::make_unique<Button>();
  copy_selectable(*c);
  return c;
}

// ---- Toggle, ToggleGroup ----

Toggle::~Toggle() {
  if (group_) {
    auto& v = group_->toggles;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

void Toggle::sync_checkmark() {
  if (checkmark && checkmark->enabled() != on_) checkmark->set_enabled(on_);
}

void Toggle::set_on(bool on, bool notify) {
  if (on == on_) return;
  if (on && group_) {
    // the one that was on goes off first, and its handlers run first
    for (Toggle* other : std::vector<Toggle*>(group_->toggles))
      if (other != this && other->on_) other->set_on(false, notify);
    if (on_) return;  // a handler already switched this one on
  }
  on_ = on;
  sync_checkmark();
  if (notify) run_handlers(handlers, on_);
}

void Toggle::set_group(ToggleGroup* g) {
  if (g == group_) return;
  if (group_) {
    auto& v = group_->toggles;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  group_ = g;
  if (!g) return;
  g->toggles.push_back(this);
  // a group holds one switched-on toggle: joining switched on takes the choice
  if (on_)
    for (Toggle* other : std::vector<Toggle*>(g->toggles))
      if (other != this && other->on_) other->set_on(false);
}

void Toggle::on_click(const Pointer&) {
  if (!can_interact()) return;
  if (on_ && group_ && !group_->allow_switch_off) return;
  set_on(!on_);
}

std::string Toggle::label() const {
  Text* t = object().get_in_children<Text>();
  return t ? t->text : std::string();
}

std::unique_ptr<Component> Toggle::clone() const {
  auto c = std::make_unique<Toggle>();
  copy_selectable(*c);
  c->checkmark = checkmark;
  c->on_ = on_;
  c->clone_group_ = group_;
  return c;
}

void Toggle::remap(const std::function<Object*(const Object*)>& map) {
  Selectable::remap(map);
  checkmark = remap_component(checkmark, map);
  ToggleGroup* g = remap_component(clone_group_, map);
  clone_group_ = nullptr;
  if (g) set_group(g);
  sync_checkmark();
}

ToggleGroup::~ToggleGroup() {
  for (Toggle* t : toggles)
    if (t->group_ == this) t->group_ = nullptr;
}

std::unique_ptr<Component> ToggleGroup::clone() const {
  auto c = std::make_unique<ToggleGroup>();
  c->allow_switch_off = allow_switch_off;
  return c;
}

Toggle* ToggleGroup::active_toggle() const {
  for (Toggle* t : toggles)
    if (t->is_on()) return t;
  return nullptr;
}

// ---- Slider ----

float Slider::normalized() const {
  if (max == min) return 0.0f;
  return clamp01((value_ - min) / (max - min));
}

void Slider::set_value(float v, bool notify) {
  if (std::isnan(v)) return;
  float lo = std::min(min, max), hi = std::max(min, max);
  v = std::clamp(v, lo, hi);
  if (whole_numbers) v = std::round(v);
  bool changed = v != value_;
  value_ = v;
  update_visuals();
  if (changed && notify) run_handlers(handlers, value_);
}

void Slider::update_visuals() {
  float n = normalized();
  if (fill_rect) {
    if (vertical)
      fill_rect->set_anchors(Vec2(0, 0), Vec2(1, n));
    else
      fill_rect->set_anchors(Vec2(0, 0), Vec2(n, 1));
  }
  if (handle_rect) {
    if (vertical)
      handle_rect->set_anchors(Vec2(0, n), Vec2(1, n));
    else
      handle_rect->set_anchors(Vec2(n, 0), Vec2(n, 1));
  }
}

void Slider::on_create() {
  // a range set after the value: bring the value inside without a change event
  set_value(value_, false);
}

void Slider::on_pointer_down(const Pointer& p) {
  pressed = true;
  set_from_pointer(p);
}

void Slider::set_from_pointer(const Pointer& p) {
  if (!can_interact()) return;
  const Object& o = object();
  Vec2 local;
  if (!screen_to_local(o, p.position, local)) return;
  Vec2 size = o.size();
  Vec2 lo = -o.rect().pivot * size;
  int axis = vertical ? 1 : 0;
  if (!(size[axis] > 0)) return;
  float t = clamp01((local[axis] - lo[axis]) / size[axis]);
  set_value(min + (max - min) * t);
}

std::unique_ptr<Component> Slider::clone() const {
  auto c = std::make_unique<Slider>();
  copy_selectable(*c);
  c->min = min;
  c->max = max;
  c->whole_numbers = whole_numbers;
  c->vertical = vertical;
  c->fill_rect = fill_rect;
  c->handle_rect = handle_rect;
  c->value_ = value_;
  return c;
}

void Slider::remap(const std::function<Object*(const Object*)>& map) {
  Selectable::remap(map);
  fill_rect = remap_object(fill_rect, map);
  handle_rect = remap_object(handle_rect, map);
}

// ---- Scrollbar ----

Scrollbar::~Scrollbar() {
  if (linked_view_) {
    if (linked_view_->vertical_bar == this) linked_view_->vertical_bar = nullptr;
    if (linked_view_->linked_bar_ == this) linked_view_->linked_bar_ = nullptr;
  }
}

void Scrollbar::set_value(float v, bool notify) {
  if (std::isnan(v)) return;
  v = clamp01(v);
  bool changed = v != value_;
  value_ = v;
  update_visuals();
  if (!changed || !notify) return;
  run_handlers(handlers, value_);
  if (linked_view_) linked_view_->bar_changed(this, value_);
}

void Scrollbar::update_visuals() {
  if (!handle_rect) return;
  float s = clamp01(size);
  float start = value_ * (1.0f - s);
  if (vertical)
    handle_rect->set_anchors(Vec2(0, start), Vec2(1, start + s));
  else
    handle_rect->set_anchors(Vec2(start, 0), Vec2(start + s, 1));
}

void Scrollbar::on_drag(const Pointer& p) {
  if (!can_interact()) return;
  const Object& o = object();
  Vec2 now, before;
  if (!screen_to_local(o, p.position, now) || !screen_to_local(o, p.position - p.delta, before))
    return;
  int axis = vertical ? 1 : 0;
  // the handle follows the pointer: the free track is the bar less the handle
  float track = o.size()[axis] * (1.0f - clamp01(size));
  if (!(track > 0)) return;
  set_value(value_ + (now[axis] - before[axis]) / track);
}

std::unique_ptr<Component> Scrollbar::clone() const {
  auto c = std::make_unique<Scrollbar>();
  copy_selectable(*c);
  c->size = size;
  c->vertical = vertical;
  c->handle_rect = handle_rect;
  c->value_ = value_;
  return c;
}

void Scrollbar::remap(const std::function<Object*(const Object*)>& map) {
  Selectable::remap(map);
  handle_rect = remap_object(handle_rect, map);
}

// ---- InputField ----

namespace {

// Marks that belong to the code point before them: combining marks, variation selectors, emoji
// skin tones and tags, and whatever a zero-width joiner glues on.
bool joins_previous(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0x20D0 && c <= 0x20FF);
}

char32_t code_point_of(std::string_view unit) {
  std::u32string d = utf8_decode(unit);
  return d.empty() ? 0 : d[0];
}

// Byte offsets where a caret may stand: 0, the end, and between code points that do not join.
std::vector<size_t> caret_stops(std::string_view s) {
  std::vector<size_t> out{0};
  size_t at = 0;
  char32_t prev = 0;
  int flags = 0;  // regional indicators in a row: each pair is one flag
  for (std::string_view u : utf8_units(s, false)) {
    char32_t c = code_point_of(u);
    bool indicator = c >= 0x1F1E6 && c <= 0x1F1FF;
    bool second_half = indicator && flags % 2 == 1;
    if (at > 0 && !joins_previous(c) && prev != 0x200D && !second_half) out.push_back(at);
    flags = indicator ? flags + 1 : 0;
    at += u.size();
    prev = c;
  }
  if (out.back() != s.size()) out.push_back(s.size());
  return out;
}

size_t stop_index(const std::vector<size_t>& stops, size_t byte) {
  auto it = std::lower_bound(stops.begin(), stops.end(), byte);
  if (it == stops.end()) return stops.size() - 1;
  return static_cast<size_t>(it - stops.begin());
}

// The stop at or before a byte offset (offsets inside a cluster snap back).
size_t snap(std::string_view s, size_t byte) {
  auto stops = caret_stops(s);
  size_t i = stop_index(stops, std::min(byte, s.size()));
  if (stops[i] > byte && i > 0) --i;
  return stops[i];
}

// What a double click takes together with its neighbours: letters and digits of alphabetic
// scripts run into words, blanks into a gap; a CJK character is a word of its own, and so is any
// other mark.
enum class WordClass { Letters, Blank, Single, LineBreak };

WordClass word_class(char32_t c) {
  if (c == '\n') return WordClass::LineBreak;
  if (c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000) return WordClass::Blank;
  if (c < 0x80) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alnum ? WordClass::Letters : WordClass::Single;
  }
  if (is_cjk(c)) return WordClass::Single;
  bool mark = c <= 0xBF || c == 0xD7 || c == 0xF7 ||   // Latin-1 signs and punctuation
              (c >= 0x2000 && c <= 0x2BFF) ||          // general punctuation, symbols, arrows
              (c >= 0xE000 && c <= 0xF8FF) ||          // private use
              (c >= 0xFE00 && c <= 0xFE0F) || c >= 0x1F000;  // variation selectors, emoji
  return mark ? WordClass::Single : WordClass::Letters;
}

}  // namespace

std::string InputField::limit_text(int limit) { return "已达字数上限（" + std::to_string(limit) + "字）"; }

// Text set by code keeps to the content rule but not to the limit: a value stored before the
// limit existed shows whole and is saved whole; only what the user adds is held to it.
std::string InputField::accept(const std::string& s) const {
  bool cut = false;
  return accept_insert("", s, "", 0, cut, false);
}

// What of `piece` may go between `before` and `after`: the content rule and the length limit.
std::string InputField::accept_insert(std::string_view before, std::string_view piece,
                                      std::string_view after, int limit, bool& cut, bool typed) const {
  std::string out;
  out.reserve(piece.size());
  const Content content = typed && this->content == Content::Standard ? typed_content : this->content;
  bool dot = content == Content::Decimal &&
             (before.find('.') != std::string_view::npos || after.find('.') != std::string_view::npos);
  bool signed_already = !after.empty() && after[0] == '-';
  for (std::string_view u : utf8_units(piece, false)) {
    if (u.size() == 1 && u[0] == '\r') continue;
    if (!multiline && u.size() == 1 && (u[0] == '\n' || u[0] == '\t')) continue;
    if (content != Content::Standard) {
      char ch = u.size() == 1 ? u[0] : '\0';
      bool digit = ch >= '0' && ch <= '9';
      bool minus = ch == '-' && before.empty() && out.empty() && !signed_already;
      bool point = content == Content::Decimal && ch == '.' && !dot;
      if (!digit && !minus && !point) continue;
      if (point) dot = true;
    }
    out.append(u);
  }
  if (limit > 0) {
    size_t have = utf8_length(before) + utf8_length(after);
    size_t room = have >= static_cast<size_t>(limit) ? 0 : static_cast<size_t>(limit) - have;
    if (utf8_length(out) > room) {
      // cut on a caret stop, so an emoji never loses its skin tone half-way
      std::string p = utf8_prefix(out, room);
      out = out.substr(0, snap(out, p.size()));
      cut = true;
    }
  }
  return out;
}

void InputField::refresh() {
  if (text_component) text_component->text = text_;
  bool empty = text_.empty() && composition_.empty();
  if (placeholder && placeholder->enabled() != empty) placeholder->set_enabled(empty);
}

void InputField::commit(std::string s, size_t caret) {
  bool differs = s != text_;
  text_ = std::move(s);
  caret_ = anchor_ = std::min(caret, text_.size());
  caret_blink = 0;
  refresh();
  if (differs) run_handlers(changed, text_);
}

void InputField::set_text(std::string s, bool notify) {
  std::string v = accept(s);
  bool differs = v != text_;
  text_ = std::move(v);
  caret_ = anchor_ = text_.size();
  composition_.clear();
  refresh();
  if (differs && notify) run_handlers(changed, text_);
}

void InputField::show_notice() {
  notice_ = limit_text(character_limit);
  notice_left_ = 2.5f;
}

void InputField::replace_selection(std::string_view piece) {
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  std::string_view before(text_.data(), a), after(text_.data() + b, text_.size() - b);
  bool cut = false;
  std::string ok = accept_insert(before, piece, after, character_limit, cut);
  if (cut) show_notice();
  if (ok.empty() && a == b) {
    caret_blink = 0;
    return;
  }
  std::string next;
  next.reserve(before.size() + ok.size() + after.size());
  next.append(before).append(ok).append(after);
  commit(std::move(next), a + ok.size());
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
  if (caret_ == 0) return;
  auto stops = caret_stops(text_);
  size_t i = stop_index(stops, caret_);
  anchor_ = stops[i > 0 ? i - 1 : 0];
  replace_selection("");
  if (typing_deleted) typing_deleted();
}

void InputField::delete_forward() {
  if (!interactable) return;
  if (has_selection()) return replace_selection("");
  if (caret_ >= text_.size()) return;
  auto stops = caret_stops(text_);
  size_t i = stop_index(stops, caret_);
  anchor_ = stops[std::min(i + 1, stops.size() - 1)];
  replace_selection("");
}

void InputField::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
  caret_blink = 0;
  follow_caret();
}

std::string InputField::selected_text() const {
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  return text_.substr(a, b - a);
}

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

int InputField::caret() const { return static_cast<int>(utf8_length(std::string_view(text_).substr(0, caret_))); }
int InputField::anchor() const { return static_cast<int>(utf8_length(std::string_view(text_).substr(0, anchor_))); }

void InputField::set_caret(int cp, bool extend) {
  cp = std::max(cp, 0);
  size_t byte = utf8_prefix(text_, static_cast<size_t>(cp)).size();
  caret_ = snap(text_, byte);
  if (!extend) anchor_ = caret_;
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
  auto stops = caret_stops(text_);
  size_t i = stop_index(stops, caret_);
  // Home and End of a multi-line field keep to the caret's line
  auto line_start = [&] {
    if (!multiline) return size_t{0};
    size_t nl = caret_ == 0 ? std::string::npos : text_.rfind('\n', caret_ - 1);
    return nl == std::string::npos ? 0 : nl + 1;
  };
  auto line_end = [&] {
    if (!multiline) return text_.size();
    size_t nl = text_.find('\n', caret_);
    return nl == std::string::npos ? text_.size() : nl;
  };
  auto move = [&](size_t to) {
    bool had = has_selection();
    caret_ = to;
    if (!e.shift) anchor_ = caret_;
    caret_blink = 0;
    (void)had;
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
    case Key::Left:
      if (has_selection() && !e.shift)
        move(std::min(anchor_, caret_));
      else
        move(stops[i > 0 ? i - 1 : 0]);
      return true;
    case Key::Right:
      if (has_selection() && !e.shift)
        move(std::max(anchor_, caret_));
      else
        move(stops[std::min(i + 1, stops.size() - 1)]);
      return true;
    case Key::Home: move(e.ctrl ? 0 : line_start()); return true;
    case Key::End: move(e.ctrl ? text_.size() : line_end()); return true;
    case Key::Backspace: backspace(); return true;
    case Key::Delete: delete_forward(); return true;
    case Key::Enter:
      if (multiline && (e.shift || submit.empty())) {
        type_text("\n");
      } else if (!submit.empty()) {
        run_handlers(submit, text_);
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
  anchor_ = caret_;
  dragged_ = false;
  refresh();
  run_handlers(end_edit, text_);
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
    caret_ = byte_at_point(p.position);
    if (!p.shift) anchor_ = caret_;  // Shift+click extends the selection
    caret_blink = 0;
    follow_caret();
  }
}

void InputField::on_click(const Pointer& p) {
  if (!can_interact()) return;
  if (!focused()) {
    focus();
    caret_ = anchor_ = byte_at_point(p.press_position);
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
    anchor_ = byte_at_point(p.press_position);
  }
  dragged_ = true;
  caret_ = byte_at_point(p.position);
  follow_caret();
}

void InputField::on_drag(const Pointer& p) {
  if (!focused() || !dragged_) return;
  caret_ = byte_at_point(p.position);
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
  size_t at = composition_.empty() ? 0 : std::min(caret_, text_.size());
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
    bool same_text = composition_.empty() ? c.comp_begin == c.comp_end && c.shown == text_
                                          : c.comp_begin == at &&
                                                c.comp_end == at + composition_.size() &&
                                                c.shown.size() == text_.size() + composition_.size() &&
                                                c.shown.compare(0, at, text_, 0, at) == 0 &&
                                                c.shown.compare(at, composition_.size(), composition_) == 0 &&
                                                c.shown.compare(c.comp_end, std::string::npos, text_, at) == 0;
    if (same_text && c.size == size && c.spacing == spacing && c.box == box && c.align == align &&
        c.rgba == ink && c.font == gen)
      return c;
  }
  if (!lines_) lines_ = std::make_shared<Lines>();
  ++lines_version_;
  Lines& L = *lines_;
  L = Lines{};
  L.shown = text_.substr(0, at) + composition_ + text_.substr(at);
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
size_t InputField::shown_caret(const Lines& L) const { return composition_.empty() ? caret_ : L.comp_end; }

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
  ViewKey key{lines_version_, caret_, anchor_, scroll_, focus, blink};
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
    size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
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
  if (!point_on_lines(screen_px, L, line, x)) return text_.size();
  // the nearest stop on that line
  size_t best = text_.size();
  float best_d = 1e30f;
  for (size_t i = 0; i < L.stop.size(); ++i) {
    if (L.line[i] != line) continue;
    float d = std::fabs(L.x[i] - x);
    if (d < best_d) {
      best_d = d;
      best = L.to_text(L.stop[i]);
    }
  }
  return snap(text_, best);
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
    return i + 1 < n && L.line[i] == line && word_class(code_point_of(std::string_view(text_).substr(
                                                  L.stop[i], L.stop[i + 1] - L.stop[i]))) != WordClass::LineBreak;
  };
  size_t hit = n;
  for (size_t i = 0; i + 1 < n; ++i)
    if (on_line(i) && (hit == n || L.x[i] <= x)) hit = i;
  if (hit == n) {  // an empty line: the caret goes there, nothing to select
    caret_ = anchor_ = byte_at_point(screen_px);
  } else {
    auto cls = [&](size_t i) {
      return word_class(code_point_of(std::string_view(text_).substr(L.stop[i], L.stop[i + 1] - L.stop[i])));
    };
    WordClass c = cls(hit);
    size_t a = hit, b = hit + 1;
    if (c != WordClass::Single) {
      while (a > 0 && on_line(a - 1) && cls(a - 1) == c) --a;
      while (b + 1 < n && on_line(b) && cls(b) == c) ++b;
    }
    anchor_ = L.stop[a];
    caret_ = L.stop[b];
  }
  caret_blink = 0;
  follow_caret();
}

void InputField::move_line(int dir, bool extend) {
  const Lines& L = lay_out_lines();  // no composition here: the input method keeps its keys
  float top = 0;
  place(L, top, line_off_);
  size_t ci = stop_index(L.stop, caret_);
  int line = L.line[ci];
  // x across the lines as they show (a scrolled field moves all its lines alike)
  auto shown_x = [&](size_t i) { return line_off_[static_cast<size_t>(L.line[i])] + scroll_.x + L.x[i]; };
  float x = goal_set_ && goal_caret_ == caret_ && goal_lines_ == lines_version_ ? goal_x_ : shown_x(ci);
  int to = line + dir;
  int lines = static_cast<int>(L.line_w.size());
  if (to < 0) {
    caret_ = 0;  // above the first line: its start, below the last: its end
  } else if (to >= lines) {
    caret_ = text_.size();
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
    caret_ = L.stop[best];
  }
  if (!extend) anchor_ = caret_;
  caret_blink = 0;
  goal_x_ = x;
  goal_caret_ = caret_;
  goal_lines_ = lines_version_;
  goal_set_ = true;
}

std::unique_ptr<Component> InputField::clone() const {
  auto c = std::make_unique<InputField>();
  copy_selectable(*c);
  c->text_component = text_component;
  c->placeholder = placeholder;
  c->content = content;
  c->character_limit = character_limit;
  c->multiline = multiline;
  c->text_ = text_;
  c->caret_ = c->anchor_ = text_.size();
  return c;
}

void InputField::remap(const std::function<Object*(const Object*)>& map) {
  Selectable::remap(map);
  text_component = remap_component(text_component, map);
  placeholder = remap_component(placeholder, map);
}

// ---- ScrollView ----

namespace {

// How far an elastic view lets content be pulled past its limit, for a pull of `over`.
float rubber_delta(float over, float view_size) {
  if (!(view_size > 0)) return 0;
  float s = over < 0 ? -1.0f : 1.0f;
  return (1.0f - 1.0f / (std::fabs(over) * 0.55f / view_size + 1.0f)) * view_size * s;
}

// A critically damped spring towards `target`.
float smooth_damp(float current, float target, float& vel, float smooth_time, float dt) {
  smooth_time = std::max(0.0001f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (vel + omega * change) * dt;
  vel = (vel - omega * temp) * e;
  float out = target + (change + temp) * e;
  // never overshoot
  if ((target - current > 0) == (out > target)) {
    out = target;
    vel = 0;
  }
  return out;
}

}  // namespace

ScrollView::~ScrollView() {
  if (linked_bar_ && linked_bar_->linked_view_ == this) linked_bar_->linked_view_ = nullptr;
}

ScrollView::Bounds ScrollView::view_bounds() const {
  const Object* v = view_object();
  Vec2 s = v->size();
  Vec2 lo = -v->rect().pivot * s;
  return Bounds{lo, lo + s};
}

ScrollView::Bounds ScrollView::content_bounds() const {
  Bounds view = view_bounds();
  if (!content) return view;
  const Object* v = view_object();
  Mat4 vm = v->world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(vm))) < 1e-12f) return view;
  Mat4 inv = glm::inverse(vm);
  Vec3 corners[4];
  content->world_corners(corners);
  Bounds b{Vec2(1e30f), Vec2(-1e30f)};
  for (auto& c : corners) {
    Vec2 l = Vec2(inv * Vec4(c, 1.0f));
    b.min = glm::min(b.min, l);
    b.max = glm::max(b.max, l);
  }
  // content smaller than the view keeps to the side its pivot names
  Vec2 size = b.size(), center = (b.min + b.max) * 0.5f;
  Vec2 excess = view.size() - size;
  Vec2 pivot = content->rect().pivot;
  for (int i = 0; i < 2; ++i)
    if (excess[i] > 0) {
      center[i] -= excess[i] * (pivot[i] - 0.5f);
      size[i] = view.size()[i];
    }
  return Bounds{center - size * 0.5f, center + size * 0.5f};
}

Vec2 ScrollView::offset_after(Vec2 delta) const {
  Vec2 off(0, 0);
  if (!content) return off;
  Bounds view = view_bounds();
  Bounds c = content_bounds();
  c.min += delta;
  c.max += delta;
  if (horizontal) {
    float max_off = view.max.x - c.max.x, min_off = view.min.x - c.min.x;
    if (min_off < -0.001f)
      off.x = min_off;
    else if (max_off > 0.001f)
      off.x = max_off;
  }
  if (vertical) {
    float max_off = view.max.y - c.max.y, min_off = view.min.y - c.min.y;
    if (max_off > 0.001f)
      off.y = max_off;
    else if (min_off < -0.001f)
      off.y = min_off;
  }
  return off;
}

Vec2 ScrollView::bounds_offset() const { return offset_after(Vec2(0, 0)); }

// The content moves by its anchored position, which is in its parent's units; the view's
// units may differ when the content is not a direct, unscaled child of the viewport.
static Mat4 parent_to_view(const Object& content, const Object& view) {
  Mat4 pm = content.parent() ? content.parent()->world_matrix() : Mat4(1.0f);
  Mat4 vm = view.world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(vm))) < 1e-12f) return Mat4(1.0f);
  return glm::inverse(vm) * pm;
}

Vec2 ScrollView::content_pos() const {
  if (!content) return Vec2(0, 0);
  Vec2 a = content->anchored_position();
  if (content->parent() == view_object()) return a;
  return Vec2(parent_to_view(*content, *view_object()) * Vec4(a, 0, 0));
}

void ScrollView::set_content_pos(Vec2 p) {
  if (!content) return;
  if (content->parent() != view_object()) {
    Mat4 m = parent_to_view(*content, *view_object());
    if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return;
    p = Vec2(glm::inverse(m) * Vec4(p, 0, 0));
  }
  content->set_anchored_position(p);
}

Vec2 ScrollView::pointer_in_view(Vec2 screen_px, bool& ok) const {
  Vec2 l(0, 0);
  ok = screen_to_local(*view_object(), screen_px, l);
  return l;
}

void ScrollView::on_create() {
  link_bar();
  prev_pos_ = content_pos();
}

void ScrollView::on_hide() {
  dragging_ = false;
  velocity_ = Vec2(0, 0);
}

void ScrollView::on_begin_drag(const Pointer& p) {
  if (!active_and_enabled() || !content) return;
  bool ok = false;
  Vec2 l = pointer_in_view(p.position, ok);
  if (!ok) return;
  dragging_ = true;
  velocity_ = Vec2(0, 0);
  drag_start_pointer_ = l;
  drag_start_content_ = content_pos();
  run_handlers(begin_drag, p);
}

void ScrollView::on_drag(const Pointer& p) {
  if (!dragging_ || !content) return;
  bool ok = false;
  Vec2 l = pointer_in_view(p.position, ok);
  if (ok) {
    Vec2 cur = content_pos();
    Vec2 pos = drag_start_content_ + (l - drag_start_pointer_);
    if (!horizontal) pos.x = cur.x;
    if (!vertical) pos.y = cur.y;
    Vec2 off = offset_after(pos - cur);
    pos += off;
    if (elastic) {
      Vec2 vs = view_bounds().size();
      if (off.x != 0) pos.x -= rubber_delta(off.x, vs.x);
      if (off.y != 0) pos.y -= rubber_delta(off.y, vs.y);
    }
    set_content_pos(pos);
  }
  run_handlers(dragging, p);
}

void ScrollView::on_end_drag(const Pointer& p) {
  if (!dragging_) return;
  dragging_ = false;
  run_handlers(end_drag, p);
}

// The wheel scrolls the innermost vertical view under the pointer, unless something drawn above
// it (a panel) is what the pointer is over.
bool ScrollView::takes_wheel() const {
  Scene& s = scene();
  if (!vertical || s.wheel() == 0.0f || dragging_) return false;
  Component* hit = s.ui_hit(s.pointer_position());
  if (!hit) return false;
  for (Object* o = &hit->object(); o; o = o->parent())
    if (auto* sv = o->get<ScrollView>(); sv && sv->vertical && sv->active_and_enabled()) return sv == this;
  return false;
}

void ScrollView::on_frame(float frame_dt) {
  // the list's motion never replays a missed stretch
  const float dt = std::min(frame_dt, Scene::kMotionStepMax);
  link_bar();
  if (!content || !(dt > 0)) {
    update_bar();
    return;
  }
  if (takes_wheel()) {
    // a step away from the user shows what lies above
    Vec2 pos = content_pos();
    Vec2 cur = pos;
    pos.y -= scene().wheel() * kWheelStep;
    pos += offset_after(pos - cur);
    velocity_ = Vec2(0, 0);
    set_content_pos(pos);
    prev_pos_ = pos;
  }
  Vec2 off = bounds_offset();
  Vec2 pos = content_pos();
  if (!dragging_ && (off != Vec2(0, 0) || velocity_ != Vec2(0, 0))) {
    Vec2 start = pos;
    for (int i = 0; i < 2; ++i) {
      if (elastic && off[i] != 0) {
        // spring back to the limit
        float speed = velocity_[i];
        pos[i] = smooth_damp(pos[i], pos[i] + off[i], speed, elasticity, dt);
        if (std::fabs(speed) < 1) speed = 0;
        velocity_[i] = speed;
      } else if (inertia) {
        velocity_[i] *= std::pow(deceleration, dt);
        if (std::fabs(velocity_[i]) < 1) velocity_[i] = 0;
        pos[i] += velocity_[i] * dt;
      } else {
        velocity_[i] = 0;
      }
    }
    if (!horizontal) velocity_.x = 0;
    if (!vertical) velocity_.y = 0;
    if (!elastic) pos += offset_after(pos - start);
    set_content_pos(pos);
  }
  Vec2 now = content_pos();
  if (dragging_ && inertia) {
    Vec2 v = (now - prev_pos_) / dt;
    velocity_ += (v - velocity_) * std::min(1.0f, dt * 10.0f);
  }
  prev_pos_ = now;
  update_bar();
}

float ScrollView::vertical_normalized() const {
  Bounds view = view_bounds(), c = content_bounds();
  float hidden = c.size().y - view.size().y;
  if (hidden <= 0.001f) return 1.0f;
  return clamp01((view.min.y - c.min.y) / hidden);
}

float ScrollView::horizontal_normalized() const {
  Bounds view = view_bounds(), c = content_bounds();
  float hidden = c.size().x - view.size().x;
  if (hidden <= 0.001f) return 0.0f;
  return clamp01((view.min.x - c.min.x) / hidden);
}

void ScrollView::set_vertical_normalized(float v) {
  if (!content || std::isnan(v)) return;
  v = clamp01(v);
  // new children of the content count at once (a message just added is the end)
  layout_tree(*content);
  Bounds view = view_bounds(), c = content_bounds();
  float hidden = c.size().y - view.size().y;
  float target_min = view.min.y - v * hidden;
  float delta = target_min - c.min.y;
  if (std::fabs(delta) > 0.01f) {
    Vec2 p = content_pos();
    p.y += delta;
    set_content_pos(p);
    velocity_.y = 0;
    prev_pos_ = content_pos();
  }
  update_bar();
}

void ScrollView::link_bar() {
  if (linked_bar_ == vertical_bar) return;
  if (linked_bar_ && linked_bar_->linked_view_ == this) linked_bar_->linked_view_ = nullptr;
  linked_bar_ = vertical_bar;
  if (linked_bar_) linked_bar_->linked_view_ = this;
}

void ScrollView::update_bar() {
  if (!vertical_bar || !content) return;
  link_bar();
  Bounds view = view_bounds(), c = content_bounds();
  if (c.size().y > 0) {
    float off = std::fabs(bounds_offset().y);
    vertical_bar->size = clamp01((view.size().y - off) / c.size().y);
  }
  syncing_bar_ = true;
  vertical_bar->set_value(vertical_normalized());
  syncing_bar_ = false;
  vertical_bar->update_visuals();
}

void ScrollView::bar_changed(Scrollbar* bar, float v) {
  if (syncing_bar_ || bar != vertical_bar) return;
  set_vertical_normalized(v);
}

std::unique_ptr<Component> ScrollView::clone() const {
  auto c = std::make_unique<ScrollView>();
  c->viewport = viewport;
  c->content = content;
  c->vertical_bar = vertical_bar;
  c->horizontal = horizontal;
  c->vertical = vertical;
  c->elastic = elastic;
  c->inertia = inertia;
  c->elasticity = elasticity;
  c->deceleration = deceleration;
  return c;
}

void ScrollView::remap(const std::function<Object*(const Object*)>& map) {
  viewport = remap_object(viewport, map);
  content = remap_object(content, map);
  vertical_bar = remap_component(vertical_bar, map);
}

// ---- layouts ----

namespace {

// Calls f(child, index) for each child a layout places; walked in place, since layouts run
// every frame.
template <class F>
size_t for_layout_children(const Object& o, F&& f) {
  size_t i = 0;
  for (auto& ch : o.children())
    if (ch->active_self() && !ch->destroyed() && ch->is_ui()) f(*ch, i++);
  return i;
}

// Puts a child's rect at (x, y) from the parent's top-left corner, with size (w, h).
void place_top_left(Object& ch, float x, float y, float w, float h) {
  ch.set_anchors(Vec2(0, 1), Vec2(0, 1));
  ch.rect().size_delta = Vec2(w, h);
  Vec2 piv = ch.rect().pivot;
  ch.set_anchored_position(Vec2(x + piv.x * w, -(y + (1.0f - piv.y) * h)));
}

// The first component of exactly type T (one without subclasses), told by its type name: this
// runs for every stacked child every frame, where casts were most of the cost.
template <class T>
T* own(const Object& o) {
  for (auto& c : o.components())
    if (c->type_name() == T::kTypeName) return static_cast<T*>(c.get());
  return nullptr;
}

// A child's height in a vertical stack at width w: what it says it needs, else its own.
float stacked_height(const Object& ch, float w) {
  if (auto* f = own<SizeFitter>(ch); f && f->enabled() && f->fit_height) return ch.size().y;
  if (auto* v = own<VerticalLayout>(ch); v && v->enabled()) return v->preferred_height();
  if (auto* t = own<Text>(ch)) return t->preferred_size(w).y;
  return ch.size().y;
}

}  // namespace

void GridLayout::layout() {
  Object& o = object();
  int n = static_cast<int>(for_layout_children(o, [](Object&, size_t) {}));
  Vec2 size = o.size();
  Vec2 step = cell_size + spacing;
  int cols;
  if (!horizontal_flow)
    cols = std::max(n, 1);
  else if (columns > 0)
    cols = columns;
  else if (step.x > 0)
    cols = std::max(1, static_cast<int>(std::floor((size.x + spacing.x + 0.001f) / step.x)));
  else
    cols = std::max(n, 1);
  for_layout_children(o, [&](Object& ch, size_t index) {
    int i = static_cast<int>(index), c = i % cols, r = i / cols;
    place_top_left(ch, c * step.x, r * step.y, cell_size.x, cell_size.y);
  });
  if (!horizontal_flow) {
    float w = n > 0 ? n * step.x - spacing.x : 0.0f;
    o.set_size(Vec2(w, size.y));
  } else if (fit_content) {
    int rows = (n + cols - 1) / cols;
    float h = rows > 0 ? rows * step.y - spacing.y : 0.0f;
    o.set_size(Vec2(size.x, h));
  }
}

std::unique_ptr<Component> GridLayout::clone() const {
  auto c = std::make_unique<GridLayout>();
  c->cell_size = cell_size;
  c->spacing = spacing;
  c->horizontal_flow = horizontal_flow;
  c->columns = columns;
  c->fit_content = fit_content;
  return c;
}

float VerticalLayout::preferred_height() const {
  const Object& o = object();
  float avail = o.size().x - pad_left - pad_right;
  float h = pad_top + pad_bottom;
  for_layout_children(o, [&](Object& ch, size_t i) {
    float w = child_align == Align::Stretch ? avail : ch.size().x;
    h += stacked_height(ch, w);
    if (i > 0) h += spacing;
  });
  return h;
}

void VerticalLayout::layout() {
  Object& o = object();
  Scene& sc = scene();
  const Params p{spacing, pad_left, pad_right, pad_top, pad_bottom, o.size().x - pad_left - pad_right,
                 child_align};
  bool full = placed_scene_ != sc.serial() || placed_changes_ != sc.tree_changes() || !(p == placed_);
  float top = 0, bottom = 0;
  if (!full && !view_window(top, bottom)) full = true;
  if (full) {
    rows_.clear();
    size_t live = 0;
    for (auto& ch : o.children()) live += ch->active_self() && !ch->destroyed();
    for_layout_children(o, [&](Object& ch, size_t) { rows_.push_back({&ch, 0, 0}); });
    only_rows_ = rows_.size() == live;
    placed_ = p;
    placed_scene_ = sc.serial();
    placed_changes_ = sc.tree_changes();
    place_from(0);
  } else {
    // the rows in view are measured and placed again; one whose height changed moves the rest
    auto [first, last] = rows_between(top, bottom);
    for (size_t i = first; i < last; ++i) {
      Object& ch = *rows_[i].object;
      float w = child_align == Align::Stretch ? p.avail : ch.size().x;
      if (stacked_height(ch, w) != rows_[i].height) {
        place_from(i);
        break;
      }
      float x = pad_left;
      if (child_align == Align::Center) x += (p.avail - w) * 0.5f;
      if (child_align == Align::Right) x += p.avail - w;
      place_top_left(ch, x, rows_[i].top, w, rows_[i].height);
    }
  }
  if (fit_content_height) o.set_size(Vec2(o.size().x, end_));
}

// Measures and places the rows from `first` on, each below the one before.
void VerticalLayout::place_from(size_t first) {
  const float avail = placed_.avail;
  float y = first == 0 ? pad_top : rows_[first - 1].top + rows_[first - 1].height + spacing;
  for (size_t i = first; i < rows_.size(); ++i) {
    Object& ch = *rows_[i].object;
    float w = child_align == Align::Stretch ? avail : ch.size().x;
    float h = stacked_height(ch, w);
    float x = pad_left;
    if (child_align == Align::Center) x += (avail - w) * 0.5f;
    if (child_align == Align::Right) x += avail - w;
    place_top_left(ch, x, y, w, h);
    rows_[i].top = y;
    rows_[i].height = h;
    y += h;
    if (i + 1 < rows_.size()) y += spacing;
  }
  if (rows_.empty()) y = pad_top;
  end_ = y + pad_bottom;
}

// The part of the object that the nearest mask above it shows, from the object's top edge
// (y down), widened by the margin; false when no mask is above it (then every row counts).
bool VerticalLayout::view_window(float& top, float& bottom) const {
  const Object& o = object();
  const Object* mask = nullptr;
  for (const Object* a = o.parent(); a && !mask; a = a->parent())
    if (auto* m = own<RectMask>(*a); m && m->enabled()) mask = a;
  if (!mask) return false;
  Mat4 om = o.world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(om))) < 1e-12f) {
    top = 1.0f;  // collapsed: nothing shows
    bottom = 0.0f;
    return true;
  }
  Mat4 inv = glm::inverse(om);
  Vec3 c[4];
  mask->world_corners(c);
  float lo = 1e30f, hi = -1e30f;
  for (auto& k : c) {
    float y = (inv * Vec4(k, 1.0f)).y;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  float edge = (1.0f - o.rect().pivot.y) * o.size().y;  // the top edge in local units
  top = edge - hi - kViewMargin;
  bottom = edge - lo + kViewMargin;
  return true;
}

bool VerticalLayout::rows_current() const {
  const Scene& sc = scene();
  return only_rows_ && placed_scene_ == sc.serial() && placed_changes_ == sc.tree_changes();
}

bool VerticalLayout::rows_at(Vec2 canvas, size_t& first, size_t& last) const {
  if (!enabled() || !rows_current()) return false;
  const Object& o = object();
  Mat4 om = o.world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(om))) < 1e-12f) return false;
  float y = (glm::inverse(om) * Vec4(canvas, 0.0f, 1.0f)).y;
  float t = (1.0f - o.rect().pivot.y) * o.size().y - y;
  auto range = rows_between(t - kViewMargin, t + kViewMargin);
  first = range.first;
  last = range.second;
  return true;
}

std::pair<size_t, size_t> VerticalLayout::rows_between(float top, float bottom) const {
  if (!(top <= bottom)) return {0, 0};
  auto first = std::partition_point(rows_.begin(), rows_.end(),
                                    [top](const Row& r) { return r.top + r.height < top; });
  auto last = std::partition_point(first, rows_.end(), [bottom](const Row& r) { return r.top <= bottom; });
  return {static_cast<size_t>(first - rows_.begin()), static_cast<size_t>(last - rows_.begin())};
}

std::unique_ptr<Component> VerticalLayout::clone() const {
  auto c = std::make_unique<VerticalLayout>();
  c->spacing = spacing;
  c->pad_left = pad_left;
  c->pad_right = pad_right;
  c->pad_top = pad_top;
  c->pad_bottom = pad_bottom;
  c->child_align = child_align;
  c->fit_content_height = fit_content_height;
  return c;
}

void SizeFitter::layout() {
  Object& o = object();
  Text* t = o.get<Text>();
  if (!t) t = o.get_in_children<Text>();
  if (!t) return;
  Vec2 cur = o.size();
  Vec2 pad = padding * 2.0f;
  float w;
  if (fit_width) {
    w = t->preferred_width();
    if (max_width > 0) w = std::min(w, std::max(0.0f, max_width - pad.x));
  } else {
    w = std::max(0.0f, cur.x - pad.x);
  }
  float h = t->preferred_size(t->wrap ? w : 0.0f).y;
  Vec2 s = cur;
  if (fit_width) s.x = std::max(w + pad.x, min_size.x);
  if (fit_height) s.y = std::max(h + pad.y, min_size.y);
  o.set_size(s);
}

std::unique_ptr<Component> SizeFitter::clone() const {
  auto c = std::make_unique<SizeFitter>();
  c->fit_width = fit_width;
  c->fit_height = fit_height;
  c->max_width = max_width;
  c->padding = padding;
  c->min_size = min_size;
  return c;
}

void layout_tree(Object& root) {
  struct Item {
    int depth;
    int order;  // in the walk, so that equal depths keep it without a stable sort's buffer
    Component* c;
  };
  // kept between frames, and the kinds told by type name: this runs over the whole tree every
  // frame, where allocations and casts were most of a frame's cost. The walk itself is kept
  // too while the tree under the same root has not changed, for a few roots (a scroll view lays
  // out its content on its own when it jumps, inside a layout or between frames).
  struct Kept {
    const Object* root = nullptr;
    uint64_t scene = 0, changes = 0, used = 0;
    bool busy = false;
    std::vector<Item> fitters, groups;
  };
  static Kept kept[4];
  static uint64_t uses = 0;
  std::vector<Item> own_fitters, own_groups;
  // a scene of its own by serial, since a later scene may stand where an earlier one stood
  const uint64_t scene = root.scene().serial(), changes = root.scene().tree_changes();
  Kept* slot = nullptr;
  for (Kept& k : kept)
    if (k.root == &root && k.scene == scene) slot = &k;
  bool walk = !slot || slot->changes != changes;
  if (slot && slot->busy) {
    slot = nullptr;  // the same root inside its own layout: walked again on the side
    walk = true;
  }
  if (!slot) {
    for (Kept& k : kept)
      if (!k.busy && (!slot || k.used < slot->used)) slot = &k;
    if (slot) walk = true;
  }
  std::vector<Item>& fitters = slot ? slot->fitters : own_fitters;
  std::vector<Item>& groups = slot ? slot->groups : own_groups;
  if (slot) {
    slot->root = &root;
    slot->scene = scene;
    slot->changes = changes;
    slot->used = ++uses;
  }
  struct Busy {
    Kept* k;
    explicit Busy(Kept* s) : k(s) {
      if (k) k->busy = true;
    }
    ~Busy() {
      if (k) k->busy = false;
    }
  } mark(slot);
  struct Walk {
    static void run(Object& o, int depth, std::vector<Item>& fitters, std::vector<Item>& groups) {
      if (!o.active_self() || o.destroyed()) return;
      for (auto& c : o.components()) {
        const char* type = c->type_name();
        if (type != SizeFitter::kTypeName && type != GridLayout::kTypeName && type != VerticalLayout::kTypeName)
          continue;
        if (!c->enabled()) continue;
        auto& list = type == SizeFitter::kTypeName ? fitters : groups;
        list.push_back({depth, static_cast<int>(list.size()), c.get()});
      }
      for (auto& ch : o.children()) run(*ch, depth + 1, fitters, groups);
    }
  };
  if (walk) {
    fitters.clear();
    groups.clear();
    Walk::run(root, 0, fitters, groups);
    auto deepest_first = [](const Item& a, const Item& b) {
      return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
    };
    std::sort(fitters.begin(), fitters.end(), deepest_first);
    std::sort(groups.begin(), groups.end(), deepest_first);
  }
  for (auto& it : fitters) static_cast<SizeFitter*>(it.c)->layout();
  for (auto& it : groups) {
    if (it.c->type_name() == GridLayout::kTypeName)
      static_cast<GridLayout*>(it.c)->layout();
    else
      static_cast<VerticalLayout*>(it.c)->layout();
  }
}

// ---- tweens ----

TweenHandle tween_color(Graphic& g, Color c, float duration) {
  Color from = g.color;
  return g.scene().tweens().add(&g, Channel::Color, &g.object(), duration,
                                [&g, from, c](float t) { g.color = lerp_color(from, c, t); });
}

TweenHandle tween_alpha(Graphic& g, float a, float duration) {
  float from = g.alpha();
  return g.scene().tweens().add(&g, Channel::Alpha, &g.object(), duration,
                                [&g, from, a](float t) { g.set_alpha(from + (a - from) * t); });
}

TweenHandle tween_fill(Image& i, float fill, float duration) {
  float from = i.fill;
  fill = clamp01(fill);
  return i.scene().tweens().add(&i, Channel::Fill, &i.object(), duration,
                                [&i, from, fill](float t) { i.fill = from + (fill - from) * t; });
}

TweenHandle tween_value(Slider& s, float v, float duration) {
  float from = s.value();
  // through the setter, so the value-change handlers run each frame as for a drag
  return s.scene().tweens().add(&s, Channel::SliderValue, &s.object(), duration,
                                [&s, from, v](float t) { s.set_value(from + (v - from) * t); });
}

TweenHandle tween_alpha(CanvasGroup& g, float a, float duration) {
  float from = g.alpha;
  return g.scene().tweens().add(&g, Channel::Alpha, &g.object(), duration,
                                [&g, from, a](float t) { g.alpha = from + (a - from) * t; });
}

namespace {

// The two texts of a typing tween split into units once, at its start; each frame then writes
// the visible text into the text's own string, whose capacity was set for the longest of them.
struct Typing {
  std::string from, to;
  std::vector<size_t> from_ends, to_ends;  // byte offset past each unit

  static std::vector<size_t> unit_ends(const std::string& s) {
    std::vector<size_t> ends;
    for (std::string_view u : utf8_units(s, true))
      ends.push_back(static_cast<size_t>(u.data() - s.data()) + u.size());
    return ends;
  }
  static size_t prefix_end(const std::vector<size_t>& ends, size_t k) { return k ? ends[k - 1] : 0; }
  void show(std::string& out, float p) const {
    if (p >= 1.0f) {
      out.assign(to);
      return;
    }
    size_t n = to_ends.size(), k = 0;
    // NaN and negative progress show nothing typed yet.
    if (p > 0.0f) k = std::min(n, static_cast<size_t>(std::floor(static_cast<double>(p) * n)));
    out.assign(to, 0, prefix_end(to_ends, k));
    if (k < from_ends.size()) out.append(from, prefix_end(from_ends, k), std::string::npos);
  }
};

}  // namespace

TweenHandle tween_text(Text& t, std::string target, float duration) {
  auto ty = std::make_unique<Typing>();
  ty->from = t.text;
  ty->to = std::move(target);
  ty->from_ends = Typing::unit_ends(ty->from);
  ty->to_ends = Typing::unit_ends(ty->to);
  t.text.reserve(ty->from.size() + ty->to.size());
  return t.scene().tweens().add(&t, Channel::Text, &t.object(), duration,
                                [&t, ty = std::move(ty)](float p) { ty->show(t.text, p); });
}

}  // namespace qz
