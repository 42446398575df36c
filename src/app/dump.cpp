/*
 * Writes an object tree and the stored preferences as indented JSON text. The tree is walked depth
 * first from the given object, and each object reports only the keys its components call for, so a
 * missing key means the component is absent. Tree numbers are rounded to three places, while
 * stored floats keep their full precision in shortest form. Objects and store are only read.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>
#include <fmt/format.h>

#include "app/runner.hpp"
#include "app/targets.hpp"
#include "engine/store/store.hpp"
#include "engine/text/numbers.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

using nlohmann::json;

// Floats go out rounded as `get` prints them, so dumps compare stably between runs.
double round3(float v) {
  // Adding no sign of zero: -0.0004 rounds to -0.0, which equals 0 and so goes out as plain 0.0.
  double r = std::round(static_cast<double>(v) * 1000.0) / 1000.0;
  return r == 0 ? 0.0 : r;
}

// A stored float as its shortest decimal form (0.57f is 0.57, not 0.5699999928).
double shortest(float f) {
  std::string text = fmt::format("{}", f);
  double d = 0;
  float_from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

json vec(Vec3 v) { return json::array({round3(v.x), round3(v.y), round3(v.z)}); }

// The first match in the list wins, so an object with both a Button and an Image is reported as a
// Button.
const char* widget_of(const Object& o) {
  static const char* kinds[] = {"InputField", "Slider", "Scrollbar", "Toggle", "Button",
                                "ScrollView", "Text", "Image"};
  for (const char* k : kinds)
    if (o.component_by_type(k)) return k;
  return nullptr;
}

json node(const Object& o) {
  json j;
  j["path"] = o.path();
  j["name"] = o.name;
  j["active"] = o.active_in_scene();
  if (const char* w = widget_of(o)) j["widget"] = w;
  // An input field's own text takes precedence over a Text component on the same object.
  if (auto* in = o.get<InputField>())
    j["text"] = in->text();
  else if (auto* t = o.get<Text>())
    j["text"] = t->text;
  if (auto* s = o.get<Slider>())
    j["value"] = round3(s->value());
  else if (auto* b = o.get<Scrollbar>())
    j["value"] = round3(b->value());
  else if (auto* tg = o.get<Toggle>())
    j["value"] = tg->is_on();
  if (auto* g = o.get<Graphic>())
    j["colour"] = json::array({round3(g->color.r), round3(g->color.g), round3(g->color.b), round3(g->color.a)});
  j["scale"] = vec(o.local_scale());
  j["position"] = vec(o.position());
  j["angles"] = vec(o.euler());
  if (auto* sel = o.get<Selectable>()) j["interactable"] = sel->interactable;
  if (auto* img = o.get<Image>()) {
    // A null picture marks an Image that shows none; an object without an Image has no such key.
    std::string pic = img->picture_name();
    j["picture"] = pic.empty() ? json(nullptr) : json(pic);
  }
  json kids = json::array();
  // An inactive child drops out with its whole subtree, but the root is written even when
  // inactive, with "active" telling which.
  for (auto& ch : o.children())
    if (!ch->destroyed() && ch->active_self()) kids.push_back(node(*ch));
  if (!kids.empty()) j["children"] = std::move(kids);
  return j;
}

}  // namespace

std::string dump_json(const Object& root) {
  return node(root).dump(2, ' ', false, json::error_handler_t::replace);
}

std::string prefs_json(const Store& store) {
  json arr = json::array();
  for (const PrefEntry& e : store.all()) {
    json j;
    j["key"] = e.key;
    switch (e.type) {
      case PrefType::Text:
        j["type"] = "text";
        j["value"] = e.text;
        break;
      case PrefType::Int:
        j["type"] = "int";
        j["value"] = e.i;
        break;
      case PrefType::Float:
        j["type"] = "float";
        j["value"] = shortest(e.f);
        break;
    }
    arr.push_back(std::move(j));
  }
  // invalid UTF-8 in a stored text is replaced rather than aborting the dump
  return arr.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace qz
