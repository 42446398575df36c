// Long lists: a conversation of 10 000 messages and a list of 1 000 contacts lay out and draw only
// what shows, and show it exactly where a short list shows the same rows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/draw_list.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "messenger/contact_row.hpp"
#include "messenger/chat.hpp"
#include "messenger/views.hpp"
#include "shell/click_sound.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {


std::string message(int i) {
  std::string text = "第 " + std::to_string(i) + " 条消息";
  // rows of different heights: some wrap to two or three lines, some break lines themselves
  if (i % 7 == 0) text += "，这一条长一些，会在气泡里折成两三行，好让布局算一算不同的高度。";
  if (i % 11 == 0) text += "\n第二行\n第三行";
  return text;
}

struct Messenger {
  test::SmallScene rig;
  test::CountingStore& store = rig.store;
  Scene* scene = nullptr;
  Object* screen = nullptr;
  Chat* chat = nullptr;

  explicit Messenger(int contacts = 0) {
    if (contacts > 0) {
      store.set_int("CHATCOUNT", contacts);
      for (int n = 1; n <= contacts; ++n) {
        store.set_str("CHATNAME" + std::to_string(n), "联系人 " + std::to_string(n));
        store.set_str("CHATPERSONID" + std::to_string(n), "ID-" + std::to_string(n));
      }
    }
    scene = &rig.s();
    screen = &rig.open("Messenger", build_messenger);
    rig.show();
    rig.frames(1);
    chat = screen->get<Chat>();
  }
  void run(int frames) { rig.frames(frames); }
  Object* content() const { return chat->currentChatUI->find("Viewport/Content"); }
  Object* viewport() const { return chat->currentChatUI->find("Viewport"); }
  ScrollView& view() const { return *chat->currentChatUI->get<ScrollView>(); }
  // Messages first..last-1 as the bubbles the messenger makes, outgoing and incoming in turn.
  void converse(int first, int last) {
    chat->ChooseChat("TARQ", 1);
    for (int i = first; i < last; ++i) {
      Object& b = (i % 3 == 2 ? chat->text_chatPre : chat->text_chatValue)->clone_into(*content());
      b.get_in_children<Text>()->text = message(i);
      fit_text_bubble(b);
    }
    run(2);
  }
  void scroll_to(float v) {
    view().set_vertical_normalized(v);
    run(2);
  }
};

// Where a bubble's plate lies against the viewport's top-left corner, and its text.
struct Seen {
  std::string text;
  float left, top, right, bottom;
};

// The bubbles that overlap the viewport, in order.
std::vector<Seen> seen(const Messenger& m) {
  Vec3 v[4];
  m.viewport()->world_corners(v);
  std::vector<Seen> out;
  for (auto& b : m.content()->children()) {
    Vec3 c[4];
    b->find("plate")->world_corners(c);
    if (c[0].y > v[1].y || c[1].y < v[0].y) continue;
    out.push_back({b->get_in_children<Text>()->text, c[0].x - v[1].x, c[1].y - v[1].y, c[2].x - v[1].x,
                   c[0].y - v[1].y});
  }
  return out;
}

// What the draw list draws inside the viewport's clip, against the viewport's top-left corner.
std::vector<Vertex> drawn_in_view(Messenger& m) {
  DrawList dl;
  build_draw_list(*m.scene, dl);
  Vec3 v[4];
  m.viewport()->world_corners(v);
  std::vector<Vertex> out;
  for (const DrawCmd& cmd : dl.commands()) {
    if (!cmd.has_clip || std::fabs(cmd.clip.x - v[0].x) > 0.5f || std::fabs(cmd.clip.w - (v[2].x - v[0].x)) > 0.5f)
      continue;
    for (uint32_t k = 0; k < cmd.index_count; ++k) {
      Vertex x = dl.vertices()[dl.indices()[cmd.first_index + k]];
      // only what can show: a triangle wholly outside the clip draws nothing
      x.x -= v[1].x;
      x.y -= v[1].y;
      out.push_back(x);
    }
  }
  return out;
}

// Triangles that lie wholly outside the view draw nothing; the lists are compared on the rest.
std::vector<Vertex> visible_triangles(const std::vector<Vertex>& in, float view_h) {
  std::vector<Vertex> out;
  for (size_t i = 0; i + 2 < in.size(); i += 3) {
    float lo = std::min({in[i].y, in[i + 1].y, in[i + 2].y}), hi = std::max({in[i].y, in[i + 1].y, in[i + 2].y});
    if (hi < -view_h || lo > 0) continue;
    out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i) + 3);
  }
  return out;
}

void expect_same_view(Messenger& a, Messenger& b, float tolerance) {
  std::vector<Seen> sa = seen(a), sb = seen(b);
  ASSERT_FALSE(sa.empty());
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); ++i) {
    EXPECT_EQ(sa[i].text, sb[i].text) << i;
    EXPECT_NEAR(sa[i].left, sb[i].left, tolerance) << sa[i].text;
    EXPECT_NEAR(sa[i].top, sb[i].top, tolerance) << sa[i].text;
    EXPECT_NEAR(sa[i].right, sb[i].right, tolerance) << sa[i].text;
    EXPECT_NEAR(sa[i].bottom, sb[i].bottom, tolerance) << sa[i].text;
  }
  float view_h = a.viewport()->size().y;
  std::vector<Vertex> da = visible_triangles(drawn_in_view(a), view_h);
  std::vector<Vertex> db = visible_triangles(drawn_in_view(b), view_h);
  ASSERT_EQ(da.size(), db.size());
  for (size_t i = 0; i < da.size(); ++i) {
    ASSERT_NEAR(da[i].x, db[i].x, tolerance) << i;
    ASSERT_NEAR(da[i].y, db[i].y, tolerance) << i;
    ASSERT_EQ(da[i].rgba, db[i].rgba) << i;
    ASSERT_EQ(da[i].u, db[i].u) << i;
    ASSERT_EQ(da[i].v, db[i].v) << i;
  }
}

constexpr int kLong = 10000;
constexpr int kShort = 30;

TEST(LongConversation, ShowsItsFirstAndLastMessagesAsAShortOneDoes) {
  Messenger big;
  big.converse(0, kLong);
  ASSERT_EQ(big.content()->child_count(), static_cast<size_t>(kLong));
  // every row keeps its object, in order, with its place in the stack
  auto* stack = big.content()->get<VerticalLayout>();
  ASSERT_EQ(stack->rows().size(), static_cast<size_t>(kLong));
  for (size_t i = 1; i < stack->rows().size(); ++i)
    ASSERT_GT(stack->rows()[i].top, stack->rows()[i - 1].top);

  // the first messages, at the top
  Messenger head;
  head.converse(0, kShort);
  big.scroll_to(1.0f);
  head.scroll_to(1.0f);
  expect_same_view(big, head, 1e-3f);

  // the last ones, at the end: the content is a million units high, so its far end is exact to
  // what a float holds there
  Messenger tail;
  tail.converse(kLong - kShort, kLong);
  big.scroll_to(0.0f);
  tail.scroll_to(0.0f);
  expect_same_view(big, tail, 0.25f);

  // and back to the top again: nothing moved on the way
  big.scroll_to(1.0f);
  expect_same_view(big, head, 1e-3f);
}

TEST(LongConversation, ScrollingByDragMovesTheBubblesEvenly) {
  Messenger m;
  m.converse(0, 2000);
  m.scroll_to(0.5f);
  // drag the view down step by step: each frame, every bubble in view moves by the same amount
  Vec3 p = m.viewport()->position();
  Vec2 px = m.scene->canvas_to_screen(Vec2(p.x, p.y));
  float x = px.x, y = m.scene->screen_size().y - px.y;
  m.scene->push_pointer({PointerEvent::Kind::Down, 0, x, y});
  m.run(1);
  std::vector<Seen> before = seen(m);
  for (int k = 1; k <= 40; ++k) {
    m.scene->push_pointer({PointerEvent::Kind::Move, 0, x, y + 12.0f * static_cast<float>(k)});
    m.run(1);
    std::vector<Seen> now = seen(m);
    // rows that were in view and still are all moved by the same step: none jumped
    size_t matched = 0;
    float step = 0;
    for (const Seen& now_row : now)
      for (const Seen& was : before)
        if (now_row.text == was.text) {
          if (matched++ == 0) step = now_row.top - was.top;
          EXPECT_NEAR(now_row.top - was.top, step, 0.05f) << now_row.text;
          EXPECT_NEAR(now_row.bottom - was.bottom, step, 0.05f) << now_row.text;
        }
    EXPECT_GT(matched, 3u);
    EXPECT_NEAR(step, -12.0f, 0.05f) << "the view follows the finger down";
    before = std::move(now);
  }
  m.scene->push_pointer({PointerEvent::Kind::Up, 0, x, y + 480.0f});
  m.run(1);
}

TEST(LongConversation, ABubbleThatGrowsOutOfViewIsPlacedAgainWhenItComesIntoView) {
  Messenger m;
  m.converse(0, 500);
  m.scroll_to(0.0f);  // at the end: the first bubbles are far out of view
  Object* first = m.content()->child(0);
  Object* second = m.content()->child(1);
  // the gap between a bubble's foot and the next one's head, in the content's units
  auto gap = [&] {
    Vec3 a[4], b[4];
    first->world_corners(a);
    second->world_corners(b);
    return a[0].y - b[1].y;
  };
  auto head_of_second = [&] { return -second->anchored_position().y - second->size().y / 2; };
  float spacing = gap(), head = head_of_second(), h = first->size().y;
  // a taller first bubble, without any change to the tree
  first->get_in_children<Text>()->text = message(0) + "\n多\n几\n行";
  fit_text_bubble(*first);
  float grown = first->size().y - h;
  ASSERT_GT(grown, 50.0f);
  m.scroll_to(1.0f);
  // back at the top, the next bubble sits below the grown one, and the view reaches the end
  EXPECT_NEAR(gap(), spacing, 1e-3f);
  EXPECT_NEAR(head_of_second(), head + grown, 1e-3f);
  Messenger same;
  same.converse(0, 500);
  same.content()->child(0)->get_in_children<Text>()->text = message(0) + "\n多\n几\n行";
  fit_text_bubble(*same.content()->child(0));
  same.run(2);
  EXPECT_NEAR(m.content()->size().y, same.content()->size().y, 1e-3f);
  same.scroll_to(1.0f);
  expect_same_view(m, same, 1e-3f);
}

TEST(LongContactList, EveryStoredContactHasItsRowAndTheLastOneCanBeChosen) {
  Messenger m(1000);
  Object* rows = m.chat->contact_rows;
  ASSERT_EQ(rows->child_count(), 1000u);
  Object* last = rows->find("联系人 1000");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->path(), rows->path() + "/联系人 1000");
  EXPECT_EQ(last->get<ContactRow>()->index, 1000);
  // scrolled to the end, the last row shows at the foot of the list and a click on it opens it
  auto* sv = m.screen->find("List/Scroll View")->get<ScrollView>();
  sv->set_vertical_normalized(0.0f);
  m.run(2);
  Vec3 v[4], r[4];
  m.screen->find("List/Scroll View/Viewport")->world_corners(v);
  last->world_corners(r);
  EXPECT_GE(r[0].y, v[0].y - 0.01f);
  EXPECT_LE(r[1].y, v[1].y + 0.01f);
  DrawList dl;
  build_draw_list(*m.scene, dl);
  EXPECT_LT(dl.vertices().size(), 4000u) << "only the rows in view are drawn";
  Vec2 c = m.scene->canvas_to_screen(Vec2((r[0].x + r[2].x) / 2, (r[0].y + r[2].y) / 2));
  float y = m.scene->screen_size().y - c.y;
  m.scene->push_pointer({PointerEvent::Kind::Down, 0, c.x, y});
  m.scene->push_pointer({PointerEvent::Kind::Up, 0, c.x, y});
  m.run(1);
  EXPECT_EQ(m.chat->currentChatID, 1000);
  EXPECT_EQ(m.chat->text_currentChat->text, "联系人 1000");
}

// Each of the 1 000 rows is its own copy of the template: in store order, named and pathed by its
// contact, its texts and scalars that contact's, and its button tinting its own plate.
TEST(LongContactList, EveryRowIsItsContactsInStoreOrder) {
  Messenger m(1000);
  Object* rows = m.chat->contact_rows;
  ASSERT_EQ(rows->child_count(), 1000u);
  auto text_of = [](Object* row, const char* child) -> std::string {
    Object* o = row->find(child);
    Text* t = o ? o->get<Text>() : nullptr;
    return t ? t->text : "(none)";
  };
  auto scalar_of = [](const ContactRow* info, const char* name) -> std::string {
    const Component::Field* f = info ? info->find_field(name) : nullptr;
    return f && f->scalar ? f->scalar().value_or("(empty)") : "(no field)";
  };
  for (size_t k = 0; k < rows->child_count(); ++k) {
    Object* row = rows->child(k);
    std::string n = std::to_string(k + 1);
    std::string name = "联系人 " + n;
    SCOPED_TRACE("row " + n);
    const auto* info = row->get<ContactRow>();
    auto* button = row->get<Button>();
    bool ok = row->name == name && row->path() == rows->path() + "/" + name &&
              rows->find(name) == row && text_of(row, "Name") == name && text_of(row, "ID") == "ID-" + n &&
              info && info->index == static_cast<int>(k + 1) && scalar_of(info, "chatName") == name &&
              scalar_of(info, "id") == "ID-" + n && scalar_of(info, "index") == n && button &&
              button->target == row->get<Image>() && row->get<ClickSound>();
    if (!ok) {
      EXPECT_EQ(row->name, name);
      EXPECT_EQ(row->path(), rows->path() + "/" + name);
      EXPECT_EQ(text_of(row, "Name"), name);
      EXPECT_EQ(text_of(row, "ID"), "ID-" + n);
      EXPECT_EQ(scalar_of(info, "chatName"), name);
      EXPECT_EQ(scalar_of(info, "id"), "ID-" + n);
      EXPECT_EQ(scalar_of(info, "index"), n);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->target, row->get<Image>());
      EXPECT_NE(row->get<ClickSound>(), nullptr);
      break;
    }
  }
  // a row's scalars follow an edit of its contact
  const auto* first = rows->child(0)->get<ContactRow>();
  ASSERT_NE(first->find_field("chatName"), nullptr);
  rows->child(0)->get<ContactRow>()->SetInfo("改过的名字", "ID-X", 1);
  EXPECT_EQ(first->find_field("chatName")->scalar().value_or(""), "改过的名字");
  EXPECT_EQ(first->find_field("nothing"), nullptr);
}

// Contact n is the text stored under the name key ending in n, as it was written, for n up to
// the count; what ends otherwise (a leading zero, a sign, letters, past the count), a name of
// another type or of one character makes no row, and a row whose ID is missing shows none. A name
// longer than the form allows shows cut, as every stored text does.
TEST(LongContactList, RowsAreTheNumberedNamesUpToTheCountAndNothingElse) {
  test::SmallScene rig;
  Store& st = rig.store;
  st.set_int("CHATCOUNT", 7);
  const std::string long_name(70, 'A');
  st.set_str("CHATNAME1", "甲乙");
  st.set_str("CHATPERSONID1", "X1");
  st.set_str("CHATNAME2", long_name);
  st.set_str("CHATPERSONID2", "X2");
  st.set_int("CHATNAME3", 33);
  st.set_str("CHATPERSONID3", "X3");
  st.set_str("CHATNAME03", "零三");
  st.set_str("CHATNAME4", "丙丁");
  st.set_str("CHATNAME5", "戊");
  st.set_str("CHATPERSONID5", "X5");
  st.set_str("CHATNAME6x", "错误");
  st.set_str("CHATNAME+6", "错误");
  st.set_str("CHATNAME", "错误");
  st.set_str("CHATNAME7", "辛壬");
  st.set_str("CHATPERSONID7", "X7");
  st.set_str("CHATPERSONID07", "X07");
  st.set_str("CHATNAME8", "癸子");
  st.set_str("CHATNAME10", "多出");
  Object& screen = rig.open("Messenger", build_messenger);
  rig.show();
  rig.frames(1);
  Chat* chat = screen.get<Chat>();
  ASSERT_NE(chat, nullptr);
  struct Row {
    int index;
    std::string name, id;
  };
  std::vector<Row> got;
  for (size_t k = 0; k < chat->contact_rows->child_count(); ++k) {
    Object* row = chat->contact_rows->child(k);
    const auto* info = row->get<ContactRow>();
    Object* id = row->find("ID");
    ASSERT_TRUE(info && id && id->get<Text>());
    EXPECT_EQ(row->name, info->chatName);
    got.push_back({info->index, info->chatName, id->get<Text>()->text});
  }
  std::vector<Row> want = {{1, "甲乙", "X1"}, {2, long_name.substr(0, 64), "X2"}, {4, "丙丁", ""}, {7, "辛壬", "X7"}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].index, want[k].index);
    EXPECT_EQ(got[k].name, want[k].name);
    EXPECT_EQ(got[k].id, want[k].id);
  }
}

}  // namespace
}  // namespace qz
