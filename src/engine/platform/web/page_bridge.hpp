#pragma once
// The few things the browser face asks of the page's JavaScript (web/page/qz_library.js), as
// plain C++ calls. Under node the same calls reach the node runner's stand-ins (pre_node.js).
#include <optional>
#include <string>

namespace qz::page {

// localStorage. The node runner keeps its stand-in in a file of the data folder that
// storage_open() names; the page ignores it.
void storage_open(const std::string& data_dir);
bool storage_available();
std::optional<std::string> storage_get(const std::string& key);
bool storage_set(const std::string& key, const std::string& value);  // false: quota full or refused
void storage_remove(const std::string& key);
// The node runner's file: "moved\tFILE\tWHY\tTARGET" when it did not read and was moved aside,
// "unusable\tFILE\tWHY" when it cannot be opened at all, "" otherwise (and always in the page).
std::string storage_problem();
// Why the last storage_set failed, where it was not a full quota ("" for that).
std::string storage_error();
// Calls qz_storage_changed() whenever another tab changes `key` (the page's storage event).
void storage_follow(const std::string& key);

// Device facts the browser offers; battery_level() is negative where it offers none.
float battery_level();
int battery_state();  // 0 unknown, 1 discharging, 2 charging, 3 full
int network();        // 0 offline, 1 carrier data, 2 local network
std::string user_agent_model();
std::string user_agent_os();
std::string random_hex(int bytes);  // from the browser's cryptographic source
void keep_awake(bool on);           // Screen Wake Lock where offered
void quit();                        // the page's stand-in for leaving the app

// Sound through Web Audio. `url` is where the page fetches the clip; returns a voice id > 0.
int audio_play(const std::string& url, float volume, bool loop);
void audio_stop(int voice);
void audio_volume(int voice, float volume);
void audio_loop(int voice, bool loop);

// Asks the user for one picture; the answer comes back through qz_picked().
void pick_image();

// The hidden input that brings up the phone's keyboard over the focused field, placed in CSS
// pixels from the top-left of the page; hide_input() takes it away.
void place_input(float x, float y, float w, float h, const std::string& text, bool multiline);
void hide_input();

}  // namespace qz::page
