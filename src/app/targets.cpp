/*
 * Turns the names a script writes into scene objects or registered values, and reads their
 * properties as text. A written target is cut at each "//": resolve_base settles the first piece,
 * and resolve_target then searches below the object found so far for each further piece. The
 * resulting Target is what read_property works from, and its object is what target_center takes.
 * The resolving functions report failure through the returned text, where "" means success, so a
 * caller has to test that text before using the Target.
 */
#include "app/targets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/terminal.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/line.hpp"
#include "engine/space/mesh.hpp"

namespace qz {

namespace {

// Walks depth first, an object's own components before its children, so the matches come out in
// scene order. A destroyed object drops its whole subtree; inactive objects are kept, because
// find_class falls back on them.
void collect_components(Object& o, const std::string& type, std::vector<Component*>& out) {
  if (o.destroyed()) return;
  for (auto& c : o.components())
    if (type == c->type_name()) out.push_back(c.get());
  for (auto& ch : o.children()) collect_components(*ch, type, out);
}

// The component of that class: the first one active in scene order, else the first at all (a
// screen that has not been shown yet still has its fields).
Component* find_class(Scene& scene, const std::string& type) {
  std::vector<Component*> all;
  collect_components(scene.root(), type, all);
  for (Component* c : all)
    if (c->object().active_in_scene()) return c;
  return all.empty() ? nullptr : all.front();
}

// Unlike collect_components, this stops at an inactive object, so nothing below a hidden one can
// match. The label must be equal as a whole, and the first match in scene order wins when several
// controls share it.
Object* find_labelled(Object& o, const std::string& label) {
  if (o.destroyed() || !o.active_self()) return nullptr;
  for (auto& c : o.components()) {
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->label() == label) return &o;
    if (auto* t = dynamic_cast<Toggle*>(c.get()); t && t->label() == label) return &o;
  }
  for (auto& ch : o.children())
    if (Object* f = find_labelled(*ch, label)) return f;
  return nullptr;
}

// Gives at least one part even for an empty string, which is why resolve_target may read parts[0]
// unchecked. "A//B" gives "A" and "B"; "A//" gives "A" and an empty part, which the caller
// refuses.
std::vector<std::string> split_deep(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find("//", start);
    if (p == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 2;
  }
}

// May leave out half filled when it fails, for instance with the component set but no object, so
// resolve_target hands it a temporary.
std::string resolve_base(Scene& scene, const std::string& written, Target& out) {
  if (written == "app") {
    out.app = true;
    return "";
  }
  if (!written.empty() && written[0] == '@') {
    std::string label = written.substr(1);
    Object* o = find_labelled(scene.root(), label);
    if (!o) return "no active button or toggle labelled \"" + label + "\"";
    out.object = o;
    return "";
  }
  // Whichever separator comes first decides the form: in "Shop:a.b" the colon does, and the dot
  // stays part of the path. A separator at position 0 means there is no class name.
  size_t sep = written.find_first_of(".:");
  if (sep == std::string::npos || sep == 0)
    return "target \"" + written + "\" is not Class.field, Class:path, @text or app";
  std::string cls = written.substr(0, sep);
  Component* comp = find_class(scene, cls);
  if (!comp) return "no component of class " + cls + " in the scene";
  // Kept for every class form, not just for scalars: read_property asks this component for a
  // registered scalar before it tries the others on the object.
  out.component = comp;
  std::string rest = written.substr(sep + 1);

  if (written[sep] == ':') {
    Object* cur = &comp->object();
    std::string walked = cls + ":";
    size_t start = 0;
    // rest never changes in here, so the condition only lets the bare "Class:" form skip the walk
    // and keep the component's own object. Otherwise the loop ends by the break after the last
    // part or by an error.
    while (!rest.empty()) {
      size_t slash = rest.find('/', start);
      std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // Empty parts are passed over, so "a/b/" leads to the same object as "a/b".
      if (!part.empty()) {
        Object* next = cur->find(part);
        if (!next) return "no object " + part + " below " + walked;
        cur = next;
        walked += (walked.back() == ':' ? "" : "/") + part;
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    out.object = cur;
    return "";
  }

  // Class.field or Class.field[i]
  std::string field = rest;
  std::optional<size_t> index;
  if (!field.empty() && field.back() == ']') {
    size_t open = field.find('[');
    if (open == std::string::npos) return "target \"" + written + "\": unbalanced [ ]";
    // The last character is ']', so open is at most size - 2 and the length cannot wrap below
    // zero. For "slots[2]", size is 8 and open is 5, which takes one character from position 6:
    // "2".
    std::string num = field.substr(open + 1, field.size() - open - 2);
    size_t i = 0;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), i);
    // from_chars stops at the first character it cannot use, so the end pointer must be checked
    // too, or "2x" would pass as 2. A minus sign is refused because i is unsigned, and a number
    // too large for size_t sets ec.
    if (num.empty() || ec != std::errc() || p != num.data() + num.size())
      return "target \"" + written + "\": index \"" + num + "\" is not a whole number";
    index = i;
    field = field.substr(0, open);
  }
  const Component::Field* f = comp->find_field(field);
  if (!f) return cls + " has no field " + field;
  // Only the name is stored; the value is fetched when read_property runs. The object stays null,
  // so a "//" after a scalar is refused in resolve_target.
  if (f->scalar) {
    if (index) return cls + "." + field + " is a value, not a list";
    out.scalar_name = field;
    return "";
  }
  std::vector<Object*> objs = f->objects ? f->objects() : std::vector<Object*>{};
  if (index) {
    // The list may be shorter than the index or hold null entries; both are refused here, so a
    // success never carries a null object.
    if (*index >= objs.size())
      return cls + "." + field + " has no element " + std::to_string(*index) + " (it has " +
             std::to_string(objs.size()) + ")";
    if (!objs[*index]) return cls + "." + field + "[" + std::to_string(*index) + "] is not set";
    out.object = objs[*index];
    return "";
  }
  // A field that can only be set as a list needs an index. Others stand for their first object, so
  // "[0]" and no index name the same one.
  if (f->set_list && !f->set_one)
    return cls + "." + field + " is a list of " + std::to_string(objs.size()) + "; name one as " +
           field + "[i]";
  if (objs.empty() || !objs[0]) return cls + "." + field + " is not set";
  out.object = objs[0];
  return "";
}

template <class T>
T* find_on(const Object* o) {
  return o ? o->get<T>() : nullptr;
}

}  // namespace

std::string resolve_target(Scene& scene, const std::string& written, Target& out) {
  // Reset first and assigned only at the very end, so after an error the caller holds an empty
  // Target, never a partly resolved one.
  out = Target{};
  // a path may lead into a screen a lazy build has not built yet
  build_pending_screens(scene);
  std::vector<std::string> parts = split_deep(written);
  if (parts[0].empty()) return "empty target";
  Target t;
  if (std::string e = resolve_base(scene, parts[0], t); !e.empty()) return e;
  std::string walked = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!t.object) return walked + " is not an object, so nothing lies below it";
    if (parts[i].empty()) return "empty name after // in \"" + written + "\"";
    Object* o = t.object->find_deep(parts[i]);
    if (!o) return "nothing named " + parts[i] + " below " + walked;
    t.object = o;
    walked += "//" + parts[i];
  }
  out = t;
  return "";
}

std::optional<Vec2> target_center(Scene& scene, const Object& o) {
  if (!o.is_ui()) {
    return project_through_main_camera(scene, o);
  }
  Vec3 c[4];
  o.world_corners(c);
  // The mean of the four corners is the middle of the rectangle even when it is rotated or its
  // pivot is off centre.
  Vec2 mid = (Vec2(c[0]) + Vec2(c[1]) + Vec2(c[2]) + Vec2(c[3])) * 0.25f;
  return scene.canvas_to_screen(mid);
}

std::string format_float(double v) {
  std::string s = fmt::format("{:.3f}", v);
  // A small negative such as -0.0004 rounds to "-0.000"; dropping the sign lets a script compare
  // with "0.000" whichever side of zero the value lies on.
  if (s == "-0.000") s = "0.000";
  return s;
}

// Reads n floats in a row from v, so callers passing &s.x rely on x, y and z lying next to each
// other. 0, 1.5 and -10 give "0.000,1.500,-10.000", without spaces.
std::string format_vec(const float* v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ",";
    s += format_float(v[i]);
  }
  return s;
}

bool text_visible(const Text& t) {
  if (!t.active_and_enabled()) return false;
  float alpha = t.color.a;
  for (const Object* o = &t.object(); o; o = o->parent())
    if (auto* g = o->get<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
  // Written as a negated comparison so that a NaN alpha counts as invisible too.
  if (!(alpha > 0.0f)) return false;
  Rect box = canvas_bounds(t.object());
  float x0 = box.x, x1 = box.right(), y0 = box.y, y1 = box.top();
  // a rect squashed to nothing (scaled to zero) shows nothing
  if (x1 - x0 < 0.01f || y1 - y0 < 0.01f) return false;
  // a mask above it cuts away what lies outside its rect (a page beside the one in view)
  for (const Object* o = t.object().parent(); o; o = o->parent()) {
    auto* m = o->get<RectMask>();
    if (!m || !m->enabled()) continue;
    Vec3 mc[4];
    o->world_corners(mc);
    // Corners 0 and 2 are opposite; min and max put them in order even if a negative scale swapped
    // them. Each mask can only shrink the box: a text from 90 to 140 under a mask from 0 to 100
    // keeps 90 to 100, while a mask ending at 80 leaves nothing.
    x0 = std::max(x0, std::min(mc[0].x, mc[2].x));
    x1 = std::min(x1, std::max(mc[0].x, mc[2].x));
    y0 = std::max(y0, std::min(mc[0].y, mc[2].y));
    y1 = std::min(y1, std::max(mc[0].y, mc[2].y));
    if (x1 <= x0 || y1 <= y0) return false;
  }
  Vec2 canvas = t.scene().canvas_size();
  // Overlapping the canvas is enough; a text partly off its edge still counts, one merely touching
  // the edge does not.
  return x1 > 0 && x0 < canvas.x && y1 > 0 && y0 < canvas.y;
}

// Tries app, then a scalar target, then the built-in property names, and registered scalars last.
// A built-in name therefore hides a registered scalar of the same name, even where the object
// lacks the component it needs.
std::optional<std::string> read_property(const Target& t, const std::string& prop, bool quit,
                                         std::string& error) {
  if (t.app) {
    if (prop == "quit") return std::string(quit ? "true" : "false");
    error = "app has only the property quit";
    return std::nullopt;
  }
  if (!t.scalar_name.empty()) {
    if (!prop.empty()) {
      error = "a value has no property " + prop;
      return std::nullopt;
    }
    // The lookup is not checked again: resolve_target stores a scalar_name only after finding that
    // field on this component.
    return t.component->find_field(t.scalar_name)->scalar();
  }
  const Object* o = t.object;
  auto* text = find_on<Text>(o);
  auto* input = find_on<InputField>(o);
  auto* slider = find_on<Slider>(o);
  auto* bar = find_on<Scrollbar>(o);
  auto* toggle = find_on<Toggle>(o);
  auto* button = find_on<Button>(o);
  auto* image = find_on<Image>(o);
  auto* graphic = find_on<Graphic>(o);
  auto* selectable = find_on<Selectable>(o);
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  auto none = [&](const char* what) -> std::optional<std::string> {
    error = o->name + " has no " + what;
    return std::nullopt;
  };

  std::string p = prop;
  // A button counts as text only when no slider, scrollbar or toggle shares its object; with one
  // of those, the control's value or state is the default instead.
  if (p.empty()) {
    if (input || text || (button && !slider && !bar && !toggle))
      p = "text";
    else if (slider || bar)
      p = "value";
    else if (toggle)
      p = "on";
    else {
      error = o->name + " has no default property; name one (active, position, count, …)";
      return std::nullopt;
    }
  }

  if (p == "text") {
    if (input) return input->text();
    if (text) return text->text;
    if (button) return button->label();
    if (toggle) return toggle->label();
    return none("text");
  }
  if (p == "placeholder") {
    if (input && input->placeholder) return input->placeholder->text;
    return none("placeholder");
  }
  if (p == "focused" && !input) {
    // a control reached by Tab
    for (auto& c : o->components())
      if (dynamic_cast<Selectable*>(c.get())) return flag(o->scene().focused() == c.get());
  }
  // "focused" gets here for an input field, or for an object without any selectable control, which
  // then ends in the error below.
  if (p == "caret" || p == "selection" || p == "focused" || p == "notice" || p == "limit") {
    if (!input) return none((p + " (not an input field)").c_str());
    if (p == "caret") return std::to_string(input->caret());
    if (p == "selection") return input->selected_text();
    if (p == "notice") return input->limit_notice();
    if (p == "limit") return std::to_string(input->character_limit);
    return flag(input->focused());
  }
  if (p == "value") {
    if (slider) return format_float(slider->value());
    if (bar) return format_float(bar->value());
    return none("value (not a slider or scrollbar)");
  }
  if (p == "on") {
    if (toggle) return flag(toggle->is_on());
    return none("on (not a toggle)");
  }
  if (p == "active") return flag(o->active_in_scene());
  // Reports the component's own enabled flag only; an inactive object or a zero alpha does not
  // change it.
  if (p == "drawn") {
    if (graphic) return flag(graphic->enabled());
    if (auto* m = o->get<MeshRenderer>()) return flag(m->enabled());
    if (auto* l = o->get<LineRenderer>()) return flag(l->enabled());
    return none("graphic to draw");
  }
  if (p == "interactable") {
    if (selectable) return flag(selectable->interactable);
    return none("control to interact with");
  }
  if (p == "selected" || p == "hovered") {
    if (selectable) return flag(p == "selected" ? selectable->selected : selectable->hovered);
    return none("control to interact with");
  }
  if (p == "color") {
    // a UI graphic's colour, else the material colour of a 3D part or a line
    const Color* col = graphic ? &graphic->color : nullptr;
    if (!col)
      if (auto* m = o->get<MeshRenderer>()) col = &m->color;
    if (!col)
      if (auto* l = o->get<LineRenderer>()) col = &l->color;
    if (!col) return none("colour");
    float c[4] = {col->r, col->g, col->b, col->a};
    return format_vec(c, 4);
  }
  // The graphic's own alpha comes before a canvas group's on the same object; the two are not
  // multiplied, and groups further up are left out, unlike in text_visible.
  if (p == "alpha") {
    if (graphic) return format_float(graphic->color.a);
    if (auto* g = find_on<CanvasGroup>(o)) return format_float(g->alpha);
    return none("alpha");
  }
  if (p == "scale") {
    Vec3 s = o->local_scale();
    return format_vec(&s.x, 3);
  }
  if (p == "position") {
    Vec3 v = o->position();
    return format_vec(&v.x, 3);
  }
  if (p == "local-position") {
    Vec3 v = o->local_position();
    return format_vec(&v.x, 3);
  }
  if (p == "angles") {
    Vec3 v = o->euler();
    return format_vec(&v.x, 3);
  }
  if (p == "fill") {
    if (image) return format_float(image->fill);
    return none("fill (not an image)");
  }
  if (p == "picture") {
    if (image) return image->picture_name();
    return none("picture (not an image)");
  }
  if (p == "count") return std::to_string(o->child_count());

  // registered scalars: of the class a target came from, else of any component on the object
  if (t.component)
    if (auto* f = t.component->find_field(p); f && f->scalar) return f->scalar();
  for (auto& c : o->components())
    if (auto* f = c->find_field(p); f && f->scalar) return f->scalar();
  error = o->name + " has no property " + p;
  return std::nullopt;
}

}  // namespace qz
