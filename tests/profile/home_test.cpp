/*
 * Drives the home screen in a scene of its own and checks the first-run values that reach the
 * store, the profile card typed out from the store, and the card button that unfolds a popup
 * before asking for another screen. Each test builds a SmallScene, shows it and steps time,
 * because texts and popup change gradually and the checks depend on how much time has passed.
 * Results are read from the store, from the screen's own pointers and from the messages gathered
 * in the inbox.
 */
#include <gtest/gtest.h>

#include "profile/home_screen.hpp"
#include "profile/views.hpp"
#include "shell/game_info.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::SmallScene;

// A null label reads as "<null>", so a missing object fails as a plain mismatch and stays distinct
// from a label that is present but empty.
std::string text(const Text* t) { return t ? t->text : "<null>"; }

HomeScreen& home(SmallScene& r) { return *r.screen->get<HomeScreen>(); }

TEST(ProfileHome, FreshStoreSeedsTheWholeProfileAndTypesTheCard) {
  SmallScene r(build_home);
  r.show();  // created here: the first-run values go in at once
  // One expected store entry. Only the member that matches the type is compared; the other is
  // filler. Whole numbers share the float member, which holds 28 and 9999 exactly, so the cast
  // below loses nothing.
  struct Key {
    const char* key;
    PrefType type;
    const char* text;
    float number;
  };
  const Key keys[] = {
      {"USERNAME", PrefType::Text, "程远舟", 0},
      {"USERSEX", PrefType::Text, "男", 0},
      {"USERAGE", PrefType::Int, "", 28},
      {"USERWORK", PrefType::Text, "曦光空间站航天员", 0},
      {"USERHEIGHT", PrefType::Float, "", 182},
      {"USERBLOOD", PrefType::Text, "O", 0},
      {"USEBODY", PrefType::Float, "", 140},
      {"USERID", PrefType::Text, "CN-171-11-0952-6402031234", 0},
      {"USERMONEY", PrefType::Int, "", 9999},
      {"USERMONEYDATE", PrefType::Text, "2100-01-01", 0},
      {"CITYNAME", PrefType::Text, "北京", 0},
      {"CITYCODE", PrefType::Text, "CN  BEIJING-0010 UG/03C44", 0},
      {"UEGPOS", PrefType::Text, "外交官", 0},
      {"IQCPOS", PrefType::Text, "架构师", 0},
      {"DFBUMEN", PrefType::Text, "脑机外接", 0},
      {"DFPOS", PrefType::Text, "主管", 0},
      {"IDTYPE", PrefType::Text, "技术部", 0},
      {"SOFTWAVENAME", PrefType::Text, "穹舟个人数据终端", 0},
  };
  // Comparing the size as well makes an extra key fail, which the loop over the table alone would
  // not notice.
  EXPECT_EQ(r.store.all().size(), std::size(keys));
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    const PrefEntry* e = r.store.find(k.key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, k.type);
    if (k.type == PrefType::Text) {
      EXPECT_EQ(e->text, k.text);
    } else if (k.type == PrefType::Int) {
      EXPECT_EQ(e->i, static_cast<int>(k.number));
    } else {
      EXPECT_EQ(e->f, k.number);
    }
  }
  // One write for each of the 18 rows above; a default written outside the batch would leave this
  // count short.
  EXPECT_EQ(r.store.batched_writes, 18) << "the first-run profile goes in as one batch";

  r.run(2.5);
  HomeScreen& ui = home(r);
  EXPECT_EQ(text(ui.text_title), "穹舟个人数据终端");
  EXPECT_EQ(text(ui.text_name), "程远舟");
  EXPECT_EQ(text(ui.text_sex), "男");
  EXPECT_EQ(text(ui.text_age), "28");
  EXPECT_EQ(text(ui.text_work), "曦光空间站航天员");
  EXPECT_EQ(text(ui.text_height), "182.0cm");
  EXPECT_EQ(text(ui.text_blood), "O型");
  EXPECT_EQ(text(ui.text_body), "140.0kg");
  EXPECT_EQ(text(ui.text_userID), "CN-171-11-0952-6402031234");
  EXPECT_EQ(text(ui.text_money), "9999");
  EXPECT_EQ(text(ui.text_moneyDate), "2100-01-01");
}

// It is the presence of USERNAME, not its content, that stops the defaults. The two entries
// expected are that key and the title.
TEST(ProfileHome, AnExistingNameEvenEmptyWritesNoDefaultsButTheTitleOnShowing) {
  SmallScene r(build_home, [](MemoryStore& s) { s.set_str("USERNAME", ""); });
  r.show();
  r.run(2.5);
  EXPECT_EQ(r.store.all().size(), 2u);
  EXPECT_EQ(r.store.get_str("SOFTWAVENAME"), "穹舟个人数据终端");
  HomeScreen& ui = home(r);
  EXPECT_EQ(text(ui.text_title), "穹舟个人数据终端");
  // the missing keys read as empty or zero
  EXPECT_EQ(text(ui.text_name), "");
  EXPECT_EQ(text(ui.text_age), "0");
  EXPECT_EQ(text(ui.text_height), ".0cm");
  EXPECT_EQ(text(ui.text_blood), "型");
  EXPECT_EQ(text(ui.text_body), ".0kg");
}

TEST(ProfileHome, HeightAndWeightUseTheOneDecimalPattern) {
  struct Case {
    float v;
    const char* cm;
    const char* kg;
  };
  // The integer digit is optional and the decimal is not: 0.5 gives ".5" and 0 gives ".0".
  // Rounding can carry, as 59.95 becomes "60.0".
  const Case cases[] = {{0.5f, ".5cm", ".5kg"},       {0.0f, ".0cm", ".0kg"},
                        {182.0f, "182.0cm", "182.0kg"}, {175.46f, "175.5cm", "175.5kg"},
                        {59.95f, "60.0cm", "60.0kg"}};
  for (const Case& c : cases) {
    EXPECT_EQ(card_height(c.v), c.cm) << c.v;
    EXPECT_EQ(card_weight(c.v), c.kg) << c.v;
  }
  // The same pattern is checked through the card itself. The two values are set after the seeding
  // so that they replace the seeded ones.
  SmallScene r(build_home, [](MemoryStore& s) {
    seed_first_run(s, true);
    s.set_float("USERHEIGHT", 0.5f);
    s.set_float("USEBODY", 0.0f);
  });
  r.show();
  r.run(2.5);
  EXPECT_EQ(text(home(r).text_height), ".5cm");
  EXPECT_EQ(text(home(r).text_body), ".0kg");
}

TEST(ProfileHome, LaterShowingsWaitThenTypeTheCurrentProfile) {
  SmallScene r(build_home);
  r.show();
  r.run(2.5);
  r.hide();
  r.store.set_str("USERNAME", "林清源");
  r.store.set_str("SOFTWAVENAME", "地下城终端");
  r.show();
  HomeScreen& ui = home(r);
  EXPECT_EQ(text(ui.text_name), "");
  EXPECT_EQ(text(ui.text_title), "") << "the title types in from empty";
  // Time since this showing adds up to 1.1 s, then 2.3 s, then 2.8 s, so the first stop falls just
  // inside the card's 1.2 s wait while the title is already typing.
  r.run(1.1);
  EXPECT_EQ(text(ui.text_name), "") << "the card stays empty for 1.2 s";
  EXPECT_NE(text(ui.text_title), "");
  r.run(1.2);
  EXPECT_EQ(text(ui.text_name), "林清源");
  r.run(0.5);
  EXPECT_EQ(text(ui.text_title), "地下城终端");
}

TEST(ProfileHome, CardButtonUnfoldsThePopupAndOpensTheBadgeOnce) {
  SmallScene r(build_home);
  r.show();
  r.frames(2);
  HomeScreen& ui = home(r);
  ASSERT_NE(ui.btn_badge, nullptr);
  ASSERT_NE(ui.badge_popup, nullptr);
  EXPECT_EQ(ui.badge_popup->local_scale().x, 0.0f);
  ui.btn_badge->click();
  r.run(0.2);
  ui.btn_badge->click();  // a second press within 0.5 s
  // This stop is 0.45 s after the first press, with the popup more than half open and no message
  // yet. The next is at 0.65 s, so the switch must fall between them.
  r.run(0.25);
  EXPECT_GT(ui.badge_popup->local_scale().x, 0.5f);
  EXPECT_TRUE(r.inbox->changes.empty());
  r.run(0.2);
  ASSERT_EQ(r.inbox->changes, std::vector<int>{7});
  // the router hid the screen: the second press's switch is dropped, the pop-up folded
  r.run(1.0);
  EXPECT_EQ(r.inbox->changes, std::vector<int>{7});
  EXPECT_EQ(ui.badge_popup->local_scale().x, 0.0f);
  r.show();
  EXPECT_EQ(ui.badge_popup->local_scale().x, 0.0f);
}

TEST(ProfileHome, HidingBeforeTheSwitchSendsNothingAndFoldsThePopup) {
  SmallScene r(build_home);
  r.show();
  r.frames(2);
  HomeScreen& ui = home(r);
  ui.btn_badge->click();
  r.run(0.3);
  r.hide();
  EXPECT_EQ(ui.badge_popup->local_scale().x, 0.0f);
  // Running on well past the moment of the switch shows that hiding cancelled it and did not
  // merely delay it.
  r.run(1.0);
  EXPECT_TRUE(r.inbox->changes.empty());
  EXPECT_EQ(ui.badge_popup->local_scale().x, 0.0f);
}

}  // namespace
}  // namespace qz
