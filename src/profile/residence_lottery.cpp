/*
 * Runs the residence lottery from introduction to application form to draw page, and then home.
 * on_create wires the scene and restores the stored count and result; after that the button
 * handlers start the tweens and leave the delayed half of each step to a routine. The draw count
 * and the win are kept in the store, so both outlast the screen, while drawing and may_leave guard
 * only the current run. Hiding the screen ends its routines, so on_hide settles the state they
 * would have settled. The form's fields lie in inputs_ in the order of lottery_rows.
 */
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

// The result is a reference, so the empty text for a null field has to be static; a local one
// would be gone on return.
const std::string& text_of(const InputField* f) {
  static const std::string none;
  return f ? f->text() : none;
}

}  // namespace

// The fields are registered while their pointers are still null, and they are filled in later.
// inputs_ therefore gets its final size here and must not be resized afterwards.
ResidenceLottery::ResidenceLottery() : inputs_(lottery_rows().size(), nullptr) {
  for (size_t i = 0; i < inputs_.size(); ++i) field(lottery_rows()[i]->lottery_field, inputs_[i]);
  field("chouqian01", intro_page);
  field("chouqian02", form_page);
  field("chouqian03", draw_page);
  field("chouqianAlert", status_popup);
  field("btn_okC1", btn_start);
  field("btn_okC2", btn_submit);
  field("btn_okC3", btn_draw);
  field("btn_quit", btn_quit);
  field("text_final", text_final);
  field("inputAll", form_fields);
  field("alertBG", status_ring);
  field("audioSource", audioSource);
  scalar("chouqianCount", draw_count);
  scalar("isChouqian", drawing);
  scalar("canGo", may_leave);
  scalar("chouqianValue", result_text);
}

// Reads the store instead of may_leave, so a win from an earlier run counts too. Any value but "1"
// means not won.
bool ResidenceLottery::won() const { return gameInfo->GetStr(gameInfo->chouqianFinal) == "1"; }

void ResidenceLottery::alert(const std::string& s) { object().send_upwards("Alert", s); }

void ResidenceLottery::set_label(const std::string& s) {
  if (!btn_draw) return;
  if (Text* t = btn_draw->object().get_in_children<Text>(true)) t->text = s;
}

void ResidenceLottery::on_create() {
  gameInfo.emplace(store_of(scene()));
  GameInfo& g = *gameInfo;
  draw_count = g.GetInt(g.chouqianCount);

  audioSource = object().get<AudioSource>();
  btn_start = first_button(intro_page);
  btn_submit = first_button(form_page ? form_page->find("btn_ok") : nullptr);
  btn_draw = first_button(draw_page);
  btn_quit = first_button(form_page ? form_page->find("btn_quit") : nullptr);
  if (Object* bg = status_popup ? status_popup->find("logo/bg") : nullptr) status_ring = bg->get<Image>();
  const std::vector<const ProfileRow*> rows = lottery_rows();
  // A row missing from the scene is logged and leaves a null at its index, which keeps the others
  // aligned; Submit then refuses the form.
  for (size_t i = 0; i < rows.size(); ++i) {
    Object* r = form_page ? form_page->find(std::string(kFormPath) + rows[i]->row) : nullptr;
    if (!r) log_line(std::string("chouqiaUI: no form row ") + rows[i]->row);
    inputs_[i] = r ? r->get_in_children<InputField>(true) : nullptr;
    keep_to_key(inputs_[i], rows[i]->key);
  }
  form_fields = inputs_;

  if (g.store().has(g.userName))
    Prefill();
  else
    seed_first_run(g.store(), false);

  if (btn_start) btn_start->add_listener([this] { OpenForm(); });
  if (btn_submit) btn_submit->add_listener([this] { Submit(); });
  if (btn_quit)
    btn_quit->add_listener([this] {
      if (DeviceFacts* d = scene().services().device) d->request_quit();
    });
  if (btn_draw) btn_draw->add_listener([this] { Draw(); });

  if (status_popup) status_popup->set_local_scale(Vec3(0));
  // The opening result comes from the store: a count of 0 gives kNotDrawn, a count of 2 without a
  // win gives kNotWonYet, and a stored win replaces either.
  result_text = draw_count != 0 ? kNotWonYet : kNotDrawn;
  if (won()) {
    set_label(kConfirmLabel);
    result_text = kWonBefore;
  }
}

// The form shows the profile as stored now: another screen may have changed it since, and a
// submit writes the form back over the profile.
void ResidenceLottery::Prefill() {
  GameInfo& g = *gameInfo;
  // Without a stored name there is no profile to show, and the fields keep what they hold.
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
    if (typing_clip) audioSource->play_once(typing_clip);
    audioSource->play();
  }
  // A draw or review cut short by hiding leaves the pop-up open, because the routine that would
  // have shrunk it is gone.
  if (status_popup) status_popup->set_local_scale(Vec3(0));
}

void ResidenceLottery::on_hide() {
  // the screen's routines end with it: a draw cut short is no longer running (its count stays),
  // and an introduction page that was fading out goes at once
  drawing = false;
  if (leaving_intro_ && intro_page) {
    scene().destroy(intro_page);
    intro_page = nullptr;
  }
  leaving_intro_ = false;
}

// The page stays for the second its fade takes, so a further click must not start a second
// DropIntro. The form becomes active at once and shows through as the page fades.
void ResidenceLottery::OpenForm() {
  if (!intro_page || leaving_intro_) return;
  if (auto* img = intro_page->get<Image>()) tween_alpha(*img, 0.0f, 1.0f);
  if (auto* t = intro_page->get_in_children<Text>(true)) tween_alpha(*t, 0.0f, 1.0f);
  leaving_intro_ = true;
  start(DropIntro());
  if (form_page) form_page->set_active(true);
}

// The wait equals the length of the fades in OpenForm; a longer fade needs a longer wait, or the
// page vanishes halfway.
Routine ResidenceLottery::DropIntro() {
  co_await wait_seconds(1.0f);
  if (intro_page) scene().destroy(intro_page);
  intro_page = nullptr;
  leaving_intro_ = false;
}

void ResidenceLottery::open_popup(const std::string& s) {
  if (!status_popup) return;
  status_popup->set_active(true);
  if (Text* t = status_popup->get_in_children<Text>(true)) t->text = s;
  // Starting from zero replays the opening even when the pop-up was left at another size.
  status_popup->set_local_scale(Vec3(0));
  tween_scale(*status_popup, 1.0f, 0.5f);
}

// Checks for empty fields, then for unreadable numbers, and only then shows the review and saves.
// Both checks return before anything has changed.
void ResidenceLottery::Submit() {
  for (InputField* f : form_fields)
    if (!f || f->text().empty()) {
      alert("请检查输入内容");
      return;
    }
  // numbers are checked first: a submit that cannot be saved whole saves nothing
  std::string bad;
  const std::vector<const ProfileRow*> rows = lottery_rows();
  // Collects every bad number before refusing, so one alert names them all: letters in age and
  // height give "年龄（整数）、身高（数字）".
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
  start(ReviewThenSlide());
  if (status_ring) {
    status_ring->fill = 0.0f;
    tween_fill(*status_ring, 1.0f, 3.0f);
  }
  // The draw page lies under the form, so it can be active already; it comes into view when
  // ReviewThenSlide moves the form away.
  if (draw_page) draw_page->set_active(true);
  save_form();
  set_label(won() ? kConfirmLabel : kDrawLabel);
  show_summary();
}

// The form starts to move after 2 seconds and is gone 1.5 seconds later. It is only moved two
// canvas heights away, not deactivated.
Routine ResidenceLottery::ReviewThenSlide() {
  co_await wait_seconds(2.0f);
  if (form_page) tween_position_y(*form_page, 2.0f * Scene::kCanvasH, 1.5f);
  if (status_popup) tween_scale(*status_popup, 0.0f, 0.2f);
}

void ResidenceLottery::save_form() {
  GameInfo& g = *gameInfo;
  // Declared ahead of the loop so that all the rows are written within one batch.
  StoreBatch batch(g.store());
  // Submit has read every number already
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (auto v = read_value(*rows[i], text_of(inputs_[i]))) store_value(g, *rows[i], *v);
}

void ResidenceLottery::show_summary() {
  if (!text_final) return;
  // The personal lines come from the fields, not the store. FinishDraw calls this again, because
  // the count and the result change with each draw.
  text_final->text = text_of(input("userName")) + "\n" + text_of(input("userID")) + "\n" +
                     text_of(input("userWork")) + "\n" + text_of(input("cityName")) + "\n" + format_int(draw_count) + "次\n" +
                     result_text;
}

InputField* ResidenceLottery::input(std::string_view row) const {
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (row == rows[i]->row) return inputs_[i];
  return nullptr;
}

// One button serves for drawing and for confirming. A click draws while nothing is won; the win
// arrives 3 seconds later in FinishDraw, so it takes another click to pass the won() test below
// and go home.
void ResidenceLottery::Draw() {
  // any number of interrupted draws still leaves the next one possible: it is a sure win
  if (!drawing && !may_leave && !won()) {
    drawing = true;
    ++draw_count;
    open_popup("抽 签 中 ...");
    start(FinishDraw());
    if (status_ring) {
      status_ring->fill = 0.0f;
      tween_fill(*status_ring, 1.0f, 3.0f);
    }
    // The count is stored when the draw starts, not when it ends, so leaving midway still uses it
    // up. With 2 stored, the next click makes it 3, and FinishDraw grants the win without a roll.
    gameInfo->SetInt(gameInfo->chouqianCount, draw_count);
  } else if (draw_count >= 3) {
    alert("");
  }
  if (won()) {
    // The music fades over the same second that GoHome waits.
    if (audioSource) tween_volume(*audioSource, 0.0f, 1.0f);
    start(GoHome());
  }
}

Routine ResidenceLottery::FinishDraw() {
  co_await wait_seconds(3.0f);
  if (status_popup) tween_scale(*status_popup, 0.0f, 0.5f);
  GameInfo& g = *gameInfo;
  if (draw_count >= 3) {
    result_text = kSureWin;
    set_label(kConfirmLabel);
    may_leave = true;
    g.SetStr(g.chouqianFinal, "1");
  } else {
    Random* rnd = scene().services().random;
    int roll = rnd ? rnd->range(0, 10) : shared_random().range(0, 10);
    // From 7 upwards the roll wins: 6 loses, 7 wins. A loss leaves may_leave false and the label
    // unchanged, so the button draws again.
    if (roll >= 7) {
      result_text = kRandomWin;
      alert(result_text);
      set_label(kConfirmLabel);
      may_leave = true;
      g.SetStr(g.chouqianFinal, "1");
    } else {
      result_text = kLost;
      alert(result_text);
      g.SetStr(g.chouqianFinal, "0");
    }
  }
  if (won()) alert(result_text);
  // Cleared only after the result is stored, so a click during the 3 seconds cannot start a second
  // draw.
  drawing = false;
  show_summary();
}

Routine ResidenceLottery::GoHome() {
  co_await wait_seconds(1.0f);
  // this hides the lottery and so ends this routine once the step returns
  object().send_upwards("ChangeUI", 0);
}

}  // namespace qz
