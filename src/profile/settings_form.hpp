#pragma once
// The settings form: every profile field, the side-menu position and the department, saved
// together; and the quit button with its confirmation.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class DepartmentTint;
class ScreenRouter;

class SettingsForm : public Component {
  QZ_COMPONENT_NAMED("Setting")
 public:
  SettingsForm();

  ToggleGroup* department_group = nullptr;
  Slider* menu_slider = nullptr;
  Object* form_panel = nullptr;
  // every profile row's field, in the rows' order
  std::vector<InputField*> form_inputs;
  std::optional<GameInfo> gameInfo;
  std::string department;
  std::vector<Toggle*> department_toggles;
  DepartmentTint* tint = nullptr;
  ScreenRouter* router = nullptr;

  static constexpr const char* kPanelPath = "Scroll View/Viewport/Content/Panel";
  static constexpr const char* kEmptyNotice = "内容无法保存";
  // shown on the form's note line when the store refused a save
  static constexpr const char* kSaveFailed = "保存失败：存储无法写入，修改只在本次运行中保留";

  // Writes the whole form in one transaction and returns home; refuses empty or non-numeric
  // fields, writing nothing.
  void Save();
  // The form's field of that profile row (`userAge`), or null.
  InputField* input(std::string_view row) const;
  void ToggleChanged(Toggle* t);

 protected:
  void on_create() override;
  void on_first_frame() override;
  void on_show() override;

 private:
  std::vector<InputField*> inputs_;  // by profile row, each a scene field of its own
  std::string note_text_;  // the note line as the form was built
  // the text each field was last filled with from the store
  std::map<InputField*, std::string> filled_;
  void fill_form(bool only_changed);
};

}  // namespace qz
