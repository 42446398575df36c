#pragma once
// Picks the window's renderer: SDL's accelerated one where GL runs on a GPU, SDL's software
// renderer where GL would itself be a software rasteriser (cheaper there; README, Performance).
#include <SDL.h>

#include <string>

namespace qz {

struct RendererChoice {
  SDL_Renderer* renderer = nullptr;  // null: none could be made (SDL_GetError says why)
  std::string name;                  // SDL's name of it, and the GL renderer where one was asked
  std::string why;
};

// SDL_RENDER_DRIVER, when set, is obeyed as SDL obeys it.
RendererChoice choose_renderer(SDL_Window* window);

// A GL_RENDERER text that names a CPU rasteriser (llvmpipe, softpipe, swrast).
bool is_software_gl(const std::string& gl_renderer);

}  // namespace qz
