/*
 * Checks the settings form from filling to saving. The form takes its values from the store on its
 * first frame, and a save first checks every text, then writes all keys as one batch and asks for
 * screen 0. When a check or the store refuses, the form stays and no screen change is sent. Other
 * tests cover the department choice with its tint, the quit question, and how unsaved typing mixes
 * with values stored elsewhere while the form is hidden.
 */
#include <gtest/gtest.h>

#include "profile/settings_form.hpp"
#include "profile/views.hpp"
#include "shell/department_tint.hpp"
#include "shell/game_info.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::SmallScene;

// A settings form shown and filled, with the write counters cleared afterwards so that they count
// only what the test itself causes.
struct SettingsRig : SmallScene {
  // A test that passes its own preparation replaces the default entirely, so it has to call
  // seed_first_run itself if it wants the usual profile.
  SettingsRig(std::function<void(MemoryStore&)> prepare = [](MemoryStore& s) { seed_first_run(s, true); })
      : SmallScene(build_settings, std::move(prepare)) {
    show();
    frames(1);  // the form's first frame fills it
    store.reset_counts();
  }
  SettingsForm& ui() { return *screen->get<SettingsForm>(); }
  // Finds a toggle by object name and gives null when none matches. Callers use the result
  // directly, so the name must be 技术部, 工程部 or 安全部.
  Toggle* toggle(const std::string& name) {
    for (Toggle* t : ui().department_toggles)
      if (t->object().name == name) return t;
    return nullptr;
  }
  // Takes the first tinted image as the sample. Without the component or any images it returns a
  // default Color, so the comparison fails instead of reading through null.
  Color tint() {
    auto* c = screen->get<DepartmentTint>();
    return c && !c->_imgColors.empty() ? c->_imgColors.front()->color : Color{};
  }
};

TEST(ProfileSettings, FormIsFilledFromTheFirstRunProfile) {
  SettingsRig r;
  SettingsForm& s = r.ui();
  ASSERT_EQ(s.form_inputs.size(), 17u);
  for (InputField* f : s.form_inputs) ASSERT_NE(f, nullptr);
  // Heights and weights show two decimals here, where the home card shows one.
  EXPECT_EQ(s.input("userHeight")->text(), "182.00");
  EXPECT_EQ(s.input("userBody")->text(), "140.00");
  EXPECT_EQ(s.input("userAge")->text(), "28");
  EXPECT_EQ(s.input("userMoney")->text(), "9999");
  EXPECT_EQ(s.input("userName")->text(), "程远舟");
  EXPECT_EQ(s.input("cityCode")->text(), "CN  BEIJING-0010 UG/03C44");
  EXPECT_EQ(s.input("softwaveName")->text(), "穹舟个人数据终端");
  ASSERT_EQ(s.department_toggles.size(), 3u);
  EXPECT_TRUE(r.toggle("技术部")->is_on());
  EXPECT_FALSE(r.toggle("工程部")->is_on());
  EXPECT_FALSE(r.toggle("安全部")->is_on());
  EXPECT_EQ(r.tint(), (Color{0, 0.582f, 1, 1}));
  // The slider has its own key, sceebvalue, which the first-run profile does not hold, so it
  // starts at 0.
  EXPECT_EQ(s.menu_slider->value(), 0.0f);
  EXPECT_FALSE(r.at("quit alert").active_self());
}

TEST(ProfileSettings, SmallValuesShowNoLeadingZero) {
  SettingsRig r([](MemoryStore& s) {
    seed_first_run(s, true);
    s.set_float("USERHEIGHT", 0.5f);
    s.set_float("sceebvalue", 420.0f);
  });
  EXPECT_EQ(r.ui().input("userHeight")->text(), ".50");
  EXPECT_EQ(r.ui().menu_slider->value(), 420.0f);
}

TEST(ProfileSettings, AnEmptyFieldRefusesTheSaveAndWritesNothing) {
  SettingsRig r;
  SettingsForm& s = r.ui();
  auto before = r.store.all();
  // Two fields are emptied to show that the check goes on past the first bad one and marks each,
  // leaving filled fields alone.
  s.input("userBlood")->set_text("");
  s.input("dfpos")->set_text("");
  s.Save();
  EXPECT_EQ(s.input("userBlood")->placeholder->text, "内容无法保存");
  EXPECT_EQ(s.input("dfpos")->placeholder->text, "内容无法保存");
  EXPECT_NE(s.input("userName")->placeholder->text, "内容无法保存");
  EXPECT_TRUE(s.input("userBlood")->placeholder->enabled());
  EXPECT_EQ(r.store.loose_writes + r.store.batched_writes, 0);
  EXPECT_EQ(r.store.get_str("USERBLOOD"), "O");
  EXPECT_EQ(r.store.all().size(), before.size());
  EXPECT_TRUE(r.inbox->changes.empty());
  EXPECT_TRUE(r.screen->active_self());
}

TEST(ProfileSettings, TextThatIsNoNumberNamesTheFieldAndWritesNothing) {
  struct Case {
    const char* row;
    const char* text;
    const char* named;
  };
  // The whole text has to be a number of the field's own type: "28.5" is no whole number, "9,999"
  // has a separator, and 99999999999 is above the 32-bit limit of 2147483647.
  const Case cases[] = {
      {"userAge", "二十八", "年龄"},  {"userAge", "28.5", "年龄"},
      {"userHeight", "abc", "身高"},  {"userBody", "1.2.3", "体重"},
      {"userMoney", "9,999", "积分"}, {"userMoney", "99999999999", "积分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsRig r;
    SettingsForm& s = r.ui();
    // A valid edit goes along with the bad one. If the save wrote fields as it checked them, this
    // name would reach the store before the failure.
    s.input("userName")->set_text("新名字");
    s.input(c.row)->set_text(c.text);
    s.Save();
    EXPECT_EQ(r.store.loose_writes + r.store.batched_writes, 0);
    EXPECT_EQ(r.store.get_str("USERNAME"), "程远舟");
    EXPECT_TRUE(r.inbox->changes.empty());
    // The size is asserted first because the next lines index the list.
    ASSERT_EQ(r.inbox->alerts.size(), 1u);
    EXPECT_NE(r.inbox->alerts[0].find(c.named), std::string::npos) << r.inbox->alerts[0];
    EXPECT_NE(r.inbox->alerts[0].find("内容无法保存"), std::string::npos);
  }
}

TEST(ProfileSettings, AFullSaveWritesNineteenKeysInOneBatchAndGoesHome) {
  SettingsRig r;
  SettingsForm& s = r.ui();
  s.input("softwaveName")->set_text("方舟终端");
  s.input("userName")->set_text("苏小禾");
  s.input("userAge")->set_text("31");
  s.input("userSex")->set_text("女");
  s.input("userWork")->set_text("领航员");
  s.input("userHeight")->set_text("165.5");
  s.input("userBlood")->set_text("AB");
  s.input("userBody")->set_text("52.25");
  s.input("userID")->set_text("CN-171-22");
  s.input("userMoney")->set_text("120");
  s.input("userMoaneyDate")->set_text("2101-02-03");
  s.input("cityName")->set_text(" 上海 ");
  s.input("cityCode")->set_text("CN SH");
  s.input("uegPos")->set_text("a");
  s.input("iqcPos")->set_text("b");
  s.input("dfBumen")->set_text("c");
  s.input("dfpos")->set_text("d");
  r.toggle("工程部")->set_on(true);
  s.menu_slider->set_value(300);
  s.Save();
  EXPECT_EQ(r.store.begins, 1);
  EXPECT_EQ(r.store.commits, 1);
  // Seventeen inputs, the department and the slider make 19, one more than the first-run profile
  // because of the slider.
  EXPECT_EQ(r.store.batched_writes, 19);
  EXPECT_EQ(r.store.loose_writes, 0);
  EXPECT_EQ(r.store.get_str("SOFTWAVENAME"), "方舟终端");
  EXPECT_EQ(r.store.get_str("USERNAME"), "苏小禾");
  EXPECT_EQ(r.store.get_int("USERAGE"), 31);
  EXPECT_EQ(r.store.get_str("USERSEX"), "女");
  EXPECT_EQ(r.store.get_str("USERWORK"), "领航员");
  // 165.5 and, below, 52.25 are exact in binary, so they survive text and float unchanged and
  // plain equality is enough.
  EXPECT_EQ(r.store.get_float("USERHEIGHT"), 165.5f);
  EXPECT_EQ(r.store.get_str("USERBLOOD"), "AB");
  EXPECT_EQ(r.store.get_float("USEBODY"), 52.25f);
  EXPECT_EQ(r.store.get_str("USERID"), "CN-171-22");
  EXPECT_EQ(r.store.get_int("USERMONEY"), 120);
  EXPECT_EQ(r.store.get_str("USERMONEYDATE"), "2101-02-03");
  EXPECT_EQ(r.store.get_str("CITYNAME"), " 上海 ") << "texts are stored as typed";
  EXPECT_EQ(r.store.get_str("CITYCODE"), "CN SH");
  EXPECT_EQ(r.store.get_str("UEGPOS"), "a");
  EXPECT_EQ(r.store.get_str("IQCPOS"), "b");
  EXPECT_EQ(r.store.get_str("DFBUMEN"), "c");
  EXPECT_EQ(r.store.get_str("DFPOS"), "d");
  EXPECT_EQ(r.store.get_str("IDTYPE"), "工程部");
  EXPECT_EQ(r.store.get_float("sceebvalue"), 300.0f);
  EXPECT_EQ(r.inbox->changes, std::vector<int>{0});
}

// A store that cannot write: the form stays, its note line says the save failed, and after the
// store works again the same save goes home and the note reads as before.
TEST(ProfileSettings, ASaveTheStoreRefusesIsNeverShownAsDone) {
  SettingsRig r;
  SettingsForm& s = r.ui();
  Text* note = s.form_panel->find("note")->get<Text>();
  // Kept before the failing save, which overwrites the note; the text must return once a save
  // succeeds.
  const std::string before = note->text;
  s.input("userName")->set_text("苏小禾");
  r.store.refuse = true;
  s.Save();
  EXPECT_TRUE(r.inbox->changes.empty());
  EXPECT_EQ(note->text, SettingsForm::kSaveFailed);
  EXPECT_EQ(r.store.failures(), 1u);  // one save, one failure told
  // Nothing is typed again, so the second save also proves that the refused one left the new name
  // in the form.
  r.store.refuse = false;
  s.Save();
  EXPECT_EQ(r.inbox->changes, std::vector<int>{0});
  EXPECT_EQ(note->text, before);
  EXPECT_EQ(r.store.get_str("USERNAME"), "苏小禾");
}

TEST(ProfileSettings, PickingADepartmentTintsAtOnceButStoresNothing) {
  SettingsRig r;
  // Turning one toggle on turns the others off, and the tint and the department field follow at
  // once. The stored IDTYPE changes only with Save.
  r.toggle("安全部")->set_on(true);
  EXPECT_EQ(r.tint(), (Color{1, 0, 0, 1}));
  EXPECT_FALSE(r.toggle("技术部")->is_on());
  EXPECT_EQ(r.ui().department, "安全部");
  EXPECT_EQ(r.store.get_str("IDTYPE"), "技术部");
  r.toggle("工程部")->set_on(true);
  EXPECT_EQ(r.tint(), (Color{1, 235 / 255.0f, 4 / 255.0f, 1}));
  r.ui().Save();
  EXPECT_EQ(r.store.get_str("IDTYPE"), "工程部");
}

TEST(ProfileSettings, AStoredDepartmentThatMatchesNoToggleIsKept) {
  SettingsRig r([](MemoryStore& s) {
    seed_first_run(s, true);
    s.set_str("IDTYPE", "后勤部");
  });
  // An unknown department switches no toggle on and gets the same tint as 技术部. Save has to write
  // back the name that was read, since taking it from the chosen toggle would lose it.
  for (Toggle* t : r.ui().department_toggles) EXPECT_FALSE(t->is_on()) << t->object().name;
  EXPECT_EQ(r.tint(), (Color{0, 0.582f, 1, 1}));
  r.ui().Save();
  EXPECT_EQ(r.store.get_str("IDTYPE"), "后勤部");
}

TEST(ProfileSettings, QuitAsksFirstAndCanBeCalledOff) {
  SettingsRig r;
  Object& alert = r.at("quit alert");
  r.at("btn_quit").get<Button>()->click();
  EXPECT_TRUE(alert.active_self());
  // Cancelling only closes the question and leaves the device untouched, so the button can ask
  // again and a quit is requested only on confirmation.
  r.at("quit alert/btn_cancel").get<Button>()->click();
  EXPECT_FALSE(alert.active_self());
  EXPECT_FALSE(r.device.quit_requested());
  r.at("btn_quit").get<Button>()->click();
  r.at("quit alert/btn_ok").get<Button>()->click();
  EXPECT_TRUE(r.device.quit_requested());
}

TEST(ProfileSettings, ALaterShowingTakesWhatAnotherScreenStoredAndKeepsUnsavedTyping) {
  SettingsRig r;
  // Both fields hold unsaved typing, but only the work key changes in the store while the form is
  // hidden. The name therefore keeps its typing and the work field gives way to the stored value.
  r.ui().input("userName")->set_text("未保存");
  r.ui().input("userWork")->set_text("旧职业");
  r.hide();
  // the lottery form writes part of the profile while the form is hidden
  r.store.set_str("USERWORK", "新职业");
  r.store.set_float("USERHEIGHT", 175.5f);
  r.show();
  r.frames(2);
  EXPECT_EQ(r.ui().input("userName")->text(), "未保存");
  EXPECT_EQ(r.ui().input("userWork")->text(), "新职业");
  EXPECT_EQ(r.ui().input("userHeight")->text(), "175.50");
  // a save now writes the newer values, never the ones shown before
  r.ui().input("userName")->set_text("张三");
  // Save writes the whole form, so a field left at its old text would undo what the other screen
  // stored. This is why changed keys are taken over on showing.
  r.ui().Save();
  EXPECT_EQ(r.store.get_str("USERWORK"), "新职业");
  EXPECT_FLOAT_EQ(r.store.get_float("USERHEIGHT"), 175.5f);
}

}  // namespace
}  // namespace qz
