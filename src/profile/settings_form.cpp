#include "profile/settings_form.hpp"

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/device.hpp"
#include "engine/text/format.hpp"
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

SettingsForm::SettingsForm() {
  field("input_name", input_name);
  field("input_age", input_age);
  field("input_sex", input_sex);
  field("input_Work", input_Work);
  field("input_Height", input_Height);
  field("input_Blood", input_Blood);
  field("input_Body", input_Body);
  field("input_ID", input_ID);
  field("input_Money", input_Money);
  field("input_MoaneyDate", input_MoaneyDate);
  field("input_cityName", input_cityName);
  field("input_cityCode", input_cityCode);
  field("input_uegPos", input_uegPos);
  field("input_iqcPos", input_iqcPos);
  field("input_dfBumen", input_dfBumen);
  field("input_dfpos", input_dfpos);
  field("input_svName", input_svName);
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
  input_name = in_row<InputField>(inputParent, "userName");
  slider_screenValue = in_row<Slider>(inputParent, "screenValue");
  input_age = in_row<InputField>(inputParent, "userAge");
  input_sex = in_row<InputField>(inputParent, "userSex");
  input_Work = in_row<InputField>(inputParent, "userWork");
  input_Height = in_row<InputField>(inputParent, "userHeight");
  input_Blood = in_row<InputField>(inputParent, "userBlood");
  input_Body = in_row<InputField>(inputParent, "userBody");
  input_ID = in_row<InputField>(inputParent, "userID");
  input_Money = in_row<InputField>(inputParent, "userMoney");
  input_MoaneyDate = in_row<InputField>(inputParent, "userMoaneyDate");
  input_cityName = in_row<InputField>(inputParent, "cityName");
  input_cityCode = in_row<InputField>(inputParent, "cityCode");
  input_uegPos = in_row<InputField>(inputParent, "uegPos");
  input_iqcPos = in_row<InputField>(inputParent, "iqcPos");
  input_dfBumen = in_row<InputField>(inputParent, "dfBumen");
  input_dfpos = in_row<InputField>(inputParent, "dfpos");
  if (Object* row = inputParent ? inputParent->find("IDtype") : nullptr) {
    togGroup = row->get<ToggleGroup>();
    _toggles.clear();
    row->get_all_in_children<Toggle>(_toggles, true);
  }
  input_svName = in_row<InputField>(inputParent, "softwaveName");

  if (slider_screenValue)
    slider_screenValue->add_listener([this](float) {
      if (uIcontroller) uIcontroller->ChangeScreenValue(slider_screenValue->value());
    });

  {
    GameInfo& g = *gameInfo;
    const std::pair<InputField*, const std::string*> keyed[] = {
        {input_name, &g.userName},         {input_age, &g.userAge},       {input_sex, &g.userSex},
        {input_Work, &g.userWork},         {input_Height, &g.userHeight}, {input_Blood, &g.userBlood},
        {input_Body, &g.userBody},         {input_ID, &g.userID},         {input_Money, &g.userMoney},
        {input_MoaneyDate, &g.userMoaneyDate}, {input_cityName, &g.cityName}, {input_cityCode, &g.cityCode},
        {input_uegPos, &g.uegPos},         {input_iqcPos, &g.iqcPos},     {input_dfBumen, &g.dfBumen},
        {input_dfpos, &g.dfpos},           {input_svName, &g.swName}};
    for (auto& [f, key] : keyed) keep_to_key(f, *key);
  }
  log_line("setting : " + gameInfo->GetStr(gameInfo->userName));
  fill_form(false);
  idType = gameInfo->GetStr(gameInfo->IDtype);
  if (slider_screenValue) slider_screenValue->set_value(gameInfo->GetFloat(gameInfo->screenValue));
  for (Toggle* t : _toggles) {
    t->add_listener([this, t](bool) { ToggleChanged(t); });
    if (t->object().name == idType) t->set_on(true);
  }

  listInput = {input_name,      input_age,       input_sex,      input_Work,     input_Height,
               input_Blood,     input_Body,      input_ID,       input_Money,    input_MoaneyDate,
               input_cityName,  input_cityCode,  input_uegPos,   input_iqcPos,   input_dfBumen,
               input_dfpos,     input_svName};
  if (quitAlert) quitAlert->set_active(false);
}

void SettingsForm::fill_form(bool only_changed) {
  GameInfo& g = *gameInfo;
  const std::pair<InputField*, std::string> values[] = {
      {input_svName, g.GetStr(g.swName)},
      {input_name, g.GetStr(g.userName)},
      {input_age, format_int(g.GetInt(g.userAge))},
      {input_sex, g.GetStr(g.userSex)},
      {input_Work, g.GetStr(g.userWork)},
      {input_Height, format_pattern(g.GetFloat(g.userHeight), ".00")},
      {input_Blood, g.GetStr(g.userBlood)},
      {input_Body, format_pattern(g.GetFloat(g.userBody), ".00")},
      {input_ID, g.GetStr(g.userID)},
      {input_Money, format_int(g.GetInt(g.userMoney))},
      {input_MoaneyDate, g.GetStr(g.userMoaneyDate)},
      {input_cityName, g.GetStr(g.cityName)},
      {input_cityCode, g.GetStr(g.cityCode)},
      {input_uegPos, g.GetStr(g.uegPos)},
      {input_iqcPos, g.GetStr(g.iqcPos)},
      {input_dfBumen, g.GetStr(g.dfBumen)},
      {input_dfpos, g.GetStr(g.dfpos)}};
  for (const auto& [f, text] : values) {
    if (!f) continue;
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
  auto age = parse_int(text_of(input_age));
  auto height = parse_float(text_of(input_Height));
  auto body = parse_float(text_of(input_Body));
  auto money = parse_int(text_of(input_Money));
  std::string bad;
  auto note = [&bad](bool ok, const char* what) {
    if (ok) return;
    if (!bad.empty()) bad += "、";
    bad += what;
  };
  note(age.has_value(), "年龄（整数）");
  note(height.has_value(), "身高（数字）");
  note(body.has_value(), "体重（数字）");
  note(money.has_value(), "积分（整数）");
  if (!bad.empty()) {
    object().send_upwards("Alert", std::string("请检查") + bad + "，内容无法保存");
    return;
  }

  GameInfo& g = *gameInfo;
  bool saved = false;
  {
    StoreBatch batch(g.store());
    g.SetStr(g.swName, text_of(input_svName));
    g.SetStr(g.userName, text_of(input_name));
    g.SetInt(g.userAge, *age);
    g.SetStr(g.userSex, text_of(input_sex));
    g.SetStr(g.userWork, text_of(input_Work));
    g.SetFloat(g.userHeight, *height);
    g.SetStr(g.userBlood, text_of(input_Blood));
    g.SetFloat(g.userBody, *body);
    g.SetStr(g.userID, text_of(input_ID));
    g.SetInt(g.userMoney, *money);
    g.SetStr(g.userMoaneyDate, text_of(input_MoaneyDate));
    g.SetStr(g.cityName, text_of(input_cityName));
    g.SetStr(g.cityCode, text_of(input_cityCode));
    g.SetStr(g.uegPos, text_of(input_uegPos));
    g.SetStr(g.iqcPos, text_of(input_iqcPos));
    g.SetStr(g.dfBumen, text_of(input_dfBumen));
    g.SetStr(g.dfpos, text_of(input_dfpos));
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
