#include "support/small_scene.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/terminal.hpp"
#include "engine/text/datetime.hpp"

namespace qz::test {

Inbox::Inbox() {
  on_message("ChangeUI", [this](const MsgArg& a) {
    // A message without a number is recorded as kNotANumber, so it still shows up in the list.
    changes.push_back(msg_int(a).value_or(kNotANumber));
    if (hides) hides->set_active(false);
  });
  on_message("Alert", [this](const MsgArg& a) { alerts.push_back(msg_text(a)); });
}

// The value is stored before note() decides the result, so a refused write can still be read back.
bool CountingStore::set_str(std::string_view k, std::string_view v) {
  MemoryStore::set_str(k, v);
  return note();
}
bool CountingStore::set_int(std::string_view k, int32_t v) {
  MemoryStore::set_int(k, v);
  return note();
}
bool CountingStore::set_float(std::string_view k, float v) {
  MemoryStore::set_float(k, v);
  return note();
}
void CountingStore::begin() {
  ++begins;
  ++depth;
  batch_failed_ = false;
  MemoryStore::begin();
}
// Reports whether any write since begin() was refused; the values themselves stay in the store.
bool CountingStore::commit() {
  ++commits;
  --depth;
  MemoryStore::commit();
  return !batch_failed_;
}
bool CountingStore::note() {
  (depth > 0 ? batched_writes : loose_writes)++;
  if (!refuse) return true;
  // Outside a batch each refused write is reported, inside one just the first. Three refused
  // writes in a batch count as three batched_writes, give one report and make commit() return
  // false.
  if (depth == 0 || !batch_failed_) report_failure("the test store refuses writes");
  if (depth > 0) batch_failed_ = true;
  return false;
}

SmallScene::SmallScene(SceneOptions options) : random(options.seed), options_(options) {
  services.store = &store;
  services.random = &random;
  if (options.platform) {
    services.audio = &audio;
    services.device = &device;
    services.gallery = &picker;
  }
  restart();
}

SmallScene::SmallScene(std::function<void(Object&)> build, std::function<void(MemoryStore&)> prepare,
                       SceneOptions options)
    : SmallScene(options) {
  if (prepare) prepare(store);
  // Forgets the writes made by prepare, so the counts start with the screen's own building,
  // loading and first frame.
  store.reset_counts();
  start(build);
}

Scene& SmallScene::restart() {
  // These point into the old scene and would dangle once it is gone. The explicit reset destroys
  // that scene before the next is constructed; plain assignment would have both alive for a
  // moment.
  screen = world = nullptr;
  inbox = nullptr;
  router_ = nullptr;
  cam = nullptr;
  scene.reset();
  scene = std::make_unique<Scene>(services);
  if (options_.camera) cam = &ensure_main_camera(*scene);
  return *scene;
}

// Made on first use and then shared by the screens opened in the same scene, so inbox is null
// until the first open().
Object& SmallScene::stand_in() {
  if (!router_) {
    router_ = &scene->canvas().add_child("Router");
    router_->stretch();
    inbox = &router_->add<Inbox>();
  }
  return *router_;
}

Object& SmallScene::open(std::string name, const std::function<void(Object&)>& build) {
  screen = &stand_in().add_child(std::move(name));
  screen->stretch();
  // Switched off before build runs, so that components are added to an inactive object and the
  // screen stays hidden until show().
  screen->set_active(false);
  build(*screen);
  scene->load();
  return *screen;
}

Object& SmallScene::open(std::string name, std::string world_name,
                         const std::function<void(Object&, Object&)>& build) {
  // Made ahead of the screen, so that build can link the two and the single load covers both.
  world = &scene->root().add_child_3d(std::move(world_name));
  world->set_active(false);
  return open(std::move(name), [&](Object& sc) { build(sc, *world); });
}

void SmallScene::start(const std::function<void(Object&)>& build) {
  restart();
  open("Screen", build);
  // Has to follow open(), which is what creates the inbox and sets screen.
  if (inbox) inbox->hides = screen;
  frames(1);
}

void SmallScene::show() {
  screen->set_active(true);
  if (world) world->set_active(true);
}

void SmallScene::hide() {
  screen->set_active(false);
  if (world) world->set_active(false);
}

void SmallScene::frames(int n) {
  for (int i = 0; i < n; ++i) {
    scene->step(kDt);
    picker.poll();
  }
}

// Sixty frames make a second, matching kDt: 0.5 gives 30 frames, 0.99 gives 59.4 and so 59.
void SmallScene::run(double seconds) { frames(static_cast<int>(std::lround(seconds * 60.0))); }

Object& SmallScene::at(const std::string& path) {
  Object* o = screen ? screen->find(path) : nullptr;
  if (!o) throw std::runtime_error("no object at " + path);
  return *o;
}

void SmallScene::pointer(PointerEvent::Kind k, Vec2 px, int id) {
  // Turns the bottom-left origin into the event's top-left one: on a screen 1080 high, y = 100
  // becomes 980.
  scene->push_pointer(PointerEvent{k, id, px.x, scene->screen_size().y - px.y});
}

// With held = 0 both events are pushed before the one frame runs.
void SmallScene::press(Vec2 px, int held) {
  pointer(PointerEvent::Kind::Down, px);
  frames(held);
  pointer(PointerEvent::Kind::Up, px);
  frames(1);
}

Vec2 SmallScene::centre_of(const Object& o) const {
  Vec3 c[4];
  o.world_corners(c);
  // The midpoint of two opposite corners, which holds for a rotated object too. The result can go
  // straight to press() or pointer().
  return scene->canvas_to_screen((Vec2(c[0]) + Vec2(c[2])) * 0.5f);
}

Terminal::Terminal(const std::function<void(MemoryStore&)>& prepare)
    : SmallScene(SceneOptions{.platform = false}) {
  if (prepare) prepare(store);
  services.random = nullptr;
  services.clock_fixed = true;
  services.clock_origin = epoch_from_datetime(DateTime{2026, 12, 23, 9, 5, 7});
  // The base constructor has already made a scene, so another is made now that the store and
  // services are as wanted.
  restart();
  build_terminal_scene(*scene);
  scene->load();
  ui = scene->canvas().find("UIcontroller")->get<ScreenRouter>();
  frames(1);
}

Object& Terminal::router() { return *scene->canvas().find("UIcontroller"); }
// An index outside the list, negative ones included, throws through at().
Object& Terminal::screen_at(int i) { return *ui->screen_list.at(static_cast<size_t>(i)); }
int Terminal::active_screens() {
  int n = 0;
  // Counts each screen's own flag, whatever the state of its parents.
  for (Object* o : ui->screen_list) n += o->active_self() ? 1 : 0;
  return n;
}

std::shared_ptr<AudioClip> test_clip(const char* name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->length = length;
  return c;
}

}  // namespace qz::test
