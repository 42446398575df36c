// Frame cost of a long conversation: 500 bubbles laid out every frame while the view is dragged
// or jumps to its end. The budget is 2 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "messenger/chat.hpp"
#include "messenger/views.hpp"

namespace {

using namespace qz;

constexpr float kDt = 1.0f / 60.0f;

struct LongConversation {
  MemoryStore store;
  Random rnd{1};
  std::unique_ptr<Scene> scene;
  Chat* chat = nullptr;
  Vec2 centre{0, 0};  // the conversation's centre, screen pixels from the top-left

  explicit LongConversation(int bubbles) {
    Services s;
    s.store = &store;
    s.random = &rnd;
    scene = std::make_unique<Scene>(s);
    Object& screen = scene->canvas().add_child("Messenger");
    screen.stretch();
    screen.set_active(false);
    build_messenger(screen);
    scene->load();
    screen.set_active(true);
    scene->step(kDt);
    chat = screen.get<Chat>();
    chat->ChoseChat("TARQ", 1);
    for (int i = 0; i < bubbles; ++i) {
      std::string text = "第 " + std::to_string(i) + " 条消息";
      if (i % 7 == 0) text += "，这一条长一些，会在气泡里折成两三行，好让布局算一算不同的高度。";
      if (i % 3 == 2) {
        chat->input_reply->set_text(text);
        chat->Reply();
      } else {
        chat->input_chatValue->set_text(text);
        chat->SendMessage();
      }
    }
    // let every reply land and every scroll routine finish
    for (int i = 0; i < 5 * 60; ++i) scene->step(kDt);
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
