// The window presents a frame only when its draw list changed; these screens must then idle.
#include <gtest/gtest.h>

#include "engine/frame/frame_builder.hpp"
#include "support/small_scene.hpp"

using namespace qz;

namespace {

// Frames out of n whose draw list differs from the frame before.
int changed_frames(test::Terminal& t, int n) {
  DrawList last, now;
  build_draw_list(*t.scene, last);
  int changed = 0;
  for (int i = 0; i < n; ++i) {
    t.frames(1);
    build_draw_list(*t.scene, now);
    if (!now.same_as(last)) ++changed;
    std::swap(now, last);
  }
  return changed;
}

TEST(StillFrames, TheHomeScreenRedrawsOnlyForItsClock) {
  test::Terminal t([](MemoryStore& s) { s.set_str("CHOUQIANFINAL", "1"); });
  ASSERT_EQ(t.ui->currentUIid, 0);
  t.run(20);  // the card typed in, the notice panel opened
  int changed = changed_frames(t, 600);
  // the clock's second, and now and then the router's notice check
  EXPECT_LE(changed, 15) << changed << " of 600 frames changed";
  EXPECT_GE(changed, 9) << "the clock shows every second";
}

}  // namespace
