// The browser face: the terminal in a page, drawn with WebGL 2 (or WebGL 1, or on the CPU into a
// 2D canvas where the browser has neither), fed by the page's touch, mouse,
// wheel and keys through html5.h. The frame loop is the browser's animation frame while the
// picture changes and a timer at the frame rate while it stands still; it pauses while the page
// is hidden, and a frame is drawn only when its draw list changed.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_loop.hpp"
#include "app/host.hpp"
#include "app/on_set.hpp"
#include "app/prepared_typing.hpp"
#include "app/runner.hpp"
#include "app/targets.hpp"
#include "app/terminal.hpp"
#include "app/web/key_map.hpp"
#include "app/web/web_platform.hpp"
#include "engine/platform/web/file_picker.hpp"
#include "engine/platform/web/page_bridge.hpp"
#include "engine/platform/web/web_audio.hpp"
#include "engine/platform/web/web_clipboard.hpp"
#include "engine/platform/web/web_device.hpp"
#include "engine/render/font.hpp"
#include "engine/frame/text_input.hpp"
#include "engine/render/presenter.hpp"
#include "engine/render/web/soft_raster.hpp"
#include "engine/render/webgl/webgl_backend.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"

// WebGL taking over from the first picture (below main's helpers)
namespace {
void take_over(void*);
}  // namespace

namespace qz {
namespace {

// No WebGL at all: the software rasteriser's pixels, put into the canvas's 2D context.
struct CanvasPicture : SoftBackend {
  void present() override { EM_ASM({ Module.qzEngine.present($0, $1, $2); }, pixels(), width(), height()); }
};

// The first picture without waiting for WebGL: making its context and compiling its shaders is
// the longest part of a start with the wasm in (a fast connection, the second visit), so the
// first frame is drawn by the software rasteriser at the same size into a 2D canvas laid over
// the WebGL one (web/page/pre_engines.js), and WebGL is made right after it. Its first drawn
// frame takes the 2D canvas away in the same animation frame, so the picture does not change;
// where no WebGL comes, the software path's picture (CanvasPicture, in the page's own canvas) takes
// over the same way.
struct Handover : Backend {
  struct First : SoftBackend {
    void present() override { EM_ASM({ Module.qzEngine.presentFirst($0, $1, $2); }, pixels(), width(), height()); }
  };
  First first;
  std::unique_ptr<Backend> next;  // WebGL, or the software path's picture, once made
  bool next_shown = false;
  bool ready() override { return next ? next->ready() : true; }
  bool ok() const override { return next ? next->ok() : true; }
  bool keeps_picture() const override { return next && next->keeps_picture(); }
  bool draws_regions_exactly() const override { return next && next->draws_regions_exactly(); }
  void draw(const DrawList& list, int w, int h, const Rect* region) override {
    if (next)
      next->draw(list, w, h, region);
    else
      first.draw(list, w, h, region);
  }
  void draw_regions(const DrawList& list, int w, int h, const ChangedRegions& regions) override {
    if (next)
      next->draw_regions(list, w, h, regions);
    else
      first.draw_regions(list, w, h, regions);
  }
  void present() override {
    if (!next) return first.present();
    next->present();
    if (!next_shown) {
      next_shown = true;
      EM_ASM({ Module.qzEngine.dropFirst(); });
    }
  }
};

// The hidden input over the field being edited (or away when none is), in CSS pixels.
struct HiddenInput : TextInputSink {
  double dpr = 1;
  int out_h = 0;  // device pixels
  InputField* field = nullptr;
  float rect[4] = {0, 0, 0, 0};
  std::string text;  // what the hidden input holds, as last handed over either way
  void follow(const TextInputPlace& p) override {
    InputField* f = p.field;
    float r[4] = {0, 0, 0, 0};
    if (f) {
      // device pixels with y up to CSS pixels with y down
      float d = float(dpr);
      r[0] = p.box.x / d;
      r[1] = (float(out_h) - p.box.top()) / d;
      r[2] = p.box.w / d;
      r[3] = p.box.h / d;
    }
    bool moved = std::memcmp(r, rect, sizeof r) != 0;
    // the field changed its text itself (sent, cleared, refilled): the hidden input follows, or
    // what is typed next would bring the old text back
    bool changed = f && f->text() != text;
    if (f == field && !moved && !changed) return;
    field = f;
    std::memcpy(rect, r, sizeof r);
    if (f) {
      text = f->text();
      page::place_input(r[0], r[1], r[2], r[3], f->text(), f->multiline);
    } else {
      text.clear();
      page::hide_input();
    }
  }
  // Puts the input over the field again, showing what the field holds now.
  void refill() {
    text = field->text();
    page::place_input(rect[0], rect[1], rect[2], rect[3], field->text(), field->multiline);
  }
};

struct Page {
  WebAudio audio;
  FilePicker picker;
  WebClipboard clipboard;
  std::unique_ptr<Host> host;
  std::unique_ptr<Backend> backend;  // WebGL 2 or 1, else the software picture
  Handover* handover = nullptr;      // the backend, while the first picture hands over to WebGL
  bool take_over_asked = false;
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<FrameLoop> loop;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
  bool soft = false;
  int out_w = 0, out_h = 0;
  double dpr = 1;
  double last = 0;
  double hidden_at = 0;  // the wall clock when the page was hidden; 0 while shown
  bool drew_first = false;
  bool before_animation_frames = false;  // the first frame, drawn before the browser's first one
  bool screens_built = false;  // every screen of the lazy build is built
  bool stopped = false;
  bool on_timer = false;  // the frames run from a timer: the last few drew nothing
  bool linked = false;    // a prop on set, joined to the relay of the server it came from
  int undrawn = 0;        // frames in a row that drew nothing
  HiddenInput input;
  int size_changed = 1;  // set by the page when the canvas's size or the pixel ratio changed
  int size_watched = 0;  // 1: the page says so; -1: it cannot, the size is asked every frame
  // figures for scripts/web_figures.sh, timed only once a script asked for them (qz_figure(4))
  bool timing = false;
  double step_ms_total = 0, draw_ms_total = 0;
  uint64_t frames = 0, draws = 0;
  // each frame since the figures were reset: wasm ms (step, draw list) and WebGL ms (0: not drawn)
  std::vector<float> frame_costs;
};

Page* g = nullptr;
constexpr size_t kCostsPerFrame = 5;  // Page::frame_costs: wasm, webgl, step, build, same

Scene& scene() { return g->host->scene(); }

// While the picture stands still the frames run from a timer at the frame rate instead of the
// browser's animation frames: asking for an animation frame has the browser composite one, drawn
// or not (a headless chromium on software GL spends about as much on that as on the page), while
// a timer only wakes the page. The scene still steps at the same rate, so nothing it does by
// itself (the clock's second, a routine's wait) comes later; the first frame that draws goes back
// to animation frames, so every animation runs at the display's rate. A prop on set keeps its
// animation frames: there a cue's answer comes sooner from a page the browser keeps drawing
// (measured with scripts/on_set_latency.mjs), and the set has the power for it.
constexpr int kStillFrames = 3;  // frames in a row that drew nothing before the timer takes over
constexpr int kTimerMs = 16;

// Something will change the picture (an input, a cue, a resize, back from hidden): the next
// frames are animation frames again. A timer frame already due runs first, as soon.
// (Both inlined: the wasm's first part holds the functions of the first frame by name.)
[[gnu::always_inline]] inline void animation_frames() {
  if (!g) return;
  g->undrawn = 0;
  if (!g->on_timer) return;
  g->on_timer = false;
  emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

[[gnu::always_inline]] inline void schedule_after(bool drawn) {
  if (drawn || g->linked) return animation_frames();
  if (g->on_timer || ++g->undrawn < kStillFrames) return;
  g->on_timer = true;
  emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kTimerMs);
}

// The picture on screen is stale (a new size, a font or picture that arrived, back from hidden).
void redraw_whole() {
  if (g && g->presenter) g->presenter->invalidate();
  animation_frames();
}

void resize() {
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size("#canvas", &css_w, &css_h);
  g->dpr = emscripten_get_device_pixel_ratio();
  // the CPU fills every pixel of every changed frame: at most one per CSS pixel, the browser
  // scales the picture up
  if (g->soft) g->dpr = std::min(g->dpr, 1.0);
  int w = std::max(1, int(std::lround(css_w * g->dpr))), h = std::max(1, int(std::lround(css_h * g->dpr)));
  if (w == g->out_w && h == g->out_h) return;
  g->out_w = w;
  g->out_h = h;
  emscripten_set_canvas_element_size("#canvas", w, h);
  g->presenter->set_output(w, h);
  g->input.dpr = g->dpr;
  g->input.out_h = h;
  scene().set_screen_size(w, h);
  // a finger takes controls in 44 CSS px square; the mouse stays exact
  float per_px = scene().screen_to_canvas(Vec2(1, 0)).x - scene().screen_to_canvas(Vec2(0, 0)).x;
  scene().set_touch_target(float(44.0 * g->dpr) * per_px);
  if (WebDevice* d = current_web_device()) d->set_screen_height(h);
  redraw_whole();
}

// CSS pixels relative to the canvas to the scene's device pixels (top-left origin).
PointerEvent pointer(PointerEvent::Kind k, int id, double css_x, double css_y) {
  return PointerEvent{k, id, float(css_x * g->dpr), float(css_y * g->dpr)};
}

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void*) {
  if (!g->host) return EM_FALSE;
  PointerEvent::Kind k = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? PointerEvent::Kind::Down
                         : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? PointerEvent::Kind::Move
                                                              : PointerEvent::Kind::Up;
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) g->host->on_set().user_input();
  animation_frames();
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    // finger ids start after the mouse's 0, as in the window
    scene().push_pointer(pointer(k, 1 + int(t.identifier & 0x7fff), double(t.targetX), double(t.targetY)));
  }
  return EM_TRUE;  // no emulated mouse events, no page scrolling or zooming
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (!g->host) return EM_FALSE;
  if (type != EMSCRIPTEN_EVENT_MOUSEMOVE && e->button != 0) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) g->host->on_set().user_input();
  animation_frames();
  PointerEvent::Kind k = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? PointerEvent::Kind::Down
                         : type == EMSCRIPTEN_EVENT_MOUSEUP ? PointerEvent::Kind::Up
                                                            : PointerEvent::Kind::Move;
  scene().push_pointer(pointer(k, 0, double(e->targetX), double(e->targetY)));
  return type == EMSCRIPTEN_EVENT_MOUSEMOVE ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void*) {
  if (!g->host) return EM_FALSE;
  // a step is one notch: 100 pixels, 3 lines or a page; positive steps go away from the user
  animation_frames();
  double per = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : e->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
  scene().push_wheel(float(-e->deltaY / per));
  return EM_TRUE;
}

EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void*) {
  if (!g->host) return EM_FALSE;
  // while the hidden input has the keyboard it edits the text itself; only what ends or moves
  // the edit reaches the scene
  g->host->on_set().user_input();
  animation_frames();
  // a key the cue sheet binds is the operator's
  if (!e->repeat && g->host->on_set().key_pressed(e->key)) return EM_TRUE;
  bool typing = g->input.field != nullptr;
  return deliver_key(scene(), e->key, e->shiftKey, e->ctrlKey || e->metaKey, typing) ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!g->host) return EM_FALSE;
  if (e->hidden) {
    if (g->hidden_at == 0) g->hidden_at = emscripten_date_now();
    emscripten_pause_main_loop();
  } else {
    // the next frame catches up the hidden time in one step
    redraw_whole();
    emscripten_resume_main_loop();
  }
  return EM_FALSE;
}

// The canvas's CSS size and the pixel ratio change seldom (a turn, a zoom, the keyboard): the
// browser tells the page, which no longer asks the layout every frame. 0 where it cannot.
EM_JS(int, watch_size, (int* changed), {
  var canvas = document.querySelector('#canvas');
  if (typeof ResizeObserver !== 'function' || !canvas) return 0;
  var set = function() { HEAP32[changed >> 2] = 1; };
  new ResizeObserver(set).observe(canvas);
  window.addEventListener('resize', set);
  // the ratio alone (a zoom, the window moved to another screen): a query that stops matching
  var ratio = function() {
    if (!window.matchMedia) return;
    var m = matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
    var once = function() {
      if (m.removeEventListener) m.removeEventListener('change', once); else m.removeListener(once);
      set();
      ratio();
    };
    if (m.addEventListener) m.addEventListener('change', once); else if (m.addListener) m.addListener(once);
  };
  ratio();
  return 1;
});

// The wasm's second part is in (web/page/loader.js), and the page is not being profiled for the
// first part's list (scripts/web_split_profile.mjs holds the screens back to leave their builders
// out of it).
EM_JS(int, screens_may_build, (), {
  var l = Module.qzLoader;
  return (!l || l.secondPart) && !window.qzHoldScreenBuilds ? 1 : 0;
});

InputField* focused_field() {
  return g->host ? dynamic_cast<InputField*>(scene().focused()) : nullptr;
}

void frame() {
  if (g->stopped) return;
  double now = emscripten_get_now();
  double gap = now - g->last;
  // back from hidden (another tab, a locked phone): the wall clock also counts a sleeping device
  if (g->hidden_at != 0) {
    gap = std::max(gap, emscripten_date_now() - g->hidden_at);
    g->hidden_at = 0;
  }
  float dt = float(std::max(gap / 1000.0, 0.0005));  // a long gap is one catch-up step
  g->last = now;
  if (g->size_watched == 0) {
    g->size_watched = watch_size(&g->size_changed) ? 1 : -1;
    g->loop->timed = g->timing;
  }
  if (g->size_changed || g->size_watched < 0) {
    g->size_changed = 0;
    resize();
  }
  if (g->gl) emscripten_webgl_make_context_current(g->gl);
  // cues and takes between frames (a take builds the scene anew); a frame the backend cannot
  // draw yet (shaders still compiling) waits, the scene does not
  FrameLoop::Result r = g->loop->frame(dt, FrameLoop::Between::CuesAndRemote);
  schedule_after(r.shown == Presenter::Shown::Drawn);
  if (r.quit) {
    g->stopped = true;
    emscripten_cancel_main_loop();
    page::quit();
    return;
  }
  // the screens the first frame did not show are built one a frame after it, once the wasm's
  // second part is in: their builders are there (web/tools/first_frame.funcs leaves them out)
  if (g->drew_first && !g->screens_built && screens_may_build())
    g->screens_built = !build_next_pending_screen(scene());
  const FrameLoop::Cost& cost = g->loop->cost();
  ++g->frames;
  if (g->timing) {
    double spent = emscripten_get_now() - now;
    g->step_ms_total += spent - cost.present_ms;
    if (g->frame_costs.size() < kCostsPerFrame * 4096) {
      bool drawn = r.shown == Presenter::Shown::Drawn;
      double gl = drawn ? cost.present_ms : 0.0;
      g->frame_costs.push_back(float(spent - gl));
      g->frame_costs.push_back(drawn ? float(gl) : -1.0f);  // the page's clock may read 0 ms for a draw
      g->frame_costs.push_back(float(cost.step_ms));
      g->frame_costs.push_back(float(cost.build_ms));
      g->frame_costs.push_back(drawn ? 0.0f : float(cost.present_ms));  // the comparison that found it the same
    }
  }
  if (r.shown == Presenter::Shown::Failed) {
    g->stopped = true;
    emscripten_cancel_main_loop();
    EM_ASM({ Module.qz.fatal("WebGL 着色器无法编译，无法显示终端。"); });
    return;
  }
  if (r.shown != Presenter::Shown::Drawn) return;
  g->draw_ms_total += cost.present_ms;
  ++g->draws;
  if (!g->drew_first) {
    g->drew_first = true;
    EM_ASM({ if (Module.qz && Module.qz.firstFrame) Module.qz.firstFrame($0); }, g->before_animation_frames);
  }
  // WebGL is made once the first picture is on its way to the screen (a task after this frame)
  if (g->handover && !g->take_over_asked) {
    g->take_over_asked = true;
    emscripten_async_call(::take_over, nullptr, 0);
  }
}

}  // namespace
}  // namespace qz

using namespace qz;

// The page's WebGL renderer, or null without one (after a first picture on the CPU, WebGL is
// the one the handover holds).
static WebGlBackend* webgl_backend() {
  if (!g) return nullptr;
  return dynamic_cast<WebGlBackend*>(g->handover ? g->handover->next.get() : g->backend.get());
}

extern "C" {

// The page's answers and notices.
EMSCRIPTEN_KEEPALIVE void qz_picked(const char* path) {
  if (!g) return;
  g->picker.answer(path && *path ? std::optional<std::string>(path) : std::nullopt);
}

// What the hidden input holds now, with its caret or selection (code points).
EMSCRIPTEN_KEEPALIVE void qz_input_text(const char* text, int sel_start, int sel_end) {
  if (!g || !g->input.field || focused_field() != g->input.field) return;
  InputField* f = g->input.field;
  animation_frames();
  g->input.text = text;
  if (f->text() != text) {
    // a prepared text types itself whatever keys of the phone's keyboard are hit
    PreparedTyping& prepared = g->host->on_set().prepared();
    if (prepared.active()) {
      f->set_text(prepared.edit(f->text(), text));
      page::place_input(g->input.rect[0], g->input.rect[1], g->input.rect[2], g->input.rect[3], f->text(),
                        f->multiline);
    } else {
      f->set_text(text);
    }
    // the field may refuse characters (digits only, a length limit): the input shows what it kept
    if (f->text() != text) g->input.refill();
  }
  f->set_caret(sel_start);
  if (sel_end != sel_start) f->set_caret(sel_end, true);
}

// The input method's unfinished text, shown at the caret until it is chosen ("" ends it).
EMSCRIPTEN_KEEPALIVE void qz_input_compose(const char* text) {
  if (!g || !g->input.field || focused_field() != g->input.field) return;
  // the actor's own letters never show while a prepared text types itself
  if (g->host->on_set().prepared().active()) return;
  animation_frames();
  g->input.field->set_composition(text ? text : "");
}

// The hidden input lost the keyboard (closed, or the user tapped elsewhere): the edit ends.
EMSCRIPTEN_KEEPALIVE void qz_input_done() {
  if (!g || !g->input.field) return;
  InputField* f = g->input.field;
  g->input.field = nullptr;
  animation_frames();
  if (focused_field() == f) {
    f->set_composition("");
    f->finish_edit();
  }
}

// True when a touch at CSS point (x, y) lands on an input field: the page then focuses its hidden
// input inside the touch itself, which phones require before they show their keyboard.
EMSCRIPTEN_KEEPALIVE int qz_input_at(double x, double y) {
  if (!g || !g->host) return 0;
  Vec2 px(float(x * g->dpr), float(double(g->out_h) - y * g->dpr));
  for (Component* c = scene().touch_hit(px); c; c = nullptr) {
    for (Object* o = &c->object(); o; o = o->parent()) {
      if (auto* f = o->get<InputField>(); f && f->active_and_enabled() && f->interactable) return 1;
    }
  }
  return 0;
}

// The large font subset has arrived in the page's file system.
EMSCRIPTEN_KEEPALIVE void qz_font_ready(const char* path) {
  if (!g) return;
  set_default_font(page_font_chain({path}));
  redraw_whole();
}

// A picture the page sent after the first frame is now in its file system (web/page/loader.js).
EMSCRIPTEN_KEEPALIVE void qz_picture_ready(const char* name) {
  if (!g || !g->host || !name) return;
  if (Assets* a = scene().services().assets) a->picture_arrived(name);
  redraw_whole();
}

// Figures for the measuring script: mean milliseconds of wasm per frame (step and draw-list build),
// per drawn frame (WebGL calls), and the counts; 4 resets them and times every frame from then on;
// 5 is 1 while the frames run from a timer.
EMSCRIPTEN_KEEPALIVE double qz_figure(int which) {
  if (!g) return 0;
  switch (which) {
    case 0: return g->frames ? g->step_ms_total / double(g->frames) : 0;
    case 1: return g->draws ? g->draw_ms_total / double(g->draws) : 0;
    case 2: return double(g->frames);
    case 3: return double(g->draws);
    case 5: return g->on_timer ? 1 : 0;  // the frames run from a timer (the picture stands still)
    case 4:
      // from here on each frame is timed
      g->timing = true;
      if (g->loop) g->loop->timed = true;
      g->step_ms_total = g->draw_ms_total = 0;
      g->frames = g->draws = 0;
      g->frame_costs.clear();
      return 0;
    default: return 0;
  }
}

// The frames since the figures were reset, "wasm,webgl,step,build,same" milliseconds each, one a
// line: wasm is the whole frame but the WebGL calls, webgl -1 for a frame that drew nothing; of the
// wasm, the scene's step, the draw list's build, and the comparison with the list on screen.
EMSCRIPTEN_KEEPALIVE const char* qz_frame_costs() {
  static std::string out;
  out.clear();
  if (!g) return out.c_str();
  char line[96];
  std::vector<float>& c = g->frame_costs;
  for (size_t i = 0; i + kCostsPerFrame <= c.size(); i += kCostsPerFrame) {
    std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,%.4f,%.4f\n", c[i], c[i + 1], c[i + 2], c[i + 3], c[i + 4]);
    out += line;
  }
  return out.c_str();
}

// Runs script lines (get, expect, dump, ...) against the live page, for the browser test; returns
// what they printed, or "error: ..." when a line failed. No frame is run by get or expect.
EMSCRIPTEN_KEEPALIVE const char* qz_query(const char* lines) {
  static std::string out;
  out.clear();
  if (!g || !g->host) return "error: not started";
  Script script;
  if (auto err = parse_script(lines, script)) return (out = "error: " + *err).c_str();
  std::ostringstream printed;
  Runner runner(*g->host, printed);
  int code = runner.run(script);
  out = code == 0 ? printed.str() : "error: " + runner.error();
  return out.c_str();
}

// On set: the relay client's requests (on_set.hpp), between frames.
EMSCRIPTEN_KEEPALIVE const char* qz_on_set(const char* json) {
  static std::string out;
  if (!g || !g->host) return "{\"ok\":false,\"message\":\"not started\"}";
  bool may_change = true;
  out = on_set_request(g->host->on_set(), json ? json : "", &may_change);
  // a state request (the relay asks every 2 s, and after each cue) leaves the picture as it is
  if (may_change) redraw_whole();
  return out.c_str();
}

// On set: the relay client joined the relay (1) or lost it (0).
EMSCRIPTEN_KEEPALIVE void qz_prop_linked(int linked) {
  if (!g) return;
  g->linked = linked != 0;
  animation_frames();
}

// On set: the relay client draws the frame of a request it just applied at once, instead of at
// the next animation frame. 1 when a frame was drawn; 0 when nothing changed, the backend cannot
// draw yet or the page is hidden (the page's own frames then show it).
EMSCRIPTEN_KEEPALIVE int qz_frame_now() {
  if (!g || !g->host || g->stopped || g->hidden_at != 0) return 0;
  uint64_t draws = g->draws;
  frame();
  return g->draws != draws ? 1 : 0;
}

// The picture on screen drawn again whole, now: what the regions drawn over it must equal (a
// test). Returns how many frames were drawn as a region until now; -1 without WebGL.
EMSCRIPTEN_KEEPALIVE double qz_redraw_whole_now() {
  if (!g || !g->presenter) return -1;
  WebGlBackend* gl = webgl_backend();
  if (!gl) return -1;
  emscripten_webgl_make_context_current(g->gl);
  double regions = double(gl->regions_drawn());
  gl->draw(g->presenter->on_screen(), g->out_w, g->out_h, nullptr);
  return regions;
}

// How many frames WebGL drew as a few boxes apart (a test); -1 without WebGL.
EMSCRIPTEN_KEEPALIVE double qz_regions_apart() {
  WebGlBackend* gl = webgl_backend();
  return gl ? double(gl->regions_drawn_apart()) : -1;
}

// Where a script target's centre is, in CSS pixels from the canvas's top-left ("x,y"), or "".
EMSCRIPTEN_KEEPALIVE const char* qz_target_point(const char* written) {
  static std::string out;
  out.clear();
  if (!g || !g->host) return "";
  Target t;
  if (!resolve_target(scene(), written, t).empty() || !t.object) return "";
  std::optional<Vec2> c = target_center(scene(), *t.object);
  if (!c) return "";
  out = std::to_string(double(c->x) / g->dpr) + "," + std::to_string((double(g->out_h) - double(c->y)) / g->dpr);
  return out.c_str();
}

}  // extern "C"

namespace {

// WebGL 2; else WebGL 1 with 32-bit indices; null when the browser gives neither. The page is
// told which ("webgl2", "webgl1").
std::unique_ptr<Backend> open_webgl() {
  EmscriptenWebGLContextAttributes attr;
  emscripten_webgl_init_context_attributes(&attr);
  attr.majorVersion = 2;
  attr.minorVersion = 0;
  attr.alpha = EM_FALSE;
  attr.depth = EM_FALSE;
  attr.stencil = EM_FALSE;
  attr.antialias = EM_FALSE;
  attr.premultipliedAlpha = EM_FALSE;
  // the picture stays between frames: a changed frame draws only the region that changed
  attr.preserveDrawingBuffer = EM_TRUE;
  attr.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
  attr.enableExtensionsByDefault = EM_FALSE;  // none is used; asking for each costs start-up time
  int version = EM_ASM_INT({ return Module.qzEngine.refused('webgl2') ? 0 : 2; });
  g->gl = version ? emscripten_webgl_create_context("#canvas", &attr) : 0;
  if (g->gl <= 0 && !EM_ASM_INT({ return Module.qzEngine.refused('webgl') ? 1 : 0; })) {
    version = 1;
    attr.majorVersion = 1;
    g->gl = emscripten_webgl_create_context("#canvas", &attr);
    // the draw list's indices are 32-bit
    if (g->gl > 0 && !emscripten_webgl_enable_extension(g->gl, "OES_element_index_uint")) {
      emscripten_webgl_destroy_context(g->gl);
      g->gl = 0;
    }
  }
  if (g->gl <= 0) {
    g->gl = 0;
    return nullptr;
  }
  emscripten_webgl_make_context_current(g->gl);
  // the shaders compile while the scene is built (or the first picture is shown)
  bool parallel = emscripten_webgl_enable_extension(g->gl, "KHR_parallel_shader_compile");
  EM_ASM({ Module.qzEngine.renderer = $0 == 2 ? 'webgl2' : 'webgl1'; }, version);
  auto gl = std::make_unique<WebGlBackend>(parallel, version);
  // a context made before (page_early.js) comes back with the attributes it was made with: the
  // picture is kept only where the browser says it is
  EmscriptenWebGLContextAttributes got;
  gl->set_preserved(emscripten_webgl_get_context_attributes(g->gl, &got) == EMSCRIPTEN_RESULT_SUCCESS &&
                    got.preserveDrawingBuffer);
  return gl;
}

// The first picture on the CPU, handed over to WebGL after it (Handover); WebGL at once where the
// page made its context while the wasm downloaded; else the software path (a 2D canvas). False
// when the canvas can show nothing.
bool open_renderer() {
  bool webgl = !EM_ASM_INT({ return Module.qzEngine.refused('webgl2') && Module.qzEngine.refused('webgl') ? 1 : 0; });
  if (webgl && EM_ASM_INT({ return Module.qzEngine.firstPicture() ? 1 : 0; })) {
    auto h = std::make_unique<Handover>();
    g->handover = h.get();
    g->backend = std::move(h);
  } else if (auto gl = webgl ? open_webgl() : nullptr) {
    g->backend = std::move(gl);
  } else {
    g->soft = EM_ASM_INT({ return Module.qzEngine.open2d() ? 1 : 0; }) != 0;
    EM_ASM({ Module.qzEngine.renderer = 'software'; });
    if (!g->soft) return false;
    g->backend = std::make_unique<CanvasPicture>();
  }
  g->presenter = std::make_unique<Presenter>(*g->backend);
  return true;
}

// After the first picture: WebGL takes over from the next frame it can draw; without WebGL the
// software path's picture does, in the page's canvas, and the first picture's canvas goes as it
// would for WebGL. Only where the canvas takes no 2D context either does the first picture's
// canvas stay the picture.
void take_over(void*) {
  if (!g || !g->handover || g->handover->next || g->stopped) return;
  if (auto gl = open_webgl()) {
    g->handover->next = std::move(gl);
  } else {
    g->soft = true;
    g->size_changed = 1;  // the software path's picture has fewer pixels
    EM_ASM({ Module.qzEngine.renderer = 'software'; });
    if (EM_ASM_INT({ return Module.qzEngine.open2d() ? 1 : 0; })) g->handover->next = std::make_unique<CanvasPicture>();
  }
  redraw_whole();
}

}  // namespace

int main() {
  EM_ASM({ if (Module.qzMark) Module.qzMark('qz-main'); });
  g = new Page();
  if (!open_renderer()) {
    EM_ASM({ Module.qz.fatal("此浏览器既无 WebGL 也无 2D 画布，无法显示终端。"); });
    return 1;
  }

  CliOptions options;
  options.data_dir = kWebDataDir;
  options.config_path = kWebConfig;
  g->host = std::make_unique<Host>(options, page_platform(&g->audio, &g->picker, &g->clipboard));
  if (auto err = g->host->start()) {
    std::string msg = "终端无法启动：" + *err;
    EM_ASM({ Module.qz.fatal(UTF8ToString($0)); }, msg.c_str());
    return 1;
  }
  EM_ASM({ if (Module.qzMark) Module.qzMark('qz-scene'); });
  g->loop = std::make_unique<FrameLoop>(*g->host, g->presenter.get(), &g->input);
  resize();

  const char* canvas = "#canvas";
  emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, on_touch);
  emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, on_touch);
  emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, on_touch);
  emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, on_touch);
  emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, on_mouse);
  // moves and releases outside the canvas still end a drag
  emscripten_set_mousemove_callback(canvas, nullptr, EM_TRUE, on_mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_mouse);
  emscripten_set_wheel_callback(canvas, nullptr, EM_TRUE, on_wheel);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on_visibility);

  g->last = emscripten_get_now();
  emscripten_set_main_loop(frame, 0, false);
  // A fresh tab's first animation frame comes a few hundred milliseconds after the page starts:
  // the first frame is drawn meanwhile, so that frame shows it instead of spending 0.1 s drawing it.
  g->before_animation_frames = true;
  frame();
  g->before_animation_frames = false;
  return 0;
}
