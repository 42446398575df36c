#include "app/window.hpp"

#include "app/script_file.hpp"
#include "engine/core/log.hpp"

#include <SDL.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "app/decode_ahead.hpp"
#include "app/frame_loop.hpp"
#include "app/frame_times.hpp"
#include "app/host.hpp"
#include "app/in_app_picker.hpp"
#include "app/on_set.hpp"
#include "app/prepared_typing.hpp"
#include "app/native/full_screen.hpp"
#include "app/native/modules.hpp"
#include "app/native/native_platform.hpp"
#include "app/runner.hpp"
#include "engine/core/input.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/gallery.hpp"
#include "engine/platform/sdl/sdl_clipboard.hpp"
#include "engine/frame/text_input.hpp"
#include "engine/render/presenter.hpp"
#include "engine/render/sdl/renderer_choice.hpp"
#include "engine/render/sdl/sdl_backend.hpp"

namespace qz {

namespace {

// The desktop's keys as the scene knows them; modifiers alone are no key press.
std::optional<KeyEvent> key_event(const SDL_Keysym& ks) {
  KeyEvent k;
  k.shift = (ks.mod & KMOD_SHIFT) != 0;
  k.ctrl = (ks.mod & KMOD_CTRL) != 0;
  SDL_Keycode s = ks.sym;
  if (s >= SDLK_0 && s <= SDLK_9) {
    k.key = digit_key(static_cast<int>(s - SDLK_0));
    return k;
  }
  if (s >= SDLK_KP_1 && s <= SDLK_KP_9) {
    k.key = digit_key(static_cast<int>(s - SDLK_KP_1) + 1);
    return k;
  }
  switch (s) {
    case SDLK_KP_0: k.key = Key::Digit0; break;
    case SDLK_ESCAPE: k.key = Key::Escape; break;
    case SDLK_RETURN: case SDLK_KP_ENTER: k.key = Key::Enter; break;
    case SDLK_TAB: k.key = Key::Tab; break;
    case SDLK_BACKSPACE: k.key = Key::Backspace; break;
    case SDLK_DELETE: k.key = Key::Delete; break;
    case SDLK_LEFT: k.key = Key::Left; break;
    case SDLK_RIGHT: k.key = Key::Right; break;
    case SDLK_UP: k.key = Key::Up; break;
    case SDLK_DOWN: k.key = Key::Down; break;
    case SDLK_HOME: k.key = Key::Home; break;
    case SDLK_END: k.key = Key::End; break;
    case SDLK_PAGEUP: k.key = Key::PageUp; break;
    case SDLK_PAGEDOWN: k.key = Key::PageDown; break;
    case SDLK_a: k.key = Key::A; break;
    case SDLK_c: k.key = Key::C; break;
    case SDLK_v: k.key = Key::V; break;
    case SDLK_x: k.key = Key::X; break;
    case SDLK_q: k.key = Key::Q; break;
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
    case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_MODE: case SDLK_UNKNOWN:
      return std::nullopt;
    default: k.key = Key::Other; break;
  }
  return k;
}

// Milliseconds since this process began, dynamic loading included (10 ms steps).
long ms_since_process_start() {
  std::ifstream f("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = stat.rfind(')');
  if (p == std::string::npos) return -1;
  std::istringstream in(stat.substr(p + 2));
  std::string field;
  for (int i = 3; i < 22 && in >> field; ++i) {
  }
  unsigned long long start_ticks = 0;
  if (!(in >> start_ticks)) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  double since_boot = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  return std::lround((since_boot - static_cast<double>(start_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0);
}

// Text input (and the desktop's input method) only while a field is edited: otherwise the input
// method would take the keys the screens answer (digits on the pad, Esc). Its candidates show at
// the caret, so they follow it along the text.
struct SdlTextInput : TextInputSink {
  SDL_Window* win = nullptr;
  int out_w = 0, out_h = 0;  // renderer pixels
  Component* field = nullptr;
  Rect caret{};
  void follow(const TextInputPlace& p) override {
    if (p.field != field) {
      if (!p.field && SDL_IsTextInputActive()) SDL_StopTextInput();
      if (p.field) {
        // a new field starts with no composition left over from the last one
        if (SDL_IsTextInputActive()) SDL_StopTextInput();
        SDL_StartTextInput();
      }
    }
    if (!p.field) {
      field = nullptr;
      return;
    }
    if (p.field == field && p.caret == caret) return;
    field = p.field;
    caret = p.caret;
    // renderer pixels (y up) to window coordinates (y down)
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    float sx = ww > 0 ? static_cast<float>(out_w) / static_cast<float>(ww) : 1.0f;
    float sy = wh > 0 ? static_cast<float>(out_h) / static_cast<float>(wh) : 1.0f;
    const Rect& c = p.caret;
    SDL_Rect r{static_cast<int>(c.x / sx), static_cast<int>((static_cast<float>(out_h) - c.top()) / sy),
               std::max(1, static_cast<int>(c.w / sx)), static_cast<int>(c.h / sy)};
    SDL_SetTextInputRect(&r);
  }
};

struct Window {
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  std::unique_ptr<SdlBackend> backend;
  std::unique_ptr<Presenter> presenter;
  SdlTextInput text_input;
  bool quit = false;
  int out_w = 0, out_h = 0;
  std::unique_ptr<FullScreen> full_screen;

  ~Window() {
    presenter.reset();
    backend.reset();
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
  }

  // Window coordinates to renderer pixels (they differ on high-density displays).
  float scale_x() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    return ww > 0 ? static_cast<float>(out_w) / static_cast<float>(ww) : 1.0f;
  }
  float scale_y() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    return wh > 0 ? static_cast<float>(out_h) / static_cast<float>(wh) : 1.0f;
  }

  void resize(Scene& scene) {
    SDL_GetRendererOutputSize(ren, &out_w, &out_h);
    presenter->set_output(out_w, out_h);
    text_input.out_w = out_w;
    text_input.out_h = out_h;
    scene.set_screen_size(out_w, out_h);
    // a finger on a touch screen takes controls in 44 window points square; the mouse stays exact
    float per_px = scene.screen_to_canvas(Vec2(1, 0)).x - scene.screen_to_canvas(Vec2(0, 0)).x;
    scene.set_touch_target(44.0f * scale_x() * per_px);
  }

  void pump(Scene& scene) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resize(scene);
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) presenter->invalidate();
          // a mouse that left the window hovers over nothing (a move without a button)
          if (e.window.event == SDL_WINDOWEVENT_LEAVE && !(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK))
            scene.push_pointer({PointerEvent::Kind::Move, 0, -1e4f, -1e4f});
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
              e.window.event == SDL_WINDOWEVENT_RESTORED)
            presenter->expose();
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.type == SDL_MOUSEBUTTONDOWN) visitor = true;
          // touches arrive as finger events; their synthetic mouse copies are dropped
          if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
          scene.push_pointer({e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down
                                                            : PointerEvent::Kind::Up,
                              0, static_cast<float>(e.button.x) * scale_x(),
                              static_cast<float>(e.button.y) * scale_y(),
                              (SDL_GetModState() & KMOD_SHIFT) != 0});
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          scene.push_pointer({PointerEvent::Kind::Move, 0,
                              static_cast<float>(e.motion.x) * scale_x(),
                              static_cast<float>(e.motion.y) * scale_y()});
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
          if (e.type == SDL_FINGERDOWN) visitor = true;
          PointerEvent::Kind k = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                                 : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                          : PointerEvent::Kind::Move;
          // finger ids start after the mouse's 0
          int id = 1 + static_cast<int>(e.tfinger.fingerId & 0x7fff);
          scene.push_pointer({k, id, e.tfinger.x * static_cast<float>(out_w),
                              e.tfinger.y * static_cast<float>(out_h)});
          break;
        }
        case SDL_MOUSEWHEEL:
          scene.push_wheel(e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f));
          break;
        case SDL_TEXTINPUT: scene.push_text(e.text.text); break;
        // the actor's own letters never show while a prepared text types itself
        case SDL_TEXTEDITING:
          if (!(on_set && on_set->prepared().active())) scene.push_composition(e.edit.text);
          break;
        case SDL_TEXTEDITING_EXT:  // a composition longer than the plain event holds
          if (!(on_set && on_set->prepared().active())) scene.push_composition(e.editExt.text ? e.editExt.text : "");
          SDL_free(e.editExt.text);
          break;
        case SDL_KEYDOWN:
          visitor = true;
          // a key the cue sheet binds is the operator's
          if (on_set && !e.key.repeat && on_set->key_pressed(SDL_GetKeyName(e.key.keysym.sym))) break;
          if (e.key.keysym.sym == SDLK_F11) {
            if (!full_screen) full_screen = std::make_unique<FullScreen>(win);
            full_screen->toggle();
            resize(scene);  // at once: without a window manager no event may say so
            presenter->invalidate();
          } else if (auto k = key_event(e.key.keysym)) {
            // a held Esc or Ctrl+Q closes one panel, asks once
            bool once = k->key == Key::Escape || (k->ctrl && k->key == Key::Q);
            if (!(e.key.repeat && once)) scene.push_key(*k);
          }
          break;
        default: break;
      }
    }
  }

  // One frame through the loop every face shares: a still screen costs its draw list and one
  // compare, nothing in the renderer (the presenter); the window shows itself once the first
  // frame is drawn, so it is never an empty black window.
  FrameLoop::Result frame(FrameLoop& loop, float dt, FrameLoop::Between between) {
    FrameLoop::Result r = loop.frame(dt, between);
    if (audio) audio->poll();
    // a second after the first frame, pictures of the other screens decode in spare time
    if (host && shown_frames > 60) {
      const FrameLoop::Cost& c = loop.cost();
      ahead.after_frame(host->scene(), c.step_ms + c.build_ms + c.present_ms);
    }
    if (SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN) ++shown_frames;
    if (r.shown == Presenter::Shown::Drawn && !(SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN)) {
      SDL_ShowWindow(win);
      log_info("window: first frame drawn " + std::to_string(ms_since_process_start()) +
               " ms after start (renderer " + renderer_name + ")");
      if (audio) audio->preload();  // sound is ready by the time it is likely asked for
    }
    return r;
  }
  std::string renderer_name;
  Host* host = nullptr;
  DecodeAhead ahead;
  long shown_frames = 0;
  LazyAudio* audio = nullptr;
  OnSet* on_set = nullptr;  // the cue sheet's keys
  bool visitor = false;     // a press or key of a person at the window since the last look
};

int run_in_window(const CliOptions& options) {
  int rc = 0;
  {
    Window w;
    // shown once its first frame is drawn, so it is never an empty black window
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int width = options.width, height = options.height;
    SDL_Rect usable;
    if (!options.size_given && !options.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0)
      fit_window_size(usable.w, usable.h, width, height);
    w.win = SDL_CreateWindow("穹舟个人数据终端", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             flags);
    if (!w.win) {
      log_error(std::string("qiongzhou: cannot open a window (") + SDL_GetError() +
                "); for automation use the headless face: qiongzhou --headless --script FILE");
      return 1;
    }
    RendererChoice choice = choose_renderer(w.win);
    w.ren = choice.renderer;
    if (!w.ren) {
      log_error(std::string("qiongzhou: cannot draw in the window (") + SDL_GetError() + ")");
      return 1;
    }
    w.backend = std::make_unique<SdlBackend>(w.ren);
    w.presenter = std::make_unique<Presenter>(*w.backend);
    w.text_input.win = w.win;
    // the whole frame through the span rasteriser; QZ_RASTER=world gives it only the 3D world,
    // QZ_RASTER=sdl (or QZ_WORLD_RASTER=0) leaves everything to SDL (to compare)
    const char* raster = SDL_getenv("QZ_RASTER");
    const char* world_raster = SDL_getenv("QZ_WORLD_RASTER");
    const std::string mode = raster ? raster : (world_raster && std::string(world_raster) == "0") ? "sdl" : "all";
    if (mode == "world")
      w.backend->set_world_raster(true);
    else if (mode != "sdl")
      w.backend->set_list_raster(true);
    SDL_DisableScreenSaver();
    SDL_StopTextInput();  // started while a field is being edited

    LazyAudio audio;
    w.audio = &audio;
    SdlClipboard clipboard;
    Host* running = nullptr;
    WindowPicker picker([&running]() -> Scene* { return &running->scene(); });
    Platform platform = window_platform(options);
    platform.audio = &audio;
    platform.gallery = &picker;
    platform.clipboard = &clipboard;
    auto open_remote = platform.open_remote;
    Host host(options, std::move(platform));
    running = &host;
    if (auto err = host.start()) {
      log_error("qiongzhou: " + *err);
      return host.exit_code() ? host.exit_code() : 1;
    }
    w.resize(host.scene());
    w.renderer_name = choice.name + ", " + choice.why;
    w.host = &host;
    w.on_set = &host.on_set();
    // remote cues (--osc): answered once the frame that shows them is drawn
    std::unique_ptr<RemoteCues> remote;
    if (open_remote) {
      std::string err;
      remote = open_remote(host, "window", err);
      if (!err.empty()) {
        log_error("qiongzhou: " + err);
        return 1;
      }
    }

    FrameLoop loop(host, w.presenter.get(), &w.text_input);
    loop.set_remote(remote.get());
    using clock = std::chrono::steady_clock;
    // a cue's tap, hold or drag (the exhibition loop's tour too) plays in real time on screen;
    // a visitor's touch or key stops the loop's line at once
    host.on_set().frame_hook = [&](Scene&, float dt) {
      auto t0 = clock::now();
      w.pump(host.scene());
      if (w.visitor) host.on_set().user_input();
      w.visitor = false;
      if (w.quit || host.quit_requested()) return;
      w.frame(loop, dt, FrameLoop::Between::Nothing);
      auto want = std::chrono::duration<double>(dt);
      if (clock::now() - t0 < want) std::this_thread::sleep_for(want - (clock::now() - t0));
    };
    if (!options.script.empty()) {
      // a demo: the script plays in real time while the window shows it
      Script script;
      if (auto err = load_script_file(options.script, script)) {
        log_error(*err);
        return 2;
      }
      Runner runner(host, std::cout);
      FrameTimes times;
      clock::time_point last_start{};
      runner.frame_hook = [&](Scene& scene, float dt) {
        auto t0 = clock::now();
        const double interval = last_start == clock::time_point{} ? 0.0
                                    : std::chrono::duration<double, std::milli>(t0 - last_start).count();
        last_start = t0;
        w.resize(scene);
        w.pump(scene);
        // closing the window or the app's quit button ends a demo at once
        if (w.quit || host.quit_requested()) {
          runner.stop();
          return;
        }
        w.frame(loop, dt, FrameLoop::Between::Remote);
        auto spent = clock::now() - t0;
        times.add(loop.cost().step_ms, loop.cost().build_ms, loop.cost().present_ms, interval);
        auto want = std::chrono::duration<double>(dt);
        if (spent < want) std::this_thread::sleep_for(want - spent);
      };
      rc = runner.run(script);
      if (runner.stopped()) return 0;
      if (rc != 0) {
        log_error(runner.error());
        // the viewer sees why too: the banner says it for a few seconds before the window closes
        const std::string why = "演示未能完成：" + runner.error();
        auto close_at = clock::now() + std::chrono::seconds(8);
        auto next = clock::now();
        while (!w.quit && !host.quit_requested() && clock::now() < close_at) {
          Scene& scene = host.scene();
          if (clock::now() >= next) {
            if (Object* r = scene.canvas().find("UIcontroller")) r->send_upwards("Alert", why);
            next += std::chrono::milliseconds(1500);
          }
          w.pump(scene);
          w.frame(loop, 1.0f / 60.0f, FrameLoop::Between::Nothing);
          std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
      }
      // the window stays open after the tour until the user closes it
    }
    auto last = clock::now();
    while (!w.quit && rc == 0) {
      w.pump(host.scene());
      auto now = clock::now();
      float dt = std::chrono::duration<float>(now - last).count();
      last = now;
      // a covered or minimised window that stalled gets the time it missed in one catch-up step
      dt = std::max(dt, 0.0005f);
      if (w.visitor) host.on_set().user_input();
      w.visitor = false;
      // cues and takes between frames (a take builds the scene anew, at the window's size)
      if (w.frame(loop, dt, FrameLoop::Between::CuesAndRemote).quit) break;
      // where presenting does not wait for the display (no vsync), hold 60 frames a second
      // instead of spinning a core
      auto frame_end = now + std::chrono::microseconds(16667);
      if (clock::now() < frame_end) std::this_thread::sleep_until(frame_end);
    }
  }
  return rc;
}

}  // namespace

}  // namespace qz

// What libqz_window.so offers the executable: the whole window face.
extern "C" int qz_window_main(const qz::CliOptions& options) {
  using namespace qz;
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");  // long pinyin runs arrive whole
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");  // the display stays awake
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  // SDL falls back to drivers that show nothing; unless asked for, that is no display
  const char* drv = init ? SDL_GetCurrentVideoDriver() : nullptr;
  bool invisible = drv && (std::string(drv) == "offscreen" || std::string(drv) == "dummy");
  if (!init || (invisible && !(asked && *asked))) {
    log_error(std::string("qiongzhou: no display available (") +
              (init ? "only an invisible video driver" : SDL_GetError()) +
              "); for automation use the headless face: qiongzhou --headless --script FILE");
    if (init) SDL_Quit();
    return 1;
  }
  // the window and its textures go before SDL itself does, on every path
  int rc = run_in_window(options);
  SDL_StopTextInput();
  SDL_Quit();
  return rc;
}
