/*
 * Finds the scene's main audio source and plays a button's clip through it on each press; the
 * source is looked up once, on the first frame, and kept.
 */
#include "shell/click_sound.hpp"

#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"
#if __has_include("engine/space/camera.hpp")
#include "engine/space/camera.hpp"
#define QZ_HAVE_CAMERA 1
#endif

namespace qz {

AudioSource* main_audio(Scene& scene) {
#ifdef QZ_HAVE_CAMERA
  // A camera without an AudioSource does not end the search; the lookup by name still follows.
  if (Camera* cam = scene.main_camera())
    if (auto* a = cam->object().template get<AudioSource>()) return a;
#endif
  for (auto& ch : scene.root().children())
    if (ch->name == "Main Camera")
      if (auto* a = ch->get<AudioSource>()) return a;
  if (Object* o = scene.root().find_deep("Main Camera")) return o->get<AudioSource>();
  return nullptr;
}

ClickSound::ClickSound() { field("_audioSource", sound_source); }

void ClickSound::on_first_frame() {
  sound_source = main_audio(scene());
  if (auto* b = object().get<Button>()) {
    b->add_listener([this] {
      // Both are tested at press time, so a clip assigned after the first frame still sounds.
      if (click_clip && sound_source) sound_source->play_once(click_clip);
    });
  }
}

}  // namespace qz
