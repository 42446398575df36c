#include "profile/settings_form.hpp"

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/device.hpp"
#include "profile/profile_rows.hpp"
#include "shell/department_tint.hpp"
#include "shell/screen_router.hpp"

namespace qz {

namespace {

template <class T>
T* in_row(Object* panel, const char* row) {
  Object* r = panel ? panel->find(row) : nullptr;
  if (!r) {
    log_line(std::string("setting: no form row ") + row);
    return nullptr;
  }
  return r->get_in_children<T>(true);
}

const std::string& text_of(const InputField* f) {
  static const std::string none;
  return f ? f->text() : none;
}

}  // namespace

SettingsForm::SettingsForm() : inputs_(profile_rows().size(), nullptr) {
  for (size_t i = 0; i < inputs_.size(); ++i) field(profile_rows()[i].settings_field, inputs_[i]);
  field("togGroup", togGroup);
  field("slider_screenValue", slider_screenValue);
  field("inputParent", inputParent);
  field("listInput", listInput);
  field("_toggles", _toggles);
  scalar("idType", idType);
}

void SettingsForm::on_create() { gameInfo.emplace(store_of(scene())); }

void SettingsForm::on_first_frame() {
  Object& self = object();
  uIcontroller = self.get_in_parent<ScreenRouter>();

  Object* quitAlert = self.find("quit alert");
  if (Object* q = self.find("btn_quit"))
    if (auto* b = q->get<Button>())
      b->add_listener([quitAlert] {
        if (quitAlert) quitAlert->set_active(true);
      });
  if (Object* ok = self.find("quit alert/btn_ok"))
    if (auto* b = ok->get<Button>())
      b->add_listener([this] {
        if (DeviceFacts* d = scene().services().device) d->request_quit();
      });
  // a way back out of the confirmation without quitting
  if (Object* no = self.find("quit alert/btn_cancel"))
    if (auto* b = no->get<Button>())
      b->add_listener([quitAlert] {
        if (quitAlert) quitAlert->set_active(false);
      });

  imgColorCon = self.get<DepartmentTint>();
  if (Object* s = self.find("btn_save"))
    if (auto* b = s->get<Button>()) b->add_listener([this] { Save(); });

  inputParent = self.find(kPanelPath);
  if (!inputParent) log_line("setting: no form panel at " + std::string(kPanelPath));
  slider_screenValue = in_row<Slider>(inputParent, "screenValue");
  for (size_t i = 0; i < inputs_.size(); ++i) {
    inputs_[i] = in_row<InputField>(inputParent, profile_rows()[i].row);
    keep_to_key(inputs_[i], profile_rows()[i].key);
  }
  if (Object* row = inputParent ? inputParent->find("IDtype") : nullptr) {
    togGroup = row->get<ToggleGroup>();
    _toggles.clear();
    row->get_all_in_children<Toggle>(_toggles, true);
  }

  if (slider_screenValue)
    slider_screenValue->add_listener([this](float) {
      if (uIcontroller) uIcontroller->ChangeScreenValue(slider_screenValue->value());
    });

  log_line("setting : " + gameInfo->GetStr(gameInfo->userName));
  fill_form(false);
  idType = gameInfo->GetStr(gameInfo->IDtype);
  if (slider_screenValue) slider_screenValue->set_value(gameInfo->GetFloat(gameInfo->screenValue));
  for (Toggle* t : _toggles) {
    t->add_listener([this, t](bool) { ToggleChanged(t); });
    if (t->object().name == idType) t->set_on(true);
  }

  listInput = inputs_;
  if (quitAlert) quitAlert->set_active(false);
}

void SettingsForm::fill_form(bool only_changed) {
  for (size_t i = 0; i < inputs_.size(); ++i) {
    InputField* f = inputs_[i];
    if (!f) continue;
    const std::string text = profile_rows()[i].stored_text(*gameInfo, ".00");
    auto it = filled_.find(f);
    // a value another screen stored since the last fill replaces the field; a field whose
    // stored value is unchanged keeps what the user typed and has not saved yet
    if (only_changed && it != filled_.end() && it->second == text) continue;
    f->set_text(text);
    filled_[f] = text;
  }
}

void SettingsForm::on_show() {
  // the first frame fills the form; every later showing catches up with the store
  if (gameInfo && !listInput.empty()) fill_form(true);
}

InputField* SettingsForm::input(std::string_view row) const {
  for (size_t i = 0; i < inputs_.size(); ++i)
    if (row == profile_rows()[i].row) return inputs_[i];
  return nullptr;
}

void SettingsForm::ToggleChanged(Toggle* t) {
  if (!t) return;
  if (t->is_on()) {
    const std::string& n = t->object().name;
    if (n == "工程部")
      log_line("gongc");
    else if (n == "技术部")
      log_line("jishu");
    else if (n == "安全部")
      log_line("anquan");
    idType = n;
  }
  if (imgColorCon) imgColorCon->ChangeColor(idType);
}

void SettingsForm::Save() {
  if (listInput.empty()) return;  // not wired yet (first frame still to come)
  bool empty = false;
  for (InputField* f : listInput) {
    if (!f || !f->text().empty()) continue;
    if (f->placeholder) f->placeholder->text = kEmptyNotice;
    empty = true;
  }
  if (empty) return;

  // numbers are checked before anything is written, so a bad one leaves the store as it was
  std::vector<ProfileValue> values;
  std::string bad;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (auto v = read_value(profile_rows()[i], text_of(inputs_[i]))) {
      values.push_back(std::move(*v));
      continue;
    }
    if (!bad.empty()) bad += "、";
    bad += refusal(profile_rows()[i]);
  }
  if (!bad.empty()) {
    object().send_upwards("Alert", std::string("请检查") + bad + "，内容无法保存");
    return;
  }

  GameInfo& g = *gameInfo;
  bool saved = false;
  {
    StoreBatch batch(g.store());
    for (size_t i = 0; i < values.size(); ++i) store_value(g, profile_rows()[i], values[i]);
    g.SetStr(g.IDtype, idType);
    g.SetFloat(g.screenValue, slider_screenValue ? slider_screenValue->value() : 0.0f);
    saved = batch.commit();
  }
  // a save the store refused is never shown as done: the form stays and says so (the banner too)
  Text* note_line = nullptr;
  if (inputParent)
    if (Object* n = inputParent->find("note")) note_line = n->get<Text>();
  if (!saved) {
    log_warn("setting: the profile could not be saved");
    if (note_line) {
      if (note_text_.empty()) note_text_ = note_line->text;
      note_line->text = kSaveFailed;
    }
    return;
  }
  if (note_line && !note_text_.empty()) note_line->text = note_text_;
  object().send_upwards("ChangeUI", 0);
}

}  // namespace qz
