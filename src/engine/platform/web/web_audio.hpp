#pragma once
// Sound through the page's Web Audio context.
//  [x] play, play once (overlapping voices), loop, stop, volume
//  [x] the context starts on the first touch or key, as browsers require; sounds asked for
//      before that are skipped (the engine keeps their game-time state either way)
//  [x] clips are fetched once from the page's sounds/ folder (cached offline) and decoded once
#include <string>

#include "engine/platform/audio.hpp"

namespace qz {

class WebAudio : public AudioBackend {
 public:
  // `base_url` is where the page serves the clips ("sounds/").
  explicit WebAudio(std::string base_url = "sounds/") : base_(std::move(base_url)) {}
  int play(const AudioClip& clip, float volume, bool loop) override;
  void stop(int voice) override;
  void set_volume(int voice, float volume) override;
  void set_loop(int voice, bool loop) override;

 private:
  std::string base_;
};

}  // namespace qz
