/*
 * Plays clips through SDL2_mixer and gives callers voice numbers instead of mixer channels. play()
 * loads a clip through a cache keyed by path, starts it on a free channel and records a Voice at
 * that channel's index. stop(), set_volume() and set_loop() look the number up again through
 * channel_of(), so they do nothing once the sound has ended. When no device opens, play() returns
 * 0, which is never a valid voice.
 */
#include "engine/platform/sdl/mixer_audio.hpp"
#include "engine/core/log.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>

namespace qz {

MixerAudio::MixerAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_warn(std::string("audio: no sound device (") + SDL_GetError() + "); playing silently");
    return;
  }
  audio_subsystem_ = true;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log_warn(std::string("audio: no sound device (") + Mix_GetError() + "); playing silently");
    return;
  }
  open_ = true;
  channels_.resize(size_t(Mix_AllocateChannels(16)));
}

MixerAudio::~MixerAudio() {
  if (open_) {
    // Channels stop before their chunks are freed, since a playing channel still reads the chunk's
    // samples.
    Mix_HaltChannel(-1);
    for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
  }
  if (audio_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* c = Mix_LoadWAV(path.c_str());
  // A clip that fails once is remembered as missing, not retried every click.
  if (!c) log_warn("audio: cannot load " + path + ": " + Mix_GetError());
  chunks_[path] = c;
  return c;
}

// A channel's entry is overwritten when a new sound takes it, so an old voice number finds nothing
// rather than steering the newcomer.
int MixerAudio::channel_of(int voice) const {
  if (voice <= 0) return -1;
  for (size_t ch = 0; ch < channels_.size(); ++ch) {
    if (channels_[ch].id == voice) return Mix_Playing(int(ch)) ? int(ch) : -1;
  }
  return -1;
}

int MixerAudio::play(const AudioClip& clip, float volume, bool loop) {
  if (!open_ || clip.path.empty()) return 0;
  Mix_Chunk* c = chunk(clip.path);
  if (!c) return 0;
  int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  if (ch < 0) {
    // Every channel busy: overlapping one-shots get more channels.
    int have = Mix_AllocateChannels(-1);
    channels_.resize(size_t(Mix_AllocateChannels(have * 2)));
    ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0) return 0;
  }
  if (size_t(ch) >= channels_.size()) channels_.resize(size_t(ch) + 1);
  Mix_Volume(ch, int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
  int freq = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  unsigned frame_bytes = unsigned(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
  // Bytes to milliseconds: 176400 bytes of 16-bit stereo at 44100 Hz have 4-byte frames, giving
  // 1000 ms. The 64-bit product keeps long clips from overflowing.
  unsigned length_ms =
      freq > 0 && frame_bytes > 0 ? unsigned(uint64_t(c->alen) * 1000 / frame_bytes / unsigned(freq)) : 0;
  channels_[size_t(ch)] = Voice{++next_voice_, SDL_GetTicks(), length_ms, loop};
  return next_voice_;
}

void MixerAudio::stop(int voice) {
  int ch = channel_of(voice);
  if (ch >= 0) Mix_HaltChannel(ch);
}

void MixerAudio::set_volume(int voice, float volume) {
  int ch = channel_of(voice);
  if (ch >= 0) Mix_Volume(ch, int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
}

void MixerAudio::set_loop(int voice, bool loop) {
  int ch = channel_of(voice);
  if (ch < 0) return;
  Voice& v = channels_[size_t(ch)];
  if (v.loop == loop) return;
  // With a 1000 ms clip started 2300 ms ago, 300 ms of the current pass have played, so the
  // channel expires in 700 ms.
  if (v.loop && !loop && v.length_ms > 0) {
    // The mixer cannot change a loop count mid-play: end at the close of the current pass.
    unsigned played = (SDL_GetTicks() - v.start_ms) % v.length_ms;
    Mix_ExpireChannel(ch, int(v.length_ms - played));
    v.loop = false;
    v.expiring = true;
  } else if (v.expiring) {
    Mix_ExpireChannel(ch, -1);  // still in its looping pass: just keep going
    v.loop = true;
    v.expiring = false;
  } else if (!v.loop && loop) {
    // A one-shot cannot be turned into a loop while it sounds; restart it looping.
    Mix_Chunk* c = Mix_GetChunk(ch);
    if (!c) return;
    // A volume of -1 only queries. The level is put back after the restart, and the id stays, so
    // the caller's voice number remains valid.
    int vol = Mix_Volume(ch, -1);
    Mix_HaltChannel(ch);
    int again = Mix_PlayChannel(ch, c, -1);
    if (again < 0) return;
    Mix_Volume(again, vol);
    v.start_ms = SDL_GetTicks();
    v.loop = true;
  }
}

}  // namespace qz

// What libqz_mixer.so offers the face that opens it.
extern "C" qz::AudioBackend* qz_mixer_audio() { return new qz::MixerAudio(); }
