// The messenger screen built as the app builds it, driven by clicks and a fixed frame time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "messenger/contact_row.hpp"
#include "messenger/chat.hpp"
#include "messenger/views.hpp"
#include "support/small_scene.hpp"

namespace qz {
namespace {

using test::kDt;

// Joins a prefix and a number into a store key or a value, so cat("CHATNAME", 3) gives
// "CHATNAME3". Contact numbers start at 1, and the number is written without padding.
std::string cat(const char* prefix, int n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

// Shared setup for the screen tests. A test first writes to the store what an earlier session
// would have left, then calls open(), then clicks and types through the helpers and reads back
// rows, bubbles, alerts and store keys. Time moves only when a test runs frames, so delayed
// replies and folding panels need run() before they can be checked.
class ChatTest : public ::testing::Test {
 protected:
  test::SmallScene rig;
  // A reference into the rig, not a copy, so values set here before open() are the ones the screen
  // starts from. The contents last through a second open(), which the test that reopens the screen
  // relies on.
  test::CountingStore& store = rig.store;
  // This pointer and the three below are null until open() sets them, and each open() replaces
  // them. Rows, panels and other objects fetched before a second open() belong to the earlier
  // screen.
  test::Inbox* inbox = nullptr;
  Scene* scene = nullptr;
  Object* screen = nullptr;
  Chat* chat = nullptr;

  // The store must be filled before this call, because the contact list is built from it while the
  // screen starts. One frame runs before the Chat component is fetched. The assertion returns from
  // this function only, not from the test that called it.
  void open() {
    scene = &rig.restart();
    screen = &rig.open("Messenger", build_messenger);
    inbox = rig.inbox;
    rig.show();
    rig.frames(1);
    chat = screen->get<Chat>();
    ASSERT_NE(chat, nullptr);
  }
  void run(float seconds) { rig.run(seconds); }
  // Collects the contact rows in display order. Inactive children are skipped, so a row hidden by
  // a deletion does not count, and the position in the result is not the contact number: with
  // contact 3 missing, rows()[2] is contact 4.
  std::vector<ContactRow*> rows() const {
    std::vector<ContactRow*> out;
    for (auto& ch : chat->contact_rows->children())
      if (ch->active_self())
        if (auto* i = ch->get<ContactRow>()) out.push_back(i);
    return out;
  }
  std::vector<int> row_numbers() const {
    std::vector<int> out;
    for (auto* r : rows()) out.push_back(r->index);
    return out;
  }
  // Opens a contact by its stored number rather than its place in the list. The return after the
  // click matters twice: the loop does not go on through the list after the click has changed the
  // screen, and FAIL is reached only when no row matched.
  void choose(int number) {
    for (auto* r : rows())
      if (r->index == number) {
        r->object().get<Button>()->click();
        return;
      }
    FAIL() << "no row for contact " << number;
  }
  Button& button(const std::string& path) {
    Object* o = screen->find(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->get<Button>();
  }
  // Looks below the object at the path, since the field component may sit on a child. Tests also
  // read fields after their panel has closed, for example the name field once a contact is
  // created, so the lookup has to work on hidden panels.
  InputField& input(const std::string& path) {
    Object* o = screen->find(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->get_in_children<InputField>(true);
  }
  // Takes the parents into account: "Screen/creatInfo" counts as shown only while "Screen" is
  // active too. Checks that concern one panel's own switch use active_self() instead.
  bool shown(const std::string& path) const { return screen->find(path)->active_in_scene(); }
  static std::string text_of(Object& o) {
    auto* t = o.get_in_children<Text>();
    return t ? t->text : "<none>";
  }
  // Accepts a null panel and passes the null on, which bubbles() turns into an empty list. A test
  // can therefore ask for the bubbles of a conversation that is not open.
  Object* content(Object* panel) const { return panel ? panel->find("Viewport/Content") : nullptr; }
  // Bubbles of a panel: "out:TEXT", "in:TEXT" or "money:AMOUNT|NAME".
  std::vector<std::string> bubbles(Object* panel) const {
    std::vector<std::string> out;
    Object* c = content(panel);
    if (!c) return out;
    for (auto& b : c->children()) {
      Object* plate = b->find("plate");
      // The transfer bubble is recognised first, by its "money" child. What remains is a text
      // bubble, whose side is the only sign of its direction.
      if (Object* m = b->find_deep("money")) {
        out.push_back("money:" + m->get<Text>()->text + "|" + b->find_deep("name")->get<Text>()->text);
      } else {
        // A plate anchored to the right edge marks an outgoing message. Anything else, including a
        // bubble without a plate, is reported as incoming.
        bool right = plate && plate->rect().anchor_min.x == 1.0f;
        out.push_back(std::string(right ? "out:" : "in:") + text_of(*b));
      }
    }
    return out;
  }
  // Replaces whatever draft is in the field and presses the real button, so the message takes the
  // same path as a user's. Without an open conversation it adds no bubble and the text stays in
  // the field.
  void send(const std::string& text) {
    input("CHATui/input_chatValue").set_text(text);
    button("CHATui/btn_send").click();
  }
};

// With nothing in the store, the screen writes seven contacts and lists them. Each name must match
// in four places: the row's field, the object's name, the label and the store. The double spaces
// in "周  岩" and "高  屹" are part of the name and must survive all four.
TEST_F(ChatTest, FirstStartWritesAndListsThePresets) {
  open();
  const char* names[] = {"TARQ", "程远舟", "苏小禾", "周  岩", "林清源", "白文博", "高  屹"};
  auto r = rows();
  ASSERT_EQ(r.size(), 7u);
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    auto* row = r[static_cast<size_t>(n - 1)];
    std::string id = cat("CN>1711-11-", n);
    EXPECT_EQ(row->index, n);
    EXPECT_EQ(row->chatName, names[n - 1]);
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->object().name, names[n - 1]);
    EXPECT_EQ(row->object().find("Name")->get<Text>()->text, names[n - 1]);
    EXPECT_EQ(row->object().find("ID")->get<Text>()->text, id);
    EXPECT_EQ(store.get_str(cat("CHATNAME", n)), names[n - 1]);
    EXPECT_EQ(store.get_str(cat("CHATPERSONID", n)), id);
  }
  EXPECT_EQ(store.get_int("CHATCOUNT"), 7);
  EXPECT_EQ(chat->chatCount, 7);
  EXPECT_FALSE(chat->btn_edit->object().active_self());
  EXPECT_FALSE(shown("Screen"));
}

// The stored count is the highest number given out, not the number of contacts. Here it is 9,
// number 3 has no name and number 6 has a name too short to list, so seven rows appear while
// chatCount stays 9. Loading must not fill the gap at 3 either.
TEST_F(ChatTest, LaterStartListsStoredContactsAndSkipsGaps) {
  store.set_int("CHATCOUNT", 9);
  for (int n = 1; n <= 9; ++n) {
    if (n == 3) continue;
    store.set_str(cat("CHATNAME", n), cat("联系人", n));
    store.set_str(cat("CHATPERSONID", n), cat("X", n));
  }
  // In UTF-8 this one character takes three bytes, so the check on the name's length has to count
  // characters, not bytes.
  store.set_str("CHATNAME6", "单");  // one character: not listed
  open();
  EXPECT_EQ(row_numbers(), (std::vector<int>{1, 2, 4, 5, 7, 8, 9}));
  EXPECT_EQ(rows()[2]->id, "X4");
  EXPECT_EQ(chat->chatCount, 9);
  EXPECT_FALSE(store.has("CHATNAME3"));
}

// A stored count of 7 with no names means the user deleted everyone. The presets must therefore
// depend on the count and not on whether names are found, or deleted contacts would come back at
// the next start.
TEST_F(ChatTest, EveryContactDeletedGivesAnEmptyListAndNoPresets) {
  store.set_int("CHATCOUNT", 7);
  open();
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(store.has("CHATNAME1"));
  EXPECT_EQ(store.get_int("CHATCOUNT"), 7);
}

// The count is 9 but only contacts 1 to 8 exist, as if 9 had been deleted. The new contact gets 9
// + 1 = 10, number 9 stays empty, and the list holds 8 + 1 = 9 rows with the new one last.
TEST_F(ChatTest, CreateTakesTheNextNumberAndNeverReusesOne) {
  store.set_int("CHATCOUNT", 9);
  for (int n = 1; n <= 8; ++n) {
    store.set_str(cat("CHATNAME", n), cat("联系人", n));
    store.set_str(cat("CHATPERSONID", n), cat("X", n));
  }
  open();
  button("List/btn_creat").click();
  EXPECT_TRUE(shown("Screen/creatInfo"));
  input("Screen/creatInfo/name").set_text("新朋友");
  input("Screen/creatInfo/ID").set_text("CN-10");
  button("Screen/creatInfo/btn_yes").click();
  EXPECT_EQ(store.get_int("CHATCOUNT"), 10);
  EXPECT_EQ(store.get_str("CHATNAME10"), "新朋友");
  EXPECT_EQ(store.get_str("CHATPERSONID10"), "CN-10");
  EXPECT_FALSE(store.has("CHATNAME9"));
  EXPECT_FALSE(shown("Screen"));
  ASSERT_EQ(rows().size(), 9u);
  EXPECT_EQ(rows().back()->index, 10);
  EXPECT_EQ(rows().back()->object().name, "新朋友");
  // the fields keep their texts
  EXPECT_EQ(input("Screen/creatInfo/name").text(), "新朋友");
}

// A refused contact must not use up a number: the count stays 7 and key 8 is never written. The
// panel also stays open, so the user can correct the entry.
TEST_F(ChatTest, CreateWithShortNameOrEmptyIdStoresNothingAndSaysWhy) {
  struct Case {
    const char* name;
    const char* id;
    const char* says;
  } cases[] = {{"甲", "CN-1", Chat::kNameTooShort},
               {"A", "CN-1", Chat::kNameTooShort},
               {"", "CN-1", Chat::kNameTooShort},
               {"新朋友", "", Chat::kIdMissing}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.id);
    button("List/btn_creat").click();
    input("Screen/creatInfo/name").set_text(c.name);
    input("Screen/creatInfo/ID").set_text(c.id);
    // Cleared just before the confirming click, so the comparison below proves that this click
    // raised exactly one alert and that it names the right reason.
    inbox->alerts.clear();
    button("Screen/creatInfo/btn_yes").click();
    EXPECT_EQ(inbox->alerts, std::vector<std::string>{c.says});
    EXPECT_EQ(store.get_int("CHATCOUNT"), 7);
    EXPECT_FALSE(store.has("CHATNAME8"));
    EXPECT_TRUE(shown("Screen/creatInfo"));
    EXPECT_EQ(rows().size(), 7u);
  }
}

// Each round has to choose its contact again, because a deletion closes the open conversation. The
// count is still 7 once the list is empty, so the next contact becomes number 8 and must be listed
// although no other row is left.
TEST_F(ChatTest, DeletingEveryContactThenCreatingListsTheNewOne) {
  open();
  for (int n = 1; n <= 7; ++n) {
    choose(n);
    button("CHATui/actions/btn_delete").click();
    EXPECT_TRUE(shown("Screen/Delete alert"));
    button("Screen/Delete alert/Yes").click();
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(store.get_int("CHATCOUNT"), 7);
  button("List/btn_creat").click();
  input("Screen/creatInfo/name").set_text("新朋友");
  input("Screen/creatInfo/ID").set_text("CN-8");
  button("Screen/creatInfo/btn_yes").click();
  EXPECT_EQ(row_numbers(), (std::vector<int>{8}));
}

// Deleting the open contact closes its conversation: nothing more reaches a contact that is gone.
TEST_F(ChatTest, DeletingTheOpenContactHidesItsRowAndClosesTheConversation) {
  open();
  choose(3);
  send("你好");
  // Kept so the panel can be examined after the deletion. The panel is hidden then, not destroyed,
  // and its bubbles can still be read to prove that a later send did not reach it.
  Object* panel = chat->currentChatUI;
  // the delete alert's No only closes
  button("CHATui/actions/btn_delete").click();
  button("Screen/Delete alert/No").click();
  EXPECT_FALSE(shown("Screen"));
  EXPECT_EQ(chat->currentChatUI, panel);
  button("CHATui/actions/btn_delete").click();
  button("Screen/Delete alert/Yes").click();
  EXPECT_FALSE(store.has("CHATNAME3"));
  EXPECT_FALSE(store.has("CHATPERSONID3"));
  EXPECT_EQ(store.get_int("CHATCOUNT"), 7);
  EXPECT_EQ(row_numbers(), (std::vector<int>{1, 2, 4, 5, 6, 7}));
  EXPECT_FALSE(shown("Screen"));
  EXPECT_EQ(chat->currentChatUI, nullptr);
  EXPECT_EQ(chat->currentChatID, 0);
  EXPECT_FALSE(panel->active_self());
  EXPECT_EQ(chat->text_currentChat->text, "");
  EXPECT_FALSE(chat->btn_edit->object().active_in_scene());
  // a send now says why it cannot, and adds nothing anywhere
  input("CHATui/input_chatValue").set_text("还在吗");
  chat->btn_send->click();
  EXPECT_EQ(bubbles(panel), (std::vector<std::string>{"out:你好"}));
  ASSERT_FALSE(inbox->alerts.empty());
  EXPECT_EQ(inbox->alerts.back(), Chat::kChooseToSend);
}

// With no contact chosen, the buttons that act on one say why in the banner.
TEST_F(ChatTest, ButtonsThatNeedAContactSayWhyWithoutOne) {
  open();
  struct Case {
    const char* button;
    const char* says;
  };
  const Case cases[] = {{"CHATui/btn_send", Chat::kChooseToSend},
                        {"CHATui/actions/btn_delete", Chat::kChooseToDelete},
                        {"CHATui/actions/btn_money", Chat::kChooseFirst},
                        {"CHATui/actions/btn_position", Chat::kChooseFirst}};
  for (const Case& c : cases) {
    inbox->alerts.clear();
    button(c.button).click();
    ASSERT_EQ(inbox->alerts.size(), 1u) << c.button;
    EXPECT_EQ(inbox->alerts[0], c.says) << c.button;
    EXPECT_FALSE(shown("Screen")) << c.button;
  }
  // creating a contact needs none
  inbox->alerts.clear();
  button("List/btn_creat").click();
  EXPECT_TRUE(shown("Screen"));
  EXPECT_TRUE(inbox->alerts.empty());
}

// Conversation panels are found by contact name, not by number. Contacts 1 and 3 are both called
// "TARQ", so choosing 1, 2 and 3 creates two panels, and the third choice shows the first panel
// again while currentChatID becomes 3.
TEST_F(ChatTest, ChoosingAContactOpensOnePanelPerName) {
  store.set_int("CHATCOUNT", 3);
  store.set_str("CHATNAME1", "TARQ");
  store.set_str("CHATNAME2", "程远舟");
  store.set_str("CHATNAME3", "TARQ");  // same name as contact 1
  open();
  choose(1);
  ASSERT_EQ(chat->chatList.size(), 1u);
  Object* first = chat->currentChatUI;
  EXPECT_EQ(first->name, "TARQ");
  EXPECT_EQ(chat->currentChatID, 1);
  EXPECT_TRUE(first->active_in_scene());
  Vec3 mark = chat->chatUIParent->find("chatPanel")->position();
  EXPECT_NEAR(first->position().x, mark.x, 0.01f);
  EXPECT_NEAR(first->position().y, mark.y, 0.01f);
  EXPECT_EQ(chat->text_currentChat->text, "TARQ");
  EXPECT_NEAR(chat->text_currentChat->object().size().x, chat->text_currentChat->preferred_width(), 0.01f);
  EXPECT_TRUE(chat->btn_edit->object().active_in_scene());

  choose(2);
  EXPECT_EQ(chat->chatList.size(), 2u);
  EXPECT_FALSE(first->active_self());
  choose(3);
  EXPECT_EQ(chat->chatList.size(), 2u);
  EXPECT_EQ(chat->currentChatUI, first);
  EXPECT_EQ(chat->currentChatID, 3);
  EXPECT_FALSE(chat->chatList[1]->active_self());
}

TEST_F(ChatTest, EditPanelShowsTheOpenContact) {
  open();
  choose(2);
  chat->btn_edit->click();
  EXPECT_TRUE(shown("Screen/editInfo"));
  EXPECT_EQ(input("Screen/editInfo/name").text(), "程远舟");
  EXPECT_EQ(input("Screen/editInfo/ID").text(), "CN>1711-11-2");
  button("Screen/editInfo/btn_no").click();
  EXPECT_FALSE(shown("Screen"));
}

// Confirming an edit updates the store, the row and the title, but not the name of the open panel.
// Because panels are looked up by name when a contact is chosen, the next choice finds none called
// "程  远" and creates an empty one, and the old message stays in the old panel.
TEST_F(ChatTest, RenamingLeavesBubblesInTheOldPanel) {
  open();
  choose(2);
  send("旧消息");
  Object* old = chat->currentChatUI;
  chat->btn_edit->click();
  input("Screen/editInfo/name").set_text("程  远");
  input("Screen/editInfo/ID").set_text("CN-2b");
  button("Screen/editInfo/btn_yes").click();
  EXPECT_FALSE(shown("Screen"));
  EXPECT_EQ(store.get_str("CHATNAME2"), "程  远");
  EXPECT_EQ(store.get_str("CHATPERSONID2"), "CN-2b");
  ContactRow* row = rows()[1];
  EXPECT_EQ(row->object().name, "程  远");
  EXPECT_EQ(row->chatName, "程  远");
  EXPECT_EQ(row->id, "CN-2b");
  EXPECT_EQ(row->object().find("ID")->get<Text>()->text, "CN-2b");
  EXPECT_EQ(chat->text_currentChat->text, "程  远");
  EXPECT_EQ(old->name, "程远舟");
  EXPECT_EQ(chat->currentChatUI, old);

  choose(2);
  EXPECT_NE(chat->currentChatUI, old);
  EXPECT_EQ(chat->currentChatUI->name, "程  远");
  EXPECT_TRUE(bubbles(chat->currentChatUI).empty());
  EXPECT_EQ(bubbles(old), (std::vector<std::string>{"out:旧消息"}));
}

// A refused name or ID says why and keeps the panel open with what was typed.
TEST_F(ChatTest, EditWithShortFieldsStoresNothingAndSaysWhy) {
  open();
  choose(2);
  chat->btn_edit->click();
  input("Screen/editInfo/name").set_text("程");
  button("Screen/editInfo/btn_yes").click();
  EXPECT_TRUE(shown("Screen"));
  EXPECT_EQ(input("Screen/editInfo/name").text(), "程");
  EXPECT_EQ(store.get_str("CHATNAME2"), "程远舟");
  ASSERT_FALSE(inbox->alerts.empty());
  EXPECT_EQ(inbox->alerts.back(), Chat::kNameTooShort);
  // The name is made valid again so that the one-character ID is the only reason left to refuse.
  input("Screen/editInfo/name").set_text("程远舟");
  input("Screen/editInfo/ID").set_text("C");
  button("Screen/editInfo/btn_yes").click();
  EXPECT_EQ(inbox->alerts.back(), Chat::kIdTooShort);
  EXPECT_EQ(store.get_str("CHATPERSONID2"), "CN>1711-11-2");
  button("Screen/editInfo/btn_no").click();
  EXPECT_FALSE(shown("Screen"));
}

// Checks the word that selects each panel. Without a conversation "delete" opens nothing, while
// "crent" works because creating a contact needs none. The words are matched exactly, including
// case, so "Money" selects no panel.
TEST_F(ChatTest, OverlayPanelsNeedAnOpenConversationExceptCreate) {
  open();
  chat->ShowOverlayPanel("delete");
  EXPECT_FALSE(shown("Screen"));
  chat->ShowOverlayPanel("crent");
  EXPECT_TRUE(shown("Screen/creatInfo"));
  button("Screen").click();  // the backdrop
  EXPECT_FALSE(shown("Screen"));
  choose(1);
  struct Case {
    const char* word;
    const char* panel;
  } cases[] = {{"money", "money"}, {"delete", "Delete alert"}, {"crent", "creatInfo"},
               {"position", "position"}, {"editUI", "editInfo"}};
  const char* all[] = {"money", "Delete alert", "creatInfo", "position", "editInfo"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    chat->ShowOverlayPanel(c.word);
    EXPECT_TRUE(shown("Screen"));
    // The std::string on the right makes this a comparison of text rather than of pointers. Every
    // panel is checked for every word, so one left open by the preceding word would be caught.
    for (const char* p : all) EXPECT_EQ(screen->find(std::string("Screen/") + p)->active_self(), p == std::string(c.panel)) << p;
  }
  chat->ShowOverlayPanel("Money");  // not a word: every panel hidden
  for (const char* p : all) EXPECT_FALSE(screen->find(std::string("Screen/") + p)->active_self()) << p;
}

TEST_F(ChatTest, SendingAddsAnOutgoingBubbleAndClearsTheInput) {
  open();
  choose(1);
  send("");
  EXPECT_EQ(bubbles(chat->currentChatUI), (std::vector<std::string>{"out:"}));
  EXPECT_EQ(input("CHATui/input_chatValue").text(), "");
  // Replies come within three seconds, so four seconds without a new bubble shows that an empty
  // message gets no answer.
  run(4.0f);
  EXPECT_EQ(bubbles(chat->currentChatUI), (std::vector<std::string>{"out:"}));
}

TEST_F(ChatTest, LocationTextGetsTheAutomaticReplyWithinHalfToThreeSeconds) {
  open();
  choose(1);
  // The trigger phrase stands in the middle of the text, so it must be found anywhere in a message
  // and not only at its start.
  send("我在这里 发送位置信息：南门");
  // Stops just short of the shortest delay of 0.5 s. The next run brings the total to 0.45 + 2.6 =
  // 3.05 s, just past the longest delay of 3 s. The last run shows that the reply does not set off
  // another one.
  run(0.45f);
  EXPECT_EQ(bubbles(chat->currentChatUI).size(), 1u);
  run(2.6f);
  EXPECT_EQ(bubbles(chat->currentChatUI),
            (std::vector<std::string>{"out:我在这里 发送位置信息：南门", "in:收到位置信息"}));
  run(4.0f);
  EXPECT_EQ(bubbles(chat->currentChatUI).size(), 2u);
}

// A waiting reply is not tied to the conversation that caused it. It goes to the one open when the
// delay ends, so contact 2 receives the answer to a message sent to contact 1.
TEST_F(ChatTest, PendingReplyLandsInTheConversationOpenWhenItArrives) {
  open();
  choose(1);
  Object* first = chat->currentChatUI;
  send("发送位置信息：");
  choose(2);
  run(3.1f);
  EXPECT_EQ(bubbles(first), (std::vector<std::string>{"out:发送位置信息："}));
  EXPECT_EQ(bubbles(chat->currentChatUI), (std::vector<std::string>{"in:收到位置信息"}));
}

TEST_F(ChatTest, SendReplyAndTransferDoNothingWithoutAConversation) {
  open();
  send("你好");
  EXPECT_EQ(input("CHATui/input_chatValue").text(), "你好");
  chat->Reply();
  chat->Money();
  EXPECT_FALSE(shown("Screen"));
  // Runs past the longest reply delay, so a reply wrongly started above would have shown up by
  // now.
  run(3.1f);
  EXPECT_TRUE(chat->chatList.empty());
}

TEST_F(ChatTest, LocationPanelSendsTheThreeLineMessage) {
  open();
  choose(1);
  // An unfinished draft is lost when a location is sent: the bubble holds only the location text
  // and the message field ends up empty. Of the two coordinates, only InputX is cleared.
  input("CHATui/input_chatValue").set_text("草稿");
  button("CHATui/actions/btn_position").click();
  EXPECT_TRUE(shown("Screen/position"));
  input("Screen/position/InputX").set_text("116.4");
  input("Screen/position/InputY").set_text("39.9");
  button("Screen/position/btn_send").click();
  EXPECT_EQ(bubbles(chat->currentChatUI),
            (std::vector<std::string>{"out:发送位置信息：\n116.4：经度\n39.9：纬度"}));
  EXPECT_FALSE(shown("Screen"));
  EXPECT_EQ(input("CHATui/input_chatValue").text(), "");
  EXPECT_EQ(input("Screen/position/InputX").text(), "");
  EXPECT_EQ(input("Screen/position/InputY").text(), "39.9");
  run(3.1f);
  EXPECT_EQ(bubbles(chat->currentChatUI).back(), "in:收到位置信息");
}

// Each coordinate stays on one line with its label, however long the value: the bubble is as
// wide as its widest line, so no value is broken away from its label.
TEST_F(ChatTest, LocationBubbleKeepsEachValueWithItsLabel) {
  open();
  choose(1);
  button("CHATui/actions/btn_position").click();
  input("Screen/position/InputX").set_text("116.397428123");
  input("Screen/position/InputY").set_text("39.909230456");
  button("Screen/position/btn_send").click();
  Object* c = content(chat->currentChatUI);
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(c->children().empty());
  Text* t = c->children().back()->get_in_children<Text>();
  ASSERT_NE(t, nullptr);
  float one_block = t->preferred_size(0).y;  // the three lines, unbroken
  EXPECT_GT(one_block, 0.0f);
  // Measures the text again at the bubble's real width. If a coordinate wrapped there, the text
  // would need at least a fourth line and be taller than the unbroken three.
  EXPECT_FLOAT_EQ(t->preferred_size(t->object().size().x).y, one_block);
}

TEST_F(ChatTest, LocationWithAnEmptyCoordinateIsIgnored) {
  open();
  choose(1);
  button("CHATui/actions/btn_position").click();
  input("Screen/position/InputX").set_text("116.4");
  button("Screen/position/btn_send").click();
  EXPECT_TRUE(bubbles(chat->currentChatUI).empty());
  EXPECT_TRUE(shown("Screen/position"));
  EXPECT_EQ(input("Screen/position/InputX").text(), "116.4");
}

// An amount is read as a whole number, with spaces around it, a plus sign and leading zeros
// allowed, and must be above zero. "99999999999" is refused because it does not fit a 32-bit
// integer. The bubble repeats the text as typed, so "0050" is not shortened to 50, and the stored
// balance stays as it was.
TEST_F(ChatTest, OnlyAWholeAmountAboveZeroMakesATransfer) {
  store.set_int("USERMONEY", 9999);
  open();
  choose(1);
  struct Case {
    const char* amount;
    bool sent;
  } cases[] = {{"-5", false}, {"0", false}, {"abc", false}, {"", false}, {"1.5", false},
               {"99999999999", false}, {"0050", true}, {" +7 ", true}};
  size_t made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    button("CHATui/actions/btn_money").click();
    EXPECT_TRUE(shown("Screen/money"));
    input("Screen/money/amount").set_text(c.amount);
    // The summary is compared before any button is pressed, so it must follow the amount field as
    // it changes, even for text that will be refused.
    EXPECT_EQ(screen->find("Screen/money/value")->get<Text>()->text,
              std::string("转入用户名：TARQ\n转入金额：") + c.amount + "\n积分余额：9999");
    button("Screen/money/btn_yes").click();
    auto b = bubbles(chat->currentChatUI);
    if (c.sent) {
      ++made;
      ASSERT_EQ(b.size(), made);
      EXPECT_EQ(b.back(), std::string("money:") + c.amount + "|转账给TARQ");
      EXPECT_FALSE(shown("Screen"));
      EXPECT_EQ(input("Screen/money/amount").text(), "0");
    } else {
      EXPECT_EQ(b.size(), made);
      EXPECT_TRUE(shown("Screen/money"));
      button("Screen/money/btn_no").click();
    }
  }
  EXPECT_EQ(store.get_int("USERMONEY"), 9999);
  run(3.1f);
  EXPECT_EQ(bubbles(chat->currentChatUI).size(), 2u);  // no reply to a transfer
}

TEST_F(ChatTest, ReplyPanelFoldsOutAndASecondClickMidwayFoldsItIn) {
  open();
  Object& panel = *screen->find("CHATui/auto chat");
  Object& toggle = *screen->find("CHATui/Button_autochatUI");
  EXPECT_FLOAT_EQ(panel.local_scale().y, 0.0f);
  toggle.get<Button>()->click();
  run(0.6f);
  EXPECT_NEAR(panel.local_scale().y, 1.0f, 1e-4f);
  EXPECT_NEAR(toggle.euler().z, 180.0f, 0.01f);
  toggle.get<Button>()->click();
  run(0.6f);
  EXPECT_NEAR(panel.local_scale().y, 0.0f, 1e-4f);
  // open again, and click while it still turns
  toggle.get<Button>()->click();
  // Clicks again after 0.1 s, while the panel is still moving. The second click must reverse the
  // movement and end fully folded, with the button back at its starting angle rather than stopped
  // partway.
  run(0.1f);
  toggle.get<Button>()->click();
  run(0.6f);
  EXPECT_NEAR(panel.local_scale().y, 0.0f, 1e-4f);
  float z = toggle.euler().z;
  // An angle of zero can come back from just below 360 after rounding, so both ends of the circle
  // are accepted.
  EXPECT_TRUE(z < 0.01f || z > 359.99f) << z;
}

TEST_F(ChatTest, TypedReplyArrivesAsAnIncomingBubble) {
  open();
  choose(4);
  Object& panel = *screen->find("CHATui/auto chat");
  button("CHATui/Button_autochatUI").click();
  run(0.6f);
  input("CHATui/auto chat/input_reply").set_text("收到，马上到");
  button("CHATui/auto chat/btn_reply").click();
  // No frame has run since the click, so sending a reply must fold the panel at once instead of
  // over time.
  EXPECT_FLOAT_EQ(panel.local_scale().y, 0.0f);
  EXPECT_EQ(input("CHATui/auto chat/input_reply").text(), "");
  // The typed reply has the same delay as the automatic one: nothing after 0.4 s, and present
  // after 0.4 + 2.7 = 3.1 s.
  run(0.4f);
  EXPECT_TRUE(bubbles(chat->currentChatUI).empty());
  run(2.7f);
  EXPECT_EQ(bubbles(chat->currentChatUI), (std::vector<std::string>{"in:收到，马上到"}));
  float z = screen->find("CHATui/Button_autochatUI")->euler().z;
  EXPECT_TRUE(z < 0.01f || z > 359.99f) << z;
}

TEST_F(ChatTest, BubblesGrowWithTheirTextAndTheViewFollowsTheEnd) {
  open();
  choose(1);
  send("短");
  send("这是一条很长的消息，它会在气泡里折成好几行，所以气泡应该比一行的消息高得多，"
       "这样才能把全部文字都显示出来而不被截断。");
  send("第一行\n第二行\n第三行");
  Object* c = content(chat->currentChatUI);
  ASSERT_EQ(c->child_count(), 3u);
  float h0 = c->child(0)->size().y, h1 = c->child(1)->size().y, h2 = c->child(2)->size().y;
  EXPECT_GT(h1, h0 * 1.8f);
  EXPECT_GT(h2, h0 * 2.0f);
  // a short bubble is narrower than a long one, which stops at the template's width
  float w0 = c->child(0)->find("plate")->size().x, w1 = c->child(1)->find("plate")->size().x;
  EXPECT_LT(w0, w1);
  EXPECT_LE(w1, chat->text_chatValue->find("plate")->size().x + 0.01f);
  for (int i = 0; i < 30; ++i) send("消息 " + std::to_string(i));
  run(0.2f);
  auto* sv = chat->currentChatUI->get<ScrollView>();
  auto* bar = chat->currentChatUI->find("Scrollbar Vertical")->get<Scrollbar>();
  // Zero is the bottom of the conversation and 1 the top. The view and the scroll bar must agree
  // that the last of the 33 bubbles is the place shown.
  EXPECT_NEAR(sv->vertical_normalized(), 0.0f, 1e-3f);
  EXPECT_NEAR(bar->value(), 0.0f, 1e-3f);
}

TEST_F(ChatTest, DeletingTheLastContactNeverReusesItsNumber) {
  store.set_int("CHATCOUNT", 9);
  for (int n = 1; n <= 9; ++n) {
    store.set_str(cat("CHATNAME", n), cat("联系人", n));
    store.set_str(cat("CHATPERSONID", n), cat("X", n));
  }
  open();
  choose(9);
  button("CHATui/actions/btn_delete").click();
  button("Screen/Delete alert/Yes").click();
  EXPECT_FALSE(store.has("CHATNAME9"));
  EXPECT_EQ(store.get_int("CHATCOUNT"), 9);
  button("List/btn_creat").click();
  input("Screen/creatInfo/name").set_text("新朋友");
  input("Screen/creatInfo/ID").set_text("CN-10");
  button("Screen/creatInfo/btn_yes").click();
  EXPECT_EQ(row_numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
  EXPECT_FALSE(store.has("CHATNAME9"));
  EXPECT_EQ(store.get_str("CHATNAME10"), "新朋友");
  open();
  EXPECT_EQ(row_numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
}

TEST_F(ChatTest, ALongConversationShowsItsLastBubbleAfterLayout) {
  open();
  choose(1);
  Object* viewport = chat->currentChatUI->find("Viewport");
  // Corner 0 is a lower corner and corner 1 the upper one on the same side, so these two are
  // enough to compare heights. One unit of slack absorbs rounding in the layout.
  auto last_visible = [&] {
    Object* c = content(chat->currentChatUI);
    Vec3 v[4], b[4];
    viewport->world_corners(v);
    c->child(c->child_count() - 1)->world_corners(b);
    // the last bubble lies inside the viewport, at its foot
    return b[0].y >= v[0].y - 1.0f && b[1].y <= v[1].y + 1.0f;
  };
  for (int i = 0; i < 40; ++i) send("消息 " + std::to_string(i));
  run(1.2f);
  EXPECT_TRUE(last_visible());
  chat->currentChatUI->get<ScrollView>()->set_vertical_normalized(1.0f);
  run(0.1f);
  // Proves that last_visible() can fail. Without this, the final check could pass even if the view
  // never moved.
  ASSERT_FALSE(last_visible()) << "at the top the end is out of view";
  // a reply that arrives later is brought into view as well
  send("发送位置信息：北门");
  run(3.0f);
  ASSERT_EQ(bubbles(chat->currentChatUI).back(), "in:收到位置信息");
  run(1.2f);
  EXPECT_TRUE(last_visible());
}

// The lowest and highest world y of an object's rect.
std::pair<float, float> y_span(const Object& o) {
  Vec3 c[4];
  o.world_corners(c);
  float lo = c[0].y, hi = c[0].y;
  // Compares all four corners, so the result does not depend on their order.
  for (auto& k : c) {
    lo = std::min(lo, k.y);
    hi = std::max(hi, k.y);
  }
  return {lo, hi};
}

TEST_F(ChatTest, TheNewestBubbleStaysAboveTheReplyDrawer) {
  open();
  choose(3);
  for (int i = 0; i < 30; ++i) send("消息 " + std::to_string(i));
  run(1.2f);
  Object& drawer = *screen->find("CHATui/auto chat");
  // Finds the highest edge that could cover the end of the conversation and requires the newest
  // bubble to start above it. The drawer counts only while it is unfolded; otherwise the message
  // field sets the limit. The viewport's lower edge is checked too, since a bubble below it would
  // be cut off.
  auto newest_clear = [&] {
    Object* c = content(chat->currentChatUI);
    float bubble_lo = y_span(*c->child(c->child_count() - 1)).first;
    float over = y_span(*screen->find("CHATui/input_chatValue")).second;
    if (drawer.local_scale().y > 0.0f) over = std::max(over, y_span(drawer).second);
    // the bubble is in the viewport and above the field and the drawer
    float view_lo = y_span(*chat->currentChatUI->find("Viewport")).first;
    return bubble_lo >= over - 0.5f && bubble_lo >= view_lo - 0.5f;
  };
  EXPECT_TRUE(newest_clear());
  button("CHATui/Button_autochatUI").click();
  run(0.6f);
  ASSERT_NEAR(drawer.local_scale().y, 1.0f, 1e-4f);
  EXPECT_TRUE(newest_clear()) << "the drawer covers the newest bubble";
  EXPECT_GE(y_span(*chat->currentChatUI->find("Scrollbar Vertical")).first, y_span(drawer).second - 0.5f)
      << "the scroll bar runs under the drawer";
  // scrolled up, a reply sent from the drawer brings the view down to it
  chat->currentChatUI->get<ScrollView>()->set_vertical_normalized(0.6f);
  input("CHATui/auto chat/input_reply").set_text("代回复");
  button("CHATui/auto chat/btn_reply").click();
  run(3.1f);
  ASSERT_EQ(bubbles(chat->currentChatUI).back(), "in:代回复");
  EXPECT_TRUE(newest_clear());
  // the drawer out again while the reply is the newest, and in again: still in view
  button("CHATui/Button_autochatUI").click();
  run(0.6f);
  EXPECT_TRUE(newest_clear());
  button("CHATui/Button_autochatUI").click();
  run(0.6f);
  EXPECT_TRUE(newest_clear());
  EXPECT_NEAR(y_span(*chat->currentChatUI->find("Viewport")).first, y_span(*chat->currentChatUI).first, 0.5f)
      << "the view reaches down again once the drawer is in";
}

// The field grows upwards with its text up to kFieldMaxLines and then scrolls. For each case the
// test works out where every line stands and requires it to be wholly inside or wholly outside the
// field, with the caret's line among those inside.
TEST_F(ChatTest, MessageFieldShowsEveryLineWholeAndTheCaretLine) {
  open();
  choose(1);
  InputField& f = input("CHATui/input_chatValue");
  Object& field = f.object();
  Text& t = *f.text_component;
  const float bottom = y_span(field).first;
  struct Case {
    const char* text;
    int caret_line;  // -1: the caret at the end
  };
  const Case cases[] = {{"一行", -1},     {"一\n二", -1},      {"一\n二\n三", -1},
                        {"一\n二\n三\n四", -1}, {"一\n二\n三\n四\n五\n六", -1}, {"一\n二\n三\n四\n五\n六", 0},
                        {"一\n二\n三\n四\n五\n六", 2}};
  for (const Case& c : cases) {
    f.set_text(c.text);
    int lines = 1;
    for (const char* p = c.text; *p; ++p) lines += *p == '\n';
    if (c.caret_line >= 0) {
      // the caret after the first character of that line (one CJK character and a break per line)
      f.set_caret(c.caret_line * 2 + 1);
    }
    int caret_line = c.caret_line >= 0 ? c.caret_line : lines - 1;
    run(2 * kDt);
    auto [flo, fhi] = y_span(field);
    EXPECT_NEAR(flo, bottom, 0.5f) << c.text << ": the field grows upwards";
    // the lines' area: the field less the text's inset above and below
    const float inset = 4;
    const float area_lo = flo + inset, area_hi = fhi - inset;
    // the lines stand as one block around the middle of the text's rect
    auto [tlo, thi_rect] = y_span(t.object());
    float block = t.preferred_height(), line_h = block / static_cast<float>(lines);
    // The block is centred on the text's rect and may be taller than it. With a rect from 0 to 40
    // and a block of 60, the top is 20 + 30 = 50, ten units above the rect.
    float thi = (tlo + thi_rect) / 2 + block / 2;
    int whole = 0;
    bool caret_shown = false;
    for (int i = 0; i < lines; ++i) {
      float top = thi - i * line_h, low = top - line_h;
      bool inside = top <= area_hi + 0.5f && low >= area_lo - 0.5f;
      bool outside = low >= area_hi - 0.5f || top <= area_lo + 0.5f;
      EXPECT_TRUE(inside || outside) << c.text << ": line " << i << " is cut at the field's edge";
      whole += inside;
      if (i == caret_line) caret_shown = inside;
    }
    // Counts the whole lines, so showing too few is caught as well as cutting one. Up to the limit
    // every line must be visible; beyond it, exactly the limit.
    EXPECT_EQ(whole, std::min(lines, Chat::kFieldMaxLines)) << c.text;
    EXPECT_TRUE(caret_shown) << c.text << ": the caret's line is out of view";
    // the reply drawer stands on the field, clear of it
    EXPECT_GE(y_span(*screen->find("CHATui/auto chat")).first, fhi) << c.text;
  }
  f.set_text("");
  run(2 * kDt);
  // Emptying the field must bring it back to its one-line height of 70, so the growth from six
  // lines leaves nothing behind.
  EXPECT_NEAR(y_span(field).second - y_span(field).first, 70.0f, 0.5f);
}

// Checks the text functions directly, without a screen. The full-width colon belongs to the
// trigger: the same phrase without it gets no reply. The transfer summary shows the amount as
// typed, so "0050" keeps its zeros.
TEST(ChatTexts, MessagesAndReplies) {
  EXPECT_EQ(Chat::location_message("116.4", "39.9"), "发送位置信息：\n116.4：经度\n39.9：纬度");
  EXPECT_EQ(Chat::ReplyTo("发送位置信息："), std::optional<std::string>("收到位置信息"));
  EXPECT_EQ(Chat::ReplyTo("发送位置信息"), std::nullopt);
  EXPECT_EQ(Chat::ReplyTo(""), std::nullopt);
  EXPECT_EQ(Chat::transfer_summary("TARQ", "0050", 0), "转入用户名：TARQ\n转入金额：0050\n积分余额：0");
}

}  // namespace
}  // namespace qz
