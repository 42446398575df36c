// Assembles the terminal: the router with its screens and parts on the canvas, the camera and the
// 3D companions below the root.
#include "app/terminal.hpp"
#include "app/targets.hpp"
#include "engine/space/camera.hpp"
#include "shell/hud_kit.hpp"
#include "shell/click_sound.hpp"

#include "engine/core/audio_source.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/shell_view.hpp"
#include "shell/screen_router.hpp"

namespace qz {

void build_terminal_scene(Scene& scene) {
  Object& router = scene.canvas().add_child("UIcontroller");
  router.stretch();
  auto& ground = router.add<Image>();
  ground.color = Color{10 / 255.0f, 20 / 255.0f, 36 / 255.0f, 0.0f};  // the 3D views lie under it
  ground.raycast = false;
  auto& ui = router.add<ScreenRouter>();

  // the camera and the 3D companions first: the engine and map builders fill them
  Object& cam = scene.root().add_child_3d("Main Camera");
  cam.set_local_position(Vec3(0, 0, -10));
  cam.add<AudioSource>();

  Object& engine = scene.root().add_child_3d("EngineWorld");
  engine.set_active(false);
  Object& map = scene.root().add_child_3d("MapWorld");
  map.set_active(false);
  ensure_main_camera(scene);

  std::vector<Object*> screens;
  std::vector<MenuEntry> menu;
  for (const ScreenEntry& e : screen_table()) {
    Object& s = router.add_child(e.object_name);
    s.set_active(false);  // each screen is created the first time it is shown
    s.stretch();
    if (e.build) e.build(s);
    screens.push_back(&s);
    menu.push_back(MenuEntry{e.index, e.title});
  }
  ui.bind("uiObj", screens);

  build_shell_parts(router, ui, menu);

  ui.bind("engineObj", &engine);
  ui.bind("mapObj", &map);

  // every button of the terminal clicks, whichever builder made it
  std::vector<Button*> buttons;
  scene.canvas().get_all_in_children(buttons, true);
  for (Button* b : buttons)
    if (!b->object().get<ClickSound>()) hud::add_click_sound(b->object());
}

}  // namespace qz
