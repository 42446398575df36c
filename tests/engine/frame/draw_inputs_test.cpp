// A kept draw list: kept while nothing the list is made from changed, built again after any
// write that shows, however the screen made it (a setter or a field written straight).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/frame/draw_inputs.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/space/camera.hpp"
#include "engine/space/mesh.hpp"
#include "engine/space/world_draw.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// A small screen with one of each thing the frame builder reads: a plate, a label, a faded
// group, a hidden child, a masked list of rows, a field, a button plate, a 3D box.
struct KeptScene {
  Scene scene{Services{}};
  Object* plate = nullptr;
  Image* plate_img = nullptr;
  Text* label = nullptr;
  CanvasGroup* group = nullptr;
  Object* hidden = nullptr;
  Object* list = nullptr;
  std::vector<Object*> rows;
  Text* row_text = nullptr;
  InputField* field = nullptr;
  Button* button = nullptr;
  MeshRenderer* box = nullptr;
  Camera* cam = nullptr;
  DrawInputs inputs;
  DrawList kept;

  Object& ui(Object& parent, const std::string& name, Vec2 size, Vec2 pos) {
    Object& o = parent.add_child(name);
    o.rect().size_delta = size;
    o.set_anchored_position(pos);
    return o;
  }
  KeptScene() {
    scene.set_screen_size(1920, 1080);
    Object& c = scene.canvas();
    plate = &ui(c, "plate", {300, 200}, {-500, 200});
    plate_img = &plate->add<Image>();
    plate_img->color = Color{0.2f, 0.4f, 0.6f, 1};
    label = &ui(*plate, "label", {280, 60}, {0, 0}).add<Text>();
    label->text = "穹舟 01";
    label->font_size = 30;
    Object& g = ui(c, "group", {200, 200}, {0, 200});
    group = &g.add<CanvasGroup>();
    group->alpha = 0.5f;
    ui(g, "inner", {100, 100}, {0, 0}).add<Image>();
    hidden = &ui(g, "hidden", {100, 100}, {0, 0});
    hidden->add<Image>().color = Color{1, 0, 0, 1};
    hidden->set_active(false);
    Object& view = ui(c, "view", {400, 300}, {500, 0});
    view.add<RectMask>();
    list = &ui(view, "list", {400, 0}, {0, 150});
    list->set_pivot({0.5f, 1});
    auto& stack = list->add<VerticalLayout>();
    stack.child_align = VerticalLayout::Align::Stretch;
    for (int i = 0; i < 40; ++i) {
      Object& r = ui(*list, "row" + std::to_string(i), {400, 50}, {0, 0});
      r.add<Image>().color = Color{0.1f, 0.1f, 0.1f + 0.01f * i, 1};
      rows.push_back(&r);
    }
    row_text = &ui(*rows[1], "t", {380, 40}, {0, 0}).add<Text>();
    row_text->text = "第二行";
    Object& fo = ui(c, "field", {400, 60}, {0, -300});
    fo.add<Image>();
    field = &fo.add<InputField>();
    field->text_component = &ui(fo, "Text", {380, 50}, {0, 0}).add<Text>();
    Object& bo = ui(c, "button", {200, 80}, {-500, -300});
    bo.add<Image>().frame = Image::Frame::Button;
    button = &bo.add<Button>();
    cam = &ensure_main_camera(scene);
    cam->object().set_local_position(Vec3(0, 0, -10));
    Object& b3 = scene.root().add_child_3d("box");
    box = &b3.add<MeshRenderer>();
    box->mesh = make_box(Vec3(2));
    box->color = Color{0.8f, 0.5f, 0.2f, 1};
    scene.load();
    step();
    step();
    whole();  // its glyphs made: a build that makes one is not kept (the next build names the atlas anew)
  }
  void step() { scene.step(kDt); }
  // A frame as the frame loop makes it: a build that keeps its inputs.
  void build() { build_draw_list(scene, kept, &inputs); }
  // The next frame's, after a plan(): in part where the plan allows, from the list kept.
  void build_from_kept() {
    DrawList next;
    build_draw_list(scene, next, &inputs, &kept);
    std::swap(next, kept);
  }
  DrawList whole() {
    DrawList dl;
    build_draw_list(scene, dl);
    return dl;
  }
};

TEST(KeptList, AStillSceneKeepsItsListAndItIsTheListBuiltWhole) {
  KeptScene k;
  auto& inputs = k.inputs;
  auto& scene = k.scene;
  auto& kept = k.kept;
  k.build();
  for (int i = 0; i < 5; ++i) {
    k.step();
    ASSERT_TRUE(inputs.unchanged(scene)) << "frame " << i << ", reason " << inputs.last_reason();
    EXPECT_EQ(list_difference(kept, k.whole()), "");
  }
}

TEST(KeptList, EveryWriteThatShowsBuildsTheListAgain) {
  struct Case {
    const char* what;
    std::function<void(KeptScene&)> change;
  };
  const std::vector<Case> cases = {
      {"a text written straight", [](KeptScene& k) { k.label->text = "穹舟 02"; }},
      {"a text's colour", [](KeptScene& k) { k.label->color.g = 0.5f; }},
      {"a text's size", [](KeptScene& k) { k.label->font_size = 28; }},
      {"a text's alignment", [](KeptScene& k) { k.label->align = TextAlign::Right; }},
      {"a plate's colour", [](KeptScene& k) { k.plate_img->color.a = 0.7f; }},
      {"a plate's fill",
       [](KeptScene& k) {
         k.plate_img->kind = Image::Kind::FilledHorizontal;
         k.plate_img->fill = 0.4f;
       }},
      {"a plate's frame", [](KeptScene& k) { k.plate_img->frame = Image::Frame::Brackets; }},
      {"a plate moved",
       [](KeptScene& k) {
         k.plate->set_anchored_position({-490, 200});
       }},
      {"a plate's rect written straight", [](KeptScene& k) { k.plate->rect().size_delta.x = 320; }},
      {"a plate turned",
       [](KeptScene& k) {
         k.plate->set_local_euler({0, 0, 5});
       }},
      {"a plate scaled",
       [](KeptScene& k) {
         k.plate->set_local_scale({1.1f, 1, 1});
       }},
      {"a plate's image off", [](KeptScene& k) { k.plate_img->set_enabled(false); }},
      {"a group's alpha", [](KeptScene& k) { k.group->alpha = 0.25f; }},
      {"a hidden child shown", [](KeptScene& k) { k.hidden->set_active(true); }},
      {"an object added", [](KeptScene& k) { k.plate->add_child("more").add<Image>(); }},
      {"an object destroyed", [](KeptScene& k) { k.scene.destroy(k.plate); }},
      {"siblings reordered", [](KeptScene& k) { k.plate->set_sibling_index(3); }},
      {"the list scrolled",
       [](KeptScene& k) {
         k.list->set_anchored_position({0, 400});
       }},
      {"a row's text", [](KeptScene& k) { k.row_text->text = "第二行！"; }},
      {"a row grown", [](KeptScene& k) { k.rows[0]->rect().size_delta.y = 90; }},
      {"a button pressed", [](KeptScene& k) { k.button->pressed = true; }},
      {"a button selected", [](KeptScene& k) { k.button->selected = true; }},
      {"the focus on the button", [](KeptScene& k) { k.scene.set_focus(k.button); }},
      {"the box turned",
       [](KeptScene& k) {
         k.box->object().set_local_euler({0, 20, 0});
       }},
      {"the box's colour", [](KeptScene& k) { k.box->color.r = 0.3f; }},
      {"the camera moved", [](KeptScene& k) { k.cam->object().set_local_position(Vec3(0, 1, -10)); }},
      {"the screen's size", [](KeptScene& k) { k.scene.set_screen_size(2400, 1080); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptScene fresh;
    fresh.build();
    fresh.step();
    ASSERT_TRUE(fresh.inputs.unchanged(fresh.scene));
    const DrawList before = fresh.whole();
    c.change(fresh);
    fresh.step();
    // the write shows: the list built now is another
    ASSERT_NE(list_difference(before, fresh.whole()), "") << "the case changes nothing drawn";
    const DrawInputs::Plan plan = fresh.inputs.plan(fresh.scene);
    EXPECT_NE(plan, DrawInputs::Plan::Keep);
    // built again in part where it may be: the list built whole
    fresh.build_from_kept();
    EXPECT_EQ(list_difference(fresh.kept, fresh.whole()), "");
    if (plan == DrawInputs::Plan::Partial) {
      EXPECT_GT(fresh.inputs.copied(), 0u);
    }
    // and then kept again
    fresh.step();
    EXPECT_TRUE(fresh.inputs.unchanged(fresh.scene)) << "reason " << fresh.inputs.last_reason();
    EXPECT_EQ(list_difference(fresh.kept, fresh.whole()), "");
  }
}

TEST(KeptList, WritesOfTheSameValueKeepTheList) {
  KeptScene k;
  k.build();
  k.step();
  k.label->text = std::string("穹舟 01");
  k.plate_img->color = Color{0.2f, 0.4f, 0.6f, 1};
  k.plate->set_anchored_position({-500, 200});
  k.group->alpha = 0.5f;
  k.step();
  EXPECT_TRUE(k.inputs.unchanged(k.scene)) << "reason " << k.inputs.last_reason();
  EXPECT_EQ(list_difference(k.kept, k.whole()), "");
}

// A build that made a glyph names the atlas page at two versions (before and after the glyph):
// the next frame builds again, and that list is kept.
TEST(KeptList, ABuildThatMadeAGlyphIsBuiltOnceMore) {
  KeptScene k;
  k.label->text = "龘";  // a glyph no other test draws
  k.step();
  k.build();
  k.step();
  EXPECT_FALSE(k.inputs.unchanged(k.scene));
  EXPECT_EQ(k.inputs.last_reason(), 5);
  k.build();
  k.step();
  EXPECT_TRUE(k.inputs.unchanged(k.scene)) << "reason " << k.inputs.last_reason();
  EXPECT_EQ(list_difference(k.kept, k.whole()), "");
}

// A field being edited blinks its caret with no write anyone made: never kept.
TEST(KeptList, AFieldBeingEditedIsNeverKept) {
  KeptScene k;
  k.scene.set_focus(k.field);
  k.step();
  k.build();
  for (int i = 0; i < 3; ++i) {
    k.step();
    EXPECT_FALSE(k.inputs.unchanged(k.scene));
    EXPECT_EQ(k.inputs.last_reason(), 5);
    k.build();
  }
  k.scene.set_focus(nullptr);
  k.step();
  k.build();
  k.step();
  EXPECT_TRUE(k.inputs.unchanged(k.scene)) << "reason " << k.inputs.last_reason();
}

// Another build of the world in between (a screenshot of another scene): the world kept by the
// drawer is another, so the kept list is not trusted.
TEST(KeptList, AnotherWorldDrawnBetweenIsNotTrusted) {
  KeptScene k;
  k.build();
  k.step();
  ASSERT_TRUE(k.inputs.unchanged(k.scene));
  Scene other{Services{}};
  Camera& oc = ensure_main_camera(other);
  oc.object().set_local_position(Vec3(0, 0, -5));
  other.root().add_child_3d("b").add<MeshRenderer>().mesh = make_box(Vec3(1));
  other.load();
  DrawList dl;
  build_draw_list(other, dl);
  EXPECT_FALSE(k.inputs.unchanged(k.scene));
  EXPECT_EQ(k.inputs.last_reason(), 3);
}

// A screen that changes every frame (a moving plate, a row's text, the 3D box turning): each
// frame builds again only what changed and copies the rest of the list it has, and the list is
// the one built whole; once the screen is still, its list is kept.
TEST(KeptList, AScreenThatChangesEveryFrameBuildsOnlyWhatChanged) {
  KeptScene k;
  k.row_text->text = "第三行";
  k.step();
  k.whole();  // its glyphs made
  k.build();
  const size_t objects = k.inputs.objects();
  for (int f = 1; f < 40; ++f) {
    k.plate->set_anchored_position({-500.0f + f, 200});  // moves every frame, its label with it
    if (f % 3 == 0) k.row_text->text = f % 2 ? "第二行" : "第三行";
    if (f % 5 == 0) k.box->object().set_local_euler({0, float(f), 0});
    if (f == 20) k.hidden->set_active(true);
    k.step();
    const DrawInputs::Plan plan = k.inputs.plan(k.scene);
    // a child shown is a change of the tree: built whole
    ASSERT_EQ(plan, f == 20 ? DrawInputs::Plan::Whole : DrawInputs::Plan::Partial) << "frame " << f;
    k.build_from_kept();
    ASSERT_EQ(list_difference(k.kept, k.whole()), "") << "frame " << f;
    // the plate and its label walked, the row's text and its parents with them where it changed
    if (plan == DrawInputs::Plan::Partial) {
      EXPECT_GE(k.inputs.copied() + (f % 3 == 0 ? 7 : 3), k.inputs.objects()) << "frame " << f;
    }
  }
  EXPECT_GE(k.inputs.objects(), objects);
  k.step();
  EXPECT_EQ(k.inputs.plan(k.scene), DrawInputs::Plan::Keep) << "reason " << k.inputs.last_reason();
  EXPECT_EQ(list_difference(k.kept, k.whole()), "");
}

// A line sweeping a masked view, as a scan line does: while it is out of the mask's sight, the
// list built in part is the one it copied from, and the frame loop draws nothing; back in
// sight, it shows again.
TEST(KeptList, APartBuiltAgainThatDrawsNothingNewIsTheListItHad) {
  KeptScene k;
  Object& view = *k.list->parent();
  Object& scan = k.ui(view, "scan", {400, 3}, {0, -400});
  scan.add<Image>().color = Color{0.2f, 0.8f, 1, 0.5f};
  k.step();
  k.build();
  for (int f = 1; f <= 6; ++f) {
    const float y = f < 4 ? -400.0f - 10.0f * f : -100.0f - f;  // out of sight, then in
    scan.set_anchored_position({0, y});
    k.step();
    ASSERT_EQ(k.inputs.plan(k.scene), DrawInputs::Plan::Partial);
    const DrawList before = k.kept;
    k.build_from_kept();
    EXPECT_EQ(k.inputs.built_same(), f < 4) << "frame " << f;
    EXPECT_EQ(list_difference(k.kept, k.whole()), "") << "frame " << f;
    if (f < 4) {
      EXPECT_EQ(list_difference(k.kept, before), "") << "frame " << f;
    }
  }
}

// A partial build copies from the list it is given: another frame's list built elsewhere in the
// meantime (a screenshot of the same scene) changes nothing; a plan that said Whole copies nothing.
TEST(KeptList, APartialBuildNeedsAPlanThatAllowsIt) {
  KeptScene k;
  k.build();
  k.plate_img->color.g = 0.9f;
  k.step();
  DrawList other;
  build_draw_list(k.scene, other);  // no inputs: the recording stays
  ASSERT_EQ(k.inputs.plan(k.scene), DrawInputs::Plan::Partial);
  k.build_from_kept();
  EXPECT_GT(k.inputs.copied(), 0u);
  EXPECT_EQ(list_difference(k.kept, k.whole()), "");
  // the scene's tree changed: whole, even with a list given
  k.plate->add_child("more").add<Image>();
  k.step();
  ASSERT_EQ(k.inputs.plan(k.scene), DrawInputs::Plan::Whole);
  k.build_from_kept();
  EXPECT_EQ(k.inputs.copied(), 0u);
  EXPECT_EQ(list_difference(k.kept, k.whole()), "");
  // a build with no plan this frame copies nothing either
  k.plate_img->color.g = 0.3f;
  k.step();
  k.build_from_kept();
  EXPECT_EQ(k.inputs.copied(), 0u);
  EXPECT_EQ(list_difference(k.kept, k.whole()), "");
}

}  // namespace
}  // namespace qz
