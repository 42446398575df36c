// A whole frame drawn by SDL's software renderer at 1920 × 1080 into a surface of the kind an X
// window gives (XRGB8888): what the window pays when every pixel changed.
#include <SDL.h>

#include "bench_host.hpp"
#include "engine/render/scene_render.hpp"
#include "engine/render/sdl/sdl_backend.hpp"

namespace {

void BM_SoftwareFrame(benchmark::State& state) {
  qz::bench::BenchHost app(state);
  if (!app.ok() || !app.show_screen(static_cast<int>(state.range(0)), state)) return;
  app.frames(240);
  qz::DrawList list;
  qz::build_draw_list(app.scene(), list);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    qz::SdlBackend backend(renderer);
    backend.draw(list, 1920, 1080);  // textures uploaded once, as after the first frame
    SDL_RenderFlush(renderer);
    for (auto _ : state) {
      backend.draw(list, 1920, 1080);
      SDL_RenderFlush(renderer);
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_SoftwareFrame)->Arg(0)->Arg(4)->Arg(11)->Unit(benchmark::kMillisecond);

}  // namespace
