/*
 * Switches between windowed and full screen by one of two routes, SDL's desktop full screen or a
 * borderless window laid over the display. The route is chosen on entering by asking the X server
 * for a window manager, and by_hand_ remembers it so that leaving undoes the same one.
 */
#include "app/native/full_screen.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace qz {

// A window manager that follows the desktop conventions names itself on the root window.
bool window_manager_runs(SDL_Window* win) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct before filling it in, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);  // SDL has it open already
  if (!x11) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto get = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  bool runs = true;
  if (intern && get && xfree) {
    Display* d = info.info.x11.display;
    Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    runs = get(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n, &left,
               &data) == Success && n > 0;
    if (data) xfree(data);
  }
  dlclose(x11);
  return runs;
}

bool FullScreen::on() const {
  // The desktop flag includes the plain full screen bit, so the whole mask is compared, not just
  // tested for nonzero.
  return by_hand_ || (SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void FullScreen::toggle() {
  // Asked before on(), which is true here too: on this route SDL has no full screen of its own to
  // leave.
  if (by_hand_) {
    SDL_SetWindowBordered(win_, SDL_TRUE);
    SDL_SetWindowSize(win_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(win_, windowed_.x, windowed_.y);
    by_hand_ = false;
    return;
  }
  if (on()) {
    SDL_SetWindowFullscreen(win_, 0);
    return;
  }
  if (window_manager_runs(win_)) {
    SDL_SetWindowFullscreen(win_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // Saved while the window still has its own place and size, which the steps below overwrite.
  SDL_GetWindowPosition(win_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(win_, &windowed_.w, &windowed_.h);
  SDL_Rect b;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win_), &b) != 0) return;
  SDL_SetWindowBordered(win_, SDL_FALSE);
  SDL_SetWindowPosition(win_, b.x, b.y);
  SDL_SetWindowSize(win_, b.w, b.h);
  by_hand_ = true;
}

}  // namespace qz
