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
  // What a frame may do with the list its last recorded build made.
  enum class Plan {
    Keep,     // a list built now would be the same: keep it
    Partial,  // some objects (or the 3D world) changed: build those again, copy the others' part
    Whole,    // nothing to go by (nothing recorded, another scene or tree, fonts or textures)
  };
  // Compares each recorded object with what it is now. A Keep or Partial lets the next build,
  // given the list the recorded build made, copy the part of every object that did not change
  // and whose parents did not: the list it makes is the list a whole build makes.
  Plan plan(Scene& scene);
  // True when a list built now would equal the one whose build this recorded.
  bool unchanged(Scene& scene) { return plan(scene) == Plan::Keep; }
  // For a frame loop: whether this frame keeps the list it has.
  bool keep(Scene& scene) { return unchanged(scene); }
  // What to hand the build of a frame that did not keep its list.
  DrawInputs* for_build() { return this; }
  // Nothing recorded: the next frame builds whole.
  void forget() { valid_ = false; }
  bool valid() const { return valid_; }
  // Why the last plan() did not keep, for the figures: 0 nothing recorded or a build elsewhere,
  // 1 the scene or the tree, 2 fonts or textures, 3 the 3D world, 4 an object, 5 something
  // drawn that changes by itself (a field being edited).
  int last_reason() const { return reason_; }
  // Of the last build: how many objects the walk came to, and how many of them it copied.
  size_t objects() const { return nodes_.size(); }
  size_t copied() const { return copied_; }

  // Called by the frame builder only. prev: the list the recorded build made, where the frame
  // planned a partial build.
  void start(Scene& scene, const DrawList* prev = nullptr);
  void enter_parent(const Object& o) { ancestors_.push_back(&o); }  // of the canvas
  // Around every object the walk comes to: the node's number, then where its part ended.
  uint32_t enter(const Object& o, const DrawList& out) {
    next_.push_back(Node{&o, 0, uint32_t(out.vertices().size()), uint32_t(out.indices().size()), 0, 0});
    return uint32_t(next_.size() - 1);
  }
  void leave(uint32_t node, const DrawList& out) {
    Node& n = next_[node];
    n.end = uint32_t(next_.size());
    n.v1 = uint32_t(out.vertices().size());
    n.i1 = uint32_t(out.indices().size());
  }
  // In a partial build, before the walk comes to an object: whether it copied the object's
  // part (and its children's), or the object is to be walked with all it holds (Rebuild: between
  // suspend() and resume(node)), or walked with its children asked in turn (Descend).
  enum class Reuse { Copied, Rebuild, Descend };
  bool partial() const { return partial_ && suspended_ == 0; }
  Reuse reuse(const Object& o, DrawList& out, uint32_t& node);
  void suspend() { ++suspended_; }
  void resume(uint32_t node) {
    --suspended_;
    if (partial_) cursor_ = nodes_[node].end;
  }
  void finish(Scene& scene, const DrawList& out);
  // The last build was partial and made the very list it copied from (what changed drew
  // nothing that shows differently: a scan line that left its mask): nothing to draw.
  bool built_same() const { return built_same_; }

 private:
  struct Globals {
    const Scene* scene;
    uint64_t serial, tree_changes, font, textures, world;
    Vec2 canvas_size;
    const Object* canvas;
    const Component* focused;
    bool operator==(const Globals&) const = default;
  };
  // An object the walk came to, in the walk's order: the node after its last child's, and the
  // vertices and indices of the list its part (children included) spans.
  struct Node {
    const Object* o;
    uint32_t end;
    uint32_t v0, i0, v1, i1;
  };
  // Recorded nodes [from, to) copied as new nodes from `at` on.
  struct Span {
    uint32_t at, from, to;
  };
  Globals globals(Scene& scene) const;
  std::vector<const Object*> ancestors_;
  std::vector<Node> nodes_, next_;      // recorded; being recorded
  std::vector<uint32_t> at_, next_at_;  // where each node's values start in kept_ (one more: the end)
  std::vector<uint8_t> kept_, now_, next_bytes_;  // what the objects were (after the canvas's parents)
  std::vector<uint32_t> now_at_, dirty_before_;   // of plan(): where in now_, and how many changed before
  std::vector<uint8_t> dirty_;
  std::vector<Span> spans_;
  const DrawList* prev_ = nullptr;
  size_t prefix_ = 0;  // bytes of the canvas's parents
  size_t copied_ = 0;
  uint32_t cursor_ = 0;
  int suspended_ = 0;
  Globals globals_{};
  uint64_t textures_at_start_ = 0;
  bool valid_ = false;
  bool unsure_ = false;
  bool planned_ = false;  // plan() said Keep or Partial, for this frame's build
  bool partial_ = false;
  bool built_same_ = false;
  int reason_ = 0;
  bool same_as_prev(const DrawList& out) const;
};

// Where nothing is shown (the headless face, QZ_CHECK_KEPT_LISTS=1): each frame decides as a
// shown frame does whether its list may be kept or built in part and, where it is, builds the
// list whole beside it; the two must be the same, command for command and vertex for vertex.
class KeptListCheck {
 public:
  void frame(Scene& scene);
  uint64_t frames() const { return frames_; }
  uint64_t kept() const { return kept_; }
  uint64_t partial() const { return partial_; }  // frames built in part beside a whole build
  // The first frame whose kept list was not the one built whole, and how; empty while none.
  const std::string& fault() const { return fault_; }

 private:
  DrawInputs inputs_;
  DrawList kept_list_, next_, whole_;
  uint64_t frames_ = 0, kept_ = 0, partial_ = 0;
  std::string fault_;
};

// Empty when the lists are the same in every command, index and vertex; else where they differ.
std::string list_difference(const DrawList& a, const DrawList& b);

}  // namespace qz
