// Layout of the residence lottery: three stacked pages (the draw page under the form, the
// introduction on top), the status pop-up with its fill ring, and the screen's music.
#include "shell/hud_kit.hpp"
#include "shell/panel_dim.hpp"
#include "engine/core/audio_source.hpp"
#include "engine/ui/assets.hpp"
#include "profile/profile_rows.hpp"
#include "profile/residence_lottery.hpp"
#include "profile/views.hpp"
#include "shell/department_tint.hpp"

namespace qz {
namespace {

// The three pages share this one size and offset, so they cover each other exactly; a page given
// its own place would show at the edges of the one above it.
Image& page_frame(Object& screen, const char* name) {
  Image& img = hud::panel(screen, name, hud::centered({1500, 800}, {30, -40}));
  img.color = Color{hud::kNavy.r, hud::kNavy.g, hud::kNavy.b, 0.97f};
  return img;
}

// The strip is returned so that the caller can hand it to a DepartmentTint, which holds a pointer
// to it. It is full opacity whatever the rule's own colour has, and takes no pointer hits.
Image& accent(Object& page, float width) {
  auto& a = hud::rule(page, "accent", hud::top_left({width, 6}, {0, 0}));
  a.color.a = 1.0f;
  a.raycast = false;
  return a;
}

}  // namespace

// Later siblings lie over earlier ones, so the pages are built in the reverse of the order in
// which they are read. The object names are a contract with ResidenceLottery, whose on_create
// finds buttons, rows and the ring by them.
void build_lottery(Object& screen) {
  screen.stretch();
  Assets* assets = screen.scene().services().assets;
  // The source sits on the same object as ResidenceLottery, where on_create looks for it; on_show
  // starts the music.
  auto& music = screen.add<AudioSource>();
  music.loop = true;
  if (assets) music.clip = assets->clip("lottery_music");
  auto& ui = screen.add<ResidenceLottery>();
  if (assets) ui.typing_clip = assets->clip("typing");

  hud::title(screen, "header", "地下城抽签", "RESIDENCE LOTTERY // UNDERGROUND CITY",
            hud::top_left({700, 84}, {110, 40}));

  // page 3, the draw page: drawn first, so the form covers it until it slides away
  Image& p3 = page_frame(screen, "chouqian03");
  Object& page3 = p3.object();
  page3.add<DepartmentTint>()._imgColors = {&accent(page3, 1500)};
  hud::title(page3, "header", "抽签结果", "DRAW // RESULT", hud::top_left({700, 80}, {60, 40}));
  // the summary's lines, each beside its own label and fitted in its own row
  auto& fin = hud::text(page3, "text_final", "", hud::top_left({960, 440}, {60, 170}), 34,
                       TextAlign::TopLeft, hud::kWhite);
  // One label for each of the six lines that show_summary joins with line breaks, in the same
  // order. A line added or moved there needs the same change here, or values stand beside the
  // wrong label.
  fin.row_labels = {"姓名", "身份编号", "职业", "城市", "抽签次数", "结果"};
  fin.label_width = 230;
  fin.label_color = hud::kDim;
  Image& ring = hud::panel(page3, "drawFrame", hud::top_right({380, 380}, {80, 190}));
  ring.frame = Image::Frame::Brackets;
  ring.raycast = false;
  // ResidenceLottery takes the first button it finds under this page as the draw button, so no
  // other button may come before it.
  hud::button(ring.object(), "btn_draw", ResidenceLottery::kDrawLabel, hud::centered({300, 120}, {0, 20}), 44);
  hud::text(ring.object(), "hint", "每次抽签约需 3 秒", hud::centered({320, 36}, {0, -120}), 22,
           TextAlign::Center, hud::kDim);
  page3.set_active(false);

  // page 2, the application form
  Image& p2 = page_frame(screen, "chouqian02");
  Object& page2 = p2.object();
  page2.add<DepartmentTint>()._imgColors = {&accent(page2, 1500)};
  hud::title(page2, "header", "入住申请", "APPLICATION // PERSONAL DATA", hud::top_left({700, 80}, {60, 40}));
  // The names from here down to "Panel" spell out ResidenceLottery::kFormPath. Renaming one node
  // leaves the form without its fields.
  Object& view = hud::node(page2, "Scroll View (1)", hud::top_left({1380, 500}, {60, 150}));
  Object& viewport = hud::fill(view, "Viewport");
  viewport.add<RectMask>();
  // Eight rows at two a line make four lines. The last starts at 3 * 120 = 360 and ends at 460,
  // inside the height of 500; a fifth line would end at 580 and need taller content.
  Object& content = hud::node(viewport, "Content", hud::Place{{1380, 500}, {0, 0}, {0, 1}, {0, 1}});
  Object& panel = hud::fill(content, "Panel");
  auto& sv = view.add<ScrollView>();
  sv.viewport = &viewport;
  sv.content = &content;
  const std::vector<const ProfileRow*> rows = lottery_rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const int col = static_cast<int>(i % 2), line = static_cast<int>(i / 2);
    Object& row = hud::node(panel, rows[i]->row, hud::top_left({660, 100}, {col * 720.0f, line * 120.0f}));
    hud::text(row, "label", rows[i]->label, hud::top_left({180, 40}, {0, 30}), 30).wrap = false;
    hud::input(row, "InputField", std::string("请输入") + rows[i]->label, {90, 0}, {470, 64}, 30)
        .typed_content = rows[i]->typed_content();
  }
  hud::button(page2, "btn_ok", "提交申请", hud::Place{{300, 80}, {-230, 60}, {1, 0}, {0.5f, 0}}, 32);
  hud::button(page2, "btn_quit", "退出终端", hud::Place{{260, 80}, {200, 60}, {0, 0}, {0.5f, 0}}, 30, hud::kWarn);
  page2.set_active(false);

  // page 1, the introduction
  Image& p1 = page_frame(screen, "chouqian01");
  Object& page1 = p1.object();
  // OpenForm fades the first Text found under this page, so the body text is created ahead of the
  // button and its caption.
  hud::text(page1, "text",
           "地下城入住资格抽签\n\n"
           "太阳急剧膨胀，地表将不再适合生存。联合政府在地下五千米修建了地下城，"
           "入住资格通过抽签分配。\n\n"
           "请如实填写个人资料；资料经审核后即可参加抽签。抽签结果将记录在您的个人数据终端中，"
           "获得资格后，终端将引导您前往地下城入口。",
           hud::top_left({1380, 560}, {60, 60}), 36, TextAlign::TopLeft);
  hud::button(page1, "btn_ok", "开始申请", hud::Place{{320, 84}, {0, 70}, {0.5f, 0}, {0.5f, 0}}, 34);
  // each page tints its own accent: page 1 is destroyed once read
  page1.add<DepartmentTint>()._imgColors = {&accent(page1, 1500)};

  // the status pop-up: its text first, then the fill ring at "logo/bg"
  const Vec2 popS{720, 500};
  hud::Dialog popD = hud::dialog(screen, "chouqianAlert", "地下城抽签", "RESIDENCE LOTTERY // PROCESSING", popS,
                                 {30, -20});
  popD.backdrop->get<PanelDim>()->takes_keys = false;  // the screen answers its own keys
  Object& popup = *popD.panel;
  Text& status = hud::text(popup, "text", "", hud::centered({632, 60}, {0, -180}), 40, TextAlign::Center);
  // open_popup writes into the first Text it finds under the pop-up; without this move it could
  // overwrite a text that the dialog made for itself.
  status.object().set_sibling_index(0);  // the status stays the pop-up's first text
  Object& logo = hud::node(popup, "logo", hud::centered({240, 240}, {0, -20}));
  auto& bg = logo.add_child("bg");
  bg.stretch();
  auto& ringImg = bg.add<Image>();
  // Submit and Draw set the fill to 0 and run it up to 1 while the player waits.
  ringImg.kind = Image::Kind::FilledRadial;
  ringImg.color = hud::kCyan;
  ringImg.raycast = false;
  if (assets)
    ringImg.sprite = assets->sprite("boot_loading");
  else
    ringImg.solid = false;
  popup.add<DepartmentTint>()._imgColors = {&ringImg};
  Object& mark = hud::node(logo, "mark", hud::centered({104, 104}));
  auto& markImg = mark.add<Image>();
  markImg.preserve_aspect = true;
  markImg.raycast = false;
  if (assets)
    markImg.sprite = assets->sprite("logo");
  else
    markImg.solid = false;
  // open_popup activates the pop-up and grows it from zero. Closing it later only shrinks it
  // again, and the object stays active.
  popup.set_local_scale(Vec3(0));
  popup.set_active(false);

  // These names must equal the ones the ResidenceLottery constructor registers with field().
  ui.bind("chouqian01", &page1);
  ui.bind("chouqian02", &page2);
  ui.bind("chouqian03", &page3);
  ui.bind("chouqianAlert", &popup);
  ui.bind("text_final", &fin.object());
}

}  // namespace qz
