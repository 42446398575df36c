#pragma once
// The cue sheet: a TOML file of named cues (script lines), the prop's name, the shared key,
// the in-world facts and the exhibition loop.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/runner.hpp"

namespace qz {

enum class OnError { Continue, Stop };

struct Cue {
  std::string name;
  std::string key;  // "F1".."F12" and the like; "" for none
  OnError on_error = OnError::Continue;
  Script script;  // each command's line is the sheet's line
};

// Facts the screens show in place of the machine's own: (device fact name, value) pairs in
// the words of the `device` command (battery, battery-status, network, model, id, os).
using FactList = std::vector<std::pair<std::string, std::string>>;

struct ExhibitionLoop {
  bool enabled = false;
  std::string script = "demo/tour.txt";
  double idle_seconds = 60;  // game time without a touch or key before it plays again
  std::string take;          // restored before it plays again; "" keeps the store as it is
};

struct CueSheet {
  std::string origin;  // file or where the text came from
  std::string prop;
  std::string key;  // the shared key: kept out of logs
  OnError on_error = OnError::Continue;
  std::vector<Cue> cues;
  FactList facts;
  ExhibitionLoop exhibition;
  const Cue* find(const std::string& name) const;
  const Cue* bound_to(const std::string& key) const;
};

// A sheet is a few pages of text; anything larger is refused unread.
constexpr size_t kMaxCueSheetBytes = 1u << 20;

// Parses a sheet; errors read "ORIGIN:LINE: what is wrong".
std::optional<std::string> parse_cue_sheet(const std::string& text, const std::string& origin, CueSheet& out);
// Reads and parses a sheet file (a regular file of bounded size).
std::optional<std::string> load_cue_sheet(const std::string& path, CueSheet& out);

// Key names a cue may be bound to: F1..F12, and the like of Pause, Insert (see cue_sheet.cpp).
bool bindable_key(const std::string& name);

}  // namespace qz
