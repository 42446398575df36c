// The overlap check sees each overlap the screens had before they were mended: every case brings
// the whole terminal into the state (where the check finds nothing), then puts the screen back
// the way it was laid out before its fix and expects the check to name the overlap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "app/host.hpp"
#include "app/native/native_platform.hpp"
#include "app/overlap_check.hpp"
#include "app/runner.hpp"
#include "engine/core/scene.hpp"
#include "engine/space/camera.hpp"
#include "engine/ui/widgets.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

// The whole terminal, headless, over a data folder of its own; `fingers` as on a phone.
class Prop {
 public:
  explicit Prop(bool fingers) {
    CliOptions o;
    o.headless = true;
    o.seed = 1;
    o.now = "2026-12-23 09:05:07";
    o.data_dir = (dir_ / "data").string();
    o.config_path = "/dev/null";
    Platform p = headless_platform(o);
    p.fingers = fingers;
    host_ = std::make_unique<Host>(o, std::move(p));
    if (auto err = host_->start()) ADD_FAILURE() << *err;
  }
  bool run(const std::string& script) {
    Script s;
    if (auto err = parse_script(script, s)) {
      ADD_FAILURE() << *err;
      return false;
    }
    std::ostringstream out;
    Runner r(*host_, out);
    if (r.run(s) != 0) {
      ADD_FAILURE() << r.error();
      return false;
    }
    return true;
  }
  Scene& scene() { return host_->scene(); }
  Object& at(const std::string& path) {
    Object* o = scene().canvas().find(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  std::string check() { return texts_overlapping(scene(), scene().canvas()); }

 private:
  test::TempDir dir_{"qz-overlap"};
  std::unique_ptr<Host> host_;
};

// Brings the terminal from its start to the 730K main view.
const char* const kTo730k =
    "wait 3\ntap UIcontroller.gameInfoAboutUI//btn_close\nscreen 9\n"
    "until TARQstart.handui active = true within 5\nhold TARQstart:handui/btn_touch 3.1\nwait 4.2\n"
    "tap @1\ntap @2\ntap @3\ntap @4\ntap @5\ntap @6\n"
    "until TARQstart._730kMain active = true within 40\nwait 3\n"
    "tap @数字生命\ntap @开始上传\nwait 1\n";
const char* const kToConversation =
    "frame 2\nscreen 2\nframe 2\nwait 2.2\ntap UIcontroller:gameInfoAboutUI/btn_close\n"
    "tap \"Chat.chatPressonPreant//苏小禾\"\n"
    "type Chat.input_chatValue 消息1\ntap Chat.btn_send\ntype Chat.input_chatValue 消息2\ntap Chat.btn_send\n"
    "type Chat.input_chatValue 消息3\ntap Chat.btn_send\ntype Chat.input_chatValue 消息4\ntap Chat.btn_send\n"
    "type Chat.input_chatValue 消息5\ntap Chat.btn_send\ntype Chat.input_chatValue 消息6\ntap Chat.btn_send\n"
    "type Chat.input_chatValue 消息7\ntap Chat.btn_send\ntype Chat.input_chatValue 消息8\ntap Chat.btn_send\n"
    "wait 1.2\n";
const char* const kToLottery =
    "frame 1\nwait 2.6\ntap UIcontroller:gameInfoAboutUI/btn_close\ntap chouqiaUI.btn_okC1\nwait 1.2\n"
    "type chouqiaUI.input_name 程远舟\ntype chouqiaUI.input_sex 男\ntype chouqiaUI.input_age 28\n"
    "type chouqiaUI.input_work 曦光空间站航天员\ntype chouqiaUI.input_height 182\n"
    "type chouqiaUI.input_body 140\ntype chouqiaUI.input_userID CN-171-11-0952-6402031234\n"
    "type chouqiaUI.input_cityName 北京\ntap chouqiaUI.btn_okC2\nwait 1\n";
const char* const kToMap = "wait 2.6\ntap UIcontroller:gameInfoAboutUI/btn_close\nscreen 8\nwait 1.2\n";

// A pop-up as it was: its own plate without the backdrop, at its old place and size.
void undimmed(Prop& p, const std::string& panel, Vec2 pos, Vec2 size) {
  p.at(panel + "Dim").set_active(false);
  Object& o = p.at(panel);
  o.rect().size_delta = size;
  o.set_anchored_position(pos);
}

// The names over the cities as they were: a fixed step above each city, whatever lies there.
void names_above_cities(Prop& p) {
  Object& labels = p.at("UIcontroller/daohang/CityLabels");
  for (auto& c : labels.components()) c->set_enabled(false);  // what places them now
  Object* targets = p.scene().root().find("MapWorld/Targets");
  Camera* cam = p.scene().main_camera();
  ASSERT_TRUE(targets && cam);
  for (auto& l : labels.children()) {
    Object* city = targets->find(l->name);
    ASSERT_TRUE(city) << l->name;
    auto at = cam->world_to_screen(city->position(), p.scene().canvas_size());
    if (!at) continue;
    l->set_anchored_position(*at + Vec2(0, 36));
    l->set_local_scale(Vec3(1));
  }
}

// The message field as it was: one line tall whatever it holds, its text in its rect, no mask.
void field_one_line_tall(Prop& p) {
  Object& f = p.at("UIcontroller/Messenger/CHATui/input_chatValue");
  f.rect().size_delta = {900, 70};
  f.set_anchored_position({-60, -385});
  if (auto* m = f.get<RectMask>()) m->set_enabled(false);
  f.find("Text")->stretch(14, 4, 14, 4);
}

// The conversation as it was: its view down to the panel's foot, under the reply drawer.
void view_under_the_drawer(Prop& p) {
  Object* view = p.at("UIcontroller/Messenger/CHATui/chatUIParent").find_deep("Viewport");
  ASSERT_TRUE(view);
  view->stretch(0, 0, 24, 0);
}

struct Case {
  const char* what;
  bool fingers;
  std::string script;
  std::function<void(Prop&)> as_it_was;
  std::vector<std::string> seen;  // parts of what the check says then
};

class OverlapBeforeFix : public ::testing::TestWithParam<Case> {};

TEST_P(OverlapBeforeFix, TheCheckFindsNothingNowAndNamesTheOverlapAsItWas) {
  const Case& c = GetParam();
  Prop p(c.fingers);
  ASSERT_TRUE(p.run(c.script));
  EXPECT_EQ(p.check(), "") << "as it is now";
  c.as_it_was(p);
  std::string why = p.check();
  for (const std::string& s : c.seen) EXPECT_NE(why.find(s), std::string::npos) << s << "\nin: " << why;
  std::cerr << c.what << ": " << why << "\n";
}

const Case kCases[] = {
    {"the 730K handshake pop-up over the page's intro paragraph", false, kTo730k,
     [](Prop& p) { undimmed(p, "UIcontroller/Boot/730kMain/剩余进度", {210, -20}, {860, 300}); },
     {"数字生命/text lies under Canvas/UIcontroller/Boot/730kMain/剩余进度"}},
    {"the 730K confirmation beside the page's own 开始上传", false, std::string(kTo730k) + "wait 4.2\n",
     [](Prop& p) { undimmed(p, "UIcontroller/Boot/730kMain/上传数据提示框", {210, -20}, {860, 320}); },
     {"上传数据提示框 opens beside", "数字生命/text lies under Canvas/UIcontroller/Boot/730kMain/上传数据提示框"}},
    {"the lottery's 信息审核中 pop-up over the draw page", false, kToLottery,
     [](Prop& p) { undimmed(p, "UIcontroller/Lottery/chouqianAlert", {30, -20}, {720, 460}); },
     {"chouqianAlert opens beside", "userID/InputField/Text lies under Canvas/UIcontroller/Lottery/chouqianAlert"}},
    {"the lottery's 抽签中 pop-up over the draw page", false,
     std::string(kToLottery) + "wait 3\ntap chouqiaUI.btn_okC3\nwait 1.5\n",
     [](Prop& p) { undimmed(p, "UIcontroller/Lottery/chouqianAlert", {30, -20}, {720, 460}); },
     {"chouqianAlert opens beside", "chouqian03/text_final lies under Canvas/UIcontroller/Lottery/chouqianAlert"}},
    {"the message field at three lines", false,
     std::string(kToConversation) + "tap Chat:CHATui/input_chatValue\ntext \"第一行\\n第二行\\n第三行\"\nframe 2\n",
     field_one_line_tall,
     {"input_chatValue/Text is cut by the edge of its field Canvas/UIcontroller/Messenger/CHATui/input_chatValue"}},
    {"the reply drawer out over the newest messages", false,
     std::string(kToConversation) + "tap Chat:CHATui/Button_autochatUI\nwait 0.6\n", view_under_the_drawer,
     {"/Viewport lies under Canvas/UIcontroller/Messenger/CHATui/auto chat"}},
    {"the map's names a step above their cities", false, kToMap, names_above_cities,
     {"CityLabels/乌鲁木齐 lies over the 3D marker MapWorld/Targets/乌鲁木齐/Ring",
      "CityLabels/乌鲁木齐 lies under Canvas/UIcontroller/daohang/headPlate"}},  // into the title block
    {"the map's names a step above their cities, fingers named in the hint", true, kToMap, names_above_cities,
     {"CityLabels/乌鲁木齐 lies over the 3D marker MapWorld/Targets/乌鲁木齐/Ring",
      "CityLabels/乌鲁木齐 lies under Canvas/UIcontroller/daohang/headPlate"}},
    {"a chosen city's marker over its own name", false,
     std::string(kToMap) + "tap UIcontroller.mapObj//北京\ntap daohang:endPos/btn\ntap UIcontroller.mapObj//上海\nwait 1\n",
     names_above_cities,
     {"CityLabels/北京 lies over the 3D marker MapWorld/StartMarker",
      "CityLabels/上海 lies over the 3D marker MapWorld/EndMarker"}},
    {"the map zoomed by the wheel", false, std::string(kToMap) + "wheel daohang: 3\nwait 1\n", names_above_cities,
     {"CityLabels/拉萨 lies over the 3D marker MapWorld/Targets/拉萨/Ring",
      "CityLabels/哈尔滨 lies under Canvas/UIcontroller/daohang/clockPlate"}},
};

INSTANTIATE_TEST_SUITE_P(Screens, OverlapBeforeFix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

}  // namespace
}  // namespace qz
