/*
 * Turns the argument list into a CliOptions and shrinks a wanted window size to fit a desktop.
 * parse_cli walks the flags from left to right, takes a flag's value from the argument after it
 * and checks that value on the spot. The first bad flag ends the walk with an error text. Options
 * are gathered in a local copy, which reaches the caller only when the whole list has passed.
 */
#include "app/cli.hpp"

#include <algorithm>
#include <charconv>

#include "engine/text/datetime.hpp"

namespace qz {
namespace {

// Accepts a string only when the number fills it: for "60fps" from_chars reads 60 but stops at the
// f, so p is not the end and the result is false. Leading spaces, a plus sign and values too large
// for T fail too. out may already be changed when false is returned, as it is here to 60.
template <class T>
bool parse_number(const std::string& s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Splits at the first x, so "1x2x3" leaves "2x3" for the height and is refused. w and h may be
// changed even on failure.
bool parse_size(const std::string& s, int& w, int& h) {
  size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  return parse_number(s.substr(0, x), w) && parse_number(s.substr(x + 1), h) && w > 0 &&
         h > 0 && w <= kMaxScreenSide && h <= kMaxScreenSide;
}

}  // namespace

std::string cli_usage() {
  return "usage: qiongzhou [--fullscreen] [options]\n"
         "       qiongzhou --headless [options] --script FILE|-\n"
         "\n"
         "  --headless          run without a window; needs --script\n"
         "  --script FILE|-     play an automation script (\"-\" reads standard input)\n"
         "  --data DIR          data folder (store, log); default $XDG_DATA_HOME/qiongzhou\n"
         "  --config FILE       settings file; default $XDG_CONFIG_HOME/qiongzhou/config.toml\n"
         "  --fps N             frames per second of game time (1..1000, default 60)\n"
         "  --seed N            seed of the random source (default: from the clock)\n"
         "  --now \"YYYY-MM-DD HH:MM:SS\"  local date and time at start\n"
         "  --size WxH          screen size in pixels (default 1920x1080)\n"
         "  --osc PORT          take remote cues over OSC on this UDP port (needs --cues)\n"
         "  --osc-relay HOST:PORT  join the page server's relay as a prop\n"
         "  --cues FILE         the cue sheet (on set: cues, takes, facts)\n"
         "  --fullscreen        window face: fill the screen\n"
         "  --help              show this text\n";
}

std::optional<std::string> parse_cli(const std::vector<std::string>& args, CliOptions& out) {
  CliOptions o;
  bool have_script = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop does not read it as a flag as well. The next argument is
    // taken as it stands, even when it begins with a dash, which lets "-" through for --script.
    auto value = [&](std::string& v) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return a + " needs a value";
      v = args[++i];
      return std::nullopt;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--data") {
      if (auto e = value(v)) return e;
      if (v.empty()) return "--data needs a folder";
      o.data_dir = v;
    } else if (a == "--config") {
      if (auto e = value(v)) return e;
      if (v.empty()) return "--config needs a file";
      o.config_path = v;
    } else if (a == "--script") {
      if (auto e = value(v)) return e;
      if (v.empty()) return "--script needs a file or -";
      o.script = v;
      have_script = true;
    } else if (a == "--osc") {
      if (auto e = value(v)) return e;
      int port = 0;
      // Parsing into an int lets 70000 be read as a number and then refused by the range test.
      // Port 0 is allowed.
      if (!parse_number(v, port) || port < 0 || port > 65535)
        return "--osc wants a UDP port from 0 to 65535, not \"" + v + "\"";
      o.osc_port = port;
    } else if (a == "--osc-relay") {
      if (auto e = value(v)) return e;
      // Only the presence of a colon is checked here, not the host or the port number.
      if (v.find(':') == std::string::npos) return "--osc-relay wants HOST:PORT, not \"" + v + "\"";
      o.osc_relay = v;
    } else if (a == "--cues") {
      if (auto e = value(v)) return e;
      if (v.empty()) return "--cues needs a file";
      o.cues_path = v;
    } else if (a == "--fps") {
      if (auto e = value(v)) return e;
      if (!parse_number(v, o.fps) || o.fps < 1 || o.fps > 1000)
        return "--fps wants a whole number from 1 to 1000, not \"" + v + "\"";
    } else if (a == "--seed") {
      if (auto e = value(v)) return e;
      // The unsigned type makes from_chars refuse a minus sign, so "-1" is an error and does not
      // wrap around.
      uint64_t s = 0;
      if (!parse_number(v, s)) return "--seed wants a whole number, not \"" + v + "\"";
      o.seed = s;
    } else if (a == "--now") {
      if (auto e = value(v)) return e;
      if (!parse_datetime(v)) return "--now wants \"YYYY-MM-DD HH:MM:SS\", not \"" + v + "\"";
      o.now = v;
    } else if (a == "--size") {
      if (auto e = value(v)) return e;
      if (!parse_size(v, o.width, o.height))
        return "--size wants WxH in pixels, each side 1 to " + std::to_string(kMaxScreenSide) + ", not \"" + v + "\"";
      o.size_given = true;
    } else {
      return "unknown flag \"" + a + "\"";
    }
  }
  // Tested after the loop so that --script may stand before or after --headless. With --help no
  // script is needed.
  if (o.headless && !have_script && !o.help) return "--headless needs --script FILE (or - for standard input)";
  out = o;
  return std::nullopt;
}

// Scales both sides by the smaller of the two ratios, so neither exceeds the desktop: 2000 × 1000
// on 1000 × 800 has ratios 0.5 and 0.8 and becomes 1000 × 500. A size that fits, or any side of
// zero or less, leaves w and h as they are. Fractions are cut off, and a side that would reach 0
// is held at 1.
void fit_window_size(int avail_w, int avail_h, int& w, int& h) {
  if (avail_w <= 0 || avail_h <= 0 || w <= 0 || h <= 0 || (w <= avail_w && h <= avail_h)) return;
  double k = std::min(double(avail_w) / w, double(avail_h) / h);
  w = std::max(1, int(w * k));
  h = std::max(1, int(h * k));
}

}  // namespace qz
