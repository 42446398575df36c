// The overlap check the screenshot tours run at every shot: it must see two texts that run into
// each other, a text cut by a panel drawn over it, a line cut by a mask or by the field it is
// edited in, and a panel over part of a scrolling view; and let a dialog over a dimmed screen be.
#include <gtest/gtest.h>

#include "app/overlap_check.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/image.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/hud_kit.hpp"
#include "shell/panel_dim.hpp"

namespace qz {
namespace {

struct OverlapRig {
  Scene scene{Services{}};
  OverlapRig() { scene.set_screen_size(1920, 1080); }
  Text& text(const std::string& name, const std::string& s, Vec2 pos, Vec2 size = {400, 50}) {
    return hud::text(scene.canvas(), name, s, 32, pos, size);
  }
  Image& plate(const std::string& name, Vec2 pos, Vec2 size) {
    return hud::panel(scene.canvas(), name, pos, size);
  }
  std::string check() {
    scene.load();
    scene.step(1.0f / 60);
    return texts_overlapping(scene, scene.canvas());
  }
};

TEST(OverlapCheck, SeesTextsThatRunIntoEachOther) {
  struct Case {
    const char* what;
    Vec2 second;
    bool overlaps;
  };
  const Case cases[] = {
      {"on the same line", {-250, 0}, true},  // a city name running into the hint line
      {"half a line lower", {0, -16}, true},
      {"the next line down", {0, -50}, false},
      {"far to the right, inside the first's rect", {300, 0}, false},  // rects meet, ink does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverlapRig r;
    r.text("hint", "单指拖动平移", {0, 0}, {700, 50});
    r.text("city", "乌鲁木齐", c.second);
    std::string why = r.check();
    EXPECT_EQ(why.find("hint overlaps Canvas/city") != std::string::npos, c.overlaps) << why;
  }
}

TEST(OverlapCheck, SeesATextCutByAPanelAndNotOneWhollyHidden) {
  OverlapRig r;
  r.text("para", "将意识与记忆以数字形式完整上传", {0, 0}, {700, 50});
  r.text("hidden", "刘培强", {0, -300});
  r.plate("popup", {0, -40}, {600, 60});  // its top edge cuts through the paragraph
  r.plate("page", {0, -300}, {600, 200});  // covers the other text whole: nothing shows
  std::string why = r.check();
  EXPECT_NE(why.find("Canvas/para lies under Canvas/popup"), std::string::npos) << why;
  EXPECT_EQ(why.find("hidden"), std::string::npos) << why;
}

TEST(OverlapCheck, ADialogOverItsDimmedBackdropIsNoOverlap) {
  OverlapRig r;
  r.text("page", "开始上传", {0, 140});  // the dialog's top edge runs through it
  hud::Dialog d = hud::dialog(r.scene.canvas(), "ask", "数字生命上传", "DIGITAL LIFE // CONFIRM", {800, 300});
  hud::text(*d.panel, "text", "是否开始上传数字生命？", hud::dialog_body({800, 300}), 30, TextAlign::Center);
  EXPECT_EQ(r.check(), "");
  // without the backdrop the same dialog cuts the page's text
  d.backdrop->set_active(false);
  r.scene.step(1.0f / 60);
  EXPECT_NE(texts_overlapping(r.scene, r.scene.canvas()).find("Canvas/page"), std::string::npos);
}

TEST(OverlapCheck, APictureCountsAsAPanelWhereItIsOpaque) {
  struct Case {
    const char* what;
    uint8_t clear_alpha;  // the alpha of the picture's left half (its right half is opaque)
    bool seen;
  };
  const Case cases[] = {
      {"a photo", 255, true},
      {"an icon with clear parts", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverlapRig r;
    r.text("caption", "持有人照片", {0, 0}, {400, 50});
    auto px = std::make_shared<Pixels>();
    px->w = px->h = 8;
    px->rgba.assign(8 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 4; ++x) px->rgba[(y * 8 + x) * 4 + 3] = c.clear_alpha;
    auto sprite = std::make_shared<Sprite>();
    sprite->pixels = px;
    Object& photo = hud::box(r.scene.canvas(), "photo", {0, -30}, {300, 60});  // over the caption's lower half
    photo.add<Image>().sprite = sprite;
    std::string why = r.check();
    EXPECT_EQ(why.find("Canvas/caption lies under Canvas/photo") != std::string::npos, c.seen) << why;
  }
}

// Rows 50 tall, 25 below their content's top and 50 apart, in a view 300 tall under a mask (so
// that the view's foot runs through the sixth): the content `height` tall, its top `scrolled`
// above the view's top edge; without `scrolls` the mask clips a plain box.
struct ListRig : OverlapRig {
  Object* view = nullptr;
  Object* content = nullptr;
  ListRig(int rows, float height, float scrolled = 0, bool scrolls = true) {
    view = &hud::box(scene.canvas(), "View", {0, 0}, {600, 300});
    view->add<RectMask>();
    content = &view->add_child("Content");
    content->set_anchors({0, 1}, {1, 1});
    content->set_pivot({0.5f, 1});
    content->rect().size_delta = {0, height};
    content->set_anchored_position({0, scrolled});
    for (int i = 0; i < rows; ++i)
      hud::text(*content, "row" + std::to_string(i), "第" + std::to_string(i) + "行消息", 32,
                {0, height / 2 - 50 - 50.0f * i}, {560, 50});
    if (!scrolls) return;
    auto& sv = view->add<ScrollView>();
    sv.viewport = view;
    sv.content = content;
    sv.horizontal = false;
    sv.elastic = false;
  }
};

TEST(OverlapCheck, SeesALineCutByAMaskWhereNothingScrollsItWhole) {
  struct Case {
    const char* what;
    int rows;
    float height, scrolled;
    bool scrolls;
    const char* cut;  // the row reported, or none
  };
  const Case cases[] = {
      {"rows that fit", 5, 300, 0, true, nullptr},
      {"the view's foot cuts a row, more below", 8, 450, 0, true, nullptr},  // scrolling shows it whole
      {"scrolled: the view's top cuts a row, more above", 8, 450, 50, true, nullptr},
      {"rows running past the end of their content", 8, 300, 0, true, "row5"},
      {"a plain box under a mask", 8, 450, 0, false, "row5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListRig r(c.rows, c.height, c.scrolled, c.scrolls);
    std::string why = r.check();
    if (c.cut)
      EXPECT_NE(why.find(std::string("Content/") + c.cut + " is cut by the mask Canvas/View"), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
  }
}

TEST(OverlapCheck, SeesAPanelOverPartOfAScrollingView) {
  struct Case {
    const char* what;
    Vec2 pos, size;
    bool seen;
  };
  const Case cases[] = {
      {"a drawer over the view's foot", {0, -130}, {700, 100}, true},  // the newest rows slide under it
      {"a panel just below the view", {0, -210}, {700, 100}, false},
      {"a panel over the whole view: a page laid over another", {0, 0}, {700, 400}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListRig r(3, 300);
    r.plate("drawer", c.pos, c.size);
    std::string why = r.check();
    EXPECT_EQ(why.find("the view Canvas/View lies under Canvas/drawer") != std::string::npos, c.seen) << why;
  }
}

TEST(OverlapCheck, SeesALineCutByTheFieldItIsEditedIn) {
  struct Case {
    const char* what;
    float height;
    const char* text;
    bool cut;
  };
  const Case cases[] = {
      {"one line in a one-line field", 70, "第一行", false},
      {"three lines in a one-line field: the view follows the caret", 70, "第一行\n第二行\n第三行", true},
      {"three lines in a field three lines tall", 150, "第一行\n第二行\n第三行", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverlapRig r;
    InputField& f = hud::input(r.scene.canvas(), "field", "输入消息", {0, 0}, {900, c.height});
    f.multiline = true;
    r.scene.load();
    f.set_text(c.text);
    r.scene.set_focus(&f);
    r.scene.step(1.0f / 60);
    std::string why = texts_overlapping(r.scene, r.scene.canvas());
    EXPECT_EQ(why.find("field/Text is cut by the edge of its field Canvas/field") != std::string::npos, c.cut)
        << why;
    // the same text left alone is fitted to its rect and drawn whole
    r.scene.set_focus(nullptr);
    r.scene.step(1.0f / 60);
    EXPECT_EQ(texts_overlapping(r.scene, r.scene.canvas()), "");
  }
}

}  // namespace
}  // namespace qz
