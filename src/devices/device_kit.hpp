#pragma once
// Helpers the device screens share: pictures and clips by name (also without assets), exact
// scale tweens, the click sound on buttons.
#include <memory>
#include <string>

#include "engine/core/audio_source.hpp"
#include "engine/core/object.hpp"
#include "engine/core/tween.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

struct AudioClip;

// The asset picture, or a bare named sprite when the scene has no assets (names still compare).
std::shared_ptr<Sprite> device_sprite(Scene& scene, const std::string& name);
// The asset clip, or null without assets.
std::shared_ptr<AudioClip> device_clip(Scene& scene, const std::string& name);
// Tweens the local Y scale and lands exactly on the target.
TweenHandle tween_scale_y_exact(Object& o, float y, float duration);
// Sets the volume at once, ending a fade in progress.
void set_volume_now(AudioSource& a, float v);
// The click sound every button carries.
void add_click_sound(Button& b);
// A device screen's button: the kit's plate with its label, and the click sound.
Button& plate_button(Object& parent, const std::string& name, const std::string& text, Vec2 pos,
                     Vec2 size, float font = 28);
// A coloured mesh on `o` (the engine's and the map's 3D parts), lit unless told otherwise.
MeshRenderer& solid(Object& o, std::shared_ptr<Mesh> mesh, Color c, bool lit = true);

}  // namespace qz
