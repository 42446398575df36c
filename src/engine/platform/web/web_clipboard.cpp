/*
 * Exchanges clipboard text with the page as NUL-terminated strings.
 */
#include "engine/platform/web/web_clipboard.hpp"

#include <cstdlib>

extern "C" {
char* qz_js_clipboard_get();
void qz_js_clipboard_set(const char* text);
}

namespace qz {

std::string WebClipboard::get_text() {
  char* p = qz_js_clipboard_get();
  // Null reads as empty text; the copy must precede the free, which ignores null.
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

void WebClipboard::set_text(const std::string& utf8) { qz_js_clipboard_set(utf8.c_str()); }

}  // namespace qz
