#pragma once
// Full screen and back for the window face, with or without a window manager. A desktop's
// window manager makes a window full screen when asked; an X server without one (a kiosk
// machine) acts on no such request, so there the window is made borderless and placed over the
// whole display by hand, and given back its own place and size afterwards.
#include <SDL.h>

namespace qz {

class FullScreen {
 public:
  explicit FullScreen(SDL_Window* win) : win_(win) {}
  bool on() const;
  void toggle();

 private:
  SDL_Window* win_;
  bool by_hand_ = false;  // full screen made here, not by a window manager
  SDL_Rect windowed_{0, 0, 0, 0};
};

// Whether a window manager runs on the window's X server (true off X11: the platform's own
// compositor handles full screen).
bool window_manager_runs(SDL_Window* win);

}  // namespace qz
