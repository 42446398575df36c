#pragma once
// Plays a click sound on the main camera's audio source when its button is pressed.
#include <memory>

#include "engine/core/audio_source.hpp"
#include "engine/core/object.hpp"

namespace qz {

struct AudioClip;
class Scene;

// The audio source of the main camera: the camera component's object if one is set, else the
// object named "Main Camera" below the root. Null when neither has an AudioSource.
AudioSource* main_audio(Scene& scene);

class ClickSound final : public Component {
  QZ_COMPONENT_NAMED("btnAudio")
 public:
  ClickSound();
  std::shared_ptr<AudioClip> click_clip;  // may be empty: then the button is silent
  AudioSource* sound_source = nullptr;

 protected:
  void on_first_frame() override;
};

}  // namespace qz
