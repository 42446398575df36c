/*
 * Checks the small shell components and the page strip of screen 11 over in-memory stores. The key
 * and seed tests work on a store directly, the component tests build a few objects by hand in a
 * bare scene, and the pager tests start a whole terminal. In a bare scene the objects, components
 * and pointers are put in place before the load, because the checks rely on what the components do
 * during it. Time passes only when a test steps the scene, so a glide is checked after an explicit
 * run.
 */
#include <gtest/gtest.h>

#include "engine/platform/audio.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/button_action.hpp"
#include "shell/click_sound.hpp"
#include "shell/department_tint.hpp"
#include "shell/game_info.hpp"
#include "shell/slide_scroll_view.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::Terminal;

// A bare scene over a memory store, for the small components.
struct Bare {
  // Declared before the scene so that it is destroyed after it: the scene's services keep a plain
  // pointer to this store.
  MemoryStore store;
  std::unique_ptr<Scene> scene;
  Bare() {
    Services s;
    s.store = &store;
    scene = std::make_unique<Scene>(s);
  }
  // Call this once the objects are wired. The step after the load lets the tests look at the scene
  // after one whole frame.
  void load() {
    scene->load();
    scene->step(Terminal::kDt);
  }
};

// The odd spellings are store keys, so they are pinned exactly: under a changed key, values saved
// earlier would no longer be found.
TEST(GameInfo, KeysPresetsAndColoursAreFixed) {
  MemoryStore a, b;
  GameInfo g1(a), g2(b);
  EXPECT_EQ(g1.userBody, "USEBODY");
  EXPECT_EQ(g1.screenValue, "sceebvalue");
  EXPECT_EQ(g1.chouqianFinal, g2.chouqianFinal);
  EXPECT_EQ(g1.chatNames[3], "周  岩");
  EXPECT_EQ(g1.chatNames[6], "高  屹");
  EXPECT_EQ(g1.color_gongcheng, (Color{1, 235 / 255.0f, 4 / 255.0f, 1}));
  EXPECT_EQ(g1.color_jishu, g2.color_jishu);
}

TEST(GameInfo, EmptyStoreReadsDefaultsAndWritesGoStraightThrough) {
  MemoryStore s;
  GameInfo g(s);
  EXPECT_EQ(g.GetStr(g.userName), "");
  EXPECT_EQ(g.GetInt(g.userAge), 0);
  EXPECT_EQ(g.GetFloat(g.screenValue), 0.0f);
  g.SetInt(g.chatCount, 7);
  g.SetFloat(g.userHeight, 182.5f);
  g.SetStr(g.IDtype, "工程部");
  // A second object over the same store sees the values, so the first one holds nothing back. The
  // literal keys also tie the fields to their stored names.
  GameInfo other(s);
  EXPECT_EQ(other.GetInt("CHATCOUNT"), 7);
  EXPECT_EQ(other.GetFloat("USERHEIGHT"), 182.5f);
  EXPECT_EQ(s.get_str("IDTYPE"), "工程部");
}

TEST(GameInfo, SeedFirstRunFullAndLotteryKeys) {
  MemoryStore full, lottery;
  seed_first_run(full, true);
  seed_first_run(lottery, false);
  EXPECT_EQ(full.get_str("USERNAME"), "程远舟");
  EXPECT_EQ(full.get_int("USERAGE"), 28);
  EXPECT_EQ(full.get_float("USEBODY"), 140.0f);
  EXPECT_EQ(full.get_str("CITYCODE"), "CN  BEIJING-0010 UG/03C44");
  // The exact count catches an extra key that the single lookups would miss.
  EXPECT_EQ(full.all().size(), 18u);
  EXPECT_FALSE(lottery.has("USERNAME"));
  EXPECT_FALSE(lottery.has("CITYNAME"));
  EXPECT_EQ(lottery.get_int("USERMONEY"), 9999);
  EXPECT_EQ(lottery.get_str("SOFTWAVENAME"), "穹舟个人数据终端");
  EXPECT_EQ(lottery.all().size(), 10u);
}

struct TintCase {
  const char* stored;  // null: absent
  Color expect;
};

class Tint : public ::testing::TestWithParam<TintCase> {};

TEST_P(Tint, ShownImagesTakeTheDepartmentColour) {
  Bare b;
  // A null case skips the write, so the key is really absent.
  if (GetParam().stored) b.store.set_str("IDTYPE", GetParam().stored);
  Object& o = b.scene->canvas().add_child("card");
  auto& i1 = o.add<Image>();
  // Differs from every expected colour in all four channels, so a tint that leaves one channel
  // alone fails.
  i1.color = Color{0.2f, 0.2f, 0.2f, 0.3f};
  Object& o2 = o.add_child("stripe");
  auto& i2 = o2.add<Image>();
  auto& tint = o.add<DepartmentTint>();
  // The second image sits on a child object: the list decides what is coloured, not the
  // component's own object.
  tint._imgColors = {&i1, &i2};
  b.load();
  EXPECT_EQ(i1.color, GetParam().expect);  // alpha included: the image turns opaque
  EXPECT_EQ(i2.color, GetParam().expect);
  // The stored text is kept as it is, even for a department without a colour of its own.
  EXPECT_EQ(tint.idType, GetParam().stored ? GetParam().stored : "");
}

const Color kJishu{0, 0.582f, 1, 1};
// 工程部 and 安全部 have their own colours. A missing key and the unlisted 后勤部 fall back to the colour
// of 技术部.
INSTANTIATE_TEST_SUITE_P(Departments, Tint,
                         ::testing::Values(TintCase{nullptr, kJishu}, TintCase{"", kJishu},
                                           TintCase{"技术部", kJishu}, TintCase{"后勤部", kJishu},
                                           TintCase{"工程部", {1, 235 / 255.0f, 4 / 255.0f, 1}},
                                           TintCase{"安全部", {1, 0, 0, 1}}));

TEST(TintComponent, ChangeColorPreviewsWithoutStoring) {
  Bare b;
  Object& o = b.scene->canvas().add_child("card");
  auto& img = o.add<Image>();
  auto& tint = o.add<DepartmentTint>();
  tint._imgColors = {&img};
  b.load();
  tint.ChangeColor("安全部");
  EXPECT_EQ(img.color, (Color{1, 0, 0, 1}));
  EXPECT_FALSE(b.store.has("IDTYPE"));
  // shown again: back to the stored department
  o.set_active(false);
  // Changed while the card is hidden, so the colour seen afterwards can come only from a new read
  // of the store, not from the preview or from the load.
  b.store.set_str("IDTYPE", "工程部");
  o.set_active(true);
  EXPECT_EQ(img.color, (Color{1, 235 / 255.0f, 4 / 255.0f, 1}));
}

// Each call makes a new sprite, so two pictures of one name are different objects that agree only
// by name.
std::shared_ptr<Sprite> pic(const char* name) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  return s;
}

TEST(BtnConComponent, ChangeImgPressedTwiceReturnsToFirstPicture) {
  Bare b;
  Object& o = b.scene->canvas().add_child("btn");
  auto& img = o.add<Image>();
  auto& btn = o.add<Button>();
  btn.target = &img;
  // BtnType stays at its default here, which is the kind that swaps pictures.
  auto& con = o.add<ButtonAction>();
  con.sp_open = pic("play");
  con.sp_close = pic("stop");
  img.sprite = pic("play");  // a copy: compared by name
  b.load();
  // The test never sets this pointer; the component finds the button on its own object during the
  // load.
  ASSERT_EQ(con.btn, &btn);
  btn.click();
  EXPECT_EQ(img.sprite->name, "stop");
  btn.click();
  EXPECT_EQ(img.sprite->name, "play");
}

// The image has no sprite, so it matches neither picture, and the swap settles on sp_close.
TEST(BtnConComponent, NeitherPictureGoesToClose) {
  Bare b;
  Object& o = b.scene->canvas().add_child("btn");
  auto& img = o.add<Image>();
  o.add<Button>();
  auto& con = o.add<ButtonAction>();
  con.sp_open = pic("play");
  con.sp_close = pic("stop");
  b.load();
  con.BtnControll();
  EXPECT_EQ(img.sprite->name, "stop");
}

TEST(BtnConComponent, CancelHidesAndSaveDoesNothing) {
  Bare b;
  Object& target = b.scene->canvas().add_child("panel");
  Object& o = b.scene->canvas().add_child("btn");
  auto& btn = o.add<Button>();
  auto& con = o.add<ButtonAction>();
  con.activeObj = &target;
  con.BtnType = btnType::save;
  b.load();
  btn.click();
  EXPECT_TRUE(target.active_self());
  // Changed after the load and still obeyed, so the type is read at each click. The save click has
  // to come first, because cancel hides the panel.
  con.BtnType = btnType::cancel;
  btn.click();
  EXPECT_FALSE(target.active_self());
}

TEST(ButtonSound, PlaysOnceOnTheMainCameraOrStaysSilent) {
  Bare b;
  Object& cam = b.scene->root().add_child_3d("Main Camera");
  auto& src = cam.add<AudioSource>();
  Object& loud = b.scene->canvas().add_child("loud");
  auto& bl = loud.add<Button>();
  auto& al = loud.add<ClickSound>();
  al.click_clip = std::make_shared<AudioClip>(AudioClip{"btn_click", "", 0.08f});
  Object& quiet = b.scene->canvas().add_child("quiet");
  auto& bq = quiet.add<Button>();
  // No clip is given, which is the silent case.
  quiet.add<ClickSound>();
  b.load();
  EXPECT_EQ(main_audio(*b.scene), &src);
  EXPECT_EQ(al.sound_source, &src);
  bq.click();
  EXPECT_EQ(src.once_count(), 0);
  bl.click();
  bl.click();
  // Each click of the loud button plays once more. Both buttons belong to one scene with one
  // source, so the count also shows that the quiet one added nothing.
  EXPECT_EQ(src.once_count(), 2);
}

TEST(ButtonSound, TerminalButtonsCarryTheClickSound) {
  Terminal t;
  std::vector<Button*> buttons;
  t.router().get_all_in_children(buttons, true);
  // Without this, an empty list would let the loop below pass without checking a button.
  ASSERT_GT(buttons.size(), 10u);
  for (Button* b : buttons) EXPECT_NE(b->object().get<ClickSound>(), nullptr) << b->object().path();
  EXPECT_NE(main_audio(*t.scene), nullptr);
}

// ---- pager ----

struct Pager {
  Terminal t;
  SlideScrollView* view = nullptr;
  Object* content = nullptr;
  Pager() {
    t.ui->ChangeUI(11);
    t.frames(1);
    view = t.screen_at(11).get_in_children<SlideScrollView>();
    // Stays null when the view is missing, so that a test can report it instead of crashing here.
    content = view ? view->page_strip : nullptr;
  }
  // Calls the handlers directly with x values and steps no frame; the caller must run the scene
  // for the strip to glide.
  void drag(float from_x, float to_x) {
    view->OnBeginDrag(from_x);
    view->OnEndDrag(to_x);
  }
};

TEST(SlidePager, CreatedWithPageSizeAndStep) {
  Pager p;
  ASSERT_NE(p.view, nullptr);
  ASSERT_NE(p.content, nullptr);
  EXPECT_EQ(p.view->cellLength, 1920);
  EXPECT_EQ(p.view->page_gap, 20);
  EXPECT_FLOAT_EQ(p.view->page_step, 1940.0f);  // spacing 20: each step is 1940
  EXPECT_EQ(p.view->current_index, 1);
  EXPECT_EQ(p.view->totalItemNum, 4);
  EXPECT_EQ(p.content->get<GridLayout>()->cell_size, Vec2(1920, 1080));
  EXPECT_FLOAT_EQ(p.content->position().y, 0.0f);
}

// The rows build on each other, so their order matters. From page 1, the drag from 900 to 899
// moves one unit left and still turns a whole page: index 2, offset -1940.
TEST(SlidePager, PagingTable) {
  struct Step {
    float from, to;
    int index;    // page after the drag
    float pages;  // content offset in page steps from the start
  };
  // right on page 1 refused; any length one page; equal x goes back; left on the last refused
  const Step steps[] = {{500, 900, 1, 0},  {900, 899, 2, -1}, {1900, 10, 3, -2}, {700, 700, 2, -1},
                        {800, 100, 3, -2}, {800, 790, 4, -3}, {800, 100, 4, -3}, {100, 1800, 3, -2}};
  Pager p;
  float x0 = p.view->currentContentLocalPos.x;
  int n = 0;
  for (const Step& s : steps) {
    p.drag(s.from, s.to);
    p.t.run(0.6);
    EXPECT_EQ(p.view->current_index, s.index) << "step " << n;
    // The target is exact as soon as it is set, while the visible strip arrives by animation and
    // gets a small tolerance.
    EXPECT_FLOAT_EQ(p.view->currentContentLocalPos.x, x0 + s.pages * 1940.0f) << "step " << n;
    EXPECT_NEAR(p.content->local_position().x, x0 + s.pages * 1940.0f, 1e-2f) << "step " << n;
    ++n;
  }
}

TEST(SlidePager, SecondDragDuringGlideTargetsTheNextPage) {
  Pager p;
  float x0 = p.view->currentContentLocalPos.x;
  p.drag(900, 400);
  p.t.run(0.25);
  float mid = p.content->local_position().x;
  EXPECT_LT(mid, x0);
  EXPECT_GT(mid, x0 - 1940.0f);
  // The new target counts from page 2, not from where the strip happens to be: two steps of 1940
  // give x0 - 3880.
  p.drag(900, 400);
  p.t.run(0.6);
  EXPECT_EQ(p.view->current_index, 3);
  EXPECT_NEAR(p.content->local_position().x, x0 - 3880.0f, 1e-2f);
}

TEST(SlidePager, RealPointerDragPagesOnce) {
  Pager p;
  float x0 = p.view->currentContentLocalPos.x;
  Scene& s = *p.t.scene;
  s.push_pointer({PointerEvent::Kind::Down, 0, 1200, 540});
  p.t.frames(1);
  for (int i = 1; i <= 10; ++i) {
    // Ten moves of 60 take the pointer from 1200 to 600, with a frame after each so that they
    // arrive as separate movements. Together they must still turn only one page.
    s.push_pointer({PointerEvent::Kind::Move, 0, 1200.0f - 60.0f * static_cast<float>(i), 540});
    p.t.frames(1);
  }
  s.push_pointer({PointerEvent::Kind::Up, 0, 600, 540});
  p.t.frames(1);
  p.t.run(0.6);
  EXPECT_EQ(p.view->current_index, 2);
  EXPECT_NEAR(p.content->local_position().x, x0 - 1940.0f, 1e-2f);
}

}  // namespace
}  // namespace qz
