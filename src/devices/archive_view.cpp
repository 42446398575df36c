// The briefing pages: a title, the story, a picture with its scan line, key figures and the
// page marker on each page; a drag of any length turns exactly one page.
#include "devices/archive_view.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "devices/props.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"
#include "shell/slide_scroll_view.hpp"

namespace qz {

namespace {

struct Fact {
  const char* key;
  const char* value;
};

struct Page {
  const char* title;
  const char* caption;
  const char* body;
  std::array<Fact, 3> facts;
};

const std::array<Page, 4> kPages = {{
    {"太阳危机", "FILE 01 // SOLAR CRISIS",
     "天文观测确认，太阳内核正在加速老化，其外层将在数百年内急剧膨胀，吞没内侧行星的轨道。\n\n"
     "各国由此组建联合政府，统一调度人口、能源与工业，启动人类历史上规模最大的迁徙计划："
     "不离开家园，而是推动整颗行星离开原有轨道，驶向新的恒星系。",
     {{{"观测站", "42 座"}, {"迁徙航程", "4.2 光年"}, {"计划周期", "2500 年"}}}},
    {"行星发动机", "FILE 02 // PLANETARY ENGINES",
     "行星表面建造了上万台行星发动机，以重元素聚变产生推力，喷流直指天空。\n\n"
     "转向发动机先让行星停止自转，推进发动机随后把它推离公转轨道。"
     "每台发动机由所在城市的机组轮值维护，个人终端可查看其功率、推力与姿态。",
     {{{"满功率推力", "150 亿吨"}, {"喷流高度", "10000 千米"}, {"机组编号", "01 – 10"}}}},
    {"地下城", "FILE 03 // UNDERGROUND CITIES",
     "地表温度剧烈变化，人类迁入地下五千米的地下城生活，城内有完整的能源、农业与交通系统。\n\n"
     "每座地下城可容纳百万居民，入住资格通过抽签分配；"
     "获得资格的居民凭个人数据终端登记身份，再按导航前往指定入口。",
     {{{"建造深度", "5000 米"}, {"单城容量", "100 万人"}, {"入住方式", "抽签分配"}}}},
    {"730K 与曦光空间站", "FILE 04 // 730K & XIGUANG STATION",
     "量子计算机 730K 负责全球发动机的协同计算与航线修正，它的每一次启动都需要经过授权程序。\n\n"
     "曦光空间站在行星前方领航，航天员轮值驻守，持续校准航线，并把观测数据传回地面。",
     {{{"授权等级", "A 级"}, {"航线修正", "实时"}, {"领航站", "曦光"}}}},
}};

constexpr int kSpacing = 20;

Text& label(Object& parent, const std::string& name, const std::string& s, float size, Vec2 pos,
            Vec2 box, TextAlign a = TextAlign::Left, Color c = hud::kWhite) {
  Text& t = hud::text(parent, name, s, size, pos, box, a, c);
  t.monospace_hint = true;
  return t;
}

constexpr Color kPageGround{0.02f, 0.05f, 0.1f, 1.0f};

void build_page(Object& page, const Page& p, int index, int count, Assets* assets) {
  auto& ground = page.add<Image>();
  ground.color = kPageGround;  // catches the drag anywhere on the page

  Image& panel = hud::panel(page, "panel", Vec2(0, -10), Vec2(1700, 840));
  Object& po = panel.object();
  label(po, "title", p.title, 56, Vec2(-380, 350), Vec2(860, 76));
  label(po, "caption", p.caption, 20, Vec2(-380, 300), Vec2(860, 28), TextAlign::Left, hud::kCyan);
  Object& rule = hud::box(po, "rule", Vec2(-410, 278), Vec2(800, 2));
  auto& ri = rule.add<Image>();
  ri.color = hud::kCyan;
  ri.raycast = false;

  Text& body = label(po, "text", p.body, 30, Vec2(-390, 20), Vec2(840, 470), TextAlign::TopLeft);
  body.line_spacing = 1.25f;
  body.monospace_hint = false;

  // key figures
  for (size_t i = 0; i < p.facts.size(); ++i) {
    float x = -685.0f + 280.0f * static_cast<float>(i);
    Image& cell = hud::panel(po, "fact" + std::to_string(i), Vec2(x, -310), Vec2(250, 110),
                             Image::Frame::Brackets, hud::kGround);
    cell.raycast = false;
    label(cell.object(), "key", p.facts[i].key, 20, Vec2(0, 26), Vec2(220, 28), TextAlign::Left, hud::kDim);
    Text& v = label(cell.object(), "value", p.facts[i].value, 30, Vec2(0, -16), Vec2(220, 46));
    v.wrap = false;  // one line inside its cell ("10000 千米")
  }

  // the picture with a scan line sweeping down it each time the screen opens
  Object& frame = hud::box(po, "pictureFrame", Vec2(420, 40), Vec2(760, 580));
  auto& fi = frame.add<Image>();
  fi.frame = Image::Frame::Brackets;
  fi.raycast = false;
  Object& pic = hud::box(frame, "picture", Vec2(0, 0), Vec2(720, 540));
  auto& img = pic.add<Image>();
  img.preserve_aspect = true;
  img.raycast = false;
  if (assets) {
    img.sprite = assets->sprite("archive_" + std::to_string(index));
    if (!img.sprite || img.sprite->path.empty()) img.solid = false;
  } else {
    img.solid = false;
  }
  frame.add<RectMask>();
  Object& scan = hud::box(frame, "scan", Vec2(0, 280), Vec2(740, 3));
  auto& si = scan.add<Image>();
  si.color = Color{0.16f, 0.83f, 1.0f, 0.55f};
  si.raycast = false;
  auto& mv = scan.add<Drift>();
  mv.moveType = MoveType::y;
  mv.speed = -60.0f;

  // page marker
  char num[32];
  std::snprintf(num, sizeof num, "%02d / %02d", index + 1, count);
  label(po, "page", num, 24, Vec2(720, -370), Vec2(160, 34), TextAlign::Right, hud::kCyan);
  for (int i = 0; i < count; ++i) {
    Object& seg = hud::box(po, "seg" + std::to_string(i), Vec2(500.0f + 44.0f * i, -370), Vec2(36, 6));
    auto& s = seg.add<Image>();
    s.color = i == index ? hud::kCyan : Color{0.2f, 0.3f, 0.4f, 1.0f};
    s.raycast = false;
  }
}

}  // namespace

void build_archive(Object& screen) {
  screen.stretch();
  // the pages' ground continues beside them on a screen wider than a page
  auto& ground = screen.add<Image>();
  ground.color = kPageGround;
  ground.raycast = false;
  Assets* assets = screen.scene().services().assets;
  const int pages = static_cast<int>(kPages.size());

  // pivots at the bottom-left, so that the pager's page positions are the content's own offsets;
  // one page wide and centred, so a wider screen shows no neighbouring page beside it
  const Vec2 page(SlideScrollView::kPageW, SlideScrollView::kPageH);
  Object& view = hud::node(screen, "Scroll View", hud::Place{page, page * -0.5f, {0.5f, 0.5f}, {0, 0}});
  Object& viewport = hud::fill(view, "Viewport");
  viewport.set_pivot(Vec2(0, 0));
  viewport.add<RectMask>();
  Object& content = viewport.add_child("Content");
  content.set_anchors(Vec2(0, 0), Vec2(0, 0));
  content.set_pivot(Vec2(0, 0));
  content.rect().size_delta = Vec2(pages * SlideScrollView::kPageW + (pages - 1) * kSpacing, SlideScrollView::kPageH);
  auto& grid = content.add<GridLayout>();
  grid.horizontal_flow = false;
  grid.spacing = Vec2(kSpacing, 0);
  grid.cell_size = Vec2(SlideScrollView::kPageW, SlideScrollView::kPageH);
  for (int i = 0; i < pages; ++i) {
    Object& page = content.add_child("Page" + std::to_string(i + 1));
    page.rect().size_delta = Vec2(SlideScrollView::kPageW, SlideScrollView::kPageH);
    build_page(page, kPages[static_cast<size_t>(i)], i, pages, assets);
  }

  auto& sv = view.add<ScrollView>();
  sv.viewport = &viewport;
  sv.content = &content;
  sv.horizontal = true;
  sv.vertical = false;
  sv.inertia = false;  // the pager glides; inertia would fight it
  auto& pager = view.add<SlideScrollView>();
  pager.page_gap = kSpacing;
  pager.totalItemNum = pages;

  // the screen's title, as on every other screen, above the pages
  label(screen, "title", "档案", 52, Vec2(-600, 468), Vec2(600, 70));
  label(screen, "caption", "ARCHIVE // WORLD BRIEFING", 18, Vec2(-600, 424), Vec2(600, 26), TextAlign::Left,
        hud::kCyan);
  label(screen, "hint", "左右滑动、滚轮或方向键翻页  SWIPE", 20, Vec2(0, -512), Vec2(600, 30), TextAlign::Center,
        hud::kDim);
}

}  // namespace qz
