/*
 * Plays through the residence lottery: an introduction, a form that saves the profile, then draws
 * whose count and result are kept in the store. LotteryRig shows the screen on construction, and
 * its helpers build on each other: submit passes the introduction and sends a filled form, after
 * which draw can be used. A draw is decided by a roll from a seeded generator, so tests choose
 * seeds by the outcome they need, but from the third draw on a win is certain. Checks look at the
 * store, the summary text, the button label, and the alerts and screen changes in the inbox.
 */
#include <gtest/gtest.h>

#include "profile/residence_lottery.hpp"
#include "profile/views.hpp"
#include "shell/game_info.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::SmallScene;

// The first seed whose first rolls of 0..9 fall as asked (true: 7 or more, a win).
uint64_t seed_for(std::vector<bool> wins) {
  // Rolls of 7, 8 and 9 win, three in ten. The seed found is only useful while the screen takes
  // nothing else from the generator before its draws.
  for (uint64_t seed = 1; seed < 10000; ++seed) {
    Random r(seed);
    bool ok = true;
    for (bool w : wins) ok = ok && ((r.range(0, 10) >= 7) == w);
    if (ok) return seed;
  }
  // Zero lies outside the searched range of 1 to 9999, so it can stand for no match.
  return 0;
}

// A lottery screen already shown and stepped one frame, so tests start from a form that holds
// whatever the store had for it.
struct LotteryRig : SmallScene {
  explicit LotteryRig(uint64_t seed = 1, std::function<void(MemoryStore&)> prepare = {})
      : SmallScene(build_lottery, std::move(prepare), {.seed = seed}) {
    show();
    frames(1);
  }
  ResidenceLottery& ui() { return *screen->get<ResidenceLottery>(); }
  // Every field gets a valid value, with age, height and body as plain numbers. A test that needs
  // a bad field overwrites it after this call.
  void fill() {
    ResidenceLottery& u = ui();
    u.input("userName")->set_text("程远舟");
    u.input("userSex")->set_text("男");
    u.input("userAge")->set_text("28");
    u.input("userWork")->set_text("曦光空间站航天员");
    u.input("userHeight")->set_text("182");
    u.input("userBody")->set_text("140");
    u.input("userID")->set_text("CN-171-11-0952-6402031234");
    u.input("cityName")->set_text("北京");
  }
  // The first wait outlasts the introduction's fade and the second outlasts the review popup. Use
  // it once per rig, because the introduction page is gone afterwards.
  void submit() {
    ui().btn_start->click();
    run(1.1);
    fill();
    ui().btn_submit->click();
    run(3.6);
  }
  std::string label() { return ui().btn_draw->label(); }
  // Returns the last two lines, the draw count and the result, by searching backwards for two line
  // breaks. A summary ending in "北京\n0次\n未抽签" gives "0次\n未抽签". With no line break at all, b + 1
  // wraps to 0 and the whole text comes back.
  std::string summary_tail() {
    const std::string& s = ui().text_final->text;
    size_t a = s.rfind('\n');
    size_t b = s.rfind('\n', a - 1);
    return s.substr(b + 1);
  }
  void draw() {
    ui().btn_draw->click();
    run(3.6);
  }
};

TEST(ProfileLottery, AFreshStoreGetsTheTenSideValuesAndAnEmptyForm) {
  LotteryRig r;
  // These ten and the eight keys saved by the form make up the 18 of the home screen's first-run
  // profile.
  const char* keys[] = {"USERBLOOD", "USERMONEY", "USERMONEYDATE", "CITYCODE", "UEGPOS",
                        "IQCPOS",    "DFBUMEN",   "DFPOS",         "IDTYPE",   "SOFTWAVENAME"};
  EXPECT_EQ(r.store.all().size(), std::size(keys));
  for (const char* k : keys) EXPECT_TRUE(r.store.has(k)) << k;
  EXPECT_FALSE(r.store.has("USERNAME"));
  EXPECT_EQ(r.store.get_int("USERMONEY"), 9999);
  ASSERT_EQ(r.ui().form_fields.size(), 8u);
  for (InputField* f : r.ui().form_fields) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text(), "");
  }
  EXPECT_EQ(r.label(), "抽 签");
  EXPECT_TRUE(r.ui().intro_page->active_self());
  EXPECT_FALSE(r.ui().form_page->active_self());
}

TEST(ProfileLottery, AStoredProfilePrefillsTheForm) {
  LotteryRig r(1, [](MemoryStore& s) {
    seed_first_run(s, true);
    s.set_float("USERHEIGHT", 175.5f);
  });
  // Numbers are filled in with only the decimals they need, so 175.5 keeps one and 140 has none,
  // unlike the home card's fixed single decimal.
  EXPECT_EQ(r.ui().input("userHeight")->text(), "175.5");
  EXPECT_EQ(r.ui().input("userBody")->text(), "140");
  EXPECT_EQ(r.ui().input("userAge")->text(), "28");
  EXPECT_EQ(r.ui().input("cityName")->text(), "北京");
}

TEST(ProfileLottery, TheIntroductionFadesAndIsGoneAfterASecond) {
  LotteryRig r;
  // Taken while the page still exists and not used after the second run, by which time the page
  // has been removed from the screen.
  Object* page1 = r.ui().intro_page;
  r.ui().btn_start->click();
  EXPECT_TRUE(r.ui().form_page->active_self());
  r.run(0.5);
  EXPECT_LT(page1->get<Image>()->alpha(), 1.0f);
  r.run(0.6);
  EXPECT_EQ(r.ui().intro_page, nullptr);
  EXPECT_EQ(r.screen->find("chouqian01"), nullptr);
}

TEST(ProfileLottery, AnEmptyOrNonNumericFieldSavesNothing) {
  struct Case {
    const char* row;
    const char* text;
    const char* alert_part;
  };
  // Empty fields get the general alert, while a bad number gets one naming its field. "1米8" and
  // "28岁" begin with digits, so a parser that stopped at the first other character would wrongly
  // accept them.
  const Case cases[] = {
      {"userBody", "", "请检查输入内容"},
      {"userName", "", "请检查输入内容"},
      {"userBody", "很重", "体重"},
      {"userHeight", "1米8", "身高"},
      {"userAge", "28岁", "年龄"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert_part + std::string(" ") + c.text);
    LotteryRig r;
    r.ui().btn_start->click();
    r.run(1.1);
    r.fill();
    r.ui().input(c.row)->set_text(c.text);
    // Creating the screen has already written the side values; clearing the counters leaves only
    // what the submit writes.
    r.store.reset_counts();
    r.ui().btn_submit->click();
    r.run(3.6);
    EXPECT_EQ(r.store.loose_writes + r.store.batched_writes, 0);
    EXPECT_FALSE(r.store.has("USERNAME"));
    EXPECT_FALSE(r.ui().draw_page->active_self());
    EXPECT_TRUE(r.ui().form_page->active_self());
    ASSERT_EQ(r.inbox->alerts.size(), 1u);
    EXPECT_NE(r.inbox->alerts[0].find(c.alert_part), std::string::npos) << r.inbox->alerts[0];
    if (*c.text == 0) {
      EXPECT_EQ(r.inbox->alerts[0], "请检查输入内容");
    }
  }
}

TEST(ProfileLottery, AValidSubmitSavesTheFormAndShowsTheSummary) {
  LotteryRig r;
  r.ui().btn_start->click();
  r.run(1.1);
  r.fill();
  r.ui().btn_submit->click();
  // No time has passed since the click, so the save, the summary and the page change happen within
  // it, and the popup only covers them.
  EXPECT_TRUE(r.ui().status_popup->active_self());
  EXPECT_EQ(r.ui().status_popup->get_in_children<Text>()->text, "信 息 审 核 中");
  EXPECT_TRUE(r.ui().draw_page->active_self());
  EXPECT_EQ(r.store.get_str("USERNAME"), "程远舟");
  EXPECT_EQ(r.store.get_int("USERAGE"), 28);
  EXPECT_EQ(r.store.get_float("USERHEIGHT"), 182.0f);
  EXPECT_EQ(r.store.get_float("USEBODY"), 140.0f);
  EXPECT_EQ(r.store.get_str("CITYNAME"), "北京");
  EXPECT_EQ(r.ui().text_final->text,
            "程远舟\nCN-171-11-0952-6402031234\n曦光空间站航天员\n北京\n0次\n未抽签");
  EXPECT_EQ(r.label(), "抽 签");
  r.run(3.6);
  EXPECT_GE(r.ui().form_page->position().y, 2 * 1080.0f - 1.0f) << "the form slid off the top";
  EXPECT_EQ(r.ui().status_popup->local_scale().x, 0.0f);
  EXPECT_TRUE(r.inbox->alerts.empty());
}

TEST(ProfileLottery, ALostDrawCountsAndKeepsTheDrawLabel) {
  LotteryRig r(seed_for({false}));
  r.submit();
  r.ui().btn_draw->click();
  // Counting at the start means that a draw cut short still uses up a try, while the result is
  // stored only when the draw ends.
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 1) << "the count is stored when the draw starts";
  EXPECT_FALSE(r.store.has("CHOUQIANFINAL"));
  EXPECT_EQ(r.ui().status_popup->get_in_children<Text>()->text, "抽 签 中 ...");
  r.run(3.6);
  EXPECT_EQ(r.store.get_str("CHOUQIANFINAL"), "0");
  EXPECT_EQ(r.summary_tail(), "1次\n很抱歉，您未获得入住地下城资格");
  EXPECT_EQ(r.label(), "抽 签");
  EXPECT_EQ(r.inbox->alerts, std::vector<std::string>{"很抱歉，您未获得入住地下城资格"});
  EXPECT_TRUE(r.inbox->changes.empty());
}

TEST(ProfileLottery, ARandomWinConfirmsAndLeavesForHome) {
  LotteryRig r(seed_for({true}));
  r.submit();
  r.draw();
  EXPECT_EQ(r.store.get_str("CHOUQIANFINAL"), "1");
  EXPECT_EQ(r.summary_tail(), "1次\n恭喜您，已获得入住地下城资格");
  EXPECT_EQ(r.label(), "确  认");
  EXPECT_EQ(r.inbox->alerts, (std::vector<std::string>{"恭喜您，已获得入住地下城资格",
                                                    "恭喜您，已获得入住地下城资格"}));
  // After a win the same button leaves the screen instead of drawing, so the count must stay at 1.
  r.ui().btn_draw->click();
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 1) << "no further draw";
  // The music fades during the second before leaving: below 0.2 at 0.9 s, silent with the change
  // sent by 1.1 s.
  r.run(0.9);
  EXPECT_TRUE(r.inbox->changes.empty());
  EXPECT_LT(r.ui().audioSource->volume(), 0.2f);
  r.run(0.2);
  EXPECT_EQ(r.inbox->changes, std::vector<int>{0});
  EXPECT_EQ(r.ui().audioSource->volume(), 0.0f);
}

TEST(ProfileLottery, TheThirdDrawAlwaysWins) {
  // The seed makes the first two draws lose, so the third starts from a stored count of 2.
  LotteryRig r(seed_for({false, false}));
  r.submit();
  r.draw();
  r.draw();
  EXPECT_EQ(r.summary_tail(), "2次\n很抱歉，您未获得入住地下城资格");
  r.inbox->alerts.clear();
  r.draw();
  EXPECT_EQ(r.store.get_str("CHOUQIANFINAL"), "1");
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 3);
  // A certain win is worded differently from a random one and alerts once instead of twice, which
  // shows which path was taken.
  EXPECT_EQ(r.summary_tail(), "3次\n恭喜您，已获取地下城入住资格");
  EXPECT_EQ(r.inbox->alerts, std::vector<std::string>{"恭喜您，已获取地下城入住资格"});
  EXPECT_EQ(r.label(), "确  认");
  r.inbox->alerts.clear();
  r.ui().btn_draw->click();
  EXPECT_EQ(r.inbox->alerts, std::vector<std::string>{""});
  r.run(1.1);
  EXPECT_EQ(r.inbox->changes, std::vector<int>{0});
}

TEST(ProfileLottery, PressingDuringADrawStartsNoSecondOne) {
  LotteryRig r(seed_for({false, false}));
  r.submit();
  r.ui().btn_draw->click();
  r.run(1.0);
  r.ui().btn_draw->click();
  EXPECT_EQ(r.ui().draw_count, 1);
  EXPECT_TRUE(r.inbox->alerts.empty());
  // With the 1.0 s already run this completes the 3.6 s of the first draw; the press in between
  // neither restarts nor lengthens it.
  r.run(2.6);
  EXPECT_EQ(r.store.get_str("CHOUQIANFINAL"), "0");
}

TEST(ProfileLottery, InterruptedDrawsNeverLockTheUserOut) {
  // both the third and the fourth draw were cut short by closing the app
  LotteryRig r(seed_for({false}), [](MemoryStore& s) {
    seed_first_run(s, true);
    s.set_int("CHOUQIANCOUNT", 4);
    s.set_str("CHOUQIANFINAL", "0");
  });
  EXPECT_EQ(r.ui().result_text, "您未获得入住地下城资格");
  r.submit();
  EXPECT_EQ(r.summary_tail(), "4次\n您未获得入住地下城资格");
  r.draw();
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 5);
  EXPECT_EQ(r.store.get_str("CHOUQIANFINAL"), "1");
  EXPECT_EQ(r.summary_tail(), "5次\n恭喜您，已获取地下城入住资格");
}

TEST(ProfileLottery, HidingDuringADrawDropsItButAllowsTheNext) {
  // Both early rolls lose, so the later draw loses whether or not the dropped one used up a roll.
  LotteryRig r(seed_for({false, false}));
  r.submit();
  r.ui().btn_draw->click();
  r.run(1.0);
  r.hide();
  r.run(3.0);
  EXPECT_FALSE(r.store.has("CHOUQIANFINAL"));
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 1);
  r.show();
  r.draw();
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 2);
  EXPECT_EQ(r.store.get_str("CHOUQIANFINAL"), "0");
}

TEST(ProfileLottery, AStoredWinConfirmsAtCreationAndLeavesWithoutADraw) {
  LotteryRig r(1, [](MemoryStore& s) {
    seed_first_run(s, true);
    s.set_int("CHOUQIANCOUNT", 1);
    s.set_str("CHOUQIANFINAL", "1");
  });
  EXPECT_EQ(r.label(), "确  认");
  // Submitting must not put the draw label back when a win is already stored.
  r.submit();
  EXPECT_EQ(r.label(), "确  认");
  EXPECT_EQ(r.summary_tail(), "1次\n您已获得入住地下城资格");
  r.ui().btn_draw->click();
  r.run(1.1);
  EXPECT_EQ(r.store.get_int("CHOUQIANCOUNT"), 1);
  EXPECT_EQ(r.inbox->changes, std::vector<int>{0});
}

TEST(ProfileLottery, EveryShowingPlaysTheMusic) {
  LotteryRig r;
  AudioSource* a = r.ui().audioSource;
  ASSERT_NE(a, nullptr);
  // The rig has already shown the screen without clips, so it is hidden while they are set and
  // both counted showings start with music in place.
  r.hide();
  auto music = std::make_shared<AudioClip>();
  music->name = "lottery_music";
  music->length = 16;
  auto cue = std::make_shared<AudioClip>();
  cue->length = 0.05f;
  a->clip = music;
  r.ui().typing_clip = cue;
  for (int showing = 1; showing <= 2; ++showing) {
    r.show();
    EXPECT_EQ(a->play_count(), showing);
    EXPECT_EQ(a->once_count(), showing);
    EXPECT_TRUE(a->is_playing());
    EXPECT_EQ(r.ui().status_popup->local_scale().x, 0.0f);
    r.run(0.5);
    r.hide();
  }
}

}  // namespace
}  // namespace qz
