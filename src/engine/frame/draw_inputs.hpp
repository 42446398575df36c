#pragma once
// What a draw list was built from: every object the frame builder's walk came to, with what of
// it and its components the walk reads, and what the scene, the fonts and the textures were. A
// frame whose inputs are all the same as they were builds the same list again, so the frame can
// keep the list it has (most frames of a still screen). Values are compared, not written through
// setters: a screen that writes a field straight is seen as surely as one that calls a setter.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"

namespace qz {

class DrawInputs {
 public:
  // True when a list built now would equal the one whose build this recorded.
  bool unchanged(Scene& scene);
  // For a frame loop: whether this frame keeps the list it has. A screen that changes every
  // frame (a turning planet) is asked less and less often, up to every kMaxGap frames, so its
  // frames do not pay for the recording and the comparison; a kept list ends the backing off.
  bool keep(Scene& scene);
  // What to hand the build of a frame that did not keep its list: this, or null where the next
  // frame will not ask (then nothing stays recorded).
  DrawInputs* for_build();
  static constexpr int kMaxGap = 8;
  // Nothing recorded: the next frame builds.
  void forget() { valid_ = false; }
  bool valid() const { return valid_; }
  // Why the last unchanged() said no, for the figures: 0 nothing recorded or a build elsewhere,
  // 1 the scene or the tree, 2 fonts or textures, 3 the 3D world, 4 an object, 5 something
  // drawn that changes by itself (a field being edited).
  int last_reason() const { return reason_; }

  // Called by the frame builder only.
  void start(Scene& scene);
  void enter(const Object& o) { objects_.push_back(&o); }
  void enter_parent(const Object& o) { ancestors_.push_back(&o); }  // of the canvas
  void finish(Scene& scene);

 private:
  struct Globals {
    const Scene* scene;
    uint64_t serial, tree_changes, font, textures, world;
    Vec2 canvas_size;
    const Object* canvas;
    const Component* focused;
    bool operator==(const Globals&) const = default;
  };
  Globals globals(Scene& scene) const;
  std::vector<const Object*> objects_, ancestors_;
  std::vector<uint8_t> kept_, now_;  // what the objects were, in the walk's order; are
  size_t kept_size_ = 0;
  Globals globals_{};
  uint64_t textures_at_start_ = 0;
  bool valid_ = false;
  bool unsure_ = false;
  int reason_ = 0;
  int gap_ = 1, countdown_ = 0;
};

// Where nothing is shown (the headless face, QZ_CHECK_KEPT_LISTS=1): each frame decides as a
// shown frame does whether its list may be kept and, where it is, builds the list whole beside
// it; the two must be the same, command for command and vertex for vertex.
class KeptListCheck {
 public:
  void frame(Scene& scene);
  uint64_t frames() const { return frames_; }
  uint64_t kept() const { return kept_; }
  // The first frame whose kept list was not the one built whole, and how; empty while none.
  const std::string& fault() const { return fault_; }

 private:
  DrawInputs inputs_;
  DrawList kept_list_, whole_;
  uint64_t frames_ = 0, kept_ = 0;
  std::string fault_;
};

// Empty when the lists are the same in every command, index and vertex; else where they differ.
std::string list_difference(const DrawList& a, const DrawList& b);

}  // namespace qz
