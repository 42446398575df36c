#include "profile/residence_lottery.hpp"

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/tween.hpp"
#include "engine/platform/device.hpp"
#include "engine/text/format.hpp"
#include "profile/profile_rows.hpp"

namespace qz {

namespace {

Button* first_button(Object* o) { return o ? o->get_in_children<Button>(true) : nullptr; }

const std::string& text_of(const InputField* f) {
  static const std::string none;
  return f ? f->text() : none;
}

}  // namespace

ResidenceLottery::ResidenceLottery() : inputs_(lottery_rows().size(), nullptr) {
  for (size_t i = 0; i < inputs_.size(); ++i) field(lottery_rows()[i]->lottery_field, inputs_[i]);
  field("chouqian01", chouqian01);
  field("chouqian02", chouqian02);
  field("chouqian03", chouqian03);
  field("chouqianAlert", chouqianAlert);
  field("btn_okC1", btn_okC1);
  field("btn_okC2", btn_okC2);
  field("btn_okC3", btn_okC3);
  field("btn_quit", btn_quit);
  field("text_final", text_final);
  field("inputAll", inputAll);
  field("alertBG", alertBG);
  field("audioSource", audioSource);
  scalar("chouqianCount", chouqianCount);
  scalar("isChouqian", isChouqian);
  scalar("canGo", canGo);
  scalar("chouqianValue", chouqianValue);
}

bool ResidenceLottery::won() const { return gameInfo->GetStr(gameInfo->chouqianFinal) == "1"; }

void ResidenceLottery::alert(const std::string& s) { object().send_upwards("Alert", s); }

void ResidenceLottery::set_label(const std::string& s) {
  if (!btn_okC3) return;
  if (Text* t = btn_okC3->object().get_in_children<Text>(true)) t->text = s;
}

void ResidenceLottery::on_create() {
  gameInfo.emplace(store_of(scene()));
  GameInfo& g = *gameInfo;
  chouqianCount = g.GetInt(g.chouqianCount);

  audioSource = object().get<AudioSource>();
  btn_okC1 = first_button(chouqian01);
  btn_okC2 = first_button(chouqian02 ? chouqian02->find("btn_ok") : nullptr);
  btn_okC3 = first_button(chouqian03);
  btn_quit = first_button(chouqian02 ? chouqian02->find("btn_quit") : nullptr);
  if (Object* bg = chouqianAlert ? chouqianAlert->find("logo/bg") : nullptr) alertBG = bg->get<Image>();
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    Object* r = chouqian02 ? chouqian02->find(std::string(kFormPath) + rows[i]->row) : nullptr;
    if (!r) log_line(std::string("chouqiaUI: no form row ") + rows[i]->row);
    inputs_[i] = r ? r->get_in_children<InputField>(true) : nullptr;
    keep_to_key(inputs_[i], rows[i]->key);
  }
  inputAll = inputs_;

  if (g.store().has(g.userName))
    Prefill();
  else
    seed_first_run(g.store(), false);

  if (btn_okC1) btn_okC1->add_listener([this] { PageOne(); });
  if (btn_okC2) btn_okC2->add_listener([this] { Submit(); });
  if (btn_quit)
    btn_quit->add_listener([this] {
      if (DeviceFacts* d = scene().services().device) d->request_quit();
    });
  if (btn_okC3) btn_okC3->add_listener([this] { Draw(); });

  if (chouqianAlert) chouqianAlert->set_local_scale(Vec3(0));
  chouqianValue = chouqianCount != 0 ? kNotWonYet : kNotDrawn;
  if (won()) {
    set_label(kConfirmLabel);
    chouqianValue = kWonBefore;
  }
}

// The form shows the profile as stored now: another screen may have changed it since, and a
// submit writes the form back over the profile.
void ResidenceLottery::Prefill() {
  GameInfo& g = *gameInfo;
  if (!g.store().has(g.userName)) return;
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (inputs_[i]) inputs_[i]->set_text(rows[i]->stored_text(g, ""));
}

void ResidenceLottery::on_show() {
  // the creation step has just filled it
  if (shown_before_) Prefill();
  shown_before_ = true;
  if (audioSource) {
    if (dixiacaudio) audioSource->play_once(dixiacaudio);
    audioSource->play();
  }
  if (chouqianAlert) chouqianAlert->set_local_scale(Vec3(0));
}

void ResidenceLottery::on_hide() {
  // the screen's routines end with it: a draw cut short is no longer running (its count stays),
  // and an introduction page that was fading out goes at once
  isChouqian = false;
  if (leaving_intro_ && chouqian01) {
    scene().destroy(chouqian01);
    chouqian01 = nullptr;
  }
  leaving_intro_ = false;
}

void ResidenceLottery::PageOne() {
  if (!chouqian01 || leaving_intro_) return;
  if (auto* img = chouqian01->get<Image>()) tween_alpha(*img, 0.0f, 1.0f);
  if (auto* t = chouqian01->get_in_children<Text>(true)) tween_alpha(*t, 0.0f, 1.0f);
  leaving_intro_ = true;
  start(DropPageOne());
  if (chouqian02) chouqian02->set_active(true);
}

Routine ResidenceLottery::DropPageOne() {
  co_await wait_seconds(1.0f);
  if (chouqian01) scene().destroy(chouqian01);
  chouqian01 = nullptr;
  leaving_intro_ = false;
}

void ResidenceLottery::open_popup(const std::string& s) {
  if (!chouqianAlert) return;
  chouqianAlert->set_active(true);
  if (Text* t = chouqianAlert->get_in_children<Text>(true)) t->text = s;
  chouqianAlert->set_local_scale(Vec3(0));
  tween_scale(*chouqianAlert, 1.0f, 0.5f);
}

void ResidenceLottery::Submit() {
  for (InputField* f : inputAll)
    if (!f || f->text().empty()) {
      alert("请检查输入内容");
      return;
    }
  // numbers are checked first: a submit that cannot be saved whole saves nothing
  std::string bad;
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (!read_value(*rows[i], text_of(inputs_[i]))) {
      if (!bad.empty()) bad += "、";
      bad += refusal(*rows[i]);
    }
  if (!bad.empty()) {
    alert("请检查输入内容：" + bad + "格式有误");
    return;
  }

  open_popup("信 息 审 核 中");
  start(UpInfo());
  if (alertBG) {
    alertBG->fill = 0.0f;
    tween_fill(*alertBG, 1.0f, 3.0f);
  }
  if (chouqian03) chouqian03->set_active(true);
  SaveInfo();
  set_label(won() ? kConfirmLabel : kDrawLabel);
  FinalInfo();
}

Routine ResidenceLottery::UpInfo() {
  co_await wait_seconds(2.0f);
  if (chouqian02) tween_position_y(*chouqian02, 2.0f * Scene::kCanvasH, 1.5f);
  if (chouqianAlert) tween_scale(*chouqianAlert, 0.0f, 0.2f);
}

void ResidenceLottery::SaveInfo() {
  GameInfo& g = *gameInfo;
  StoreBatch batch(g.store());
  // Submit has read every number already
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (auto v = read_value(*rows[i], text_of(inputs_[i]))) store_value(g, *rows[i], *v);
}

void ResidenceLottery::FinalInfo() {
  if (!text_final) return;
  text_final->text = text_of(input("userName")) + "\n" + text_of(input("userID")) + "\n" +
                     text_of(input("userWork")) + "\n" + text_of(input("cityName")) + "\n" + format_int(chouqianCount) + "次\n" +
                     chouqianValue;
}

InputField* ResidenceLottery::input(std::string_view row) const {
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (row == rows[i]->row) return inputs_[i];
  return nullptr;
}

void ResidenceLottery::Draw() {
  // any number of interrupted draws still leaves the next one possible: it is a sure win
  if (!isChouqian && !canGo && !won()) {
    isChouqian = true;
    ++chouqianCount;
    open_popup("抽 签 中 ...");
    start(ChouQianAlert());
    if (alertBG) {
      alertBG->fill = 0.0f;
      tween_fill(*alertBG, 1.0f, 3.0f);
    }
    gameInfo->SetInt(gameInfo->chouqianCount, chouqianCount);
  } else if (chouqianCount >= 3) {
    alert("");
  }
  if (won()) {
    if (audioSource) tween_volume(*audioSource, 0.0f, 1.0f);
    start(Final());
  }
}

Routine ResidenceLottery::ChouQianAlert() {
  co_await wait_seconds(3.0f);
  if (chouqianAlert) tween_scale(*chouqianAlert, 0.0f, 0.5f);
  GameInfo& g = *gameInfo;
  if (chouqianCount >= 3) {
    chouqianValue = kSureWin;
    set_label(kConfirmLabel);
    canGo = true;
    g.SetStr(g.chouqianFinal, "1");
  } else {
    Random* rnd = scene().services().random;
    int roll = rnd ? rnd->range(0, 10) : shared_random().range(0, 10);
    if (roll >= 7) {
      chouqianValue = kRandomWin;
      alert(chouqianValue);
      set_label(kConfirmLabel);
      canGo = true;
      g.SetStr(g.chouqianFinal, "1");
    } else {
      chouqianValue = kLost;
      alert(chouqianValue);
      g.SetStr(g.chouqianFinal, "0");
    }
  }
  if (won()) alert(chouqianValue);
  isChouqian = false;
  FinalInfo();
}

Routine ResidenceLottery::Final() {
  co_await wait_seconds(1.0f);
  // this hides the lottery and so ends this routine once the step returns
  object().send_upwards("ChangeUI", 0);
}

}  // namespace qz
