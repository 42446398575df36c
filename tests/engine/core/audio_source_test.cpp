/*
 * Tests an audio source against a fake sound device that only records requests. Playing is
 * measured in game time: the clip's length runs off over stepped frames with no word from the
 * device, so it also works without one. Each play or play_once starts a new numbered voice, and
 * the tests look voices up by the order they were started in.
 */
#include "engine/core/audio_source.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/platform/audio.hpp"

namespace qz {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// Records what the source asks of the sound device.
class FakeAudio : public AudioBackend {
 public:
  struct Voice {
    std::string clip;
    float volume;
    bool loop;
    bool stopped = false;
  };
  // Stopped voices stay in the map, so a test can still look at them.
  std::map<int, Voice> voices;
  int play(const AudioClip& c, float volume, bool loop) override {
    // Handles begin at 1, so voices[1] is the first sound started.
    voices[++last_] = Voice{c.name, volume, loop};
    return last_;
  }
  void stop(int v) override { voices[v].stopped = true; }
  void set_volume(int v, float vol) override { voices[v].volume = vol; }
  void set_loop(int v, bool loop) override { voices[v].loop = loop; }
  int last_ = 0;
};

std::shared_ptr<AudioClip> clip(const char* name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->length = length;
  return c;
}

class AudioScene : public ::testing::Test {
 protected:
  // Declared before the scene so that it is destroyed after it; the services given to the scene
  // hold a plain pointer to it.
  FakeAudio audio;
  std::unique_ptr<Scene> scene;
  AudioSource* src = nullptr;
  void build(bool with_backend = true) {
    Services s;
    if (with_backend) s.audio = &audio;
    scene = std::make_unique<Scene>(s);
    src = &scene->root().add_child_3d("speaker").add<AudioSource>();
    scene->load();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) scene->step(kDt);
  }
};

TEST_F(AudioScene, PlaysForTheClipLengthOfGameTime) {
  for (bool backend : {true, false}) {
    SCOPED_TRACE(backend);
    build(backend);
    src->clip = clip("beep", 0.5f);
    frames(1);
    EXPECT_FALSE(src->is_playing());
    src->play();
    EXPECT_TRUE(src->is_playing());
    // Half a second is 30 frames; checking at 29 and 31 keeps clear of rounding in the summed
    // steps.
    frames(29);
    EXPECT_TRUE(src->is_playing());
    frames(2);
    EXPECT_FALSE(src->is_playing());
    EXPECT_EQ(src->play_count(), 1);
  }
  EXPECT_EQ(audio.voices.size(), 1u);  // the run without a device started nothing on it
}

TEST_F(AudioScene, PlayRestartsAndLoopKeepsPlaying) {
  build();
  src->clip = clip("hum", 0.5f);
  src->play();
  frames(20);
  src->play();  // from the start again
  EXPECT_TRUE(audio.voices[1].stopped);
  // By now 45 frames have passed since the first start, more than the clip's 30, so only the
  // restart keeps it going.
  frames(25);
  EXPECT_TRUE(src->is_playing());  // 0.42 s into the second start
  frames(10);
  EXPECT_FALSE(src->is_playing());

  src->loop = true;
  src->play();
  EXPECT_TRUE(audio.voices[3].loop);
  // 200 frames are 3.3 seconds, over six times the clip's length.
  frames(200);
  EXPECT_TRUE(src->is_playing());
  src->stop();
  EXPECT_FALSE(src->is_playing());
  EXPECT_TRUE(audio.voices[3].stopped);
}

TEST_F(AudioScene, PlayOnceOverlapsAndLeavesTheMainClipAlone) {
  build();
  src->set_volume(0.5f);
  auto click = clip("click", 0.2f);
  src->play_once(click, 0.8f);
  src->play_once(click);
  EXPECT_EQ(src->once_count(), 2);
  EXPECT_FALSE(src->is_playing());
  ASSERT_EQ(audio.voices.size(), 2u);
  // Source volume 0.5 times the shot's own 0.8.
  EXPECT_FLOAT_EQ(audio.voices[1].volume, 0.4f);
  EXPECT_FALSE(audio.voices[1].loop);

  src->clip = clip("main", 1.0f);
  src->play();
  src->play_once(click);
  EXPECT_TRUE(src->is_playing());
  // A change of volume reaches voices already sounding, here the main clip as 3 and the click as
  // 4.
  src->set_volume(1.0f);
  EXPECT_FLOAT_EQ(audio.voices[3].volume, 1.0f);
  EXPECT_FLOAT_EQ(audio.voices[4].volume, 1.0f);
  src->stop();  // everything it started
  for (int v = 3; v <= 4; ++v) EXPECT_TRUE(audio.voices[v].stopped);
}

TEST_F(AudioScene, HidingStopsAndShowingCanPlay) {
  build();
  src->clip = clip("engine", 2.0f);
  src->play_on_show = true;
  Object& o = src->object();
  // The scene is already loaded, so it takes a hide and a show for the flag to act.
  o.set_active(false);
  EXPECT_FALSE(src->is_playing());
  o.set_active(true);
  EXPECT_TRUE(src->is_playing());
  int voice = audio.last_;
  o.set_active(false);
  EXPECT_FALSE(src->is_playing());
  EXPECT_TRUE(audio.voices[voice].stopped);
}

TEST_F(AudioScene, VolumeClampsAndTweens) {
  build();
  src->clip = clip("music", 10.0f);
  src->play();
  src->set_volume(3);
  EXPECT_FLOAT_EQ(src->volume(), 1);
  EXPECT_FLOAT_EQ(audio.voices[1].volume, 1);
  tween_volume(*src, 0, 0.5f);
  // Halfway through the half-second fade; the 20 frames further on run past its end at 30.
  frames(15);
  EXPECT_GT(src->volume(), 0);
  EXPECT_LT(src->volume(), 0.5f);
  frames(20);
  EXPECT_FLOAT_EQ(src->volume(), 0);
  EXPECT_FLOAT_EQ(audio.voices[1].volume, 0);
}

}  // namespace
}  // namespace qz
