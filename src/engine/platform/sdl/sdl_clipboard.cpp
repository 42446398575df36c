#include "engine/platform/sdl/sdl_clipboard.hpp"

#include <SDL.h>

namespace qz {

std::string SdlClipboard::get_text() {
  if (!SDL_HasClipboardText()) return "";
  char* t = SDL_GetClipboardText();  // "" and an error when it fails
  std::string out = t ? t : "";
  SDL_free(t);
  return out;
}

void SdlClipboard::set_text(const std::string& utf8) { SDL_SetClipboardText(utf8.c_str()); }

}  // namespace qz
