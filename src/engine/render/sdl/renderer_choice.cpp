#include "engine/render/sdl/renderer_choice.hpp"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

bool env_true(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0 && strcasecmp(v, "false") != 0;
}

// An X server without DRI2, DRI3 or the vendor GLX extension gives GL only through Mesa's CPU
// rasterisers; asking costs a round trip, where making a GL context to look costs 100 MB.
bool x11_gl_is_software(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);  // SDL has it open already
  if (!x11) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  bool software = false;
  if (query) {
    int op = 0, ev = 0, err = 0;
    Display* d = info.info.x11.display;
    software = !query(d, "DRI3", &op, &ev, &err) && !query(d, "DRI2", &op, &ev, &err) &&
               !query(d, "NV-GLX", &op, &ev, &err);
  }
  dlclose(x11);
  return software;
}

std::string gl_renderer_of(SDL_Renderer* r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* s = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  return s ? reinterpret_cast<const char*>(s) : "";
}

std::string name_of(SDL_Renderer* r) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(r, &info) == 0 ? info.name : "?";
}

RendererChoice software(SDL_Window* window, std::string why) {
  // else SDL makes a GL context only to ask whether to back the window surface with GL,
  // which maps the whole software GL stack for nothing
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  RendererChoice c;
  c.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  c.name = "software";
  c.why = std::move(why);
  return c;
}

}  // namespace

bool is_software_gl(const std::string& gl) {
  for (const char* s : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (gl.find(s) != std::string::npos) return true;
  return false;
}

RendererChoice choose_renderer(SDL_Window* window) {
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  bool forced = asked && *asked;
  if (!forced && (env_true("LIBGL_ALWAYS_SOFTWARE") || x11_gl_is_software(window)))
    return software(window, "GL here is a software rasteriser");
  RendererChoice c;
  c.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!c.renderer) return software(window, std::string("no accelerated renderer: ") + SDL_GetError());
  c.name = name_of(c.renderer);
  std::string gl = gl_renderer_of(c.renderer);
  if (!gl.empty()) c.name += " (" + gl + ")";
  c.why = forced ? "SDL_RENDER_DRIVER" : "accelerated";
  if (!forced && is_software_gl(gl)) {
    SDL_DestroyRenderer(c.renderer);
    return software(window, "GL here is a software rasteriser (" + gl + ")");
  }
  return c;
}

}  // namespace qz
