#pragma once
// Automation scripts: parsing and running them against a host's scene.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/platform.hpp"
#include "engine/core/scene.hpp"

namespace qz {

class Host;
class Store;
struct Cue;
struct OnSetResult;

struct Command {
  int line = 0;
  std::string name;
  std::vector<std::string> args;
};

struct Script {
  std::vector<Command> commands;
};

// Splits one line into words: blanks separate, `#` outside quotes starts a comment, double quotes
// group ("" is the empty word), and inside quotes \n is a line break, \" a quote, \\ a backslash.
// Returns an error text or nullopt.
std::optional<std::string> split_line(const std::string& line, std::vector<std::string>& words);

// Bounds of script numbers, checked at parse time: a day of game time, a million pixels, and a
// day's frames at the slowest frame rate.
constexpr double kMaxScriptSeconds = 86400.0;
constexpr double kMaxScriptPixels = 1e6;
constexpr long kMaxScriptFrames = 86400;

// Reads a whole script and checks every command's arguments before anything runs.
// Returns "line N: what is wrong" or nullopt.
std::optional<std::string> parse_script(const std::string& text, Script& out);

// A script command as the runner's table knows it: its name and its forms as the README writes
// them (the suite checks that the two agree).
struct ScriptCommandForms {
  std::string name;
  std::vector<std::string> forms;
};
std::vector<ScriptCommandForms> script_command_forms();

struct CommandCall;

class Runner {
 public:
  Runner(Host& host, std::ostream& out);
  // Runs the commands in order. Returns 0, or 1 at the first command that failed (its
  // "line N: …" message is in error()); 2 for arguments found wrong only at run time.
  int run(const Script& script);
  const std::string& error() const { return error_; }
  // How a frame is run; the default steps the scene by the host's fixed frame time. The window
  // face swaps in one that also draws and waits.
  std::function<void(Scene&, float)> frame_hook;
  // Ends the run once the command in progress returns: no further frame runs, and run() gives
  // back that command's code (a demo whose window was closed).
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  // 0 for a script of its own; above 0 while it runs a cue's lines (on_set.hpp): those are no
  // visitor's input, and they leave the on-set queue to the frame loop that runs them.
  int on_set_depth = 0;
  // Runs a cue's lines in order: a failed line is logged and the cue goes on or stops as the
  // sheet says; the answer lists the failed lines.
  OnSetResult run_cue(const Cue& cue);

 private:
  friend struct CommandCall;  // the command table's rows act through the runner
  int exec(const Command& c);
  void frames(long n);
  long frames_for(double seconds) const;
  bool fail(const Command& c, const std::string& what, int code = 1);

  Host& host_;
  std::ostream& out_;
  std::string error_;
  int code_ = 0;
  bool stopped_ = false;
};

// JSON texts printed by `dump` and `prefs`.
std::string dump_json(const Object& root);
std::string prefs_json(const Store& store);

// The headless face: reads the script, starts the host and runs it. Returns the exit code.
// The headless face over a face's services (the native ones, or the browser build's under node).
int run_headless(const CliOptions& options, Platform platform);

}  // namespace qz
