/*
 * Forwards sound calls to the page by voice number, keeping no playing state here.
 */
#include "engine/platform/web/web_audio.hpp"

#include "engine/platform/web/page_bridge.hpp"

namespace qz {

int WebAudio::play(const AudioClip& clip, float volume, bool loop) {
  // Without a name there is no file to ask for; 0 is never a voice id.
  if (clip.name.empty()) return 0;
  return page::audio_play(base_ + clip.name + ".wav", volume, loop);
}
void WebAudio::stop(int voice) { page::audio_stop(voice); }
void WebAudio::set_volume(int voice, float volume) { page::audio_volume(voice, volume); }
void WebAudio::set_loop(int voice, bool loop) { page::audio_loop(voice, loop); }

}  // namespace qz
