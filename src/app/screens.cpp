// The screen list: index, object name, title and the builder of each screen's layout.
#include <array>

#include "shell/shell_kit.hpp"
#include "app/terminal.hpp"
#include "boot/views.hpp"
#include "messenger/views.hpp"
#include "profile/views.hpp"
#include "weather/views.hpp"
#include "engine/ui/assets.hpp"
#include "shell/img_color_con.hpp"
#include "shell/slide_scroll_view.hpp"

namespace qz {

namespace {

// Full-screen frame with the screen's title; the department colour tints the title rule.
Object& titled_frame(Object& screen, const std::string& title, const std::string& caption) {
  screen.stretch();
  Object& frame = ui_fill(screen, "frame", 24, 24, 24, 24);
  auto& img = frame.add<Image>();
  img.color = Color{kNavy.r, kNavy.g, kNavy.b, 0.0f};
  img.frame = Image::Frame::Brackets;
  img.frame_color = kCyan;
  img.raycast = false;
  Object& head = hud_title(screen, "header", title, caption, top_left({640, 84}, {110, 40}));
  if (Object* rule = head.find("rule"))
    if (auto* r = rule->get<Image>()) rule->add<ImgColorCon>()._imgColors = {r};
  return frame;
}

std::string module_caption(const char* latin, int index) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s // MODULE %02d", latin, index);
  return buf;
}

std::function<void(Object&)> framed(const char* title, const char* latin, int index) {
  return [=](Object& screen) {
    Object& frame = titled_frame(screen, title, module_caption(latin, index));
    auto& idle = hud_text(frame, "standby", "STANDBY", centered({600, 40}), 22, TextAlign::Center,
                          kDimText);
    idle.monospace_hint = true;
  };
}

struct ArchivePage {
  const char* title;
  const char* caption;
  const char* body;
};

const std::array<ArchivePage, 4>& archive_pages() {
  static const std::array<ArchivePage, 4> pages = {{
      {"太阳危机", "FILE 01 // SOLAR CRISIS",
       "观测表明，太阳正在加速老化，膨胀将在数百年内吞没内行星轨道。\n\n"
       "各国联合成立联合政府，统一调度人口、能源与工业，启动人类史上规模最大的迁徙计划："
       "让行星本身离开原有轨道，驶向新的恒星系。"},
      {"行星发动机", "FILE 02 // PLANETARY ENGINES",
       "赤道与两极附近建造了上万台行星发动机，以重元素聚变产生推力。\n\n"
       "转向发动机先使行星停止自转，推进发动机随后将它推离公转轨道。"
       "每台发动机由所在城市的机组轮值维护，终端可查看其运行状态与推力。"},
      {"地下城", "FILE 03 // UNDERGROUND CITIES",
       "地表温度剧烈变化，人类迁入地下五千米的地下城生活。\n\n"
       "每座地下城可容纳百万居民，入住资格通过抽签分配；"
       "获得资格的居民凭个人数据终端登记身份，按导航前往指定入口。"},
      {"730K 与曦光空间站", "FILE 04 // 730K & XIGUANG STATION",
       "量子计算机 730K 负责全球发动机的协同计算与航线修正，其启动需要经过授权程序。\n\n"
       "曦光空间站在行星前方领航，航天员轮值驻守，持续校准航线并向地面发送观测数据。"},
  }};
  return pages;
}

// Four full-screen briefing pages in a horizontal pager.
void build_archive(Object& screen) {
  screen.stretch();
  auto& ground = screen.add<Image>();
  ground.color = kNavy;
  constexpr int kSpacing = 20;
  const int pages = static_cast<int>(archive_pages().size());

  Object& view = ui_fill(screen, "Scroll View");
  view.set_pivot(Vec2(0, 0));
  view.stretch();
  Object& viewport = ui_fill(view, "Viewport");
  viewport.set_pivot(Vec2(0, 0));
  viewport.stretch();
  viewport.add<RectMask>();
  Object& content = ui_node(viewport, "Content",
                            Place{{pages * SlideScrollView::kPageW + (pages - 1) * kSpacing,
                                   SlideScrollView::kPageH},
                                  {0, 0}, {0, 0}, {0, 0}});
  auto& grid = content.add<GridLayout>();
  grid.horizontal_flow = false;
  grid.spacing = Vec2(kSpacing, 0);
  grid.cell_size = Vec2(SlideScrollView::kPageW, SlideScrollView::kPageH);

  Assets* assets = screen.scene().services().assets;
  for (int i = 0; i < pages; ++i) {
    const ArchivePage& p = archive_pages()[static_cast<size_t>(i)];
    Object& page = ui_node(content, "Page" + std::to_string(i + 1),
                           Place{{SlideScrollView::kPageW, SlideScrollView::kPageH}, {0, 0}, {0, 1}, {0, 1}});
    auto& pageImg = page.add<Image>();
    pageImg.color = kNavy;  // catches the drag anywhere on the page
    Image& panel = hud_panel(page, "panel", centered({1680, 820}, {0, -20}));
    Object& po = panel.object();
    Object& head = hud_title(po, "header", p.title, p.caption, top_left({900, 96}, {60, 50}));
    if (Object* rule = head.find("rule"))
      if (auto* r = rule->get<Image>()) rule->add<ImgColorCon>()._imgColors = {r};
    hud_text(po, "text", p.body, top_left({760, 560}, {60, 190}), 32);
    Object& pic = ui_node(po, "picture", top_right({760, 570}, {60, 190}));
    auto& img = pic.add<Image>();
    img.frame = Image::Frame::Brackets;
    img.preserve_aspect = true;
    img.raycast = false;
    if (assets)
      img.sprite = assets->sprite("archive_" + std::to_string(i));
    else
      img.solid = false;
    char num[16];
    std::snprintf(num, sizeof num, "%02d / %02d", i + 1, pages);
    auto& pn = hud_text(po, "page", num, Place{{200, 36}, {-60, 30}, {1, 0}, {1, 0}}, 24,
                        TextAlign::Right, kCyan);
    pn.monospace_hint = true;
  }

  auto& sv = view.add<ScrollView>();
  sv.viewport = &viewport;
  sv.content = &content;
  sv.horizontal = true;
  sv.vertical = false;
  sv.inertia = false;  // the pager glides; inertia would fight it
  auto& pager = view.add<SlideScrollView>();
  pager.spaceing = kSpacing;
  pager.totalItemNum = pages;

  Object& head = hud_title(screen, "header", "档案", "ARCHIVE // WORLD BRIEFING", top_left({640, 84}, {110, 40}));
  (void)head;
  hud_text(screen, "hint", "左右滑动翻页", Place{{400, 30}, {0, 40}, {0.5f, 0}, {0.5f, 0}}, 20,
           TextAlign::Center, kDimText);
}

}  // namespace

const std::vector<ScreenEntry>& screen_table() {
  static const std::vector<ScreenEntry> table = {
      {0, "Home", "身份信息", build_home},
      {1, "Settings", "系统设置", build_settings},
      {2, "Messenger", "通讯", build_messenger},
      {3, "Weather", "气象", build_weather},
      {4, "Engine", "行星发动机", framed("行星发动机", "PLANETARY ENGINE", 4)},
      {5, "Timer", "倒计时", framed("倒计时", "COUNTDOWN", 5)},
      {6, "Vitals", "设备状态", framed("设备状态", "DEVICE STATUS", 6)},
      {7, "Badge", "工作证", build_badge},
      {8, "daohang", "导航", framed("导航", "NAVIGATION", 8)},
      {9, "Boot", "730K", build_boot},
      {10, "Planet", "星球", framed("星球", "PLANET VIEW", 10)},
      {11, "Archive", "档案", build_archive},
      {12, "Lottery", "地下城抽签", build_lottery},
  };
  return table;
}

}  // namespace qz
