/*
 * Gives the main view this button's mission name, description and picture when pressed; the fields
 * are read at the press, and without a Button nothing is wired.
 */
#include "boot/mission_button.hpp"

#include "boot/quantum_computer.hpp"

namespace qz {

MissionButton::MissionButton() {
  field("tarqCon", tarqCon);
  scalar("missionName", missionName);
  scalar("missionValue", missionValue);
}

void MissionButton::on_first_frame() {
  if (Text* label = object().get_in_children<Text>()) missionName = label->text;
  Button* b = object().get<Button>();
  if (!b) b = object().get_in_children<Button>();
  if (!b) return;
  b->add_listener([this] {
    if (tarqCon) tarqCon->main_view.ChangeMission(missionName, missionValue, _sprite);
  });
}

}  // namespace qz
