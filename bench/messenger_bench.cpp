// Frame cost of a long conversation: 500 bubbles laid out every frame while the view is dragged
// or jumps to its end. The budget is 2 ms a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "messenger_scene.hpp"

namespace {

using namespace qz;

using bench::kDt;

// A conversation of `bubbles` messages at rest, and its centre on screen.
struct LongConversation : bench::MessengerScene {
  Vec2 centre{0, 0};  // screen pixels from the top-left

  explicit LongConversation(int bubbles) {
    converse(bubbles, 5);  // every reply landed and every scroll routine finished
    Vec3 p = chat->currentChatUI->position();
    Vec2 px = scene->canvas_to_screen(Vec2(p.x, p.y));
    centre = Vec2(px.x, scene->screen_size().y - px.y);
  }
};

void BM_ChatDragScroll(benchmark::State& state) {
  LongConversation c(static_cast<int>(state.range(0)));
  Scene& scene = *c.scene;
  scene.push_pointer(PointerEvent{PointerEvent::Kind::Down, 0, c.centre.x, c.centre.y});
  scene.step(kDt);
  int k = 0;
  for (auto _ : state) {
    // sweep up and down by up to 300 pixels
    float dy = static_cast<float>((k % 200) < 100 ? (k % 100) * 3 : 300 - (k % 100) * 3);
    scene.push_pointer(PointerEvent{PointerEvent::Kind::Move, 0, c.centre.x, c.centre.y + dy});
    scene.step(kDt);
    ++k;
  }
  scene.push_pointer(PointerEvent{PointerEvent::Kind::Up, 0, c.centre.x, c.centre.y});
  scene.step(kDt);
  state.SetLabel(std::to_string(c.chat->currentChatUI->find("Viewport/Content")->child_count()) +
                 " bubbles");
}
BENCHMARK(BM_ChatDragScroll)->Arg(500)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ChatJumpToEnd(benchmark::State& state) {
  LongConversation c(static_cast<int>(state.range(0)));
  auto* sv = c.chat->currentChatUI->get<ScrollView>();
  int k = 0;
  for (auto _ : state) {
    sv->set_vertical_normalized((k++ % 2) ? 0.0f : 1.0f);
    c.scene->step(kDt);
  }
}
BENCHMARK(BM_ChatJumpToEnd)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
