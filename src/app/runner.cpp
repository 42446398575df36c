/*
 * Reads line-based scripts and carries out their commands on the running scene. parse_script
 * splits each line into words and checks them against the matching row of command_table, so a bad
 * script is refused before its first command runs. Runner::exec looks the row up again and calls
 * its run function with a CommandCall, which finds targets, pushes input and records failures in
 * code_ and error_. Commands advance game time through Runner::frames. A cue's commands go through
 * the same exec, with on_set_depth raised while they run.
 */
#include "app/runner.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <utility>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "app/cue_sheet.hpp"
#include "app/host.hpp"
#include "app/on_set.hpp"
#include "app/ink_check.hpp"
#include "app/overlap_check.hpp"
#include "app/shot.hpp"
#include "app/targets.hpp"
#include "app/terminal.hpp"
#include "engine/core/input.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/store/store.hpp"
#include "engine/text/numbers.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

// The whole word must be a finite number: "1.5x", "inf" and "nan" are refused. A leading plus is
// stepped over first because from_chars style parsing does not take one.
bool parse_double(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  auto [p, ec] = float_from_chars(b, e, out);
  return ec == std::errc() && p == e && std::isfinite(out);
}

// A false result does not mean `out` is untouched: "12x" stores 12 and then fails because a
// character is left over. Callers have to look at the result before they use the number, unless
// the word was checked earlier.
bool parse_long(const std::string& s, long& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// A bound as a script would write it.
std::string bound_text(double v) {
  // Whole bounds print without a fraction, as 1000 rather than 1000.0. The 1e15 limit keeps the
  // cast well inside the range of long long.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return format_float(static_cast<float>(v));
}

bool is_op(const std::string& s) {
  return s == "=" || s == "!=" || s == "<" || s == ">" || s == "<=" || s == ">=";
}
// True for whatever is not = or !=, so it means something only for a word that is_op has already
// accepted.
bool numeric_op(const std::string& s) { return s != "=" && s != "!="; }

// Line breaks are written as \n so that a message quoting a text of several lines stays on one
// line. Backslashes pass through unchanged.
std::string quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\n')
      q += "\\n";
    else if (c == '"')
      q += "\\\"";
    else
      q += c;
  }
  return q + "\"";
}

// T [PROP] OP VALUE, shared by `expect` and `until`.
struct Check {
  // An empty prop means that the script named no property; describe then leaves it out together
  // with its space.
  std::string target, prop, op, value;
  std::string describe() const {
    return target + (prop.empty() ? "" : " " + prop) + " " + op + " " + quote(value);
  }
};

// Reads a check from args[0..]; `used` is how many words it took.
std::optional<std::string> parse_check(const std::vector<std::string>& a, Check& c, size_t& used) {
  if (a.size() < 3) return "needs T [PROP] OP VALUE";
  c.target = a[0];
  // with three words there is no property, so the middle one must be the comparison
  if (a.size() == 3 && !is_op(a[1]))
    return "unknown comparison " + quote(a[1]) + " (use = != < > <= >=)";
  // Index of the comparison word: 1 for `T = 5`, and 2 for `T text = 5`, where the word between is
  // taken as the property.
  size_t i = 1;
  if (!is_op(a[1])) {
    c.prop = a[1];
    i = 2;
  }
  if (a.size() < i + 2) return "needs T [PROP] OP VALUE";
  if (!is_op(a[i])) return "unknown comparison " + quote(a[i]) + " (use = != < > <= >=)";
  c.op = a[i];
  c.value = a[i + 1];
  double d;
  // Ordering comparisons need a number on the right. Refusing others here lets CommandCall::holds
  // convert the same word later without testing the result.
  if (numeric_op(c.op) && !parse_double(c.value, d))
    return c.op + " compares numbers, and " + quote(c.value) + " is not one";
  // Comes to 3 without a property and 4 with one. Words beyond that are not an error here: `until`
  // reads its `within SECONDS` from them, and `expect` refuses them.
  used = i + 2;
  return std::nullopt;
}


// The narrowest type that fits wins: "7" becomes an int, "7.5" a float, "3000000000" a float
// because it exceeds 32 bits, and "abc" stays text. "+5" becomes a float too, since parse_long
// takes no plus sign. The range tests come before the casts, which would otherwise lose or
// overflow the value.
MsgArg parse_arg(const std::string& s) {
  long n = 0;
  if (parse_long(s, n) && n >= INT32_MIN && n <= INT32_MAX) return static_cast<int>(n);
  double d = 0;
  if (parse_double(s, d) && std::fabs(d) <= std::numeric_limits<float>::max()) return static_cast<float>(d);
  return s;
}

// Walks depth first, adding an object's own texts before those of its children. An inactive or
// destroyed object ends the walk there, so active texts beneath it are left out as well.
void collect_texts(Object& o, std::vector<Text*>& out) {
  if (o.destroyed() || !o.active_self()) return;
  for (auto& c : o.components())
    if (auto* t = dynamic_cast<Text*>(c.get())) out.push_back(t);
  for (auto& ch : o.children()) collect_texts(*ch, out);
}

template <class T>
T* widget_at(Object& o) {
  // A component on the object itself comes before one on a child, so a script may name either the
  // control or an object that holds it.
  if (T* t = o.get<T>()) return t;
  return o.get_in_children<T>();
}


// The words after a command's name, with the checks its table row uses. Every number is bounded
// here, so that running a script never converts out of range nor runs for ever: times within a
// day of game time, pixels within a million, indices within int.
struct ArgCheck {
  // Both are borrowed from the caller and must outlive the check. The helpers below index `a`
  // without a bounds test; check_args compares the word count with the command's arity before it
  // calls them.
  const std::vector<std::string>& a;
  const std::string& usage;

  std::optional<std::string> usage_error() const { return "usage: " + usage; }
  // a word that must not be empty, and what to say when it is
  std::optional<std::string> filled(size_t i, const char* say) const {
    if (a[i].empty()) return std::string(say);
    return std::nullopt;
  }
  std::optional<std::string> number(size_t i, const char* what, double lo, double hi) const {
    double d = 0;
    if (!parse_double(a[i], d)) return std::string(what) + " must be a number, not " + quote(a[i]);
    // Both ends are allowed. NaN, for which both comparisons would be false, cannot get this far
    // because parse_double accepts finite numbers only.
    if (d < lo || d > hi)
      return std::string(what) + " must lie within " + bound_text(lo) + " and " + bound_text(hi) + ", not " +
             quote(a[i]);
    return std::nullopt;
  }
  std::optional<std::string> seconds(size_t i) const { return number(i, "SECONDS", 0, kMaxScriptSeconds); }
  std::optional<std::string> pixels(size_t i, const char* what, bool non_negative) const {
    return number(i, what, non_negative ? 0 : -kMaxScriptPixels, kMaxScriptPixels);
  }
  // T [PROP] OP VALUE at the start; `used` is how many words it took
  std::optional<std::string> check(size_t& used) const {
    // The parsed result is dropped, since only its validity and length matter while loading;
    // run_comparison parses the same words again when the command runs.
    Check ch;
    if (auto e = parse_check(a, ch, used)) return *e + "; usage: " + usage;
    return std::nullopt;
  }
};

}  // namespace

// One command of a script while it runs: its words, and the runner's means to act on the scene.
struct CommandCall {
  // References into the runner and the command being executed. exec builds one on its stack for
  // each command, so none of these may be kept beyond the run function.
  Runner& r;
  const Command& c;
  const std::vector<std::string>& a;
  Scene& scene;  // the scene when the command began (a restart replaces the host's)

  Host& host() { return r.host_; }
  std::ostream& out() { return r.out_; }
  int code() const { return r.code_; }
  // Returns false, which lets the bool helpers below record the error and leave in one statement.
  // Run functions use failed instead, because they must return the exit code.
  bool fail(const std::string& what, int code = 1) { return r.fail(c, what, code); }
  // fails the command and gives its exit code
  int failed(const std::string& what, int code = 1) {
    r.fail(c, what, code);
    return r.code_;
  }
  void frames(long n) { r.frames(n); }
  long frames_for(double seconds) const { return r.frames_for(seconds); }
  bool stopped() const { return r.stopped_; }
  // A word that is no number would quietly give 0, so use this only on words that the command's
  // check has passed through parse_double.
  double num(size_t i) const {
    double d = 0;
    parse_double(a[i], d);
    return d;
  }

  // resolves an object target or fails the command
  bool object_target(const std::string& written, Object*& obj) {
    // Looked up in the host's present scene, not in the reference held above. On failure `obj`
    // keeps its old value, which is why callers can preset a default before calling this.
    Target t;
    std::string err = resolve_target(host().scene(), written, t);
    if (!err.empty()) return fail(err);
    if (!t.object) return fail(written + " is not an object");
    obj = t.object;
    return true;
  }
  // Problems are handed back in `err` and do not fail the command. That lets `until` keep polling
  // for a target or property that cannot be read yet, while `expect` turns the same message into a
  // failure.
  bool read(const Check& ch, std::string& value, std::string& err) {
    Target t;
    err = resolve_target(host().scene(), ch.target, t);
    if (!err.empty()) return false;
    auto v = read_property(t, ch.prop, host().quit_requested(), err);
    if (!v) return false;
    value = *v;
    return true;
  }
  // evaluates a comparison; `why` says why it does not hold
  bool holds(const Check& ch, std::string& why) {
    // A value that cannot be read satisfies no comparison, not even !=, so a misspelt target does
    // not pass as "different".
    std::string v;
    if (!read(ch, v, why)) return false;
    bool ok = false;
    if (ch.op == "=") {
      // Equality compares text exactly: "1" and "1.0" are different here, though >= would treat
      // them as the same number.
      ok = v == ch.value;
    } else if (ch.op == "!=") {
      ok = v != ch.value;
    } else {
      // Both sides become numbers, so "10" > "9" holds, which a comparison of texts would deny.
      // The result for y needs no test because parse_check refused other words.
      double x = 0, y = 0;
      parse_double(ch.value, y);
      if (!parse_double(v, x)) {
        why = ch.target + (ch.prop.empty() ? "" : " " + ch.prop) + " is " + quote(v) + ", not a number";
        return false;
      }
      ok = ch.op == "<" ? x < y : ch.op == ">" ? x > y : ch.op == "<=" ? x <= y : x >= y;
    }
    if (!ok) why = "it is " + quote(v);
    return ok;
  }
  // top-left pixel coordinates for the raw pointer
  void push(PointerEvent::Kind k, int id, Vec2 bottom_left) {
    // Targets are measured from the bottom left, pointer events from the top left, so y is turned
    // over: on a screen 720 high, y = 100 is sent as 620.
    Scene& s = host().scene();
    s.push_pointer(PointerEvent{k, id, bottom_left.x, s.screen_size().y - bottom_left.y});
  }
  // a press at `at` reaches `o` (or a child): the same test for tap, hold, drag and wheel
  // (hold, drag and wheel on a screen may land on nothing: that is the 3D world behind it)
  bool lands_on(Object& o, Vec2 at) {
    const std::string& cmd = c.name;
    // The right and top limits are exclusive: on a screen 1280 wide, x = 1279.5 is still inside
    // and x = 1280 is off it.
    Vec2 size = scene.screen_size();
    if (at.x < 0 || at.y < 0 || at.x >= size.x || at.y >= size.y)
      return fail(cmd + " " + a[0] + ": its centre " + format_vec(&at.x, 2) + " lies off the screen");
    Component* hit = scene.ui_hit(at);
    if (o.is_ui()) {
      if (!hit && cmd == "tap") return fail(cmd + " " + a[0] + " hit nothing at " + format_vec(&at.x, 2));
      if (!hit) return true;
      if (!o.is_ancestor_of(&hit->object())) return fail(cmd + " " + a[0] + " hit " + hit->object().path() + " instead");
    } else if (hit) {
      // The target is part of the 3D world here, so a UI component hit at this point would take
      // the press before the target could.
      return fail(cmd + " " + a[0] + " hit " + hit->object().path() + " in front of it");
    }
    return true;
  }
  // Fails for an inactive object before asking for its centre, so the script is told about the
  // real cause and not about a missing screen point.
  bool centre_of(Object& o, Vec2& at) {
    if (!o.active_in_scene()) return fail(a[0] + " is not active");
    auto p = target_center(host().scene(), o);
    if (!p) return fail(a[0] + " has no point on screen");
    at = *p;
    return true;
  }
  // where a press on the target a[0] goes: found, on screen, and not covered by another object
  bool press_point(Vec2& at) {
    Object* o = nullptr;
    // The order matters: each step uses the result of the one before, and the first to fail ends
    // the chain with its own message recorded.
    return object_target(a[0], o) && centre_of(*o, at) && lands_on(*o, at);
  }
  // the control a[0] is or holds, ready for a script's hand; null when it failed the command
  template <class T>
  T* control(const char* kind) {
    // The tests run from general to particular, so the message names the first obstacle: no such
    // control, then not active, then not interactable. The caller only has to return x.code() on
    // null.
    Object* o = nullptr;
    if (!object_target(a[0], o)) return nullptr;
    T* w = widget_at<T>(*o);
    if (!w) return fail(a[0] + " is not " + kind), nullptr;
    if (!w->active_and_enabled()) return fail(a[0] + " is not active"), nullptr;
    if (!w->interactable) return fail(a[0] + " is not interactable"), nullptr;
    return w;
  }
  // `UIcontroller:`, the router of screens and banners
  Object* router() {
    // Found by name on each call and not kept, so a scene rebuilt between two commands leaves no
    // stale pointer behind.
    Target t;
    std::string err = resolve_target(scene, "UIcontroller:", t);
    if (!err.empty()) return fail(err), nullptr;
    if (!t.object) return fail("UIcontroller: is not an object"), nullptr;
    return t.object;
  }
};

namespace {

using Problem = std::optional<std::string>;

// One row a command: its forms as the README's table writes them (alternatives apart by " | ",
// optional words in brackets; the number of words it takes comes from them), whether it is what a
// person at the prop does (that stops the exhibition loop; a cue's lines do not), the check of its
// words before anything runs, and what it does.
struct ScriptCommand {
  const char* name;
  const char* forms;
  bool visitor_input;
  Problem (*check)(const ArgCheck&);  // null: the number of words is all there is to check
  // Returns the exit code: 0 lets the script go on, and another value ends Runner::run with that
  // code. Inside a cue the cue's on_error setting decides instead.
  int (*run)(CommandCall&);
};

// Stands in for a null check, so check_args can call through one expression in both cases.
Problem no_check(const ArgCheck&) { return std::nullopt; }

int run_comparison(CommandCall& x, bool wait) {
  Check ch;
  size_t used = 0;
  // Cannot fail here, because the row's check accepted the same words when the script was loaded.
  parse_check(x.a, ch, used);
  std::string why;
  if (!wait) {
    if (!x.holds(ch, why)) return x.failed("expect " + ch.describe() + ": " + why);
    return 0;
  }
  // In `until T = 5 within 3` there are five words after the name and used is 3, so used + 2
  // matches the count and word 4 holds the seconds. Without `within` the limit is 60 seconds.
  double within = used + 2 == x.a.size() ? x.num(used + 1) : 60.0;
  long limit = x.frames_for(within);
  for (long i = 0;; ++i) {
    // Tested before each frame and once more after the last one, so `within 0` still gets one
    // test. A stopped runner ends the wait without a failure, since no further frames would run
    // and the condition could not change.
    if (x.holds(ch, why) || x.stopped()) return 0;
    if (i >= limit) break;
    x.frames(1);
  }
  return x.failed("until " + ch.describe() + " did not hold within " + format_float(within) + " s: " + why);
}

int run_text(CommandCall& x, bool composing) {
  // The cast gives null both when nothing has the focus and when the focused component is of
  // another type, so one test covers the two.
  auto* f = dynamic_cast<InputField*>(x.scene.focused());
  if (!f || !f->active_and_enabled()) return x.failed("no input field has the keyboard focus");
  if (composing)
    x.scene.push_composition(x.a[0]);
  else
    x.scene.push_text(x.a[0]);
  x.frames(1);
  return x.code();
}

int run_text_shown(CommandCall& x, bool shown) {
  // A match needs the complete text to be equal, not just a part of it, and text_visible to agree.
  // A hidden text with the same words therefore neither satisfies expect-text nor fails
  // expect-no-text.
  std::vector<Text*> texts;
  collect_texts(x.scene.root(), texts);
  const Text* found = nullptr;
  for (const Text* t : texts)
    if (t->text == x.a[0] && text_visible(*t)) {
      found = t;
      break;
    }
  if (shown && !found) return x.failed("no drawn text shows " + quote(x.a[0]));
  if (!shown && found) return x.failed(found->object().path() + " shows " + quote(x.a[0]));
  return x.code();
}

Problem on_set_name(const std::string& said, const std::string& name) {
  if (auto e = check_on_set_name(name)) return said + " " + quote(name) + ": " + *e;
  return std::nullopt;
}

// Built once, on first use. The lambdas in it capture nothing, as they must to convert to the
// plain function pointers of ScriptCommand; what they need comes in through ArgCheck or
// CommandCall.
const std::vector<ScriptCommand>& command_table() {
  static const std::vector<ScriptCommand> table = {
      {"wait", "wait SECONDS", false, [](const ArgCheck& x) { return x.seconds(0); },
       [](CommandCall& x) {
         // Seconds become a whole number of frames, so `wait 0` runs none. The runner's own code
         // is returned instead of a plain 0, so a code set while the frames ran is passed on.
         x.frames(x.frames_for(x.num(0)));
         return x.code();
       }},
      {"frame", "frame [N]", false,
       [](const ArgCheck& x) -> Problem {
         long n = 0;
         if (!x.a.empty() && (!parse_long(x.a[0], n) || n < 0 || n > kMaxScriptFrames))
           return "N must be a whole number of frames from 0 to " + std::to_string(kMaxScriptFrames) + ", not " +
                  quote(x.a[0]);
         return std::nullopt;
       },
       [](CommandCall& x) {
         long n = 1;
         // n is preset to 1, the count for a bare `frame`; the parse replaces it when a word is
         // given, and `frame 0` is allowed.
         if (!x.a.empty()) parse_long(x.a[0], n);
         x.frames(n);
         return x.code();
       }},
      {"until", "until T [PROP] OP VALUE [within SECONDS]", false,
       [](const ArgCheck& x) -> Problem {
         size_t used = 0;
         if (auto e = x.check(used)) return e;
         if (used == x.a.size()) return std::nullopt;
         // After the comparison exactly two words may follow, the first being `within`. The arity
         // alone cannot tell this, because one stray word would also lie between its minimum and
         // maximum.
         if (x.a.size() != used + 2 || x.a[used] != "within") return x.usage_error();
         return x.seconds(used + 1);
       },
       [](CommandCall& x) { return run_comparison(x, true); }},
      {"screen", "screen N", false,
       [](const ArgCheck& x) -> Problem {
         long n = 0;
         // long may be wider than 32 bits, so the range is tested as well; otherwise the cast to
         // int in the run function could change the index.
         if (!parse_long(x.a[0], n) || n < INT32_MIN || n > INT32_MAX)
           return "N must be a screen index (a whole number within 32 bits), not " + quote(x.a[0]);
         return std::nullopt;
       },
       [](CommandCall& x) {
         Object* router = x.router();
         if (!router) return x.code();
         long n = 0;
         parse_long(x.a[0], n);
         if (!router->send_upwards("ChangeUI", static_cast<int>(n))) return x.failed("the router does not handle ChangeUI");
         return x.code();
       }},
      {"tap", "tap T", true, nullptr,
       [](CommandCall& x) {
         Vec2 at;
         if (!x.press_point(at)) return x.code();
         // Press and release are pushed with a frame between them, so the scene steps once while
         // the pointer is down. The frame after the release lets its effects happen before the
         // next command looks at the scene.
         x.push(PointerEvent::Kind::Down, 0, at);
         x.frames(1);
         x.push(PointerEvent::Kind::Up, 0, at);
         x.frames(1);
         return x.code();
       }},
      {"hold", "hold T SECONDS", true, [](const ArgCheck& x) { return x.seconds(1); },
       [](CommandCall& x) {
         Vec2 at;
         if (!x.press_point(at)) return x.code();
         x.push(PointerEvent::Kind::Down, 0, at);
         // At least one frame passes between press and release, so `hold T 0` acts like a tap.
         x.frames(std::max(1L, x.frames_for(x.num(1))));
         x.push(PointerEvent::Kind::Up, 0, at);
         x.frames(1);
         return x.code();
       }},
      {"drag", "drag T DX DY [SECONDS]", true,
       [](const ArgCheck& x) -> Problem {
         if (auto e = x.pixels(1, "DX", false)) return e;
         if (auto e = x.pixels(2, "DY", false)) return e;
         if (x.a.size() == 4) return x.seconds(3);
         return std::nullopt;
       },
       [](CommandCall& x) {
         Vec2 at;
         if (!x.press_point(at)) return x.code();
         x.push(PointerEvent::Kind::Down, 0, at);
         x.frames(1);
         // DX, DY in screen pixels as the pointer reports them: y grows downwards
         Vec2 d(static_cast<float>(x.num(1)), -static_cast<float>(x.num(2)));
         // Without SECONDS the drag takes 0.2 s, which is 6 frames at 30 fps. The minimum of 1
         // also keeps the division below from dividing by zero.
         long n = std::max(1L, x.frames_for(x.a.size() == 4 ? x.num(3) : 0.2));
         for (long k = 1; k <= n; ++k) {
           // Each position is worked out from the start point and not added to the last one, so
           // rounding does not build up. With DX = 100 and n = 4 the offsets are 25, 50, 75 and
           // 100.
           x.push(PointerEvent::Kind::Move, 0, at + d * (static_cast<float>(k) / static_cast<float>(n)));
           x.frames(1);
         }
         x.push(PointerEvent::Kind::Up, 0, at + d);
         x.frames(1);
         return x.code();
       }},
      {"wheel", "wheel T STEPS", true, [](const ArgCheck& x) { return x.number(1, "STEPS", -1000, 1000); },
       [](CommandCall& x) {
         Vec2 at;
         if (!x.press_point(at)) return x.code();
         // The pointer is moved over the target first, because push_wheel carries only the steps
         // and no position.
         x.push(PointerEvent::Kind::Move, 0, at);
         x.scene.push_wheel(static_cast<float>(x.num(1)));
         x.frames(1);
         return x.code();
       }},
      {"pointer", "pointer down|move|up X Y", true,
       [](const ArgCheck& x) -> Problem {
         const std::string& kind = x.a[0];
         if (kind != "down" && kind != "move" && kind != "up")
           return "pointer wants down, move or up, not " + quote(kind);
         if (auto e = x.pixels(1, "X", false)) return e;
         return x.pixels(2, "Y", false);
       },
       [](CommandCall& x) {
         auto kind = x.a[0] == "down"   ? PointerEvent::Kind::Down
                     : x.a[0] == "move" ? PointerEvent::Kind::Move
                                        : PointerEvent::Kind::Up;
         // X and Y go through as written, in the pointer's own top-left pixels. Unlike tap, this
         // neither turns y over nor tests what lies at the point, so a script can press anywhere.
         x.scene.push_pointer(PointerEvent{kind, 0, static_cast<float>(x.num(1)), static_cast<float>(x.num(2))});
         x.frames(1);
         return x.code();
       }},
      {"pinch", "pinch X Y D0 D1 SECONDS", true,
       [](const ArgCheck& x) -> Problem {
         if (auto e = x.pixels(0, "X", false)) return e;
         if (auto e = x.pixels(1, "Y", false)) return e;
         if (auto e = x.pixels(2, "D0", true)) return e;
         if (auto e = x.pixels(3, "D1", true)) return e;
         return x.seconds(4);
       },
       [](CommandCall& x) {
         float px = static_cast<float>(x.num(0)), py = static_cast<float>(x.num(1));
         float d0 = static_cast<float>(x.num(2)), d1 = static_cast<float>(x.num(3));
         // D is the distance between two fingers on a level line centred on X: with X = 200 and D
         // = 100, pointer 0 is at 150 and pointer 1 at 250. The two ids must stay the same from
         // Down to Up so that they count as the same fingers.
         auto both = [&](PointerEvent::Kind k, float d) {
           x.scene.push_pointer(PointerEvent{k, 0, px - d * 0.5f, py});
           x.scene.push_pointer(PointerEvent{k, 1, px + d * 0.5f, py});
         };
         both(PointerEvent::Kind::Down, d0);
         x.frames(1);
         long n = std::max(1L, x.frames_for(x.num(4)));
         for (long k = 1; k <= n; ++k) {
           // The gap changes in equal steps from D0 and reaches D1 on the last frame, so the
           // release below happens without a jump.
           both(PointerEvent::Kind::Move, d0 + (d1 - d0) * static_cast<float>(k) / static_cast<float>(n));
           x.frames(1);
         }
         both(PointerEvent::Kind::Up, d1);
         x.frames(1);
         return x.code();
       }},
      {"type", "type T TEXT", true, nullptr,
       [](CommandCall& x) {
         auto* f = x.control<InputField>("an input field");
         if (!f) return x.code();
         // as typing over the whole text would: filtered, and told when the limit cuts it; the
         // script's own text, never a prepared one
         auto filter = std::exchange(InputField::typing_filter, nullptr);
         auto deleted = std::exchange(InputField::typing_deleted, nullptr);
         // With the whole text selected, typing replaces it. An empty TEXT has nothing to type, so
         // the backspace removes the selection instead.
         f->select_all();
         if (x.a[1].empty())
           f->backspace();
         else
           f->type_text(x.a[1]);
         // The hooks are shared by all input fields; left empty, they would switch prepared typing
         // off for the rest of the run.
         InputField::typing_filter = std::move(filter);
         InputField::typing_deleted = std::move(deleted);
         f->finish_edit();
         return x.code();
       }},
      {"key", "key NAME", true,
       [](const ArgCheck& x) -> Problem {
         if (parse_key_name(x.a[0])) return std::nullopt;
         return "unknown key " + quote(x.a[0]) +
                " (esc, enter, tab, backspace, delete, left, right, up, down, home, end, page-up, "
                "page-down, 0-9, a, c, v, x, q, with ctrl+ or shift+ before it)";
       },
       [](CommandCall& x) {
         // Dereferenced without a test because the check above has already accepted the same name.
         x.scene.push_key(*parse_key_name(x.a[0]));
         x.frames(1);
         return x.code();
       }},
      {"text", "text TEXT", true, nullptr, [](CommandCall& x) { return run_text(x, false); }},
      {"compose", "compose TEXT", true, nullptr, [](CommandCall& x) { return run_text(x, true); }},
      {"slide", "slide T VALUE", true,
       [](const ArgCheck& x) { return x.number(1, "VALUE", -kMaxScriptPixels, kMaxScriptPixels); },
       [](CommandCall& x) {
         // When the target is no usable slider, control has recorded the failure and x.code()
         // returns it, so no else branch is needed.
         if (auto* s = x.control<Slider>("a slider")) s->set_value(static_cast<float>(x.num(1)));
         return x.code();
       }},
      {"pick", "pick PATH|cancel", false,
       [](const ArgCheck& x) { return x.filled(0, "pick wants a file path or cancel"); },
       [](CommandCall& x) {
         if (x.a[0] == "cancel") {
           x.host().picker().answer(std::nullopt);
         } else {
           std::error_code ec;
           // A relative path is taken from the current folder, and "a/../b.png" is shortened to
           // "b.png" by its text alone. Whether the file exists is not tested; if the path cannot
           // be made absolute, the word goes on as written.
           auto p = std::filesystem::absolute(x.a[0], ec);
           x.host().picker().answer(ec ? x.a[0] : p.lexically_normal().string());
         }
         return x.code();
       }},
      {"device", "device NAME VALUE", false,
       [](const ArgCheck& x) -> Problem {
         std::string err = ScriptedDevice::check(x.a[0], x.a[1]);
         if (!err.empty()) return err;
         return std::nullopt;
       },
       [](CommandCall& x) {
         std::string err = x.host().set_device(x.a[0], x.a[1]);
         // Exit code 2, which an unknown command also gives, sets this apart from an ordinary
         // failed command with code 1.
         if (!err.empty()) return x.failed(err, 2);
         return x.code();
       }},
      {"get", "get T [PROP]", false, nullptr,
       [](CommandCall& x) {
         Target t;
         std::string err = resolve_target(x.scene, x.a[0], t);
         if (!err.empty()) return x.failed(err);
         auto v = read_property(t, x.a.size() > 1 ? x.a[1] : "", x.host().quit_requested(), err);
         if (!v) return x.failed(err);
         // Flushed at once, so a program reading the output through a pipe gets the answer while
         // the script is still running.
         x.out() << *v << '\n' << std::flush;
         return x.code();
       }},
      {"expect", "expect T [PROP] OP VALUE", false,
       [](const ArgCheck& x) -> Problem {
         size_t used = 0;
         if (auto e = x.check(used)) return e;
         if (used != x.a.size()) return x.usage_error();
         return std::nullopt;
       },
       [](CommandCall& x) { return run_comparison(x, false); }},
      {"expect-text", "expect-text TEXT", false, nullptr, [](CommandCall& x) { return run_text_shown(x, true); }},
      {"expect-no-text", "expect-no-text TEXT", false, nullptr,
       [](CommandCall& x) { return run_text_shown(x, false); }},
      {"expect-ink-inside", "expect-ink-inside T", false, nullptr,
       [](CommandCall& x) {
         // drawn pixels: each text at or below T keeps its ink inside its own rect
         Object* o = nullptr;
         if (!x.object_target(x.a[0], o)) return x.code();
         Vec2 size = x.scene.screen_size();
         std::string why = texts_ink_outside(x.scene, *o, static_cast<int>(size.x), static_cast<int>(size.y));
         if (!why.empty()) return x.failed(why);
         return x.code();
       }},
      {"expect-no-overlap", "expect-no-overlap [T]", false, nullptr,
       [](CommandCall& x) {
         // The canvas is the default, and with it texts_overlapping also looks at the markers of
         // the 3D view, which it skips for a smaller target.
         Object* o = &x.scene.canvas();
         if (!x.a.empty() && !x.object_target(x.a[0], o)) return x.code();
         std::string why = texts_overlapping(x.scene, *o);
         if (!why.empty()) return x.failed("texts overlap: " + why);
         return x.code();
       }},
      {"pref-set", "pref-set KEY text|int|float VALUE", false,
       [](const ArgCheck& x) -> Problem {
         const auto& a = x.a;
         if (a[0].empty()) return "KEY must not be empty";
         if (a[1] == "int") {
           long n = 0;
           // The word is judged by the type named before it, so `pref-set k int 1.5` is refused
           // while loading, but the same value passes as float or text.
           if (!parse_long(a[2], n) || n < INT32_MIN || n > INT32_MAX)
             return "VALUE must be a 32-bit whole number, not " + quote(a[2]);
         } else if (a[1] == "float") {
           // the store keeps 32-bit floats: a value beyond them would be stored as infinity
           return x.number(2, "VALUE", -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
         } else if (a[1] != "text") {
           return "type must be text, int or float, not " + quote(a[1]);
         }
         return std::nullopt;
       },
       [](CommandCall& x) {
         const auto& a = x.a;
         Store& st = x.host().store();
         if (a[1] == "text") {
           st.set_str(a[0], a[2]);
         } else if (a[1] == "int") {
           long n = 0;
           parse_long(a[2], n);
           // The narrowing is exact, because the check has limited the value to 32 bits.
           st.set_int(a[0], static_cast<int32_t>(n));
         } else {
           st.set_float(a[0], static_cast<float>(x.num(2)));
         }
         return x.code();
       }},
      {"pref-del", "pref-del KEY", false,
       [](const ArgCheck& x) { return x.filled(0, "KEY must not be empty"); },
       [](CommandCall& x) {
         x.host().store().del(x.a[0]);
         return x.code();
       }},
      {"prefs", "prefs", false, nullptr,
       [](CommandCall& x) {
         x.out() << prefs_json(x.host().store()) << '\n' << std::flush;
         return x.code();
       }},
      {"dump", "dump [T]", false, nullptr,
       [](CommandCall& x) {
         Object* o = &x.scene.root();
         if (!x.a.empty() && !x.object_target(x.a[0], o)) return x.code();
         x.out() << dump_json(*o) << '\n' << std::flush;
         return x.code();
       }},
      {"shot", "shot FILE", false,
       [](const ArgCheck& x) { return x.filled(0, "shot wants a file name"); },
       [](CommandCall& x) {
         // the suite plays the screenshot tours to check every state they reach for overlaps
         static const char* check = std::getenv("QZ_SHOT_OVERLAP");
         // The variable is read once per process. Unset or empty, it changes nothing; with "only"
         // the overlap check replaces the picture, and with another value both are done, the check
         // first.
         if (check && *check) {
           std::string why = texts_overlapping(x.scene, x.scene.canvas());
           if (!why.empty()) return x.failed("texts overlap in " + x.a[0] + ": " + why);
           if (std::string(check) == "only") return x.code();
         }
         Vec2 size = x.scene.screen_size();
         std::string why;
         if (!render_scene_to_png(x.scene, static_cast<int>(size.x), static_cast<int>(size.y), x.a[0], &why))
           return x.failed("shot could not write " + x.a[0] + " (" + why + ")");
         return x.code();
       }},
      {"restart", "restart", false, nullptr,
       [](CommandCall& x) {
         // After this x.scene may refer to a scene that is gone, so nothing below may use it. The
         // next command gets the new scene from exec.
         x.host().restart();
         return x.code();
       }},
      {"quit", "quit", false, nullptr,
       [](CommandCall& x) {
         // what the app's quit button does; the window face then closes
         if (DeviceFacts* d = x.scene.services().device) d->request_quit();
         return x.code();
       }},
      {"send", "send T MESSAGE [ARG]", false, nullptr,
       [](CommandCall& x) {
         Object* o = nullptr;
         if (!x.object_target(x.a[0], o)) return x.code();
         // Without a third word the message carries an empty argument. Otherwise parse_arg picks
         // int, float or text from the way the word is written.
         MsgArg arg = x.a.size() > 2 ? parse_arg(x.a[2]) : MsgArg{};
         // A message that nobody takes is logged and the command still succeeds, unlike `screen`,
         // which fails when ChangeUI finds no receiver.
         if (!o->send_upwards(x.a[1], arg)) log_line("line " + std::to_string(x.c.line) + ": no receiver for " + x.a[1]);
         return x.code();
       }},
      {"call", "call T METHOD", false, nullptr,
       [](CommandCall& x) {
         const auto& a = x.a;
         Object* o = nullptr;
         if (!x.object_target(a[0], o)) return x.code();
         // Tested while running and not while loading, so a script with another method name loads
         // and fails only on reaching this line.
         if (a[1] != "click") return x.failed("unknown method " + quote(a[1]) + " (known: click)");
         if (auto* b = o->get<Button>()) {
           if (!b->active_and_enabled()) return x.failed(a[0] + " is not active");
           if (!b->interactable) return x.failed(a[0] + " is not interactable");
           // Clicks the component directly, with no pointer and no hit test: a button covered by
           // another object can be clicked this way, while `tap` would report what is in front of
           // it.
           b->click();
         } else if (auto* t = o->get<Toggle>()) {
           if (!t->active_and_enabled()) return x.failed(a[0] + " is not active");
           if (!t->interactable) return x.failed(a[0] + " is not interactable");
           t->on_click(Component::Pointer{});
         } else {
           return x.failed(a[0] + " is not a button or toggle");
         }
         return x.code();
       }},
      {"alert", "alert TEXT", false,
       [](const ArgCheck& x) { return x.filled(0, "alert wants a text"); },
       [](CommandCall& x) {
         // If the router is missing, x.router() has already failed the command and x.code()
         // carries that out. Whether something received the Alert is not tested.
         if (Object* router = x.router()) router->send_upwards("Alert", x.a[0]);
         return x.code();
       }},
      {"cue", "cue NAME", false, [](const ArgCheck& x) { return on_set_name("cue", x.a[0]); },
       [](CommandCall& x) {
         OnSet& os = x.host().on_set();
         // A missing sheet and an unknown name both give null here; the message below tells them
         // apart.
         const Cue* cue = os.sheet() ? os.sheet()->find(x.a[0]) : nullptr;
         if (!cue)
           return x.failed(os.sheet() ? "no cue " + quote(x.a[0]) + " in " + os.sheet_path()
                                      : "no cue sheet is loaded (--cues FILE)");
         Cue copy = *cue;  // a take in its lines may not touch the sheet, but stay safe
         auto t0 = std::chrono::steady_clock::now();
         OnSetResult r = x.r.run_cue(copy);
         // The time is noted before the result is looked at, so a cue that failed is recorded too.
         // It is real time in milliseconds and includes the frames that the cue's own commands
         // ran.
         os.note_cue(copy.name,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
         if (!r.ok) return x.failed(r.message);
         return x.code();
       }},
      {"take", "take NAME | take save NAME", false,
       [](const ArgCheck& x) -> Problem {
         // A single word is judged as the name of a take to restore; only with two words must the
         // first be `save`.
         if (x.a.size() == 1) return on_set_name("take", x.a[0]);
         if (x.a[0] != "save") return x.usage_error();
         return on_set_name("take save", x.a[1]);
       },
       [](CommandCall& x) {
         OnSet& os = x.host().on_set();
         OnSetResult r = x.a.size() == 2 ? os.take_save(x.a[1]) : os.take_restore(x.a[0]);
         if (!r.ok) return x.failed(r.message);
         return x.code();
       }},
      {"prepare", "prepare TEXT", false, nullptr,
       [](CommandCall& x) {
         x.host().on_set().prepare_typing(x.a[0]);
         return x.code();
       }},
  };
  return table;
}

// The number of words a command takes, from its forms: the fewest any form needs and the most
// any form allows.
struct Arity {
  // The starting values are the wrong way round on purpose, so the first form replaces both
  // through min and max.
  size_t min = SIZE_MAX, max = 0;
};

std::vector<std::string> forms_of(const std::string& forms) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    // The bar counts as a separator only with a space on each side, so `pointer down|move|up X Y`
    // remains one form of three words after the name. The 3 added below is the length of " | ".
    size_t bar = forms.find(" | ", at);
    out.push_back(forms.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) return out;
    at = bar + 3;
  }
}

// For "until T [PROP] OP VALUE [within SECONDS]" the needed words are T, OP and VALUE, and the two
// brackets add one and two more, giving 3 to 6. "take NAME | take save NAME" gives 1 to 2.
// Changing a form in the table therefore changes what the command accepts.
Arity arity_of(const std::string& forms) {
  Arity ar;
  for (const std::string& form : forms_of(forms)) {
    std::vector<std::string> words;
    split_line(form, words);
    size_t needed = 0, allowed = 0;
    int depth = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      // Depth rises before a word is counted and falls after it, so both the first and the last
      // word of a bracket count as optional, and so does `[N]`, which is both at once.
      if (w.front() == '[') ++depth;
      ++allowed;
      if (depth == 0) ++needed;
      if (w.back() == ']') --depth;
    }
    ar.min = std::min(ar.min, needed);
    ar.max = std::max(ar.max, allowed);
  }
  return ar;
}

struct KnownCommand {
  // Points into the static table, which is not changed after it is built, so the pointer stays
  // valid.
  const ScriptCommand* row;
  Arity arity;
  std::string usage;
};

const KnownCommand* find_command(std::string_view name) {
  // Built on the first call and then kept. std::less<> lets a string_view be looked up without
  // making a string, and two rows of one name would leave only the later one.
  static const std::map<std::string, KnownCommand, std::less<>> known = [] {
    std::map<std::string, KnownCommand, std::less<>> m;
    for (const ScriptCommand& row : command_table()) m[row.name] = {&row, arity_of(row.forms), row.forms};
    return m;
  }();
  auto it = known.find(name);
  return it == known.end() ? nullptr : &it->second;
}

// Checks the words of one command; returns what is wrong.
Problem check_args(const Command& c) {
  const KnownCommand* k = find_command(c.name);
  if (!k) return "unknown command " + quote(c.name);
  ArgCheck x{c.args, k->usage};
  // Must come before the row's check, which reads words by index and relies on the count being
  // within the arity.
  if (c.args.size() < k->arity.min || c.args.size() > k->arity.max) return x.usage_error();
  return (k->row->check ? k->row->check : no_check)(x);
}

}  // namespace

std::vector<ScriptCommandForms> script_command_forms() {
  std::vector<ScriptCommandForms> out;
  for (const ScriptCommand& row : command_table()) out.push_back({row.name, forms_of(row.forms)});
  return out;
}


// Quotes may start in the middle of a word and keep spaces inside it: a"b c"d is the single word
// "ab cd". On an error `words` holds what was read before the open quote, so callers must not use
// it then.
std::optional<std::string> split_line(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    char c = line[i];
    // A carriage return counts as a space, so scripts with Windows line ends read the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Reached only at the start of a word, so `a#b` is an ordinary word and `a #b` ends after a.
    if (c == '#') break;
    std::string w;
    bool quoted_any = false;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        quoted_any = true;
        ++i;
        bool closed = false;
        while (i < n) {
          char q = line[i];
          if (q == '"') {
            closed = true;
            ++i;
            break;
          }
          if (q == '\\' && i + 1 < n) {
            char e = line[i + 1];
            if (e == 'n') {
              w += '\n';
              i += 2;
              continue;
            }
            if (e == '"' || e == '\\') {
              w += e;
              i += 2;
              continue;
            }
          }
          w += q;
          ++i;
        }
        if (!closed) return std::string("a quote is not closed");
      } else {
        w += line[i++];
      }
    }
    (void)quoted_any;
    // Pushed even when empty, so `type T ""` has two arguments and clears the field.
    words.push_back(std::move(w));
  }
  return std::nullopt;
}

std::optional<std::string> parse_script(const std::string& text, Script& out) {
  // Built apart and moved to `out` at the end, so a script with an error leaves the caller's old
  // one as it was.
  Script s;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so the number in a message is the one an editor shows.
    ++number;
    std::vector<std::string> words;
    if (auto e = split_line(line, words)) return "line " + std::to_string(number) + ": " + *e;
    if (words.empty()) continue;
    Command c;
    c.line = number;
    c.name = words[0];
    c.args.assign(words.begin() + 1, words.end());
    if (auto e = check_args(c)) return "line " + std::to_string(number) + ": " + *e;
    s.commands.push_back(std::move(c));
  }
  out = std::move(s);
  return std::nullopt;
}

Runner::Runner(Host& host, std::ostream& out) : host_(host), out_(out) {}

int Runner::run(const Script& script) {
  // The first command with a nonzero code ends the script. A stopped runner ends it as well, even
  // when the last command succeeded.
  for (const Command& c : script.commands) {
    int code = exec(c);
    if (code != 0 || stopped_) return code;
  }
  return 0;
}

bool Runner::fail(const Command& c, const std::string& what, int code) {
  error_ = "line " + std::to_string(c.line) + ": " + what;
  code_ = code;
  return false;
}

// Part frames round up, so a wait is not shorter than asked: 0.11 s at 30 fps is 3.3 and becomes 4
// frames. Zero seconds gives 0.
long Runner::frames_for(double seconds) const {
  double f = seconds * host_.options().fps;
  // a hair below a whole frame still counts as that frame (0.1 s at 30 fps is 3 frames)
  return static_cast<long>(std::ceil(f - 1e-6));
}

void Runner::frames(long n) {
  // stopped_ is tested before each frame, so a long wait ends soon after a stop and not at its
  // full length.
  for (long i = 0; i < n && !stopped_; ++i) {
    // between frames, as the window's and the page's loops do (a take rebuilds the scene)
    if (on_set_depth == 0) host_.on_set().pump(host_.dt());
    // Fetched anew on each round, because the pump above may have replaced the scene since the
    // last one.
    Scene& s = host_.scene();
    if (frame_hook)
      frame_hook(s, host_.dt());
    else
      s.step(host_.dt());
  }
}

OnSetResult Runner::run_cue(const Cue& cue) {
  constexpr int kMaxCueDepth = 8;
  // Cues can fire each other in a circle, which would otherwise recurse without end. The test
  // comes before the counter is raised, so a refused cue leaves it unchanged.
  if (on_set_depth > kMaxCueDepth)
    return {false, "cue " + cue.name + ": cues fire each other more than " + std::to_string(kMaxCueDepth) + " deep"};
  ++on_set_depth;
  std::vector<std::string> failures;
  for (const Command& c : cue.script.commands) {
    int code = exec(c);
    // Tested before the code, so a command cut short by a stop is not reported as a failure of the
    // cue.
    if (stopped_) break;
    if (code == 0) continue;
    // "line N: …" of the runner names the sheet's line
    std::string why = error_;
    if (why.rfind("line ", 0) == 0 && host_.on_set().sheet()) why = host_.on_set().sheet_path() + ":" + why.substr(5);
    failures.push_back("cue " + cue.name + ": " + why);
    log_warn("on set: " + failures.back());
    // With other settings the remaining commands still run, and the failures gathered so far are
    // reported together at the end.
    if (cue.on_error == OnError::Stop) break;
  }
  // Both breaks above lead here, so the counter returns to its former value. If it stayed raised,
  // frames would stop pumping and visitor input would no longer be reported.
  --on_set_depth;
  OnSetResult r;
  r.ok = failures.empty();
  if (r.ok) r.message = "cue \"" + cue.name + "\" done";
  // Failures are joined with "; " in the order they happened. The "done" message was set only when
  // there are none, so the two do not mix.
  for (size_t i = 0; i < failures.size(); ++i) r.message += (i ? "; " : "") + failures[i];
  return r;
}

int Runner::exec(const Command& c) {
  // Cleared for each command, so an earlier failure in a cue that carries on does not make the
  // next command look failed. error_ is not cleared and has meaning only beside a nonzero code.
  code_ = 0;
  const KnownCommand* k = find_command(c.name);
  // Scripts from parse_script have known names already, so this is for commands that came another
  // way.
  if (!k) return fail(c, "unknown command " + quote(c.name), 2), code_;
  if (on_set_depth == 0 && k->row->visitor_input) host_.on_set().user_input();
  // a script sees the whole scene, whatever a lazy build has not built yet
  build_pending_screens(host_.scene());
  // Takes the scene after the pending screens are built, so the command's targets can be found on
  // them.
  CommandCall call{*this, c, c.args, host_.scene()};
  return k->row->run(call);
}

}  // namespace qz
