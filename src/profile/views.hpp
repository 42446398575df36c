#pragma once
// Builders of the identity and profile screens. Each fills an inactive, full-canvas screen
// object with its widgets and controller.
#include <string_view>

#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

// What typing may put into the profile field of that row name: a number field takes only what
// can be part of its number (its value is still checked when saved).
inline InputField::Content numeric_content(std::string_view row) {
  if (row == "userAge" || row == "userMoney") return InputField::Content::Integer;
  if (row == "userHeight" || row == "userBody") return InputField::Content::Decimal;
  return InputField::Content::Standard;
}

// Screen 0: the identity card with its controller `MainUI`.
void build_home(Object& screen);
// Screen 1: the settings form with its controller `Setting` and the department tint.
void build_settings(Object& screen);
// Screen 12: the residence lottery with its controller `chouqiaUI`.
void build_lottery(Object& screen);
// Screen 7: the work badge with its controller `work`.
void build_badge(Object& screen);

}  // namespace qz
