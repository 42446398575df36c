/*
 * Fills the identity card from the stored profile and leads on to the badge screen. on_create
 * opens the store, seeds it if there is no profile and folds the pop-up, so it has to run before
 * the other steps. Each show empties the card, types the title at once and the remaining fields
 * after a pause. A press on the card button unfolds the pop-up and then asks the objects above to
 * change the screen.
 */
#include "profile/home_screen.hpp"

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/tween.hpp"
#include "engine/text/format.hpp"

namespace qz {

std::string card_height(float cm) { return format_pattern(cm, ".0") + "cm"; }
std::string card_weight(float kg) { return format_pattern(kg, ".0") + "kg"; }

namespace {

// A field that the layout did not bind is skipped.
void type_into(Text* t, std::string s, float seconds) {
  if (t) tween_text(*t, std::move(s), seconds);
}

void clear(Text* t) {
  if (t) t->text.clear();
}

}  // namespace

HomeScreen::HomeScreen() {
  field("text_name", text_name);
  field("text_age", text_age);
  field("text_sex", text_sex);
  field("text_work", text_work);
  field("text_height", text_height);
  field("text_blood", text_blood);
  field("text_body", text_body);
  field("text_userID", text_userID);
  field("text_money", text_money);
  field("text_moneyDate", text_moneyDate);
  field("text_title", text_title);
  // on_create fills this field and the next by searching for objects, whose names are spelled
  // differently from the field names.
  field("btn_idCard", btn_badge);
  field("alert_idCard", badge_popup);
  scalar("swName", title);
}

void HomeScreen::on_create() {
  gameInfo.emplace(store_of(scene()));
  // only the presence of the name key decides: an empty name is still a profile
  if (!gameInfo->store().has(gameInfo->userName)) seed_first_run(gameInfo->store(), true);

  if (Object* b = object().find("btn_IDCard")) btn_badge = b->get<Button>();
  badge_popup = object().find("alert-idcard");
  fold_popup();
  if (btn_badge)
    btn_badge->add_listener([this] {
      // The unfold takes 0.5 seconds, the same as the wait in OpenBadge, so the two numbers belong
      // together. Without a pop-up the badge still opens.
      if (badge_popup) tween_scale_x(*badge_popup, 1.0f, 0.5f);
      start(OpenBadge());
    });
  else
    log_line("MainUI: no btn_IDCard below " + object().name);
}

void HomeScreen::on_show() {
  for (Text* t : {text_title, text_name, text_sex, text_age, text_work, text_height, text_blood,
                  text_body, text_userID, text_money, text_moneyDate})
    clear(t);
  // A stored title is used even when empty; only a missing key brings the default, which is then
  // written back.
  if (gameInfo->store().has(gameInfo->swName)) {
    title = gameInfo->GetStr(gameInfo->swName);
  } else {
    title = kDefaultTitle;
    gameInfo->SetStr(gameInfo->swName, title);
  }
  type_into(text_title, title, 2.0f);
  start(TypeCardLater());
  fold_popup();
}

void HomeScreen::on_first_frame() { TypeCard(); }

void HomeScreen::on_hide() { fold_popup(); }

// Affixes are part of the typed string: a stored blood type "A" is typed as "A型".
void HomeScreen::TypeCard() {
  GameInfo& g = *gameInfo;
  type_into(text_name, g.GetStr(g.userName), 1.0f);
  type_into(text_sex, g.GetStr(g.userSex), 1.0f);
  type_into(text_age, format_int(g.GetInt(g.userAge)), 1.0f);
  type_into(text_work, g.GetStr(g.userWork), 1.0f);
  type_into(text_height, card_height(g.GetFloat(g.userHeight)), 1.0f);
  type_into(text_blood, g.GetStr(g.userBlood) + "型", 1.0f);
  type_into(text_body, card_weight(g.GetFloat(g.userBody)), 1.0f);
  type_into(text_userID, g.GetStr(g.userID), 1.0f);
  type_into(text_money, format_int(g.GetInt(g.userMoney)), 1.0f);
  type_into(text_moneyDate, g.GetStr(g.userMoaneyDate), 1.0f);
}

Routine HomeScreen::TypeCardLater() {
  // The fields stay blank for 1.2 seconds and take one more to type, so they finish at about 2.2
  // seconds, just after the two-second title.
  co_await wait_seconds(1.2f);
  TypeCard();
}

Routine HomeScreen::OpenBadge() {
  co_await wait_seconds(0.5f);
  // this hides the home screen and so ends this routine once the step returns
  object().send_upwards("ChangeUI", 7);
}

void HomeScreen::fold_popup() {
  if (!badge_popup) return;
  // a running unfold would otherwise carry on after the fold
  tween_scale_x(*badge_popup, 0.0f, 0.0f);
  // Sets the scale directly as well, so the pop-up is already folded on return. Only x goes to
  // zero; y and z are kept because the unfold restores x alone.
  Vec3 s = badge_popup->local_scale();
  badge_popup->set_local_scale(Vec3(0.0f, s.y, s.z));
}

}  // namespace qz
