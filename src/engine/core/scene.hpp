#pragma once
// The scene: the object tree, the frame loop, timed routines, input delivery and the
// platform services the screens use.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"

namespace qz {

class Store;
class DeviceFacts;
class AudioBackend;
class HttpClient;
class GalleryPicker;
class Clipboard;
class MemoryClipboard;
class InputField;
class Selectable;
class Random;
class Assets;
class Camera;
struct DateTime;

// What the screens reach of the platform. Owned by the face that runs the scene.
class PictureDecoder;

struct Services {
  Store* store = nullptr;
  DeviceFacts* device = nullptr;
  AudioBackend* audio = nullptr;
  HttpClient* http = nullptr;
  GalleryPicker* gallery = nullptr;
  Clipboard* clipboard = nullptr;  // none: the scene keeps one in memory
  Random* random = nullptr;
  Assets* assets = nullptr;
  PictureDecoder* pictures = nullptr;  // none: pictures decode on the spot
  std::string culture = "zh-CN";
  std::string weather_host;
  std::string weather_key;
  bool headless = true;
  // The face is held in the hand (the page on a phone): hints name fingers, not mouse and wheel.
  bool fingers = false;
  // Where this face takes the weather service's key, in the user's words (a settings file, the
  // page's address); empty: nowhere.
  std::string weather_key_place;
  // Local wall-clock seconds at game time 0; the clock runs on with game time.
  double clock_origin = 0;
  bool clock_fixed = false;  // the origin was given (--now); else the real clock is read
};

// A raw pointer event from the face, in screen pixels with the origin at the top-left.
struct PointerEvent {
  enum class Kind { Down, Move, Up } kind;
  int id = 0;
  float x = 0, y = 0;
  bool shift = false;  // Shift held at a press: a field extends its selection
};

// Touch state as the screens read it: count, per-touch phase, position and movement.
struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
  int id = 0;
  Vec2 position{0, 0};  // screen pixels, bottom-left origin
  Vec2 delta{0, 0};
};

class Scene {
 public:
  explicit Scene(Services services);
  ~Scene();
  // Ends the timed routines as the destructor would (what their frames hold is let go), for a
  // scene that a process about to end leaves to the system instead of freeing it.
  void end_routines();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Services& services() { return services_; }
  Object& root() { return *root_; }
  // The canvas: a UI object whose world origin is its bottom-left corner. It is always kCanvasH
  // units high and at least kCanvasW wide: a screen wider than 16:9 widens it to the screen's
  // aspect (the heights match, so parts anchored to an edge follow it and what is centred keeps
  // its place); a narrower screen shows the 16:9 canvas with bars above and below.
  Object& canvas() { return *canvas_; }
  static constexpr float kCanvasW = 1920.0f;
  static constexpr float kCanvasH = 1080.0f;
  Vec2 canvas_size() const { return canvas_size_; }

  // Create every object active in the scene (depth-first) and show it. Call once after building.
  void load();
  bool loaded() const { return loaded_; }

  // One frame: input, first-frame steps, per-frame steps, routines, tweens, layout. A step longer
  // than kMotionStepMax (the face was hidden, the phone locked) is a catch-up step: game time
  // takes all of it at once, so countdowns and clocks are right at once, and waits that ended
  // within it chain on from when they ended; motion (motion_dt) takes no more than the maximum.
  void step(float dt);
  static constexpr float kMotionStepMax = 0.1f;
  double time() const { return time_; }
  uint64_t frame() const { return frame_; }
  float dt() const { return dt_; }
  // The frame time for what moves on screen: a missed stretch is never replayed as motion.
  float motion_dt() const { return dt_ < kMotionStepMax ? dt_ : kMotionStepMax; }
  bool catching_up() const { return dt_ > kMotionStepMax; }
  // The time a new wait counts from: now, or in a catch-up step when the wait before it ended.
  double wait_clock() const { return wait_base_ >= 0 ? wait_base_ : time_; }
  // Local date and time now.
  DateTime now() const;

  // Objects are removed at the end of the frame; until then they are inactive.
  void destroy(Object* o);

  // Input.
  void set_screen_size(int w, int h);
  Vec2 screen_size() const { return screen_; }
  Vec2 screen_to_canvas(Vec2 px_bottom_left) const;
  Vec2 canvas_to_screen(Vec2 canvas) const;
  void push_pointer(PointerEvent e);
  void push_text(std::string utf8);  // typed text for the focused input field
  // The input method's unfinished text for the focused field ("" when it ends or is dropped).
  void push_composition(std::string utf8);
  // Keys go first to the focused input field, then to Component::on_key of the active, enabled
  // components, topmost in draw order first. Tab and Shift+Tab move the focus between fields.
  void push_key(KeyEvent key);
  // Mouse-wheel steps (positive away from the user); read during the frame they arrive in.
  void push_wheel(float steps) { wheel_queue_ += steps; }
  float wheel() const { return wheel_; }
  const std::vector<Touch>& touches() const { return touches_; }
  int touch_count() const { return static_cast<int>(touches_.size()); }
  bool pointer_held() const;
  Vec2 pointer_position() const { return pointer_pos_; }  // primary, bottom-left origin
  // The UI graphic under a screen point (bottom-left origin), topmost first; null if none.
  Component* ui_hit(Vec2 screen_px) const;
  // Fingers are coarser than the mouse: on touch every control takes taps in at least this many
  // canvas units square around what it draws (the face converts its minimum from its own units;
  // 0, the default, keeps touches exact). The mouse and scripts always hit exactly.
  void set_touch_target(float canvas_units) { touch_target_ = canvas_units; }
  float touch_target() const { return touch_target_; }
  // The graphic a finger at a screen point means: the exact hit when it is a control, else the
  // nearest control drawn above it whose enlarged area holds the point, else the exact hit.
  Component* touch_hit(Vec2 screen_px) const;
  bool pointer_over_ui() const;  // the primary pointer is over a UI graphic
  Component* focused() const { return focused_; }
  // The control a mouse pointer rests on (none for touches, or while another press is down).
  Component* hovered() const { return hover_; }
  // Moving the focus off an input field ends its edit.
  void set_focus(Component* c);
  Clipboard& clipboard();

  // Routines (used by Component).
  RoutineId start_routine(Component* owner, Routine r);
  void stop_routine(RoutineId id);
  void stop_routines_of(Component* owner);
  bool routine_running(RoutineId id) const;
  size_t routine_count() const { return routines_.size(); }

  Tweens& tweens() { return tweens_; }

  // 3D: the main camera (set by the scene builder) and the object that carries it.
  Camera* main_camera() const { return main_camera_; }
  void set_main_camera(Camera* c) { main_camera_ = c; }

  // Called by Object when activity changes.
  void activated(Object& o);
  void deactivated(Object& o);
  void component_enabled(Component& c, bool on);
  // An object changed its parent or its place among its siblings.
  void tree_reordered() { ++tree_changes_; }
  // Moves on whenever what is active, enabled or started, or the order of objects, changes: a
  // walk over the tree stays good while this is the same.
  uint64_t tree_changes() const { return tree_changes_; }
  // Tells scenes apart over the life of the process (never 0).
  uint64_t serial() const { return serial_; }

  // Objects whose first-frame step is pending (for tests).
  size_t pending_first_frames() const { return start_queue_.size(); }

  // Per-frame hook for the face (audio-source ticking, pickers). Runs after tweens.
  std::vector<std::function<void(float)>> late_hooks;

 private:
  friend class Object;  // a clone borrows clone_pairs_
  void create_and_show(Object& o);
  void hide_tree(Object& o);
  void deliver_input();
  void deliver_key(const KeyEvent& k);
  void move_focus(Selectable* from, bool backwards);
  bool control_key(Selectable& c, const KeyEvent& k);
  void pointer_down(const PointerEvent& e);
  void pointer_move(const PointerEvent& e);
  void pointer_up(const PointerEvent& e);
  void update_touches_begin();
  void collect_frame(Object& o, std::vector<Component*>& out);
  void run_routines();
  bool run_routines_pass(bool chained_only);
  void flush_destroyed();
  void forget_in_fields(Object& gone);
  Component* hit_recursive(Object& o, Vec2 canvas, Component* best) const;
  struct TouchWalk;
  void touch_walk(Object& o, TouchWalk& w) const;
  Component* finger_hit(int id, Vec2 screen_px) const {
    return id == 0 ? ui_hit(screen_px) : touch_hit(screen_px);
  }
  static Component* press_handler(Component* hit);
  static Component* drag_handler(Component* hit);

  Services services_;
  std::unique_ptr<Object> root_;
  Object* canvas_ = nullptr;
  bool loaded_ = false;
  double time_ = 0;
  float dt_ = 0;
  uint64_t frame_ = 0;
  double wait_base_ = -1;  // >= 0 while a routine resumes within a catch-up step
  Tweens tweens_;
  Camera* main_camera_ = nullptr;

  struct RoutineEntry {
    RoutineId id;
    Component* owner;
    Routine::Handle handle;
  };
  std::vector<RoutineEntry> routines_;
  RoutineId next_routine_ = 1;
  // Routines being resumed right now (a step can start or stop others), and those stopped
  // while running: they are destroyed once their step has returned.
  std::vector<Routine::Handle> running_;
  std::vector<Routine::Handle> zombies_;
  void resume(Routine::Handle h);
  void discard(Routine::Handle h);

  std::vector<Component*> start_queue_;
  // kept between frames so that a frame allocates nothing for them
  std::vector<Component*> starting_;    // the first-frame steps being run
  std::vector<Component*> frame_list_;  // the per-frame steps of this frame
  // what create_and_show walks, one pair a nesting level (a step may show another subtree):
  // a long list's rows are shown one by one and reuse them
  struct ShowScratch {
    std::vector<Object*> order;
    std::vector<Component*> comps;
  };
  std::vector<std::unique_ptr<ShowScratch>> show_scratch_;
  // what a clone pairs (each source with its copy), kept from one clone to the next
  std::vector<std::pair<const Object*, Object*>> clone_pairs_;
  size_t show_depth_ = 0;
  // Objects shown, hidden or moved in the tree, components enabled, disabled or started: the
  // per-frame list is collected again when this has moved since it was.
  uint64_t tree_changes_ = 0;
  uint64_t serial_ = 0;
  uint64_t frame_list_changes_ = ~uint64_t{0};
  std::vector<Object*> doomed_;

  // input
  Vec2 screen_{1920, 1080};
  Vec2 canvas_size_{kCanvasW, kCanvasH};
  float touch_target_ = 0;
  // Pointer events, text, composition and keys are delivered in the order they arrived: text typed
  // just before a click on 发送 belongs to the message sent.
  uint64_t input_serial_ = 0;
  struct QueuedPointer {
    PointerEvent event;
    uint64_t serial;
  };
  std::deque<QueuedPointer> pointer_queue_;
  struct Typed {
    enum class Kind { Text, Composition, Key } kind;
    std::string text;
    KeyEvent key;
    uint64_t serial = 0;
  };
  std::deque<Typed> typed_queue_;
  std::unique_ptr<MemoryClipboard> own_clipboard_;
  float wheel_queue_ = 0, wheel_ = 0;
  std::vector<Touch> touches_;
  Vec2 pointer_pos_{0, 0};
  struct Press {
    int id = 0;
    bool down = false;
    Component* press = nullptr;
    Component* drag = nullptr;
    bool dragging = false;
    Vec2 start{0, 0};
    Vec2 last{0, 0};
  };
  std::vector<Press> presses_;
  Component* focused_ = nullptr;
  void update_hover();
  void set_hover(Component* c);
  Component* hover_ = nullptr;
  Vec2 mouse_pos_{0, 0};
  bool mouse_known_ = false;  // the last pointer event came from the mouse (id 0)
  bool mouse_moved_ = false;  // a mouse event arrived this frame
};

// The scene whose frame is running, for awaiters that need the clock.
Scene* current_scene();
void set_current_scene(Scene* s);

}  // namespace qz
