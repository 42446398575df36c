#pragma once
// An audio source: clip, volume, loop, play, play once, stop, is-playing. It keeps its own
// game-time state; the backend only makes the sound.
#include <memory>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"

namespace qz {

struct AudioClip;
class AudioBackend;

class AudioSource : public Component {
  QZ_COMPONENT(AudioSource)
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool play_on_show = false;
  float volume() const { return volume_; }
  void set_volume(float v);
  void play();
  void play_once(std::shared_ptr<AudioClip> c, float volume_scale = 1.0f);
  // Stops the main clip and every one-shot sound.
  void stop();
  // The main clip only: true from play() until its length of game time has passed (for ever
  // while looping); one-shot sounds never count.
  bool is_playing() const;
  float clip_length() const;
  // How many one-shot sounds were started (tests and the runner read it).
  int once_count() const { return once_count_; }
  int play_count() const { return play_count_; }
  std::unique_ptr<Component> clone() const override;

 protected:
  void on_show() override;
  void on_hide() override;
  void on_frame(float dt) override;

 private:
  float volume_ = 1.0f;
  bool playing_ = false;
  double started_ = 0;
  int voice_ = 0;
  AudioBackend* backend() const;
  void drop_finished();
  bool voice_loop_ = false;  // the loop flag the backend was last given
  struct Once { int voice; double until; float scale; };
  std::vector<Once> once_;
  int once_count_ = 0;
  int play_count_ = 0;
};

TweenHandle tween_volume(AudioSource& a, float v, float duration);

}  // namespace qz
