/*
 * Turns the page's C functions into plain C++ calls and keeps no state of its own. Strings go out
 * as NUL-terminated pointers without a length, and flags as 0 or 1. Strings that come back pass
 * through take(), which copies and frees them.
 */
#include "engine/platform/web/page_bridge.hpp"

#include <cstdlib>

// implemented in web/page/qz_library.js
extern "C" {
// C linkage keeps these names unmangled, so they match the names the JavaScript library defines.
void qz_js_storage_open(const char* dir);
int qz_js_storage_available();
char* qz_js_storage_get(const char* key);
int qz_js_storage_set(const char* key, const char* value);
void qz_js_storage_remove(const char* key);
char* qz_js_storage_problem();
char* qz_js_storage_error();
void qz_js_storage_follow(const char* key);
double qz_js_battery_level();
int qz_js_battery_state();
int qz_js_network();
char* qz_js_ua_model();
char* qz_js_ua_os();
char* qz_js_random_hex(int bytes);
void qz_js_keep_awake(int on);
void qz_js_quit();
int qz_js_audio_play(const char* url, double volume, int loop);
void qz_js_audio_stop(int voice);
void qz_js_audio_volume(int voice, double volume);
void qz_js_audio_loop(int voice, int loop);
void qz_js_pick_image();
void qz_js_place_input(double x, double y, double w, double h, const char* text, int multiline);
void qz_js_hide_input();
}

namespace qz::page {

namespace {
// Takes ownership of p, which must come from malloc because free() releases it. Null gives
// nullopt, while an empty string stays a present, empty value.
std::optional<std::string> take(char* p) {
  if (!p) return std::nullopt;
  std::string s(p);
  std::free(p);
  return s;
}
}  // namespace

void storage_open(const std::string& data_dir) { qz_js_storage_open(data_dir.c_str()); }
bool storage_available() { return qz_js_storage_available() != 0; }
// Passes nullopt on, so a caller can tell a null answer from a stored empty string; the other
// string calls here fold both into "".
std::optional<std::string> storage_get(const std::string& key) { return take(qz_js_storage_get(key.c_str())); }
bool storage_set(const std::string& key, const std::string& value) {
  return qz_js_storage_set(key.c_str(), value.c_str()) != 0;
}
void storage_remove(const std::string& key) { qz_js_storage_remove(key.c_str()); }
std::string storage_problem() { return take(qz_js_storage_problem()).value_or(""); }
std::string storage_error() { return take(qz_js_storage_error()).value_or(""); }
void storage_follow(const std::string& key) { qz_js_storage_follow(key.c_str()); }

// Negative or non-finite levels pass through unchanged; WebDevice::battery_level() sorts them out.
float battery_level() { return static_cast<float>(qz_js_battery_level()); }
int battery_state() { return qz_js_battery_state(); }
int network() { return qz_js_network(); }
std::string user_agent_model() { return take(qz_js_ua_model()).value_or(""); }
std::string user_agent_os() { return take(qz_js_ua_os()).value_or(""); }
std::string random_hex(int bytes) { return take(qz_js_random_hex(bytes)).value_or(""); }
void keep_awake(bool on) { qz_js_keep_awake(on ? 1 : 0); }
void quit() { qz_js_quit(); }

int audio_play(const std::string& url, float volume, bool loop) {
  // The pointer lasts only as long as the caller's string, which WebAudio::play() builds as a
  // temporary, so the page must read it before this call returns.
  return qz_js_audio_play(url.c_str(), volume, loop ? 1 : 0);
}
void audio_stop(int voice) { qz_js_audio_stop(voice); }
void audio_volume(int voice, float volume) { qz_js_audio_volume(voice, volume); }
void audio_loop(int voice, bool loop) { qz_js_audio_loop(voice, loop ? 1 : 0); }

// Returns no result: FilePicker holds the callback until answer() and poll() deliver the path.
void pick_image() { qz_js_pick_image(); }

void place_input(float x, float y, float w, float h, const std::string& text, bool multiline) {
  qz_js_place_input(x, y, w, h, text.c_str(), multiline ? 1 : 0);
}
void hide_input() { qz_js_hide_input(); }

}  // namespace qz::page
