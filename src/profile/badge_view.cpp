// Layout of the work badge: the badge card on the left (photo, name, number, department) and the
// record on the right (badge block, positions, a photo thumbnail and the code picture).
#include "shell/hud_kit.hpp"
#include "engine/ui/assets.hpp"
#include "profile/views.hpp"
#include "profile/badge_screen.hpp"
#include "shell/department_tint.hpp"

namespace qz {
namespace {

// These sprites are what BadgeScreen falls back to when no path is stored or the stored file does
// not load.
std::shared_ptr<Sprite> built_in(Scene& scene, const std::string& name) {
  if (Assets* a = scene.services().assets) return a->sprite(name);
  // without assets (unit tests) the picture is known by its name alone
  auto s = std::make_shared<Sprite>();
  s->name = name;
  return s;
}

// A picture the user taps to choose another from the gallery.
Image& picture_button(Object& parent, const std::string& name, const hud::Place& at) {
  // the bracket frame sits behind the picture: a framed image draws its frame only
  Object& f = hud::node(parent, name + "Frame", at);
  // Brackets and picture are separate nodes given the same place, so they stay aligned. The
  // brackets take no raycasts, which leaves the taps to the picture.
  auto& frame = f.add<Image>();
  frame.frame = Image::Frame::Brackets;
  frame.color = hud::kCyan;
  frame.raycast = false;
  Object& o = hud::node(parent, name, at);
  auto& img = o.add<Image>();
  img.preserve_aspect = true;
  img.solid = false;
  // The Button has to share the picture's object: on_first_frame looks for it there, starting from
  // the Image.
  auto& b = o.add<Button>();
  b.target = &img;
  hud::add_click_sound(o);
  return img;
}

// A caption with its value on one line. The caption starts at 60 and is 240 wide, so it ends at
// 300, where the value begins. The value stays empty until ShowProfile fills it.
Text& line(Object& parent, const std::string& label, const std::string& name, float y) {
  auto& l = hud::text(parent, "label_" + name, label, hud::top_left({240, 40}, {60, y}), 26,
                     TextAlign::Left, hud::kDim);
  l.wrap = false;
  auto& t = hud::text(parent, name, "", hud::top_left({420, 40}, {300, y}), 30);
  t.wrap = false;
  return t;
}

}  // namespace

// The controller is added first, but its picture and text fields stay unset until the binds at the
// end, once the objects exist.
void build_badge(Object& screen) {
  screen.stretch();
  auto& ui = screen.add<BadgeScreen>();
  // Set directly because the two built-in sprites are not among the fields that BadgeScreen
  // registers, so bind cannot reach them.
  ui.sp_head = built_in(screen.scene(), "head_default");
  ui.sp_code = built_in(screen.scene(), "code_default");

  hud::title(screen, "header", "工作证", "WORK BADGE // STAFF IDENTIFICATION", hud::top_left({700, 84}, {110, 40}));

  // the badge card
  Image& card = hud::panel(screen, "badge", hud::centered({620, 840}, {-520, -40}));
  card.raycast = false;
  Object& c = card.object();
  auto& top = hud::rule(c, "accent", hud::top_left({620, 10}, {0, 0}));
  // The zero anchor and pivot put this rule in the card's lower left corner, since y counts
  // upwards from the bottom; at 620 wide it spans the whole card.
  auto& foot = hud::rule(c, "foot", hud::Place{{620, 10}, {0, 0}, {0, 0}, {0, 0}});
  top.color.a = foot.color.a = 1.0f;
  auto& org = hud::text(c, "org", "联合政府 · 地下城管理委员会", hud::top_left({540, 36}, {40, 30}), 26);
  org.wrap = false;
  auto& orgLat = hud::text(c, "orgLatin", "UNITED EARTH GOVERNMENT // STAFF", hud::top_left({540, 24}, {40, 68}),
                          16, TextAlign::Left, hud::kCyan);
  orgLat.monospace_hint = true;
  // Centred by its numbers: a card 620 wide less a photo 300 wide leaves 160 on each side.
  // Changing either width means changing the offset.
  Image& head1 = picture_button(c, "img_head", hud::top_left({300, 400}, {160, 110}));
  // The card's text boxes are 540 wide and start at 40, which leaves 40 on the right as well, so
  // centred text lines up with the photo.
  auto& name1 = hud::text(c, "text_name", "", hud::top_left({540, 64}, {40, 530}), 52, TextAlign::Center);
  name1.wrap = false;
  auto& id1 = hud::text(c, "text_userID", "", hud::top_left({540, 36}, {40, 604}), 26, TextAlign::Center, hud::kCyan);
  id1.monospace_hint = true;
  id1.wrap = false;
  auto& bumen = hud::text(c, "text_bumen", "", hud::top_left({540, 60}, {40, 660}), 44, TextAlign::Center);
  bumen.wrap = false;
  auto& hint = hud::text(c, "hint", "点击照片更换", hud::top_left({540, 30}, {40, 760}), 20,
                        TextAlign::Center, hud::kDim);
  hint.wrap = false;

  // the record
  Image& rec = hud::panel(screen, "record", hud::centered({980, 840}, {330, -40}));
  rec.raycast = false;
  Object& r = rec.object();
  auto& rtop = hud::rule(r, "accent", hud::top_left({980, 6}, {0, 0}));
  rtop.color.a = 1.0f;
  hud::title(r, "caption", "人员档案", "PERSONNEL RECORD", hud::top_left({600, 70}, {60, 30}));
  // Holds the three lines of work_info, hence the tall box and the top alignment; wrapping is left
  // at its default, unlike in the single-line texts.
  auto& info = hud::text(r, "text_workInfo", "", hud::top_left({860, 150}, {60, 130}), 30, TextAlign::TopLeft);
  info.line_spacing = 1.2f;
  // The four rows are 60 apart and 40 high, which leaves 20 between them.
  Text& ueg = line(r, "联合政府职务", "text_uegPos", 310);
  Text& iqc = line(r, "领航员职务", "text_iqcPos", 370);
  Text& dfbm = line(r, "所属部门", "text_dfBM", 430);
  Text& dfpos = line(r, "部门职务", "text_dfPos", 490);
  auto& holder = hud::text(r, "label_holder", "持证人", hud::top_left({240, 40}, {60, 580}), 26,
                          TextAlign::Left, hud::kDim);
  holder.wrap = false;
  auto& name2 = hud::text(r, "text_name", "", hud::top_left({420, 44}, {300, 576}), 34);
  name2.wrap = false;
  auto& id2 = hud::text(r, "text_userID", "", hud::top_left({560, 36}, {60, 640}), 26, TextAlign::Left, hud::kCyan);
  id2.monospace_hint = true;
  id2.wrap = false;
  // Half the size of the card's photo, 150 by 200 against 300 by 400, so the same picture fits
  // both in the same proportions.
  Image& head2 = picture_button(r, "img_headSmall", hud::top_right({150, 200}, {330, 300}));
  Image& code = picture_button(r, "img_code", hud::top_right({240, 240}, {60, 300}));
  // the label hangs below the picture, so that it never covers the code itself
  auto& codeLabel = hud::text(code.object(), "Text", "点击上传识别码",
                             hud::Place{{240, 34}, {0, -8}, {0.5f, 0}, {0.5f, 1}}, 24, TextAlign::Center,
                             hud::kWhite);
  // The label must remain a child of the code picture: show_code searches below that picture's
  // object for the Text to switch off. The caption that follows belongs to the record and so stays
  // visible.
  codeLabel.wrap = false;
  auto& codeCap = hud::text(r, "codeCaption", "CODE // 识别码", hud::top_right({240, 28}, {60, 590}), 18,
                           TextAlign::Center, hud::kCyan);
  codeCap.monospace_hint = true;

  // One tint component on the screen serves the rules of both panels.
  screen.add<DepartmentTint>()._imgColors = {&top, &foot, &rtop};

  // The objects are passed directly instead of being looked up: text_name and text_userID each
  // exist on both panels, and the small photo's object name differs from the field it joins. Each
  // name here must match one registered in the BadgeScreen constructor.
  ui.bind("img_head", std::vector<Object*>{&head1.object(), &head2.object()});
  ui.bind("img_code", std::vector<Object*>{&code.object()});
  ui.bind("text_name", std::vector<Object*>{&name1.object(), &name2.object()});
  ui.bind("text_userID", std::vector<Object*>{&id1.object(), &id2.object()});
  ui.bind("text_workInfo", &info.object());
  ui.bind("text_uegPos", &ueg.object());
  ui.bind("text_iqcPos", &iqc.object());
  ui.bind("text_dfBM", &dfbm.object());
  ui.bind("text_dfPos", &dfpos.object());
  ui.bind("text_bumen", &bumen.object());
}

}  // namespace qz
