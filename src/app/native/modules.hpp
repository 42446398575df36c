#pragma once
// The native faces keep SDL, SDL2_mixer and libcurl out of the executable: each sits in a small
// module beside it (libqz_window.so, libqz_mixer.so, libqz_curl.so) that is opened when its
// feature is first used. A headless run that takes no shot and fetches nothing maps none of
// them; a module whose library is missing is a message when its feature is first used.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/audio.hpp"
#include "engine/platform/http.hpp"

namespace qz {

class DrawList;

// The module's symbol, or null with the reason in `error`. Modules are looked for in the folder
// that QZ_MODULE_DIR names, else beside the executable, then in the build folder they were made in.
void* module_symbol(const std::string& file, const char* symbol, std::string& error);

// A web client that opens libqz_curl.so on its first request.
std::unique_ptr<HttpClient> lazy_http_client();

// Draws a list into a PNG through libqz_window.so (SDL's software renderer).
bool render_png(const DrawList& list, int w, int h, const std::string& path, std::string* why);

// Sound through libqz_mixer.so, opened in the background by preload() or by the first play;
// sounds asked for before it is ready start once it is. Without it the app plays silently.
class LazyAudio : public AudioBackend {
 public:
  LazyAudio() = default;
  ~LazyAudio() override;
  LazyAudio(const LazyAudio&) = delete;
  LazyAudio& operator=(const LazyAudio&) = delete;

  void preload();  // starts opening the module on another thread
  void poll();     // once a frame: starts what waited for the module
  bool ready() const { return backend_ != nullptr; }

  int play(const AudioClip& clip, float volume, bool loop) override;
  void stop(int voice) override;
  void set_volume(int voice, float volume) override;
  void set_loop(int voice, bool loop) override;

 private:
  struct Pending {
    int voice;
    AudioClip clip;
    float volume;
    bool loop;
  };
  struct Voice {
    int ours, theirs;
  };
  // True once the module is open (or failed); never blocks unless `wait`.
  bool settle(bool wait);
  int theirs(int voice) const;  // the module's voice, 0 if none

  static constexpr int kDirect = 1 << 24;  // voices started after loading: theirs + kDirect

  std::thread loader_;
  std::atomic<bool> loaded_flag_{false};
  bool loading_ = false;
  bool failed_ = false;
  bool told_ = false;
  void tell();  // the missing module, said once when a sound is first asked for
  AudioBackend* loaded_ = nullptr;  // written by the loader thread, read after the join
  std::unique_ptr<AudioBackend> backend_;
  std::string error_;
  int next_voice_ = 0;  // voices asked for before loading
  std::vector<Pending> pending_;
  std::vector<Voice> voices_;
};

}  // namespace qz
