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
#include "engine/core/input.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/store/store.hpp"
#include "engine/text/numbers.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

bool parse_double(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  auto [p, ec] = float_from_chars(b, e, out);
  return ec == std::errc() && p == e && std::isfinite(out);
}

bool parse_long(const std::string& s, long& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// A bound as a script would write it.
std::string bound_text(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return format_float(static_cast<float>(v));
}

bool is_op(const std::string& s) {
  return s == "=" || s == "!=" || s == "<" || s == ">" || s == "<=" || s == ">=";
}
bool numeric_op(const std::string& s) { return s != "=" && s != "!="; }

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
  if (numeric_op(c.op) && !parse_double(c.value, d))
    return c.op + " compares numbers, and " + quote(c.value) + " is not one";
  used = i + 2;
  return std::nullopt;
}


struct Arity {
  size_t min, max;
  const char* usage;
};

const std::map<std::string, Arity>& commands() {
  static const std::map<std::string, Arity> m = {
      {"wait", {1, 1, "wait SECONDS"}},
      {"frame", {0, 1, "frame [N]"}},
      {"until", {3, 6, "until T [PROP] OP VALUE [within SECONDS]"}},
      {"screen", {1, 1, "screen N"}},
      {"tap", {1, 1, "tap T"}},
      {"hold", {2, 2, "hold T SECONDS"}},
      {"drag", {3, 4, "drag T DX DY [SECONDS]"}},
      {"wheel", {2, 2, "wheel T STEPS"}},
      {"pointer", {3, 3, "pointer down|move|up X Y"}},
      {"pinch", {5, 5, "pinch X Y D0 D1 SECONDS"}},
      {"type", {2, 2, "type T TEXT"}},
      {"key", {1, 1, "key NAME"}},
      {"text", {1, 1, "text TEXT"}},
      {"compose", {1, 1, "compose TEXT"}},
      {"slide", {2, 2, "slide T VALUE"}},
      {"pick", {1, 1, "pick PATH|cancel"}},
      {"device", {2, 2, "device NAME VALUE"}},
      {"get", {1, 2, "get T [PROP]"}},
      {"expect", {3, 4, "expect T [PROP] OP VALUE"}},
      {"expect-text", {1, 1, "expect-text TEXT"}},
      {"expect-no-text", {1, 1, "expect-no-text TEXT"}},
      {"expect-ink-inside", {1, 1, "expect-ink-inside T"}},
      {"expect-no-overlap", {0, 1, "expect-no-overlap [T]"}},
      {"pref-set", {3, 3, "pref-set KEY text|int|float VALUE"}},
      {"pref-del", {1, 1, "pref-del KEY"}},
      {"prefs", {0, 0, "prefs"}},
      {"dump", {0, 1, "dump [T]"}},
      {"shot", {1, 1, "shot FILE"}},
      {"restart", {0, 0, "restart"}},
      {"quit", {0, 0, "quit"}},
      {"send", {2, 3, "send T MESSAGE [ARG]"}},
      {"call", {2, 2, "call T METHOD"}},
      {"alert", {1, 1, "alert TEXT"}},
      {"cue", {1, 1, "cue NAME"}},
      {"take", {1, 2, "take NAME | take save NAME"}},
      {"prepare", {1, 1, "prepare TEXT"}},
  };
  return m;
}

// Checks the words of one command; returns what is wrong.
std::optional<std::string> check_args(const Command& c) {
  auto it = commands().find(c.name);
  if (it == commands().end()) return "unknown command " + quote(c.name);
  const Arity& ar = it->second;
  const auto& a = c.args;
  if (a.size() < ar.min || a.size() > ar.max) return std::string("usage: ") + ar.usage;
  double d = 0;
  long n = 0;
  // Every number is bounded here, so that running a script never converts out of range nor
  // runs for ever: times within a day of game time, pixels within a million, indices within int.
  auto number = [&](size_t i, const char* what, double lo, double hi) -> std::optional<std::string> {
    if (!parse_double(a[i], d)) return std::string(what) + " must be a number, not " + quote(a[i]);
    if (d < lo || d > hi)
      return std::string(what) + " must lie within " + bound_text(lo) + " and " + bound_text(hi) + ", not " +
             quote(a[i]);
    return std::nullopt;
  };
  auto seconds = [&](size_t i) { return number(i, "SECONDS", 0, kMaxScriptSeconds); };
  auto pixels = [&](size_t i, const char* what, bool non_negative) {
    return number(i, what, non_negative ? 0 : -kMaxScriptPixels, kMaxScriptPixels);
  };
  const std::string& cmd = c.name;
  if (cmd == "wait") return seconds(0);
  if (cmd == "frame" && !a.empty() && (!parse_long(a[0], n) || n < 0 || n > kMaxScriptFrames))
    return "N must be a whole number of frames from 0 to " + std::to_string(kMaxScriptFrames) + ", not " +
           quote(a[0]);
  if (cmd == "until") {
    Check ch;
    size_t used = 0;
    if (auto e = parse_check(a, ch, used)) return std::string(*e) + "; usage: " + ar.usage;
    if (used == a.size()) return std::nullopt;
    if (a.size() != used + 2 || a[used] != "within") return std::string("usage: ") + ar.usage;
    return seconds(used + 1);
  }
  if (cmd == "expect") {
    Check ch;
    size_t used = 0;
    if (auto e = parse_check(a, ch, used)) return std::string(*e) + "; usage: " + ar.usage;
    if (used != a.size()) return std::string("usage: ") + ar.usage;
  }
  if (cmd == "screen" && (!parse_long(a[0], n) || n < INT32_MIN || n > INT32_MAX))
    return "N must be a screen index (a whole number within 32 bits), not " + quote(a[0]);
  if (cmd == "hold") return seconds(1);
  if (cmd == "wheel") return number(1, "STEPS", -1000, 1000);
  if (cmd == "drag") {
    if (auto e = pixels(1, "DX", false)) return e;
    if (auto e = pixels(2, "DY", false)) return e;
    if (a.size() == 4) return seconds(3);
  }
  if (cmd == "pointer") {
    if (a[0] != "down" && a[0] != "move" && a[0] != "up")
      return "pointer wants down, move or up, not " + quote(a[0]);
    if (auto e = pixels(1, "X", false)) return e;
    return pixels(2, "Y", false);
  }
  if (cmd == "pinch") {
    if (auto e = pixels(0, "X", false)) return e;
    if (auto e = pixels(1, "Y", false)) return e;
    if (auto e = pixels(2, "D0", true)) return e;
    if (auto e = pixels(3, "D1", true)) return e;
    return seconds(4);
  }
  if (cmd == "slide") return number(1, "VALUE", -kMaxScriptPixels, kMaxScriptPixels);
  if (cmd == "key" && !parse_key_name(a[0]))
    return "unknown key " + quote(a[0]) +
           " (esc, enter, tab, backspace, delete, left, right, up, down, home, end, page-up, "
           "page-down, 0-9, a, c, v, x, q, with ctrl+ or shift+ before it)";
  if (cmd == "pick" && a[0].empty()) return "pick wants a file path or cancel";
  if (cmd == "device") {
    std::string err = ScriptedDevice::check(a[0], a[1]);
    if (!err.empty()) return err;
  }
  if (cmd == "pref-set") {
    if (a[0].empty()) return "KEY must not be empty";
    if (a[1] == "int") {
      if (!parse_long(a[2], n) || n < INT32_MIN || n > INT32_MAX)
        return "VALUE must be a 32-bit whole number, not " + quote(a[2]);
    } else if (a[1] == "float") {
      // the store keeps 32-bit floats: a value beyond them would be stored as infinity
      return number(2, "VALUE", -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    } else if (a[1] != "text") {
      return "type must be text, int or float, not " + quote(a[1]);
    }
  }
  if (cmd == "pref-del" && a[0].empty()) return "KEY must not be empty";
  if (cmd == "shot" && a[0].empty()) return "shot wants a file name";
  if (cmd == "cue" || (cmd == "take" && a.size() == 1)) {
    if (auto e = check_on_set_name(a[0])) return cmd + " " + quote(a[0]) + ": " + *e;
  }
  if (cmd == "take" && a.size() == 2) {
    if (a[0] != "save") return std::string("usage: ") + ar.usage;
    if (auto e = check_on_set_name(a[1])) return "take save " + quote(a[1]) + ": " + *e;
  }
  if (cmd == "alert" && a[0].empty()) return "alert wants a text";
  return std::nullopt;
}

MsgArg parse_arg(const std::string& s) {
  long n = 0;
  if (parse_long(s, n) && n >= INT32_MIN && n <= INT32_MAX) return static_cast<int>(n);
  double d = 0;
  if (parse_double(s, d) && std::fabs(d) <= std::numeric_limits<float>::max()) return static_cast<float>(d);
  return s;
}

void collect_texts(Object& o, std::vector<Text*>& out) {
  if (o.destroyed() || !o.active_self()) return;
  for (auto& c : o.components())
    if (auto* t = dynamic_cast<Text*>(c.get())) out.push_back(t);
  for (auto& ch : o.children()) collect_texts(*ch, out);
}

template <class T>
T* widget_at(Object& o) {
  if (T* t = o.get<T>()) return t;
  return o.get_in_children<T>();
}

}  // namespace

std::optional<std::string> split_line(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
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
    words.push_back(std::move(w));
  }
  return std::nullopt;
}

std::optional<std::string> parse_script(const std::string& text, Script& out) {
  Script s;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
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

long Runner::frames_for(double seconds) const {
  double f = seconds * host_.options().fps;
  // a hair below a whole frame still counts as that frame (0.1 s at 30 fps is 3 frames)
  return static_cast<long>(std::ceil(f - 1e-6));
}

void Runner::frames(long n) {
  for (long i = 0; i < n && !stopped_; ++i) {
    // between frames, as the window's and the page's loops do (a take rebuilds the scene)
    if (on_set_depth == 0) host_.on_set().pump(host_.dt());
    Scene& s = host_.scene();
    if (frame_hook)
      frame_hook(s, host_.dt());
    else
      s.step(host_.dt());
  }
}

OnSetResult Runner::run_cue(const Cue& cue) {
  constexpr int kMaxCueDepth = 8;
  if (on_set_depth > kMaxCueDepth)
    return {false, "cue " + cue.name + ": cues fire each other more than " + std::to_string(kMaxCueDepth) + " deep"};
  ++on_set_depth;
  std::vector<std::string> failures;
  for (const Command& c : cue.script.commands) {
    int code = exec(c);
    if (stopped_) break;
    if (code == 0) continue;
    // "line N: …" of the runner names the sheet's line
    std::string why = error_;
    if (why.rfind("line ", 0) == 0 && host_.on_set().sheet()) why = host_.on_set().sheet_path() + ":" + why.substr(5);
    failures.push_back("cue " + cue.name + ": " + why);
    log_warn("on set: " + failures.back());
    if (cue.on_error == OnError::Stop) break;
  }
  --on_set_depth;
  OnSetResult r;
  r.ok = failures.empty();
  if (r.ok) r.message = "cue \"" + cue.name + "\" done";
  for (size_t i = 0; i < failures.size(); ++i) r.message += (i ? "; " : "") + failures[i];
  return r;
}

int Runner::exec(const Command& c) {
  code_ = 0;
  const auto& a = c.args;
  const std::string& cmd = c.name;
  // what a person at the prop does stops the exhibition loop; a cue's lines do not
  static const char* const kInput[] = {"tap", "hold", "drag", "wheel", "pointer", "pinch", "type",
                                       "key", "text", "compose", "slide"};
  if (on_set_depth == 0 && std::find(std::begin(kInput), std::end(kInput), cmd) != std::end(kInput))
    host_.on_set().user_input();
  Scene& scene = host_.scene();
  auto num = [&](size_t i) {
    double d = 0;
    parse_double(a[i], d);
    return d;
  };
  // resolves an object target or fails the command
  auto object_target = [&](const std::string& written, Object*& obj) {
    Target t;
    std::string err = resolve_target(host_.scene(), written, t);
    if (!err.empty()) return fail(c, err);
    if (!t.object) return fail(c, written + " is not an object");
    obj = t.object;
    return true;
  };
  auto read = [&](const Check& ch, std::string& value, std::string& err) {
    Target t;
    err = resolve_target(host_.scene(), ch.target, t);
    if (!err.empty()) return false;
    auto v = read_property(t, ch.prop, host_.quit_requested(), err);
    if (!v) return false;
    value = *v;
    return true;
  };
  // evaluates a comparison; `why` says why it does not hold
  auto holds = [&](const Check& ch, std::string& why) {
    std::string v;
    if (!read(ch, v, why)) return false;
    bool ok = false;
    if (ch.op == "=") {
      ok = v == ch.value;
    } else if (ch.op == "!=") {
      ok = v != ch.value;
    } else {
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
  };
  // top-left pixel coordinates for the raw pointer
  auto push = [&](PointerEvent::Kind k, int id, Vec2 bottom_left) {
    Scene& s = host_.scene();
    s.push_pointer(PointerEvent{k, id, bottom_left.x, s.screen_size().y - bottom_left.y});
  };
  // a press at `at` reaches `o` (or a child): the same test for tap, hold, drag and wheel
  // (hold, drag and wheel on a screen may land on nothing: that is the 3D world behind it)
  auto lands_on = [&](Object& o, Vec2 at) {
    Vec2 size = scene.screen_size();
    if (at.x < 0 || at.y < 0 || at.x >= size.x || at.y >= size.y)
      return fail(c, cmd + " " + a[0] + ": its centre " + format_vec(&at.x, 2) + " lies off the screen");
    Component* hit = scene.ui_hit(at);
    if (o.is_ui()) {
      if (!hit && cmd == "tap") return fail(c, cmd + " " + a[0] + " hit nothing at " + format_vec(&at.x, 2));
      if (!hit) return true;
      if (!o.is_ancestor_of(&hit->object()))
        return fail(c, cmd + " " + a[0] + " hit " + hit->object().path() + " instead");
    } else if (hit) {
      return fail(c, cmd + " " + a[0] + " hit " + hit->object().path() + " in front of it");
    }
    return true;
  };
  auto centre_of = [&](Object& o, Vec2& at) {
    if (!o.active_in_scene()) return fail(c, a[0] + " is not active");
    auto p = target_center(host_.scene(), o);
    if (!p) return fail(c, a[0] + " has no point on screen");
    at = *p;
    return true;
  };

  if (cmd == "wait") {
    frames(frames_for(num(0)));
  } else if (cmd == "frame") {
    long n = 1;
    if (!a.empty()) parse_long(a[0], n);
    frames(n);
  } else if (cmd == "until" || cmd == "expect") {
    Check ch;
    size_t used = 0;
    parse_check(a, ch, used);
    std::string why;
    if (cmd == "expect") {
      if (!holds(ch, why)) return fail(c, "expect " + ch.describe() + ": " + why), code_;
      return 0;
    }
    double within = used + 2 == a.size() ? num(used + 1) : 60.0;
    long limit = frames_for(within);
    for (long i = 0;; ++i) {
      if (holds(ch, why) || stopped_) return 0;
      if (i >= limit) break;
      frames(1);
    }
    return fail(c, "until " + ch.describe() + " did not hold within " + format_float(within) +
                       " s: " + why),
           code_;
  } else if (cmd == "screen") {
    Target t;
    std::string err = resolve_target(scene, "UIcontroller:", t);
    if (!err.empty()) return fail(c, err), code_;
    long n = 0;
    parse_long(a[0], n);
    if (!t.object->send_upwards("ChangeUI", static_cast<int>(n)))
      return fail(c, "the router does not handle ChangeUI"), code_;
  } else if (cmd == "tap") {
    Object* o = nullptr;
    Vec2 at;
    if (!object_target(a[0], o) || !centre_of(*o, at) || !lands_on(*o, at)) return code_;
    push(PointerEvent::Kind::Down, 0, at);
    frames(1);
    push(PointerEvent::Kind::Up, 0, at);
    frames(1);
  } else if (cmd == "wheel") {
    Object* o = nullptr;
    Vec2 at;
    if (!object_target(a[0], o) || !centre_of(*o, at) || !lands_on(*o, at)) return code_;
    push(PointerEvent::Kind::Move, 0, at);
    scene.push_wheel(static_cast<float>(num(1)));
    frames(1);
  } else if (cmd == "hold" || cmd == "drag") {
    Object* o = nullptr;
    Vec2 at;
    if (!object_target(a[0], o) || !centre_of(*o, at) || !lands_on(*o, at)) return code_;
    push(PointerEvent::Kind::Down, 0, at);
    if (cmd == "hold") {
      frames(std::max(1L, frames_for(num(1))));
      push(PointerEvent::Kind::Up, 0, at);
    } else {
      frames(1);
      // DX, DY in screen pixels as the pointer reports them: y grows downwards
      Vec2 d(static_cast<float>(num(1)), -static_cast<float>(num(2)));
      long n = std::max(1L, frames_for(a.size() == 4 ? num(3) : 0.2));
      for (long k = 1; k <= n; ++k) {
        push(PointerEvent::Kind::Move, 0, at + d * (static_cast<float>(k) / static_cast<float>(n)));
        frames(1);
      }
      push(PointerEvent::Kind::Up, 0, at + d);
    }
    frames(1);
  } else if (cmd == "pointer") {
    auto kind = a[0] == "down" ? PointerEvent::Kind::Down
                : a[0] == "move" ? PointerEvent::Kind::Move
                                 : PointerEvent::Kind::Up;
    scene.push_pointer(PointerEvent{kind, 0, static_cast<float>(num(1)), static_cast<float>(num(2))});
    frames(1);
  } else if (cmd == "pinch") {
    float x = static_cast<float>(num(0)), y = static_cast<float>(num(1));
    float d0 = static_cast<float>(num(2)), d1 = static_cast<float>(num(3));
    auto both = [&](PointerEvent::Kind k, float d) {
      scene.push_pointer(PointerEvent{k, 0, x - d * 0.5f, y});
      scene.push_pointer(PointerEvent{k, 1, x + d * 0.5f, y});
    };
    both(PointerEvent::Kind::Down, d0);
    frames(1);
    long n = std::max(1L, frames_for(num(4)));
    for (long k = 1; k <= n; ++k) {
      both(PointerEvent::Kind::Move, d0 + (d1 - d0) * static_cast<float>(k) / static_cast<float>(n));
      frames(1);
    }
    both(PointerEvent::Kind::Up, d1);
    frames(1);
  } else if (cmd == "type") {
    Object* o = nullptr;
    if (!object_target(a[0], o)) return code_;
    auto* f = widget_at<InputField>(*o);
    if (!f) return fail(c, a[0] + " is not an input field"), code_;
    if (!f->active_and_enabled()) return fail(c, a[0] + " is not active"), code_;
    if (!f->interactable) return fail(c, a[0] + " is not interactable"), code_;
    // as typing over the whole text would: filtered, and told when the limit cuts it; the
    // script's own text, never a prepared one
    auto filter = std::exchange(InputField::typing_filter, nullptr);
    auto deleted = std::exchange(InputField::typing_deleted, nullptr);
    f->select_all();
    if (a[1].empty())
      f->backspace();
    else
      f->type_text(a[1]);
    InputField::typing_filter = std::move(filter);
    InputField::typing_deleted = std::move(deleted);
    f->finish_edit();
  } else if (cmd == "key") {
    scene.push_key(*parse_key_name(a[0]));
    frames(1);
  } else if (cmd == "text" || cmd == "compose") {
    auto* f = dynamic_cast<InputField*>(scene.focused());
    if (!f || !f->active_and_enabled()) return fail(c, "no input field has the keyboard focus"), code_;
    if (cmd == "text")
      scene.push_text(a[0]);
    else
      scene.push_composition(a[0]);
    frames(1);
  } else if (cmd == "slide") {
    Object* o = nullptr;
    if (!object_target(a[0], o)) return code_;
    auto* s = widget_at<Slider>(*o);
    if (!s) return fail(c, a[0] + " is not a slider"), code_;
    if (!s->active_and_enabled()) return fail(c, a[0] + " is not active"), code_;
    if (!s->interactable) return fail(c, a[0] + " is not interactable"), code_;
    s->set_value(static_cast<float>(num(1)));
  } else if (cmd == "pick") {
    if (a[0] == "cancel") {
      host_.picker().answer(std::nullopt);
    } else {
      std::error_code ec;
      auto p = std::filesystem::absolute(a[0], ec);
      host_.picker().answer(ec ? a[0] : p.lexically_normal().string());
    }
  } else if (cmd == "device") {
    std::string err = host_.set_device(a[0], a[1]);
    if (!err.empty()) return fail(c, err, 2), code_;
  } else if (cmd == "get") {
    Target t;
    std::string err = resolve_target(scene, a[0], t);
    if (!err.empty()) return fail(c, err), code_;
    auto v = read_property(t, a.size() > 1 ? a[1] : "", host_.quit_requested(), err);
    if (!v) return fail(c, err), code_;
    out_ << *v << '\n' << std::flush;
  } else if (cmd == "expect-text" || cmd == "expect-no-text") {
    std::vector<Text*> texts;
    collect_texts(scene.root(), texts);
    const Text* found = nullptr;
    for (const Text* t : texts)
      if (t->text == a[0] && text_visible(*t)) {
        found = t;
        break;
      }
    if (cmd == "expect-text" && !found) return fail(c, "no drawn text shows " + quote(a[0])), code_;
    if (cmd == "expect-no-text" && found)
      return fail(c, found->object().path() + " shows " + quote(a[0])), code_;
  } else if (cmd == "expect-ink-inside") {
    // drawn pixels: each text at or below T keeps its ink inside its own rect
    Object* o = nullptr;
    if (!object_target(a[0], o)) return code_;
    Vec2 size = scene.screen_size();
    std::string why = texts_ink_outside(scene, *o, static_cast<int>(size.x), static_cast<int>(size.y));
    if (!why.empty()) return fail(c, why), code_;
  } else if (cmd == "expect-no-overlap") {
    Object* o = &scene.canvas();
    if (!a.empty() && !object_target(a[0], o)) return code_;
    std::string why = texts_overlapping(scene, *o);
    if (!why.empty()) return fail(c, "texts overlap: " + why), code_;
  } else if (cmd == "pref-set") {
    Store& st = host_.store();
    if (a[1] == "text") {
      st.set_str(a[0], a[2]);
    } else if (a[1] == "int") {
      long n = 0;
      parse_long(a[2], n);
      st.set_int(a[0], static_cast<int32_t>(n));
    } else {
      st.set_float(a[0], static_cast<float>(num(2)));
    }
  } else if (cmd == "pref-del") {
    host_.store().del(a[0]);
  } else if (cmd == "prefs") {
    out_ << prefs_json(host_.store()) << '\n' << std::flush;
  } else if (cmd == "dump") {
    Object* o = &scene.root();
    if (!a.empty() && !object_target(a[0], o)) return code_;
    out_ << dump_json(*o) << '\n' << std::flush;
  } else if (cmd == "shot") {
    // the suite plays the screenshot tours to check every state they reach for overlaps
    static const char* check = std::getenv("QZ_SHOT_OVERLAP");
    if (check && *check) {
      std::string why = texts_overlapping(scene, scene.canvas());
      if (!why.empty()) return fail(c, "texts overlap in " + a[0] + ": " + why), code_;
      if (std::string(check) == "only") return code_;
    }
    Vec2 size = scene.screen_size();
    std::string why;
    if (!render_scene_to_png(scene, static_cast<int>(size.x), static_cast<int>(size.y), a[0], &why))
      return fail(c, "shot could not write " + a[0] + " (" + why + ")"), code_;
  } else if (cmd == "restart") {
    host_.restart();
  } else if (cmd == "quit") {
    // what the app's quit button does; the window face then closes
    if (DeviceFacts* d = scene.services().device) d->request_quit();
  } else if (cmd == "send") {
    Object* o = nullptr;
    if (!object_target(a[0], o)) return code_;
    MsgArg arg = a.size() > 2 ? parse_arg(a[2]) : MsgArg{};
    if (!o->send_upwards(a[1], arg)) log_line("line " + std::to_string(c.line) + ": no receiver for " + a[1]);
  } else if (cmd == "alert") {
    Target t;
    std::string err = resolve_target(scene, "UIcontroller:", t);
    if (!err.empty()) return fail(c, err), code_;
    t.object->send_upwards("Alert", a[0]);
  } else if (cmd == "cue") {
    OnSet& os = host_.on_set();
    const Cue* cue = os.sheet() ? os.sheet()->find(a[0]) : nullptr;
    if (!cue) return fail(c, os.sheet() ? "no cue " + quote(a[0]) + " in " + os.sheet_path() : "no cue sheet is loaded (--cues FILE)"), code_;
    Cue copy = *cue;  // a take in its lines may not touch the sheet, but stay safe
    auto t0 = std::chrono::steady_clock::now();
    OnSetResult r = run_cue(copy);
    os.note_cue(copy.name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r.ok) return fail(c, r.message), code_;
  } else if (cmd == "take") {
    OnSetResult r = a.size() == 2 ? host_.on_set().take_save(a[1]) : host_.on_set().take_restore(a[0]);
    if (!r.ok) return fail(c, r.message), code_;
  } else if (cmd == "prepare") {
    host_.on_set().prepare_typing(a[0]);
  } else if (cmd == "call") {
    Object* o = nullptr;
    if (!object_target(a[0], o)) return code_;
    if (a[1] != "click") return fail(c, "unknown method " + quote(a[1]) + " (known: click)"), code_;
    if (auto* b = o->get<Button>()) {
      if (!b->active_and_enabled()) return fail(c, a[0] + " is not active"), code_;
      if (!b->interactable) return fail(c, a[0] + " is not interactable"), code_;
      b->click();
    } else if (auto* t = o->get<Toggle>()) {
      if (!t->active_and_enabled()) return fail(c, a[0] + " is not active"), code_;
      if (!t->interactable) return fail(c, a[0] + " is not interactable"), code_;
      t->on_click(Component::Pointer{});
    } else {
      return fail(c, a[0] + " is not a button or toggle"), code_;
    }
  }
  return code_;
}

}  // namespace qz
