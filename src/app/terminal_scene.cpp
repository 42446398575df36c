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

namespace {

// The lazy build's screens still to fill, of the one scene built so (the page has one).
struct Pending {
  Scene* scene = nullptr;
  std::vector<Object*> screens;  // by table index; null once built
  size_t left = 0;
};
Pending pending;

// every button of the terminal clicks, whichever builder made it
void add_click_sounds(Object& top) {
  std::vector<Button*> buttons;
  top.get_all_in_children(buttons, true);
  for (Button* b : buttons)
    if (!b->object().get<ClickSound>()) hud::add_click_sound(b->object());
}

void build_screen(size_t i) {
  Object* s = pending.screens[i];
  if (!s) return;
  pending.screens[i] = nullptr;
  --pending.left;
  const ScreenEntry& e = screen_table()[i];
  if (e.build) e.build(*s);
  add_click_sounds(*s);
}

}  // namespace

void build_pending_screens(Scene& scene, int index) {
  if (pending.scene != &scene || pending.left == 0) return;
  if (index >= 0) {
    if (static_cast<size_t>(index) < pending.screens.size()) build_screen(static_cast<size_t>(index));
    return;
  }
  for (size_t i = 0; i < pending.screens.size(); ++i) build_screen(i);
}

bool build_next_pending_screen(Scene& scene) {
  if (pending.scene != &scene || pending.left == 0) return false;
  for (size_t i = 0; i < pending.screens.size(); ++i)
    if (pending.screens[i]) {
      build_screen(i);
      break;
    }
  return true;
}

void build_terminal_scene(Scene& scene, bool lazy) {
  // a new scene (a restart) forgets what the last one left
  if (pending.scene == &scene || lazy) pending = Pending{};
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
    if (!lazy && e.build) e.build(s);
    screens.push_back(&s);
    menu.push_back(MenuEntry{e.index, e.title});
  }
  ui.bind("uiObj", screens);

  build_shell_parts(router, ui, menu);

  ui.bind("engineObj", &engine);
  ui.bind("mapObj", &map);

  add_click_sounds(scene.canvas());
  if (!lazy) return;
  pending.scene = &scene;
  pending.screens = screens;
  pending.left = screens.size();
  // a screen is built as it is first shown (the first one in the first frame)
  ui.before_show = [&scene](int index) { build_pending_screens(scene, index); };
}

}  // namespace qz
