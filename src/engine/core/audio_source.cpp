/*
 * Plays one main clip and any number of one-shot sounds, timing both by the scene's clock. Voice
 * numbers from the backend are kept to stop sounds or change them; 0 means no voice, which is also
 * what a missing backend leaves. Each frame drops finished one-shots, passes on a changed loop
 * flag and ends the main clip once its length is over.
 */
#include "engine/core/audio_source.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.hpp"
#include "engine/platform/audio.hpp"

namespace qz {

// No backend (tests, a face without sound): the source keeps its game-time state silently.
AudioBackend* AudioSource::backend() const { return scene().services().audio; }

float AudioSource::clip_length() const { return clip ? clip->length : 0.0f; }

void AudioSource::set_volume(float v) {
  // std::clamp lets NaN through, so it is refused here and the old volume stays.
  if (std::isnan(v)) return;
  volume_ = std::clamp(v, 0.0f, 1.0f);
  AudioBackend* b = backend();
  if (!b) return;
  if (voice_) b->set_volume(voice_, volume_);
  for (auto& o : once_)
    if (o.voice) b->set_volume(o.voice, volume_ * o.scale);
}

void AudioSource::play() {
  // Without a clip nothing changes, not even a sound that is already running.
  if (!clip) return;
  AudioBackend* b = backend();
  // play again from the start
  if (b && voice_) b->stop(voice_);
  voice_ = b ? b->play(*clip, volume_, loop) : 0;
  voice_loop_ = loop;
  playing_ = true;
  started_ = scene().time();
  ++play_count_;
}

void AudioSource::play_once(std::shared_ptr<AudioClip> c, float volume_scale) {
  if (!c) return;
  drop_finished();
  // Must come before std::max, which would turn NaN into 0 and so into silence.
  if (std::isnan(volume_scale)) volume_scale = 1.0f;
  volume_scale = std::max(0.0f, volume_scale);
  AudioBackend* b = backend();
  int voice = b ? b->play(*c, std::min(1.0f, volume_ * volume_scale), false) : 0;
  once_.push_back(Once{voice, scene().time() + static_cast<double>(c->length), volume_scale});
  ++once_count_;
}

void AudioSource::stop() {
  AudioBackend* b = backend();
  if (b) {
    if (voice_) b->stop(voice_);
    for (auto& o : once_)
      if (o.voice) b->stop(o.voice);
  }
  voice_ = 0;
  playing_ = false;
  once_.clear();
}

bool AudioSource::is_playing() const {
  if (!playing_ || !clip) return false;
  if (loop) return true;
  // Measured from started_, which on_frame() moves when looping is switched off.
  return scene().time() - started_ < static_cast<double>(clip->length);
}

void AudioSource::drop_finished() {
  double now = scene().time();
  once_.erase(std::remove_if(once_.begin(), once_.end(), [now](const Once& o) { return now >= o.until; }),
              once_.end());
}

void AudioSource::on_frame(float) {
  drop_finished();
  // a loop flag changed while playing reaches the sound too
  if (playing_ && loop != voice_loop_) {
    if (AudioBackend* b = backend(); b && voice_) b->set_loop(voice_, loop);
    voice_loop_ = loop;
    // a loop turned off ends with the pass that is playing
    double len = static_cast<double>(clip_length());
    // Example: length 3, started at 10, now 18. The current pass is 2 s old, so the start moves to
    // 16 and the clip ends at 19.
    if (!loop && len > 0) started_ = scene().time() - std::fmod(scene().time() - started_, len);
  }
  if (playing_ && !is_playing()) {
    playing_ = false;
    voice_ = 0;
  }
}

void AudioSource::on_show() {
  if (play_on_show && clip) play();
}

void AudioSource::on_hide() { stop(); }

std::unique_ptr<Component> AudioSource::clone() const {
  // The copy takes over the settings only; it starts with no voices, no one-shots and zero counts.
  auto c = std::make_unique<AudioSource>();
  c->clip = clip;
  c->loop = loop;
  c->play_on_show = play_on_show;
  c->volume_ = volume_;
  return c;
}

TweenHandle tween_volume(AudioSource& a, float v, float duration) {
  // The start volume is read once, at the call: going from 1 to 0, t = 0.25 sets 0.75.
  float from = a.volume();
  return a.scene().tweens().add(&a, Channel::Volume, &a.object(), duration,
                                [&a, from, v](float t) { a.set_volume(from + (v - from) * t); });
}

}  // namespace qz
