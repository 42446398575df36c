#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/cue_sheet.hpp"

namespace qz {

struct Settings {
  std::string weather_host = "https://restapi.amap.com";
  std::string weather_key;  // never printed
  std::string culture = "zh-CN";
  std::string font;
  std::string data_dir;
  std::string config_path;
  // on set (on_set.hpp): the cue sheet, the facts the screens show, the exhibition loop
  std::string cues_path;
  FactList facts;
  ExhibitionLoop exhibition;
  // remote cues over OSC ([osc]): the UDP port (-1: off), the address it listens on, and a page
  // server's relay to join ("HOST:PORT", "" for none)
  int osc_port = -1;
  std::string osc_host = "127.0.0.1";
  std::string osc_relay;
};

// A settings file holds a handful of lines; anything larger is refused unread.
constexpr size_t kMaxSettingsBytes = 1u << 20;

// Reads the settings file (a missing file is normal), then QIONGZHOU_WEATHER_HOST and
// QIONGZHOU_WEATHER_KEY from the environment, which win. Returns an error text naming the file
// and line, or nullopt; on error `out` is left as it was.
std::optional<std::string> load_settings(const std::string& path, Settings& out);

std::string default_config_path();  // $XDG_CONFIG_HOME/qiongzhou/config.toml, else ~/.config/...
std::string default_data_dir();     // $XDG_DATA_HOME/qiongzhou, else ~/.local/share/qiongzhou

}  // namespace qz
