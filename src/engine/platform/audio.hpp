#pragma once

#include <memory>
#include <string>

namespace qz {

struct AudioClip {
  std::string name;
  std::string path;
  float length = 0;  // seconds
};

// Reads the WAV header for the length; a missing or bad file gives a clip of length 0.
std::shared_ptr<AudioClip> load_clip(const std::string& name, const std::string& path);

// The sound device; the engine's audio-source component keeps the game-time state itself.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int play(const AudioClip& clip, float volume, bool loop) = 0;  // voice id > 0, 0 if nothing plays
  virtual void stop(int voice) = 0;
  virtual void set_volume(int voice, float volume) = 0;
  virtual void set_loop(int voice, bool loop) = 0;
};

// Headless: plays nothing, hands out voice ids.
class SilentAudio : public AudioBackend {
 public:
  int play(const AudioClip&, float, bool) override { return ++last_voice_; }
  void stop(int) override {}
  void set_volume(int, float) override {}
  void set_loop(int, bool) override {}
  int voices_started() const { return last_voice_; }

 private:
  int last_voice_ = 0;
};

}  // namespace qz
