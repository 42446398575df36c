#pragma once
// The UI widgets' state and semantics. Drawing lives in the renderer; these hold what it draws.
// Clones copy settings and state, with references into the copied subtree pointed at the copies;
// handler lists are not copied (they usually capture the template's own objects), so code that
// instantiates a template registers the copy's handlers itself. Each widget lists its members
// once (component_members.hpp) for both.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component_members.hpp"
#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/selectable.hpp"

namespace qz {

struct Pixels;

// A picture: from the assets by name, or decoded from a file (then `path` is set).
struct Sprite {
  std::string name;
  std::string path;
  std::shared_ptr<Pixels> pixels;  // decoded on first use for drawing
  bool from_file = false;
  int w = 0, h = 0;
  bool decode_failed = false;  // the file was tried and gave nothing: not tried again
  const Pixels* get_pixels();
};

enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// Anything drawn: a colour with alpha, a drawn flag apart from the object's, hit testing.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycast = true;
  bool raycast_target() const override { return raycast && enabled(); }
  void set_alpha(float a) { color.a = a; }
  float alpha() const { return color.a; }
  template <class L>
  static void members(L& list) {
    list.copy(&Graphic::color, &Graphic::raycast);
  }
};

class Text final : public Graphic {
  QZ_COMPONENT(Text)
 public:
  Text() { raycast = false; }
  std::string text;
  float font_size = 32;
  TextAlign align = TextAlign::Left;
  bool wrap = true;
  float line_spacing = 1.0f;
  bool monospace_hint = false;  // drawn with tighter Latin spacing (HUD numerals)
  // Keeps to its rect: shrinks down to a readable minimum, then ends a line in "…" or drops
  // the lines below the rect. Texts sized to their content never need it.
  bool fit = true;
  float min_font_size = 0;  // that minimum; 0: automatic (TextStyle::readable_minimum)
  // Label and value rows: when labels are set, line i of the text is the value shown beside
  // row_labels[i] (in label_color, in a column label_width wide), each fitted in its own cell.
  std::vector<std::string> row_labels;
  float label_width = 0;
  Color label_color{0.55f, 0.68f, 0.78f, 1.0f};
  void set(std::string s) { text = std::move(s); }
  // What is drawn in a rect of `box` units, in layout units from the rect's top-left corner
  // (y down). Kept until the text, its style, the font or the box change.
  const TextLayoutResult& layout(Vec2 box) const;
  // Layouts made by all texts so far (what the cache saves shows in it).
  static uint64_t layouts_made();
  // Preferred size from the font's metrics: unwrapped width; height at the rect's width when
  // wrapping, else one block of lines.
  float preferred_width() const;
  float preferred_height() const;
  Vec2 preferred_size(float max_width) const;
  // What the drawer made of the layout last frame (kept by the drawer, not by the text).
  TextMesh& mesh() const { return caches().mesh; }
  template <class L>
  static void members(L& list) {
    Graphic::members(list);
    list.copy(&Text::text, &Text::font_size, &Text::align, &Text::wrap, &Text::line_spacing,
              &Text::monospace_hint, &Text::fit, &Text::min_font_size, &Text::row_labels,
              &Text::label_width, &Text::label_color);
    list.keep(&Text::caches_);
  }
  QZ_COPIED_MEMBERS(Text)

 private:
  // Layout asks for the same sizes every frame; measuring is glyph work.
  Vec2 measure(float max_w) const;
  struct Measured {
    std::string text;
    float size = -1, max_w = -1, spacing = -1;
    uint64_t font = 0;
    Vec2 result{0, 0};
  };
  struct Laid {
    bool valid = false;
    std::string text;
    std::vector<std::string> labels;
    float size = 0, spacing = 0, min_size = 0, label_w = 0;
    TextAlign align = TextAlign::Left;
    bool wrap = false, fit = false;
    Color color, label_color;  // as set: the packed colours below are made only for a new layout
    uint32_t rgb = 0, label_rgb = 0;
    Vec2 box{0, 0};
    uint64_t font = 0;
    TextLayoutResult result;
  };
  // What measuring, laying out and drawing keep, made when the text is first measured or drawn:
  // a long list's texts out of view never are, and cost only their settings.
  struct Caches {
    TextMesh mesh;
    Measured measured[2];
    int next = 0;
    Laid laid;
  };
  Caches& caches() const {
    if (!caches_) caches_ = std::make_unique<Caches>();
    return *caches_;
  }
  mutable std::unique_ptr<Caches> caches_;
};

class Image final : public Graphic {
  QZ_COMPONENT(Image)
 public:
  enum class Kind { Simple, Sliced, FilledHorizontal, FilledVertical, FilledRadial };
  std::shared_ptr<Sprite> sprite;  // null draws the colour only when `solid`, else nothing
  bool solid = true;               // no sprite: a plain coloured rect
  Kind kind = Kind::Simple;
  float fill = 1.0f;               // 0..1 for filled kinds
  bool fill_clockwise = true;
  bool preserve_aspect = false;
  // HUD decoration drawn around the rect (corner brackets, frame) by the renderer.
  enum class Frame { None, Panel, Brackets, Button, Gauge } frame = Frame::None;
  Color frame_color{0.16f, 0.83f, 1.0f, 1.0f};
  void set_sprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
  std::string picture_name() const;  // sprite name, or the file path it was loaded from
  template <class L>
  static void members(L& list) {
    Graphic::members(list);
    list.copy(&Image::sprite, &Image::solid, &Image::kind, &Image::fill, &Image::fill_clockwise,
              &Image::preserve_aspect, &Image::frame, &Image::frame_color);
  }
  QZ_COPIED_MEMBERS(Image)
};

// Scales the alpha of everything below it and can block hits.
class CanvasGroup : public Component {
  QZ_COMPONENT(CanvasGroup)
 public:
  float alpha = 1.0f;
  bool blocks_raycasts = true;
  template <class L>
  static void members(L& list) {
    list.copy(&CanvasGroup::alpha, &CanvasGroup::blocks_raycasts);
  }
  QZ_COPIED_MEMBERS(CanvasGroup)
};

// Clips drawing and hits of everything below it to its rect.
class RectMask : public Component {
  QZ_COMPONENT(RectMask)
 public:
  template <class L>
  static void members(L&) {}
  QZ_COPIED_MEMBERS(RectMask)
};

// Tab moves between every tab stop below it (fields, and the controls marked as stops), in tree
// order: a form's reading order. Without one, Tab keeps to the fields nearest the focused one.
class TabScope : public Component {
  QZ_COMPONENT(TabScope)
 public:
  template <class L>
  static void members(L&) {}
  QZ_COPIED_MEMBERS(TabScope)
};

class Button final : public Selectable {
  QZ_COMPONENT(Button)
 public:
  std::vector<std::function<void()>> handlers;
  void add_listener(std::function<void()> fn) { handlers.push_back(std::move(fn)); }
  void remove_all_listeners() { handlers.clear(); }
  // What a click does, for the runner and for code that presses a button.
  void click();
  void on_click(const Pointer&) override { click(); }
  std::string label() const;  // the first text at or below it
  template <class L>
  static void members(L& list) {
    Selectable::members(list);
    list.keep(&Button::handlers);
  }
  QZ_COPIED_MEMBERS(Button)
};

class ToggleGroup;

class Toggle : public Selectable {
  QZ_COMPONENT(Toggle)
 public:
  ~Toggle() override;
  Graphic* checkmark = nullptr;
  std::vector<std::function<void(bool)>> handlers;
  void add_listener(std::function<void(bool)> fn) { handlers.push_back(std::move(fn)); }
  bool is_on() const { return on_; }
  // Handlers run only when the state changes; in a group, switching one on first switches the
  // one that was on off.
  void set_on(bool on, bool notify = true);
  void set_group(ToggleGroup* g);
  ToggleGroup* group() const { return group_; }
  void on_click(const Pointer&) override;
  std::string label() const;
  template <class L>
  static void members(L& list) {
    Selectable::members(list);
    list.copy(&Toggle::checkmark, &Toggle::on_);
    list.keep(&Toggle::handlers, &Toggle::group_, &Toggle::clone_group_);
  }
  // A copy is off the group until remap joins it to the copied group (or the same outside one).
  std::unique_ptr<Component> clone() const override;
  void remap(const RemapFn& map) override;

 protected:
  void on_create() override { sync_checkmark(); }

 private:
  friend class ToggleGroup;
  void sync_checkmark();
  bool on_ = false;
  ToggleGroup* group_ = nullptr;
  ToggleGroup* clone_group_ = nullptr;  // the template's group, until remap
};

class ToggleGroup : public Component {
  QZ_COMPONENT(ToggleGroup)
 public:
  ~ToggleGroup() override;
  bool allow_switch_off = false;
  std::vector<Toggle*> toggles;
  Toggle* active_toggle() const;
  template <class L>
  static void members(L& list) {
    list.copy(&ToggleGroup::allow_switch_off);
    list.keep(&ToggleGroup::toggles);  // the copied toggles join through their remap
  }
  QZ_COPIED_MEMBERS(ToggleGroup)
};

class Slider : public Selectable {
  QZ_COMPONENT(Slider)
 public:
  float min = 0, max = 1;
  bool whole_numbers = false;
  bool vertical = false;
  Object* fill_rect = nullptr;    // stretched from the start to the value
  Object* handle_rect = nullptr;  // placed at the value
  std::vector<std::function<void(float)>> handlers;
  void add_listener(std::function<void(float)> fn) { handlers.push_back(std::move(fn)); }
  float value() const { return value_; }
  float normalized() const;
  // Clamped; handlers run only when the value changes.
  void set_value(float v, bool notify = true);
  bool wants_drag() const override { return true; }
  void on_pointer_down(const Pointer& p) override;
  void on_begin_drag(const Pointer& p) override { set_from_pointer(p); }
  void on_drag(const Pointer& p) override { set_from_pointer(p); }
  template <class L>
  static void members(L& list) {
    Selectable::members(list);
    list.copy(&Slider::min, &Slider::max, &Slider::whole_numbers, &Slider::vertical, &Slider::fill_rect,
              &Slider::handle_rect, &Slider::value_);
    list.keep(&Slider::handlers);
  }
  QZ_COPIED_MEMBERS(Slider)
  void update_visuals();  // places fill_rect and handle_rect at the value

 protected:
  void on_create() override;

 private:
  void set_from_pointer(const Pointer& p);
  float value_ = 0;
};

class ScrollView;

class Scrollbar : public Selectable {
  QZ_COMPONENT(Scrollbar)
 public:
  ~Scrollbar() override;
  float size = 0.2f;  // handle length as a share of the bar
  bool vertical = true;
  Object* handle_rect = nullptr;
  std::vector<std::function<void(float)>> handlers;
  void add_listener(std::function<void(float)> fn) { handlers.push_back(std::move(fn)); }
  float value() const { return value_; }
  void set_value(float v, bool notify = true);
  bool wants_drag() const override { return true; }
  void on_drag(const Pointer& p) override;
  template <class L>
  static void members(L& list) {
    Selectable::members(list);
    list.copy(&Scrollbar::size, &Scrollbar::vertical, &Scrollbar::handle_rect, &Scrollbar::value_);
    list.keep(&Scrollbar::handlers, &Scrollbar::linked_view_);  // the view links its bar when created
  }
  QZ_COPIED_MEMBERS(Scrollbar)
  void update_visuals();  // places handle_rect for the value and size

 protected:
  void on_create() override { update_visuals(); }

 private:
  friend class ScrollView;
  float value_ = 0;
  ScrollView* linked_view_ = nullptr;  // the scroll view this bar drives (set by the view)
};

class ScrollView : public Component {
  QZ_COMPONENT(ScrollView)
 public:
  ~ScrollView() override;
  Object* viewport = nullptr;
  Object* content = nullptr;
  Scrollbar* vertical_bar = nullptr;
  bool horizontal = false;
  bool vertical = true;
  bool elastic = true;
  bool inertia = true;
  float elasticity = 0.1f;
  float deceleration = 0.135f;
  std::vector<std::function<void(const Pointer&)>> begin_drag, dragging, end_drag;
  bool wants_drag() const override { return true; }
  void on_begin_drag(const Pointer& p) override;
  void on_drag(const Pointer& p) override;
  void on_end_drag(const Pointer& p) override;
  void on_frame(float dt) override;
  // 0 at the bottom (end) of vertical content, 1 at the top, as scroll bars count it.
  float vertical_normalized() const;
  void set_vertical_normalized(float v);
  float horizontal_normalized() const;
  bool is_dragging() const { return dragging_; }
  static constexpr float kWheelStep = 90.0f;  // view units per wheel step
  Vec2 velocity() const { return velocity_; }  // view units per second
  template <class L>
  static void members(L& list) {
    list.copy(&ScrollView::viewport, &ScrollView::content, &ScrollView::vertical_bar,
              &ScrollView::horizontal, &ScrollView::vertical, &ScrollView::elastic, &ScrollView::inertia,
              &ScrollView::elasticity, &ScrollView::deceleration);
    // handlers, and the motion of a drag or a fling
    list.keep(&ScrollView::begin_drag, &ScrollView::dragging, &ScrollView::end_drag,
              &ScrollView::dragging_, &ScrollView::syncing_bar_, &ScrollView::linked_bar_,
              &ScrollView::velocity_, &ScrollView::drag_start_content_, &ScrollView::drag_start_pointer_,
              &ScrollView::prev_pos_);
  }
  QZ_COPIED_MEMBERS(ScrollView)

 protected:
  void on_create() override;
  void on_hide() override;

 private:
  friend class Scrollbar;
  struct Bounds {
    Vec2 min{0, 0}, max{0, 0};
    Vec2 size() const { return max - min; }
  };
  Vec2 bounds_offset() const;  // how far the content lies outside its limits
  Vec2 offset_after(Vec2 delta) const;
  Object* view_object() const { return viewport ? viewport : &const_cast<ScrollView*>(this)->object(); }
  Bounds view_bounds() const;
  Bounds content_bounds() const;  // in view units; content smaller than the view is padded to it
  Vec2 content_pos() const;       // the content's anchored position, in view directions
  void set_content_pos(Vec2 p);
  Vec2 pointer_in_view(Vec2 screen_px, bool& ok) const;
  bool takes_wheel() const;
  void link_bar();
  void update_bar();
  void bar_changed(Scrollbar* bar, float v);
  bool dragging_ = false;
  bool syncing_bar_ = false;
  Scrollbar* linked_bar_ = nullptr;
  Vec2 velocity_{0, 0};
  Vec2 drag_start_content_{0, 0};
  Vec2 drag_start_pointer_{0, 0};
  Vec2 prev_pos_{0, 0};
};

// Lays out the active children in cells, left to right, top to bottom.
class GridLayout : public Component {
  QZ_COMPONENT(GridLayout)
 public:
  Vec2 cell_size{100, 100};
  Vec2 spacing{0, 0};
  bool horizontal_flow = true;  // false: one row, growing to the right (pagers)
  int columns = 0;              // 0: as many as fit
  // Cells start at the top-left corner. One row always sets the object's width to hold the
  // cells; with fit_content a flowing grid also sets its height to hold the rows.
  bool fit_content = false;
  void layout();
  template <class L>
  static void members(L& list) {
    list.copy(&GridLayout::cell_size, &GridLayout::spacing, &GridLayout::horizontal_flow,
              &GridLayout::columns, &GridLayout::fit_content);
  }
  QZ_COPIED_MEMBERS(GridLayout)
};

// Stacks the active children from the top down; optionally sizes them to their preferred height.
class VerticalLayout : public Component {
  QZ_COMPONENT(VerticalLayout)
 public:
  float spacing = 0;
  float pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
  enum class Align { Left, Center, Right, Stretch } child_align = Align::Stretch;
  bool fit_content_height = true;  // the object grows to hold its children
  void layout();
  float preferred_height() const;
  template <class L>
  static void members(L& list) {
    list.copy(&VerticalLayout::spacing, &VerticalLayout::pad_left, &VerticalLayout::pad_right,
              &VerticalLayout::pad_top, &VerticalLayout::pad_bottom, &VerticalLayout::child_align,
              &VerticalLayout::fit_content_height);
    // what the last layout placed
    list.keep(&VerticalLayout::rows_, &VerticalLayout::placed_, &VerticalLayout::placed_scene_,
              &VerticalLayout::placed_changes_, &VerticalLayout::only_rows_, &VerticalLayout::end_,
              &VerticalLayout::rows_placed_);
  }
  QZ_COPIED_MEMBERS(VerticalLayout)

  // What the last layout placed: each stacked child with its top (from the object's top edge,
  // y down) and height. Under a mask, a frame measures and places again only the rows inside
  // the masked view (plus a margin); the others keep their measured heights until the tree
  // changes, so a long list costs what shows of it.
  struct Row {
    Object* object;
    float top, height;
  };
  const std::vector<Row>& rows() const { return rows_; }
  // Moves on whenever a row's top or height may have changed.
  uint64_t rows_placed() const { return rows_placed_; }
  // The rows are still those of the children: nothing was added, removed, shown or hidden since
  // they were placed, and every child is one of them.
  bool rows_current() const;
  // The rows that overlap [top, bottom] (layout units from the object's top edge, y down), as
  // indices [first, last); empty when none does.
  std::pair<size_t, size_t> rows_between(float top, float bottom) const;
  static constexpr float kViewMargin = 160.0f;  // layout units kept live beyond the view's edges
  // The rows that may hold a canvas point (within the margin), for hit tests; false when every
  // child has to be asked (rows not current, or the object collapsed).
  bool rows_at(Vec2 canvas, size_t& first, size_t& last) const;

 private:
  struct Params {
    float spacing, pad_left, pad_right, pad_top, pad_bottom, avail;
    Align align;
    bool operator==(const Params&) const = default;
  };
  bool view_window(float& top, float& bottom) const;
  void place_from(size_t first);
  std::vector<Row> rows_;
  Params placed_{};
  uint64_t placed_scene_ = 0, placed_changes_ = ~uint64_t{0};
  bool only_rows_ = false;  // every child of the object is one of the rows
  float end_ = 0;            // bottom of the last row, plus the bottom padding
  uint64_t rows_placed_ = 0;
};

// Sizes its object to the preferred size of its text (and optionally adds padding).
class SizeFitter : public Component {
  QZ_COMPONENT(SizeFitter)
 public:
  bool fit_width = true, fit_height = true;
  float max_width = 0;  // >0: wrap the text at this width
  Vec2 padding{0, 0};  // added on each side
  Vec2 min_size{0, 0};
  void layout();
  template <class L>
  static void members(L& list) {
    list.copy(&SizeFitter::fit_width, &SizeFitter::fit_height, &SizeFitter::max_width,
              &SizeFitter::padding, &SizeFitter::min_size);
  }
  QZ_COPIED_MEMBERS(SizeFitter)
};

// Lays out a subtree: fitters first, then layout groups, deepest first.
// Children of a layout group get top-left anchors and the size the group gives them.
void layout_tree(Object& root);

// Tweens of widget values; each writes through the normal setter.
TweenHandle tween_color(Graphic& g, Color c, float duration);
TweenHandle tween_alpha(Graphic& g, float a, float duration);
TweenHandle tween_fill(Image& i, float fill, float duration);
TweenHandle tween_value(Slider& s, float v, float duration);
TweenHandle tween_alpha(CanvasGroup& g, float a, float duration);
// The typing effect: from the current text to `target`, by code point, tags whole.
TweenHandle tween_text(Text& t, std::string target, float duration);

}  // namespace qz
