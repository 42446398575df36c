/*
 * Applies an operator's requests to a Host and plays cues, which are scripts whose lines can be
 * spread over many frames. pump() drains the queue, advances the running cues and then steps the
 * exhibition loop, in that order. fire_cue() runs a cue's first lines at once and leaves the rest
 * to later pumps. A cue's progress lives in a Running entry, which is first marked stopped and
 * removed from running_ afterwards. The exhibition loop plays its script as such an entry too,
 * told apart by its origin text.
 */
#include "app/on_set.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/cue_sheet.hpp"
#include "app/host.hpp"
#include "app/prepared_typing.hpp"
#include "app/runner.hpp"
#include "app/takes.hpp"
#include "engine/core/log.hpp"
#include "engine/text/utf8.hpp"
#include "shell/screen_router.hpp"

namespace qz {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

// ---- the queue ----

bool OnSetQueue::push(OnSetCommand c) {
  std::lock_guard<std::mutex> lock(mu_);
  if (q_.size() >= capacity_) {
    ++dropped_;
    return false;
  }
  q_.push_back(std::move(c));
  return true;
}

// The lock covers only moving the commands out. The caller applies them after it is released, so a
// reply may push a new command without a deadlock.
std::vector<OnSetCommand> OnSetQueue::take(size_t max) {
  std::vector<OnSetCommand> out;
  std::lock_guard<std::mutex> lock(mu_);
  while (!q_.empty() && out.size() < max) {
    out.push_back(std::move(q_.front()));
    q_.pop_front();
  }
  return out;
}

size_t OnSetQueue::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return q_.size();
}

// ---- names ----

std::optional<std::string> check_on_set_name(std::string_view name) {
  if (name.empty()) return std::string("a name must not be empty");
  // The limit counts bytes, not characters: a Chinese character accepted below takes three bytes
  // in UTF-8, so 21 of them (63 bytes) fit and 22 (66 bytes) do not.
  if (name.size() > 64) return std::string("a name is at most 64 bytes");
  if (!utf8_valid(name)) return std::string("a name must be UTF-8 text");
  if (name[0] == '.') return std::string("a name must not start with a dot");
  for (char32_t c : utf8_decode(name)) {
    // Slashes, backslashes, spaces and control characters fall outside these ranges, which keeps
    // path separators out of a name.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff);
    if (!ok) return std::string("a name holds only letters, digits, - _ . and Chinese characters");
  }
  return std::nullopt;
}

// ---- a cue in progress ----

struct OnSet::Running {
  Cue cue;
  std::string origin;
  std::function<void(const OnSetResult&)> done;
  // Index of the next command. It moves past a `wait` or `frame` before the cue pauses, so the
  // resumed cue does not pause on the same line again; an `until` keeps it in place to be checked
  // again.
  size_t next = 0;
  double wait_left = 0;   // seconds of game time
  long frames_left = 0;   // `frame N`
  double until_left = -1;  // seconds an `until` still has; < 0 when none is waiting
  std::vector<std::string> failures;
  // A flag rather than an immediate removal, because advance_one() may still hold a reference to
  // this entry further up the stack.
  bool stopped = false;
  bool fresh = false;
  Clock::time_point started = Clock::now();
};

OnSet::OnSet(Host& host, std::string face)
    : host_(host), face_(std::move(face)), takes_(std::make_unique<TakeShelf>(host.data_dir())),
      prepared_(std::make_unique<PreparedTyping>()) {}

OnSet::~OnSet() = default;

bool OnSet::enabled() const { return sheet_ != nullptr; }

const std::string& OnSet::shared_key() const {
  static const std::string none;
  return sheet_ ? sheet_->key : none;
}

bool OnSet::key_matches(std::string_view presented) const {
  const std::string& k = shared_key();
  if (k.empty() || presented.empty()) return false;
  // the time taken tells nothing of how much of the key was right
  unsigned diff = static_cast<unsigned>(k.size() ^ presented.size());
  // The loop runs over the sheet's key, with missing presented bytes read as 0. Extra presented
  // bytes are not compared, but the lengths are already in diff: for key \"abc\" and \"abcd\" it
  // starts at 3 ^ 4 = 7, so the answer is false.
  for (size_t i = 0; i < k.size(); ++i) {
    unsigned char p = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    diff |= static_cast<unsigned>(p ^ static_cast<unsigned char>(k[i]));
  }
  return diff == 0;
}

std::string OnSet::prop_name() const { return sheet_ && !sheet_->prop.empty() ? sheet_->prop : "prop"; }

const CueSheet* OnSet::sheet() const { return sheet_.get(); }

std::optional<std::string> OnSet::use_sheet(CueSheet sheet) {
  // Key and origin are read before the sheet is moved from, and the key is registered before the
  // log line below is written.
  register_secret(sheet.key);
  sheet_path_ = sheet.origin;
  sheet_ = std::make_unique<CueSheet>(std::move(sheet));
  for (auto& [name, value] : sheet_->facts) {
    std::string err = host_.set_device(name, value);
    if (!err.empty()) return sheet_path_ + ": facts." + name + ": " + err;
  }
  log_info("on set: cue sheet " + sheet_path_ + " with " + std::to_string(sheet_->cues.size()) + " cues");
  return std::nullopt;
}

std::optional<std::string> OnSet::load_sheet_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  CueSheet s;
  if (auto e = load_cue_sheet(path, s)) return e;
  return use_sheet(std::move(s));
}

std::optional<std::string> OnSet::load_sheet_text(const std::string& text, const std::string& origin) {
  CueSheet s;
  if (auto e = parse_cue_sheet(text, origin, s)) return e;
  return use_sheet(std::move(s));
}

OnSetResult OnSet::fire_cue(const std::string& name, const std::string& origin,
                            std::function<void(const OnSetResult&)> done) {
  if (!sheet_) return {false, "no cue sheet is loaded"};
  const Cue* cue = sheet_->find(name);
  if (!cue) return {false, "no cue \"" + name + "\" in " + sheet_path_};
  auto r = std::make_unique<Running>();
  // A copy, so a cue that spans frames keeps its script when another sheet is loaded meanwhile.
  r->cue = *cue;
  r->origin = origin.empty() ? "the operator" : origin;
  log_info("on set: cue " + name + " fired by " + r->origin);
  bool finished = false;
  OnSetResult answer;
  // a cue done at once answers here, not through `done`
  r->done = [&finished, &answer](const OnSetResult& res) {
    finished = true;
    answer = res;
  };
  r->fresh = true;
  // The entry is owned through a unique_ptr, so this pointer stays good when a line of the cue
  // fires another cue and running_ reallocates.
  Running* raw = r.get();
  running_.push_back(std::move(r));
  // the lines up to the first wait run at once: a cue without waits is done when this returns
  advance_one(*raw, 0);
  if (finished) {
    running_.erase(std::remove_if(running_.begin(), running_.end(), [&](auto& p) { return p.get() == raw; }),
                   running_.end());
    return answer;
  }
  // The temporary callback refers to locals of this call, so it has to be replaced before
  // returning. From here on finish() calls the caller's callback, which may be null.
  raw->done = std::move(done);
  // Tells pump() to leave the reply to the end of the cue.
  started_ = true;
  return {true, "cue \"" + name + "\" started"};
}

OnSetResult OnSet::take_restore(const std::string& name, bool as_start) {
  auto t0 = Clock::now();
  if (auto e = takes_->restore(host_, name, as_start)) {
    log_warn("on set: " + *e);
    return {false, *e};
  }
  // cues of the take before are over (but the one that asked for the take goes on)
  for (auto& r : running_)
    if (r.get() != current_ && !r->stopped) {
      // The failure is added before finish(), so the cue's callback gets ok = false and the name
      // of the take that ended it.
      r->failures.push_back("stopped by the take \"" + name + "\"");
      finish(*r);
    }
  prepared_->set("");
  double ms = ms_since(t0);
  log_info("on set: take " + name + " restored in " + std::to_string(ms) + " ms");
  return {true, "take \"" + name + "\" restored"};
}

OnSetResult OnSet::take_save(const std::string& name) {
  if (auto e = takes_->save(host_, name)) {
    log_warn("on set: " + *e);
    return {false, *e};
  }
  log_info("on set: take " + name + " saved");
  return {true, "take \"" + name + "\" saved"};
}

OnSetResult OnSet::state() {
  json j;
  j["prop"] = prop_name();
  j["face"] = face_;
  // Stays -1 when the scene has no \"UIcontroller\" object or that object has no ScreenRouter.
  int screen = -1;
  if (Object* r = host_.scene().canvas().find("UIcontroller"))
    if (auto* u = r->get<ScreenRouter>()) screen = u->currentUIid;
  j["screen"] = screen;
  j["last_cue"] = last_cue_;
  // Rounds to three decimals: 12.34567 becomes 12345.67, then 12346, then 12.346.
  j["last_cue_ms"] = std::round(last_cue_ms_ * 1000.0) / 1000.0;
  json cues = json::array();
  if (sheet_)
    for (const Cue& c : sheet_->cues) cues.push_back(c.name);
  j["cues"] = std::move(cues);
  json takes = json::array();
  for (const std::string& t : takes_->names()) takes.push_back(t);
  j["takes"] = std::move(takes);
  j["running"] = running_.size();
  j["dropped"] = queue_.dropped();
  // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
  // default handler would throw on them.
  return {true, j.dump(-1, ' ', false, json::error_handler_t::replace)};
}

void OnSet::pump(float dt) {
  for (OnSetCommand& c : queue_.take(kOnSetPerFrame)) {
    OnSetResult r;
    switch (c.op) {
      case OnSetOp::Cue: {
        // The flag keeps its value between calls. Left true by an earlier cue, it would swallow
        // the reply to a request for an unknown cue.
        started_ = false;
        r = fire_cue(c.name, c.origin, c.reply);
        // a cue that is still running answers when it ends
        if (started_) continue;
        break;
      }
      case OnSetOp::Take: r = take_restore(c.name); break;
      case OnSetOp::TakeSave: r = take_save(c.name); break;
      case OnSetOp::State: r = state(); break;
    }
    if (c.reply) c.reply(r);
  }
  advance(dt);
  exhibition_step(dt);
}

void OnSet::advance(float dt) {
  // a cue's lines may fire other cues: walk by index over what runs now
  size_t n = running_.size();
  for (size_t i = 0; i < n && i < running_.size(); ++i) {
    // a cue fired in this pump ran its first lines already: its waits count from the next frame
    if (std::exchange(running_[i]->fresh, false)) continue;
    advance_one(*running_[i], dt);
  }
  running_.erase(std::remove_if(running_.begin(), running_.end(), [](auto& r) { return r->stopped; }),
                 running_.end());
}

void OnSet::advance_one(Running& r, float dt) {
  if (r.stopped) return;
  if (r.frames_left > 0) {
    // `frame 3` counts 3 to 2 and 2 to 1 and returns both times; the third call reaches 0 and runs
    // the next line.
    if (--r.frames_left > 0) return;
  }
  if (r.wait_left > 0) {
    // With `wait 0.05` and frames of 0.02 s, 0.03 and then 0.01 are left, and the third frame
    // resumes the cue. The overshoot is dropped, not taken off the next wait.
    r.wait_left -= dt;
    // a hair below a whole frame is that frame
    if (r.wait_left > 1e-6) return;
    r.wait_left = 0;
  }
  std::ostringstream printed;
  Runner runner(host_, printed);
  runner.on_set_depth = 1;
  runner.frame_hook = frame_hook;
  // A line may fire another cue, which enters this function again through fire_cue(). The outer
  // cue and runner are therefore saved, and Back restores them on every way out, early returns and
  // exceptions included.
  Running* outer = current_;
  Runner* outer_runner = line_runner_;
  current_ = &r;
  line_runner_ = &runner;
  struct Back {
    OnSet& os;
    Running* was;
    Runner* was_runner;
    ~Back() {
      os.current_ = was;
      os.line_runner_ = was_runner;
    }
  } back{*this, outer, outer_runner};
  const auto& cmds = r.cue.script.commands;
  while (r.next < cmds.size()) {
    const Command& c = cmds[r.next];
    if (c.name == "wait") {
      double s = 0;
      std::istringstream(c.args[0]) >> s;
      ++r.next;
      // A zero, negative or unreadable time does not pause: the next line runs in the same call.
      if (s > 0) {
        r.wait_left = s;
        return;
      }
      continue;
    }
    if (c.name == "frame") {
      // A bare `frame` means one frame.
      long f = 1;
      if (!c.args.empty()) std::istringstream(c.args[0]) >> f;
      ++r.next;
      if (f > 0) {
        r.frames_left = f;
        return;
      }
      continue;
    }
    if (c.name == "until") {
      // checked once a frame, as the headless runner does, up to its limit
      Command check = c;
      check.name = "expect";
      double within = 60;
      // The limit is cut off before the check runs: `until X within 5` becomes `expect X` with 5
      // seconds, and without `within` the limit is 60.
      if (check.args.size() >= 2 && check.args[check.args.size() - 2] == "within") {
        std::istringstream(check.args.back()) >> within;
        check.args.resize(check.args.size() - 2);
      }
      // Negative means the line is reached for the first time. Later frames come back to the same
      // line and must not start the limit again.
      if (r.until_left < 0) r.until_left = within;
      Script one;
      one.commands.push_back(check);
      if (runner.run(one) == 0) {
        r.until_left = -1;
        ++r.next;
        continue;
      }
      // Reached from advance() with `within 1` and frames of 0.25 s, failed checks leave 0.75,
      // 0.5, 0.25 and 0, so the fourth one fails the line. A check made straight from fire_cue()
      // has dt 0 and uses up nothing.
      r.until_left -= dt;
      if (r.until_left > 0) {
        // One frame of pause with r.next unchanged brings the next advance back to this same
        // check.
        r.frames_left = 1;
        return;
      }
      r.until_left = -1;
      std::string why = runner.error();
      if (!line_failed(r, c, why)) return;
      ++r.next;
      continue;
    }
    Script one;
    one.commands.push_back(c);
    ++r.next;
    if (runner.run(one) != 0 && !line_failed(r, c, runner.error())) return;
    // The line itself can end its own cue, as user_input() does to the loop's script; the lines
    // after it must then not run.
    if (r.stopped) return;
  }
  finish(r);
}

// Logs a failed line and tells whether the cue goes on.
bool OnSet::line_failed(Running& r, const Command& c, const std::string& why) {
  std::string w = why.empty() ? "line " + std::to_string(c.line) + " failed" : why;
  // "line N: …" of the runner names the sheet's line
  if (w.rfind("line ", 0) == 0 && r.origin != "the exhibition loop") w = sheet_path_ + ":" + w.substr(5);
  std::string what = "cue " + r.cue.name + ": " + w;
  log_warn("on set: " + what + " (fired by " + r.origin + ")");
  // Recorded even when the cue goes on, so a cue that continues past errors still ends with ok =
  // false and lists them.
  r.failures.push_back(what);
  if (r.cue.on_error == OnError::Stop) {
    finish(r);
    return false;
  }
  return true;
}

void OnSet::finish(Running& r) {
  // Keeps the callback to one call when a cue that has already ended is finished again, for
  // instance after a take stopped it.
  if (r.stopped) return;
  r.stopped = true;
  last_cue_ = r.cue.name;
  last_cue_ms_ = ms_since(r.started);
  OnSetResult res;
  res.ok = r.failures.empty();
  if (res.ok) {
    res.message = "cue \"" + r.cue.name + "\" done";
  } else {
    for (size_t i = 0; i < r.failures.size(); ++i) res.message += (i ? "; " : "") + r.failures[i];
    if (r.cue.on_error == OnError::Stop) res.message += " (the cue stopped there)";
  }
  if (r.done) r.done(res);
}

bool OnSet::key_pressed(const std::string& key_name) {
  if (!sheet_) return false;
  const Cue* c = sheet_->bound_to(key_name);
  if (!c) return false;
  OnSetResult r = fire_cue(c->name, "the key " + key_name, [this](const OnSetResult& res) {
    if (!res.ok) alert_operator(res.message);
  });
  // Covers an unknown cue and one that failed at once. In those cases the callback above is not
  // called, so the operator gets one alert, not two.
  if (!r.ok) alert_operator(r.message);
  return true;
}

void OnSet::alert_operator(const std::string& what) {
  // whoever pressed the key sees why in the banner
  if (Object* r = host_.scene().canvas().find("UIcontroller")) r->send_upwards("Alert", "指令失败：" + what);
}

// ---- the exhibition loop ----

void OnSet::set_exhibition(const ExhibitionLoop& loop) {
  if (!loop.enabled) {
    exhibition_.reset();
    loop_ = Loop::Off;
    return;
  }
  exhibition_ = std::make_unique<ExhibitionLoop>(loop);
  // Only a request to start: the next pump() saves or looks up the take and queues the script, so
  // that work stays between frames.
  loop_ = Loop::Start;
  idle_ = 0;
}

std::string OnSet::exhibition_state() const {
  switch (loop_) {
    case Loop::Off: return "off";
    case Loop::Start:
    case Loop::Playing: return "playing";
    case Loop::Visitor: return "visitor";
  }
  return "off";
}

void OnSet::user_input() {
  // Reset before the state is checked, so each further touch while a visitor is there pushes the
  // restart back by the full idle time.
  idle_ = 0;
  if (loop_ != Loop::Playing) return;
  loop_ = Loop::Visitor;
  for (auto& r : running_)
    if (r->cue.name == "exhibition" && r->origin == "the exhibition loop") {
      // Set directly rather than through finish(), so an interrupted tour does not become the last
      // cue that state() reports.
      r->stopped = true;
      // a line of it holding the pointer down lets go at once
      if (r.get() == current_ && line_runner_) line_runner_->stop();
    }
  log_info("on set: the exhibition loop stopped for a visitor");
}

void OnSet::exhibition_play() {
  Cue tour;
  tour.name = "exhibition";
  // A line that fails is logged and the tour goes on with the next one.
  tour.on_error = OnError::Continue;
  std::string text;
  {
    std::ifstream in(exhibition_->script, std::ios::binary);
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) text.clear();
  }
  // Empty text alone does not show that the file is unreadable, so it is opened once more; an
  // empty file that opens goes on to the parser.
  if (text.empty() && !std::ifstream(exhibition_->script)) {
    log_warn("on set: the exhibition loop cannot read " + exhibition_->script + "; it is off");
    loop_ = Loop::Off;
    return;
  }
  if (auto e = parse_script(text, tour.script)) {
    log_warn("on set: the exhibition script " + exhibition_->script + ": " + *e + "; the loop is off");
    loop_ = Loop::Off;
    return;
  }
  auto r = std::make_unique<Running>();
  r->cue = std::move(tour);
  r->origin = "the exhibition loop";
  // Queued without running a line. exhibition_step() comes after advance() in pump(), so the
  // script's first lines run in the next pump.
  running_.push_back(std::move(r));
  loop_ = Loop::Playing;
}

void OnSet::exhibition_step(float dt) {
  if (!exhibition_ || loop_ == Loop::Off) return;
  if (loop_ == Loop::Start) {
    // the state the loop goes back to: the named take, else the state it started in
    loop_take_ = exhibition_->take.empty() ? "exhibition" : exhibition_->take;
    if (exhibition_->take.empty() || !takes_->has(loop_take_)) {
      if (!exhibition_->take.empty())
        log_warn("on set: no take \"" + loop_take_ + "\" for the exhibition loop; it keeps the state it starts in");
      if (auto e = takes_->save(host_, loop_take_)) log_warn("on set: " + *e);
    }
    exhibition_play();
    return;
  }
  if (loop_ == Loop::Playing) {
    // A visitor's input moves the loop out of Playing, so finding no live entry here means that
    // the script came to its end.
    bool playing = false;
    for (auto& r : running_)
      if (r->origin == "the exhibition loop" && !r->stopped) playing = true;
    // the script ended: it plays again from the take
    if (!playing) {
      take_restore(loop_take_, exhibition_->take.empty());
      exhibition_play();
    }
    return;
  }
  idle_ += dt;
  // The margin absorbs rounding in the summed frame times: with a limit of 60, a sum of 59.9999999
  // counts as reached.
  if (idle_ + 1e-6 < exhibition_->idle_seconds) return;
  log_info("on set: the exhibition loop plays again after " + std::to_string(exhibition_->idle_seconds) + " s idle");
  // the loop's own take is the store it started on, and the tour starts as at a start
  take_restore(loop_take_, exhibition_->take.empty());
  idle_ = 0;
  exhibition_play();
}

void OnSet::prepare_typing(const std::string& text) { prepared_->set(text); }
PreparedTyping& OnSet::prepared() { return *prepared_; }

// ---- the page's requests ----

std::string on_set_request(OnSet& on_set, const std::string& request, bool* may_change) {
  // With exceptions turned off, malformed JSON gives a discarded value, which the check below
  // answers as a bad request.
  json j = json::parse(request, nullptr, false);
  OnSetResult r;
  // True is the starting answer, and failed or unknown requests keep it too; only a state request
  // clears it.
  if (may_change) *may_change = true;
  if (j.is_discarded() || !j.is_object() || !j.contains("op") || !j["op"].is_string()) {
    r = {false, "a request is a JSON object with an op"};
  } else {
    std::string op = j["op"].get<std::string>();
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    if (op == "cue") {
      // No callback is passed, so a cue that waits answers \"started\" with ok = true, and a line
      // that fails later shows up in the log, not in this answer.
      r = on_set.fire_cue(name, "relay");
    } else if (op == "take") {
      r = on_set.take_restore(name);
    } else if (op == "take-save") {
      r = on_set.take_save(name);
    } else if (op == "state") {
      r = on_set.state();
      if (may_change) *may_change = false;
    } else if (op == "sheet") {
      std::string text = j.contains("text") && j["text"].is_string() ? j["text"].get<std::string>() : "";
      std::string origin = j.contains("origin") && j["origin"].is_string() ? j["origin"].get<std::string>() : "sheet";
      if (auto e = on_set.load_sheet_text(text, origin))
        r = {false, *e};
      else
        r = {true, "cue sheet loaded"};
    } else {
      r = {false, "unknown op \"" + op + "\" (cue, take, take-save, state, sheet)"};
    }
  }
  json a;
  a["ok"] = r.ok;
  a["message"] = r.message;
  return a.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace qz
