/*
 * Runs the settings form: it finds the fields, slider and department toggles in the scene, fills
 * them from the store and saves them back together. The wiring waits for the first frame, and a
 * filled form_inputs is the sign that it is done; on_show and Save do nothing before that. inputs_
 * runs parallel to profile_rows, so one index serves for the field, its row and its value. filled_
 * remembers the text last put into each field, which lets a later showing tell a change in the
 * store from unsaved typing.
 */
#include "profile/settings_form.hpp"

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/device.hpp"
#include "profile/profile_rows.hpp"
#include "shell/department_tint.hpp"
#include "shell/screen_router.hpp"

namespace qz {

namespace {

// Looks for the row by name and then for the first T beneath it. A null panel counts as a missing
// row: it is logged and gives null, so callers must test the result.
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

// Gives inputs_ its final size before its elements are registered; on_first_frame later fills the
// same slots in place.
SettingsForm::SettingsForm() : inputs_(profile_rows().size(), nullptr) {
  for (size_t i = 0; i < inputs_.size(); ++i) field(profile_rows()[i].settings_field, inputs_[i]);
  field("togGroup", department_group);
  field("slider_screenValue", menu_slider);
  field("inputParent", form_panel);
  field("listInput", form_inputs);
  field("_toggles", department_toggles);
  scalar("idType", department);
}

void SettingsForm::on_create() { gameInfo.emplace(store_of(scene())); }

void SettingsForm::on_first_frame() {
  Object& self = object();
  router = self.get_in_parent<ScreenRouter>();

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

  tint = self.get<DepartmentTint>();
  if (Object* s = self.find("btn_save"))
    if (auto* b = s->get<Button>()) b->add_listener([this] { Save(); });

  form_panel = self.find(kPanelPath);
  if (!form_panel) log_line("setting: no form panel at " + std::string(kPanelPath));
  menu_slider = in_row<Slider>(form_panel, "screenValue");
  for (size_t i = 0; i < inputs_.size(); ++i) {
    inputs_[i] = in_row<InputField>(form_panel, profile_rows()[i].row);
    keep_to_key(inputs_[i], profile_rows()[i].key);
  }
  if (Object* row = form_panel ? form_panel->find("IDtype") : nullptr) {
    department_group = row->get<ToggleGroup>();
    department_toggles.clear();
    row->get_all_in_children<Toggle>(department_toggles, true);
  }

  if (menu_slider)
    menu_slider->add_listener([this](float) {
      if (router) router->ChangeScreenValue(menu_slider->value());
    });

  log_line("setting : " + gameInfo->GetStr(gameInfo->userName));
  // The first fill is unconditional and gives filled_ its starting texts, against which later
  // showings compare.
  fill_form(false);
  department = gameInfo->GetStr(gameInfo->IDtype);
  if (menu_slider) menu_slider->set_value(gameInfo->GetFloat(gameInfo->screenValue));
  for (Toggle* t : department_toggles) {
    t->add_listener([this, t](bool) { ToggleChanged(t); });
    // A toggle's object name is the department value itself, so renaming a toggle in the scene
    // cuts it off from profiles already stored.
    if (t->object().name == department) t->set_on(true);
  }

  // Set only after the first fill, because a non-empty form_inputs lets on_show refill and Save
  // write.
  form_inputs = inputs_;
  if (quitAlert) quitAlert->set_active(false);
}

// Say the weight was filled from a stored 60 and the user typed 65 without saving. While the store
// still holds 60, the text equals the remembered one and 65 stays; once another screen stores 62,
// the texts differ and the field is overwritten.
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
    // Remembers what the store gave, not what the field holds later, so typing never alters the
    // comparison.
    filled_[f] = text;
  }
}

void SettingsForm::on_show() {
  // the first frame fills the form; every later showing catches up with the store
  if (gameInfo && !form_inputs.empty()) fill_form(true);
}

InputField* SettingsForm::input(std::string_view row) const {
  for (size_t i = 0; i < inputs_.size(); ++i)
    if (row == profile_rows()[i].row) return inputs_[i];
  return nullptr;
}

// A change of department can report twice, once for the toggle going off and once for the one
// going on. Only the one that is on sets department, so in either order the last tint is that of
// the new choice.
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
    department = n;
  }
  if (tint) tint->ChangeColor(department);
}

void SettingsForm::Save() {
  if (form_inputs.empty()) return;  // not wired yet (first frame still to come)
  bool empty = false;
  for (InputField* f : form_inputs) {
    if (!f || !f->text().empty()) continue;
    // The notice goes into the placeholder, so the field itself stays empty and the next Save
    // still refuses it. The loop runs on to mark every empty field at once.
    if (f->placeholder) f->placeholder->text = kEmptyNotice;
    empty = true;
  }
  if (empty) return;

  // numbers are checked before anything is written, so a bad one leaves the store as it was
  std::vector<ProfileValue> values;
  std::string bad;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (auto v = read_value(profile_rows()[i], text_of(inputs_[i]))) {
      // Skipping a refused row would shift the later values against their rows. That does no harm,
      // because the function returns below if even one was refused; the writing loop relies on
      // values having one entry for each row.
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
    g.SetStr(g.IDtype, department);
    g.SetFloat(g.screenValue, menu_slider ? menu_slider->value() : 0.0f);
    // The commit is the last step inside the batch's scope, and its result is kept outside for the
    // message below.
    saved = batch.commit();
  }
  // a save the store refused is never shown as done: the form stays and says so (the banner too)
  Text* note_line = nullptr;
  if (form_panel)
    if (Object* n = form_panel->find("note")) note_line = n->get<Text>();
  if (!saved) {
    log_warn("setting: the profile could not be saved");
    if (note_line) {
      // Keeps the note's own wording the first time only; a second failure in a row would
      // otherwise take the failure message for the original.
      if (note_text_.empty()) note_text_ = note_line->text;
      note_line->text = kSaveFailed;
    }
    return;
  }
  // Puts the wording back after a save that worked, so the form does not still speak of a failure
  // when it is next shown.
  if (note_line && !note_text_.empty()) note_line->text = note_text_;
  object().send_upwards("ChangeUI", 0);
}

}  // namespace qz
