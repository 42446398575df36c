#pragma once
// Builds the router's own parts (logo, clocks, side menu, notice panel, floating button, about
// panel, banner) below the router object, after its screens, and binds the router's fields.
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "shell/screen_router.hpp"

namespace qz {

struct MenuEntry {
  int index;
  std::string title;
};

// `menu` gives one side-menu button per screen, in order.
void build_shell_parts(Object& router, ScreenRouter& ui, const std::vector<MenuEntry>& menu);

// The quit question ("退出终端"), hidden, with its children "btn_ok" and "btn_cancel" (no handlers)
// over a dimmed backdrop that Esc closes; the settings form and the router's Ctrl+Q both ask it.
Object& build_quit_question(Object& parent, const std::string& name);

// The page texts of the about panel (information, about).
const std::string& about_info_text();
const std::string& about_page_text();

}  // namespace qz
