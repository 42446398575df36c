#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform/audio.hpp"

struct Mix_Chunk;

namespace qz {

// Sound through SDL2_mixer. Without an audio device it stays silent and says so once.
class MixerAudio : public AudioBackend {
 public:
  MixerAudio();
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  int play(const AudioClip& clip, float volume, bool loop) override;
  void stop(int voice) override;
  void set_volume(int voice, float volume) override;
  void set_loop(int voice, bool loop) override;
  bool open() const { return open_; }

 private:
  struct Voice {
    int id = 0;
    unsigned start_ms = 0;
    unsigned length_ms = 0;
    bool loop = false;
    bool expiring = false;  // a loop switched off, ending with its current pass
  };
  int channel_of(int voice) const;
  Mix_Chunk* chunk(const std::string& path);

  bool open_ = false;
  bool audio_subsystem_ = false;
  int next_voice_ = 0;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  std::vector<Voice> channels_;  // index = mixer channel
};

}  // namespace qz
