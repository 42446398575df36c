// The overlap check the screenshot tours run at every shot: it must see two texts that run into
// each other and a text cut by a panel drawn over it, and let a dialog over a dimmed screen be.
#include <gtest/gtest.h>

#include "app/overlap_check.hpp"
#include "engine/core/scene.hpp"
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

}  // namespace
}  // namespace qz
