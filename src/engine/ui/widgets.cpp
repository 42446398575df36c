// The widgets' state and semantics; the text field has its own file (input_field.cpp).
//
// Index of this file (search for "---- name"):
//   Sprite         a picture by name or decoded from a file, decoded once
//   Text           measuring, the kept layout, preferred sizes
//   Image, CanvasGroup, RectMask
//   Selectable, Button
//   Toggle, ToggleGroup   one switched-on toggle a group, handlers only on a change
//   Slider         clamped value, fill and handle placement, pointer to value
//   Scrollbar      value 0..1 and the handle; drives its scroll view
//   ScrollView     drag, inertia, elastic limits, wheel, the linked bar
//   layouts        grid, vertical stack (rows kept for long lists), size fitter, layout_tree
//   tweens         colour, alpha, fill, slider value, the typing effect
#include "engine/ui/widgets.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <typeinfo>

#include "engine/core/scene.hpp"
#include "engine/platform/image.hpp"
#include "engine/render/font.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/widget_support.hpp"

namespace qz {

namespace {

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
  Caches& c = caches();
  for (auto& m : c.measured)
    if (m.size == font_size && m.max_w == max_w && m.spacing == line_spacing && m.font == font &&
        m.text == text)
      return m.result;
  Measured& m = c.measured[c.next];
  c.next = (c.next + 1) % 2;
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
  Laid& l = caches().laid;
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

// ---- Image, CanvasGroup, RectMask ----

std::string Image::picture_name() const {
  if (!sprite) return "";
  return sprite->from_file ? sprite->path : sprite->name;
}

// ---- Selectable, Button ----

bool Selectable::can_interact() const { return interactable && active_and_enabled(); }

void Button::click() {
  if (!can_interact()) return;
  run_handlers(handlers);
}

std::string Button::label() const {
  Text* t = object().get_in_children<Text>();
  return t ? t->text : std::string();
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
  auto c = clone_members(*this);
  c->clone_group_ = group_;
  return c;
}

void Toggle::remap(const RemapFn& map) {
  remap_members(*this, map);
  ToggleGroup* g = remap_component(clone_group_, map);
  clone_group_ = nullptr;
  if (g) set_group(g);
  sync_checkmark();
}

ToggleGroup::~ToggleGroup() {
  for (Toggle* t : toggles)
    if (t->group_ == this) t->group_ = nullptr;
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
  if (linked_bar_) {
    // a bar drives one view: the view it drove before lets go of it, so neither keeps a stale link
    if (linked_bar_->linked_view_ && linked_bar_->linked_view_ != this)
      linked_bar_->linked_view_->linked_bar_ = nullptr;
    linked_bar_->linked_view_ = this;
  }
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
    ++rows_placed_;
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
  ++rows_placed_;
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
