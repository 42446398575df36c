#pragma once
// What script targets name, and the properties scripts read from them.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

struct Target {
  Object* object = nullptr;        // null for scalars and for `app`
  Component* component = nullptr;  // the class component a `Class.field` or `Class:` came from
  std::string scalar_name;         // set when the target is a registered scalar
  bool app = false;                // `app`, for `get app quit`
};

// Resolves `Class.field`, `Class.field[i]`, `Class:path`, `Class:`, `@text`, `T//NAME` and `app`.
// Returns an error text saying which part was not found, or "" on success.
std::string resolve_target(Scene& scene, const std::string& written, Target& out);

// The centre of the target on screen, in pixels with the origin at the bottom-left; a 3D object's
// is its position through the scene's main camera (none without one, or behind it).
std::optional<Vec2> target_center(Scene& scene, const Object& o);

// Reads a property (empty prop: the target's default). `quit` is what `get app quit` reports.
// Returns nullopt with `error` set when the target has no such property.
std::optional<std::string> read_property(const Target& t, const std::string& prop, bool quit,
                                         std::string& error);

// Formatting as scripts print values.
std::string format_float(double v);  // three decimals
std::string format_vec(const float* v, int n);

// Whether a Text component is on screen as a user would see it: active, drawn, alpha above zero
// (through the canvas groups above it), inside the canvas and inside every mask above it.
bool text_visible(const Text& t);

}  // namespace qz
