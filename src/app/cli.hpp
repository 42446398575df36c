#pragma once
// Command-line flags of the program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz {

// Larger screens cost gigabytes per `shot` and are no real display.
constexpr int kMaxScreenSide = 8192;

struct CliOptions {
  bool help = false;
  bool headless = false;
  bool fullscreen = false;
  std::string data_dir;     // empty: the default data folder
  std::string config_path;  // empty: the default settings file
  std::string script;       // a file, "-" for standard input, empty for none
  std::optional<int> osc_port;  // remote cues over OSC on this UDP port (0: any free one)
  std::string osc_relay;         // HOST:PORT of a page server's relay to join
  std::string cues_path;    // the cue sheet; empty: the `cues` setting, else none
  int fps = 60;
  std::optional<uint64_t> seed;  // none: seeded from the clock
  std::optional<std::string> now;  // "YYYY-MM-DD HH:MM:SS": the clock starts there and runs with game time
  int width = 1920, height = 1080;
  bool size_given = false;  // --size was on the command line
};

// The window's size on a desktop of avail_w × avail_h usable pixels: the asked size when it fits,
// else the largest of its shape that does (a 1920 × 1080 window on a 1366 × 768 laptop would open
// cut off at its bottom and right).
void fit_window_size(int avail_w, int avail_h, int& w, int& h);

// Parses the arguments after the program name. Returns an error text for bad flags.
std::optional<std::string> parse_cli(const std::vector<std::string>& args, CliOptions& out);
std::string cli_usage();

}  // namespace qz
