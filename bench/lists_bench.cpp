// Cost of the messenger's two lists as they grow: a frame (scene step plus draw list) of a
// conversation of N messages and of a contact list of N stored contacts, what adding the
// messages cost, and the heap a long conversation holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <functional>
#include <string>

#include "alloc_count.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/draw_list.hpp"
#include "messenger_scene.hpp"

namespace {

using namespace qz;

using bench::kDt;
using Messenger = bench::MessengerScene;

size_t heap_in_use() { return mallinfo2().uordblks; }

void frame_loop(benchmark::State& state, Scene& scene, const std::function<void(int)>& each) {
  DrawList list;
  scene.step(kDt);
  build_draw_list(scene, list);
  uint64_t allocs = bench::allocations();
  int k = 0;
  for (auto _ : state) {
    if (each) each(k++);
    scene.step(kDt);
    build_draw_list(scene, list);
    benchmark::DoNotOptimize(list.vertices().data());
  }
  state.counters["vertices"] = static_cast<double>(list.vertices().size());
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::allocations() - allocs),
                                                benchmark::Counter::kAvgIterations);
}

// At rest at the end of the conversation, as after the last message.
void BM_ConversationFrame(benchmark::State& state) {
  Messenger m(0);
  size_t heap0 = heap_in_use();
  auto t0 = std::chrono::steady_clock::now();
  m.converse(static_cast<int>(state.range(0)), 4);
  double add_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["add_s"] = add_s;
  {
    // what the conversation holds once it was drawn, its list included
    DrawList list;
    build_draw_list(*m.scene, list);
    state.counters["heap_MB"] = (static_cast<double>(heap_in_use()) - static_cast<double>(heap0)) / 1e6;
  }
  frame_loop(state, *m.scene, nullptr);
}
BENCHMARK(BM_ConversationFrame)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)
    ->Iterations(400);

// Scrolling: the view moves on every frame, across the whole conversation and back.
void BM_ConversationScroll(benchmark::State& state) {
  Messenger m(0);
  m.converse(static_cast<int>(state.range(0)), 4);
  auto* sv = m.chat->currentChatUI->get<ScrollView>();
  frame_loop(state, *m.scene, [sv](int k) {
    float t = static_cast<float>(k % 400) / 200.0f;
    sv->set_vertical_normalized(t <= 1.0f ? t : 2.0f - t);
  });
}
BENCHMARK(BM_ConversationScroll)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_ContactListFrame(benchmark::State& state) {
  Messenger m(static_cast<int>(state.range(0)));
  m.frames(60);
  frame_loop(state, *m.scene, nullptr);
}
BENCHMARK(BM_ContactListFrame)->Arg(7)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Building the messenger over a store of N contacts and running its first frame.
void BM_MessengerStart(benchmark::State& state) {
  for (auto _ : state) {
    Messenger m(static_cast<int>(state.range(0)));
    DrawList list;
    build_draw_list(*m.scene, list);
    benchmark::DoNotOptimize(list.vertices().data());
  }
}
BENCHMARK(BM_MessengerStart)->Arg(7)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
