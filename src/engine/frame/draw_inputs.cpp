#include "engine/frame/draw_inputs.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "engine/frame/frame_builder.hpp"
#include "engine/render/font.hpp"
#include "engine/render/same_bytes.hpp"
#include "engine/render/texture.hpp"
#include "engine/space/world_draw.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {

// Writes the values into a buffer, one after another; a frame's check writes them again into
// a second buffer and compares the two at the end, eight bytes at a time (the page's C library
// compares byte by byte, and most of a check is a great many small values).
struct Writer {
  std::vector<uint8_t>& out;
  size_t at = 0;
  // Room for n more bytes; the puts that follow, up to n bytes, write without asking again.
  void ensure(size_t n) {
    if (at + n > out.size()) out.resize(std::max(out.size() * 2, at + n + 4096));
  }
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 32);
    std::memcpy(out.data() + at, &v, sizeof(T));
    at += sizeof(T);
  }
  void put_string(const std::string& s) {
    ensure(s.size() + sizeof(size_t));
    put(s.size());
    if (!s.empty()) std::memcpy(out.data() + at, s.data(), s.size());
    at += s.size();
  }
};
// The most one object's own values or one component's take, strings apart.
constexpr size_t kValuesRoom = 256;

// Everything of one object and its components that the frame builder reads (frame_builder.cpp,
// field_draw.cpp): keep the two in step. Returns false when what it draws may change with no
// value here changing (a field being edited blinks its caret).
// The canvas's parents: their matrices and sizes, active or not.
template <class Sink>
void placement_inputs(Sink& s, const Object& o) {
  s.ensure(kValuesRoom);
  s.put(o.rect());
  s.put(o.kept_position());
  s.put(o.local_rotation());
  s.put(o.local_scale());
}

template <class Sink>
bool object_inputs(Sink& s, const Object& o) {
  bool sure = true;
  s.ensure(kValuesRoom);
  s.put(o.active_self());
  s.put(o.destroyed());
  // the walk turns away an inactive or collapsed object before it reads anything else of it
  if (!o.active_self() || o.destroyed()) return true;
  s.put(o.local_scale());
  if (o.local_scale().x == 0.0f || o.local_scale().y == 0.0f) return true;
  s.put(o.rect());
  s.put(o.kept_position());
  s.put(o.local_rotation());
  s.put(o.children().size());
  s.put(o.children().data());
  // components are only ever added: the same array of the same length holds the same ones
  s.put(o.components().size());
  s.put(o.components().data());
  bool button = false;
  for (auto& c : o.components()) {
    const Component* comp = c.get();
    const char* type = comp->type_name();
    s.ensure(kValuesRoom);
    s.put(comp->enabled());
    if (type == Image::kTypeName) {
      auto& img = *static_cast<const Image*>(comp);
      s.put(img.color);
      s.put(img.sprite.get());
      if (img.sprite) {
        s.put(img.sprite->pixels.get());
        s.put(img.sprite->decode_failed);
        s.put(img.sprite->path.empty());
      }
      s.put(img.solid);
      s.put(img.kind);
      s.put(img.fill);
      s.put(img.fill_clockwise);
      s.put(img.preserve_aspect);
      s.put(img.frame);
      s.put(img.frame_color);
      button = button || img.frame == Image::Frame::Button;
    } else if (type == Text::kTypeName) {
      auto& t = *static_cast<const Text*>(comp);
      s.put(t.color);
      s.put_string(t.text);
      s.ensure(kValuesRoom);
      s.put(t.font_size);
      s.put(t.align);
      s.put(t.wrap);
      s.put(t.line_spacing);
      s.put(t.monospace_hint);
      s.put(t.fit);
      s.put(t.min_font_size);
      s.put(t.row_labels.size());
      for (const std::string& l : t.row_labels) s.put_string(l);
      s.ensure(kValuesRoom);
      s.put(t.label_width);
      s.put(t.label_color);
    } else if (type == CanvasGroup::kTypeName) {
      s.put(static_cast<const CanvasGroup*>(comp)->alpha);
    } else if (type == InputField::kTypeName) {
      auto& f = *static_cast<const InputField*>(comp);
      s.put(f.text_component);
      const bool editing = f.focused() || !f.composition().empty() || !f.limit_notice().empty();
      s.put(editing);
      if (editing) sure = false;
    } else if (type == VerticalLayout::kTypeName) {
      auto& v = *static_cast<const VerticalLayout*>(comp);
      s.put(v.rows_placed());
      s.put(v.rows().size());
      s.put(v.rows().data());
      s.put(v.rows_current());
    }
  }
  // a button's plate shows whether it is pressed, selected or hovered
  if (button)
    for (auto& c : o.components())
      if (auto* sel = dynamic_cast<const Selectable*>(c.get())) {
        s.ensure(kValuesRoom);
        s.put(sel->pressed);
        s.put(sel->selected);
        s.put(sel->hovered);
        s.put(sel->interactable);
      }
  return sure;
}

}  // namespace

DrawInputs::Globals DrawInputs::globals(Scene& scene) const {
  return Globals{&scene,
                 scene.serial(),
                 scene.tree_changes(),
                 default_font_generation(),
                 texture_changes(),
                 world_draw_changes(),
                 scene.canvas_size(),
                 &scene.canvas(),
                 scene.focused()};
}

void DrawInputs::start(Scene& scene, const DrawList* prev) {
  built_same_ = false;
  partial_ = prev && planned_ && valid_;
  prev_ = partial_ ? prev : nullptr;
  planned_ = false;
  valid_ = false;
  ancestors_.clear();
  next_.clear();
  spans_.clear();
  copied_ = 0;
  cursor_ = 0;
  suspended_ = 0;
  textures_at_start_ = texture_changes();
  (void)scene;
}

DrawInputs::Reuse DrawInputs::reuse(const Object& o, DrawList& out, uint32_t& node) {
  const uint32_t j = cursor_;
  if (j >= nodes_.size() || nodes_[j].o != &o) {
    // not the walk that was recorded: the rest of this one is walked whole
    partial_ = false;
    return Reuse::Descend;
  }
  node = j;
  const Node& n = nodes_[j];
  // a glyph or picture made during this build: a part made before it names the older version
  if (dirty_[j] || texture_changes() != textures_at_start_) return Reuse::Rebuild;
  if (dirty_before_[n.end] != dirty_before_[j]) {
    cursor_ = j + 1;
    return Reuse::Descend;
  }
  const auto v = uint32_t(out.vertices().size()), i = uint32_t(out.indices().size());
  out.append_from(*prev_, n.v0, n.i0, n.v1, n.i1);
  const auto at = uint32_t(next_.size());
  spans_.push_back(Span{at, j, n.end});
  // unsigned sums that wrap where the part moved to earlier in the list: each lands right
  const uint32_t dv = v - n.v0, di = i - n.i0, dn = at - j;
  for (uint32_t k = j; k < n.end; ++k) {
    Node c = nodes_[k];
    c.end += dn;
    c.v0 += dv;
    c.v1 += dv;
    c.i0 += di;
    c.i1 += di;
    next_.push_back(c);
  }
  copied_ += n.end - j;
  cursor_ = n.end;
  return Reuse::Copied;
}

// After a partial build, before its nodes become the recorded ones: whether `out` is the list
// it copied from. The copied parts are, where they landed where they were; the rest is compared.
bool DrawInputs::same_as_prev(const DrawList& out) const {
  const DrawList& prev = *prev_;
  if (out.vertices().size() != prev.vertices().size() || out.indices().size() != prev.indices().size() ||
      out.commands().size() != prev.commands().size() || out.world_end() != prev.world_end() ||
      out.canvas() != prev.canvas())
    return false;
  for (size_t k = 0; k < out.commands().size(); ++k) {
    const DrawCmd &a = out.commands()[k], &b = prev.commands()[k];
    if (!a.same_texture(b) || a.first_index != b.first_index || a.index_count != b.index_count ||
        a.has_clip != b.has_clip || (a.has_clip && !(a.clip == b.clip)) ||
        a.texture_version != b.texture_version)
      return false;
  }
  const Vertex* va = out.vertices().data();
  const Vertex* vb = prev.vertices().data();
  const uint32_t* ia = out.indices().data();
  const uint32_t* ib = prev.indices().data();
  uint32_t v = 0, i = 0;  // compared up to here
  auto same_up_to = [&](uint32_t v_end, uint32_t i_end) {
    const bool same = same_bytes(reinterpret_cast<const uint8_t*>(va + v),
                                 reinterpret_cast<const uint8_t*>(vb + v), (v_end - v) * sizeof(Vertex)) &&
                      same_bytes(reinterpret_cast<const uint8_t*>(ia + i),
                                 reinterpret_cast<const uint8_t*>(ib + i), (i_end - i) * sizeof(uint32_t));
    return same;
  };
  for (const Span& sp : spans_) {
    const Node &now = next_[sp.at], &was = nodes_[sp.from];
    if (now.v0 != was.v0 || now.i0 != was.i0) return false;
    if (!same_up_to(now.v0, now.i0)) return false;
    v = now.v1;
    i = now.i1;
  }
  return same_up_to(uint32_t(out.vertices().size()), uint32_t(out.indices().size()));
}

void DrawInputs::finish(Scene& scene, const DrawList& out) {
  built_same_ = prev_ && same_as_prev(out);
  Writer w{next_bytes_};
  bool sure = true;
  for (const Object* o : ancestors_) placement_inputs(w, *o);
  prefix_ = w.at;
  next_at_.resize(next_.size() + 1);
  size_t span = 0;
  for (uint32_t k = 0; k < next_.size();) {
    if (span < spans_.size() && spans_[span].at == k) {
      // copied: its values are those plan() just took
      const Span& sp = spans_[span++];
      const size_t from = now_at_[sp.from], n = now_at_[sp.to] - from;
      w.ensure(n);
      if (n) std::memcpy(w.out.data() + w.at, now_.data() + from, n);
      for (uint32_t c = sp.from; c < sp.to; ++c)
        next_at_[k + (c - sp.from)] = uint32_t(w.at + (now_at_[c] - from));
      w.at += n;
      k += sp.to - sp.from;
      continue;
    }
    next_at_[k] = uint32_t(w.at);
    sure = object_inputs(w, *next_[k].o) && sure;
    ++k;
  }
  next_at_[next_.size()] = uint32_t(w.at);
  std::swap(kept_, next_bytes_);
  std::swap(at_, next_at_);
  std::swap(nodes_, next_);
  globals_ = globals(scene);
  // a glyph or picture made during the build: the commands made before it name the texture's
  // older version, which the next build would not
  unsure_ = !sure || globals_.textures != textures_at_start_;
  valid_ = true;
  partial_ = false;
  prev_ = nullptr;
}

DrawInputs::Plan DrawInputs::plan(Scene& scene) {
  reason_ = 0;
  planned_ = false;
  if (!valid_) return Plan::Whole;
  const Globals now = globals(scene);
  if (now.scene != globals_.scene || now.serial != globals_.serial ||
      now.tree_changes != globals_.tree_changes || now.canvas != globals_.canvas ||
      now.canvas_size != globals_.canvas_size || now.focused != globals_.focused) {
    reason_ = 1;
    return Plan::Whole;
  }
  if (now.font != globals_.font || now.textures != globals_.textures) {
    reason_ = 2;
    return Plan::Whole;
  }
  if (unsure_) {
    reason_ = 5;
    return Plan::Whole;
  }
  // the tree is as it was (tree_changes moves on whenever an object is destroyed), so every
  // object recorded is still there
  Writer w{now_};
  for (const Object* o : ancestors_) placement_inputs(w, *o);
  if (w.at != prefix_ || !same_bytes(now_.data(), kept_.data(), prefix_)) {
    reason_ = 4;
    return Plan::Whole;
  }
  const size_t n = nodes_.size();
  now_at_.resize(n + 1);
  dirty_.resize(n);
  dirty_before_.resize(n + 1);
  uint32_t changed = 0;
  for (size_t j = 0; j < n; ++j) {
    const size_t at = w.at;
    now_at_[j] = uint32_t(at);
    object_inputs(w, *nodes_[j].o);
    const size_t len = w.at - at;
    const bool d = len != at_[j + 1] - at_[j] || !same_bytes(now_.data() + at, kept_.data() + at_[j], len);
    dirty_before_[j] = changed;
    dirty_[j] = d;
    changed += d;
  }
  now_at_[n] = uint32_t(w.at);
  dirty_before_[n] = changed;
  planned_ = true;
  if (changed) {
    reason_ = 4;
    return Plan::Partial;
  }
  if (now.world != globals_.world || !world_unchanged(scene)) {
    reason_ = 3;
    return Plan::Partial;
  }
  return Plan::Keep;
}

std::string list_difference(const DrawList& a, const DrawList& b) {
  if (a.canvas() != b.canvas()) return "canvas";
  if (a.world_end() != b.world_end())
    return "world end " + std::to_string(a.world_end()) + " / " + std::to_string(b.world_end());
  const auto &ca = a.commands(), &cb = b.commands();
  if (ca.size() != cb.size())
    return "commands " + std::to_string(ca.size()) + " / " + std::to_string(cb.size());
  for (size_t i = 0; i < ca.size(); ++i) {
    const DrawCmd &x = ca[i], &y = cb[i];
    if (x.texture != y.texture || x.texture_id != y.texture_id || x.texture_version != y.texture_version ||
        x.first_index != y.first_index || x.index_count != y.index_count || x.has_clip != y.has_clip ||
        (x.has_clip && !(x.clip == y.clip)))
      return "command " + std::to_string(i) + " (texture " + std::to_string(x.texture_id) + " / " +
             std::to_string(y.texture_id) + " version " + std::to_string(x.texture_version) + " / " +
             std::to_string(y.texture_version) + ", indices " + std::to_string(x.first_index) + "+" +
             std::to_string(x.index_count) + " / " + std::to_string(y.first_index) + "+" +
             std::to_string(y.index_count) + ")";
  }
  if (a.indices() != b.indices()) return "indices";
  const auto &va = a.vertices(), &vb = b.vertices();
  if (va.size() != vb.size())
    return "vertices " + std::to_string(va.size()) + " / " + std::to_string(vb.size());
  for (size_t i = 0; i < va.size(); ++i)
    if (std::memcmp(&va[i], &vb[i], sizeof(Vertex)) != 0) {
      char at[96];
      std::snprintf(at, sizeof at, "vertex %zu at (%.1f, %.1f) / (%.1f, %.1f)", i, va[i].x, va[i].y, vb[i].x,
                    vb[i].y);
      return at;
    }
  return {};
}

void KeptListCheck::frame(Scene& scene) {
  ++frames_;
  const DrawInputs::Plan plan = inputs_.plan(scene);
  if (plan == DrawInputs::Plan::Whole) {
    build_draw_list(scene, kept_list_, &inputs_);
    return;
  }
  const char* how = "kept";
  if (plan == DrawInputs::Plan::Keep) {
    ++kept_;
  } else {
    ++partial_;
    how = "built in part";
    const uint64_t textures = texture_changes();
    build_draw_list(scene, next_, &inputs_, &kept_list_);
    if (inputs_.built_same() && fault_.empty())
      if (std::string d = list_difference(next_, kept_list_); !d.empty())
        fault_ = "frame " + std::to_string(frames_) + " (built in part, said to be the list it had): " + d;
    std::swap(next_, kept_list_);
    // a glyph made during the build: its first commands name the atlas as it was before, as a
    // whole build's would, and a whole build after it cannot be compared
    if (texture_changes() != textures) return;
  }
  build_draw_list(scene, whole_);
  if (std::string d = list_difference(kept_list_, whole_); !d.empty() && fault_.empty())
    fault_ = "frame " + std::to_string(frames_) + " (" + how + "): " + d;
}

}  // namespace qz
