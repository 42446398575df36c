// The pixel check the long-value script relies on: it must see a text that crosses its rect.
#include <gtest/gtest.h>

#include "app/ink_check.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

TEST(InkCheck, SeesATextThatLeavesItsRectAndPassesOneThatFits) {
  Scene scene{Services{}};
  scene.set_screen_size(960, 540);
  Object& o = scene.canvas().add_child("label");
  o.set_anchors({0.5f, 0.5f}, {0.5f, 0.5f});
  o.rect().size_delta = {200, 50};
  Text& t = o.add<Text>();
  t.text = "穹舟个人数据终端穹舟个人数据终端";
  t.font_size = 40;
  t.wrap = false;
  t.color = Color{1, 1, 1, 1};
  scene.load();
  scene.step(1.0f / 60);

  t.fit = false;  // runs on past both ends of its rect
  std::string why = texts_ink_outside(scene, scene.canvas(), 960, 540);
  EXPECT_NE(why.find("label draws"), std::string::npos) << why;

  t.fit = true;  // shrinks, then ends in "…"
  EXPECT_EQ(texts_ink_outside(scene, scene.canvas(), 960, 540), "");
}

}  // namespace
}  // namespace qz
