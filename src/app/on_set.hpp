#pragma once
// On set: what a playback operator drives. One OnSet per Host; it owns the cue sheet, the takes,
// the cues running now and the queue that remote sources (the OSC thread, the page's relay
// client) push commands into.
//
// Threads: every OnSet method runs on the main thread, between frames (never from inside
// Scene::step: restoring a take rebuilds the scene). The one exception is OnSetQueue::push,
// which any thread may call; the face's frame loop calls OnSet::pump() before each frame, and
// that drains at most kOnSetPerFrame commands, so a flood waits in the queue (or is dropped
// when the queue is full) instead of stalling a frame.
//
// Security: nothing here listens by itself. A remote source must check the key it was sent with
// key_matches() before it pushes anything; shared_key() is for the sources' own use and is
// registered with the logger, so it is masked in every log line.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class Host;
class Scene;
struct CueSheet;
struct Command;
struct ExhibitionLoop;
class TakeShelf;
class PreparedTyping;
class Runner;

// What every on-set request answers: done, or why not. For state() the message is the JSON.
struct OnSetResult {
  bool ok = false;
  std::string message;
};

enum class OnSetOp {
  Cue,       // fire the cue `name`
  Take,      // restore the take `name`
  TakeSave,  // save the current state as the take `name`
  State,     // answer state() as JSON
};

// One request from a remote source. `reply`, if set, is called on the main thread with the
// answer once the request has been applied (a cue: once all its lines ran, or it stopped).
// `origin` names the sender for the log ("osc 127.0.0.1:9000", "relay"); never put a key in it.
struct OnSetCommand {
  OnSetOp op = OnSetOp::State;
  std::string name;
  std::string origin;
  std::function<void(const OnSetResult&)> reply;
};

// Requests a frame applies at most; the rest wait for the next frames.
constexpr size_t kOnSetPerFrame = 8;
// Requests the queue holds at most; a push beyond it is refused (and counted).
constexpr size_t kOnSetQueueCapacity = 256;

// A bounded queue any thread may push into; the main thread drains it through OnSet::pump().
class OnSetQueue {
 public:
  explicit OnSetQueue(size_t capacity = kOnSetQueueCapacity) : capacity_(capacity) {}
  // False when the queue is full: the request is dropped and counted, never applied.
  bool push(OnSetCommand c);
  // Takes up to `max` requests, oldest first (main thread).
  std::vector<OnSetCommand> take(size_t max);
  size_t size() const;
  uint64_t dropped() const { return dropped_.load(); }

 private:
  mutable std::mutex mu_;
  std::deque<OnSetCommand> q_;
  size_t capacity_;
  std::atomic<uint64_t> dropped_{0};
};

class OnSet {
 public:
  // `face` is "window", "headless", "page" or "node": what state() reports.
  OnSet(Host& host, std::string face);
  ~OnSet();
  OnSet(const OnSet&) = delete;
  OnSet& operator=(const OnSet&) = delete;

  // Reads the cue sheet (TOML) from a file; "" for none. An error names the file and line.
  std::optional<std::string> load_sheet_file(const std::string& path);
  // The same from a text (the page gets its sheet from the server it was loaded from);
  // `origin` names it in errors.
  std::optional<std::string> load_sheet_text(const std::string& text, const std::string& origin);

  // True once a sheet is loaded: the on-set features are off until then.
  bool enabled() const;
  // Where the sheet came from (a path, or the origin given to load_sheet_text); "" for none.
  const std::string& sheet_path() const { return sheet_path_; }
  // The sheet's shared key ("" when the sheet sets none: remote sources then refuse everything).
  const std::string& shared_key() const;
  // A constant-time comparison of a presented key with the sheet's; false when either is empty.
  bool key_matches(std::string_view presented) const;
  // The prop's name from the sheet (`prop = "..."`), else "prop".
  std::string prop_name() const;

  // Starts the cue `name` now. Its lines run in order across frames (a `wait` spans frames).
  // A cue whose lines all ran at once answers with its outcome (ok, or the failed lines) and
  // `done` is not called; one still running answers "started", and `done`, if set, is called
  // when it has finished.
  OnSetResult fire_cue(const std::string& name, const std::string& origin = "",
                       std::function<void(const OnSetResult&)> done = nullptr);
  // Brings back the take `name` (store, screen, open panels) before the next frame.
  OnSetResult take_restore(const std::string& name, bool as_start = false);
  // Saves the state now as the take `name` (kept in the data folder / beside the page's store).
  OnSetResult take_save(const std::string& name);
  // {"prop":…, "face":…, "screen":N, "last_cue":…, "last_cue_ms":F, "cues":[…], "takes":[…],
  //  "running":N, "dropped":N} as the message.
  OnSetResult state();

  // Remote sources push here (any thread).
  OnSetQueue& queue() { return queue_; }

  // The face's frame loop calls this before each frame (main thread, outside Scene::step):
  // applies up to kOnSetPerFrame queued requests and advances the running cues by `dt`.
  void pump(float dt);

  // A key the window or the page saw ("F1".."F12", ...): fires the cue bound to it. True when
  // a cue is bound (the key is then the operator's, not the scene's). A cue that fails says so
  // in the banner.
  bool key_pressed(const std::string& key_name);

  // A touch, click or key of a person at the prop (not of a script or cue): the exhibition loop
  // stops and waits for the idle time.
  void user_input();
  // "off", "playing" or "visitor" (the loop stopped for someone at the prop).
  std::string exhibition_state() const;
  // Turns the loop on with these settings (from the settings file; a sheet's table wins).
  void set_exhibition(const ExhibitionLoop& loop);

  // How a line that takes frames (tap, hold, drag, …) runs them. Null: the scene is stepped by
  // the host's frame time, nothing drawn (the headless faces, the page). The window sets one that
  // also takes its events, draws and keeps to real time, as a demo does.
  std::function<void(Scene&, float)> frame_hook;

  // Prepared typing: from now on each character typed into any field types the next character
  // of `text` instead; "" clears it.
  void prepare_typing(const std::string& text);
  PreparedTyping& prepared();

  const CueSheet* sheet() const;
  // A cue a script ran to its end (for state()).
  void note_cue(const std::string& name, double ms) {
    last_cue_ = name;
    last_cue_ms_ = ms;
  }

 private:
  struct Running;
  std::optional<std::string> use_sheet(CueSheet sheet);
  void advance(float dt);
  void advance_one(Running& r, float dt);
  bool line_failed(Running& r, const Command& c, const std::string& why);
  void finish(Running& r);
  void alert_operator(const std::string& what);
  void exhibition_step(float dt);
  void exhibition_play();

  Host& host_;
  std::string face_;
  std::string sheet_path_;
  std::unique_ptr<CueSheet> sheet_;
  std::unique_ptr<TakeShelf> takes_;
  std::unique_ptr<PreparedTyping> prepared_;
  std::vector<std::unique_ptr<Running>> running_;
  Running* current_ = nullptr;  // the cue whose line runs now
  Runner* line_runner_ = nullptr;  // the runner of that line, while it runs
  bool started_ = false;        // the last fire_cue left its cue running
  OnSetQueue queue_;
  std::string last_cue_;
  double last_cue_ms_ = 0;

  enum class Loop { Off, Start, Playing, Visitor };
  Loop loop_ = Loop::Off;
  std::unique_ptr<ExhibitionLoop> exhibition_;
  std::string loop_take_;
  double idle_ = 0;
};

// Answers one JSON request of the page's relay client (see qz_on_set below). `may_change`, if
// given, is set false for a request that cannot change what is on screen (a state request), so
// the page need not draw its picture again.
std::string on_set_request(OnSet& on_set, const std::string& request_json, bool* may_change = nullptr);

// Validates a cue or take name: 1 to 64 letters, digits, '-', '_', '.' (not starting with '.'),
// or CJK text; never a path. Returns what is wrong, or nullopt.
std::optional<std::string> check_on_set_name(std::string_view name);

}  // namespace qz

// The page's entry (exported from the wasm): the relay client passes one JSON request and gets
// one JSON answer, {"ok":true|false,"message":"..."}. Requests:
//   {"op":"cue","name":"..."}        {"op":"take","name":"..."}     {"op":"take-save","name":"..."}
//   {"op":"state"}                   {"op":"sheet","text":"<TOML>","origin":"..."}
// The relay client checks where a request came from (only the server the page was loaded
// from); the page itself holds no listener.
extern "C" const char* qz_on_set(const char* json);
