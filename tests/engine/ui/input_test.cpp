// Keys through the scene, and editing in the input field: caret, selection, clipboard, limit,
// the input method's composition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/scene.hpp"
#include "engine/frame/frame_builder.hpp"
#include "engine/platform/clipboard.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

constexpr float kDt = 1.0f / 60.0f;

KeyEvent K(Key k, bool shift = false, bool ctrl = false) { return KeyEvent{k, shift, ctrl}; }

// Records the keys it is offered and takes those it is told to.
class KeyTaker : public Component {
  QZ_COMPONENT(KeyTaker)
 public:
  std::string name;
  std::vector<Key> takes;
  std::vector<std::string>* log = nullptr;
  bool on_key(const KeyEvent& e) override {
    if (log) log->push_back(name + ":" + key_name(e));
    return std::find(takes.begin(), takes.end(), e.key) != takes.end();
  }
};

class InputFixture : public ::testing::Test {
 protected:
  MemoryClipboard clip;
  Scene scene{[this] {
    Services s;
    s.clipboard = &clip;
    return s;
  }()};

  Object& ui(const std::string& name, Vec2 size, Vec2 pos = {0, 0}, Object* parent = nullptr) {
    Object& o = (parent ? *parent : scene.canvas()).add_child(name);
    o.rect().size_delta = size;
    o.set_anchored_position(pos);
    return o;
  }
  // A field as the HUD kit builds it: a plate, a text child and a placeholder child.
  InputField& field(const std::string& name, Vec2 pos, Object* parent = nullptr, Vec2 size = {600, 60}) {
    Object& o = ui(name, size, pos, parent);
    o.add<Image>();
    Object& t = ui("Text", size - Vec2(20, 8), {0, 0}, &o);
    Object& p = ui("Placeholder", size - Vec2(20, 8), {0, 0}, &o);
    auto& f = o.add<InputField>();
    f.text_component = &t.add<Text>();
    f.text_component->font_size = 30;
    f.placeholder = &p.add<Text>();
    f.placeholder->text = "请输入";
    return f;
  }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) scene.step(kDt);
  }
  void keys(std::initializer_list<KeyEvent> ks) {
    for (auto& k : ks) scene.push_key(k);
    frames();
  }
  void pointer(PointerEvent::Kind k, Vec2 at) {  // canvas = screen here, bottom-left origin
    scene.push_pointer(PointerEvent{k, 0, at.x, Scene::kCanvasH - at.y});
    frames();
  }
  void tap(Vec2 at) {
    pointer(PointerEvent::Kind::Down, at);
    pointer(PointerEvent::Kind::Up, at);
  }
  // The canvas point of a caret stop: the left edge of glyph k of the view (k = count: the end).
  Vec2 point_of_stop(InputField& f, size_t k) {
    auto v = f.view();
    const Object& t = f.text_component->object();
    Vec3 c[4];
    t.world_corners(c);
    float left = std::min(c[0].x, c[2].x), topy = std::max(c[0].y, c[2].y);
    float x = k < v.text.glyphs.size() ? v.text.glyphs[k].x : v.caret.x + v.caret.w * 0.5f;
    return {left + x + 0.5f, topy - v.box.y * 0.5f};
  }
};

// ---- key names ----

TEST(KeyNames, ScriptNamesRoundTripAndUnknownNamesAreRefused) {
  for (const char* n :
       {"esc",        "enter",     "tab",    "shift+tab", "backspace", "delete",     "left",
        "right",      "home",      "end",    "page-up",   "page-down", "0",          "9",
        "ctrl+a",     "ctrl+c",    "ctrl+v", "ctrl+x",    "ctrl+q",    "shift+left", "shift+right",
        "shift+home", "shift+end", "up",     "down"}) {
    SCOPED_TRACE(n);
    auto k = parse_key_name(n);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(key_name(*k), n);
  }
  EXPECT_EQ(parse_key_name("ctrl+shift+left"), (KeyEvent{Key::Left, true, true}));
  EXPECT_EQ(parse_key_name("7"), (KeyEvent{Key::Digit7}));
  for (const char* bad : {"", "ctrl+", "escape", "10", "ctrl+ctrl+a", "F1", "Tab", "shift"})
    EXPECT_FALSE(parse_key_name(bad).has_value()) << bad;
}

// ---- delivery ----

TEST_F(InputFixture, KeysGoToTheFocusedFieldThenTopmostComponentsFirst) {
  std::vector<std::string> log;
  Object& under = ui("under", {100, 100});
  auto& a = under.add<KeyTaker>();
  a.name = "under";
  a.log = &log;
  a.takes = {Key::Escape, Key::Digit1};
  Object& over = ui("over", {100, 100});
  auto& b = over.add<KeyTaker>();
  b.name = "over";
  b.log = &log;
  b.takes = {Key::Digit1};
  Object& off = ui("off", {100, 100});
  auto& c = off.add<KeyTaker>();
  c.name = "off";
  c.log = &log;
  InputField& f = field("f", {0, 300});
  scene.load();

  // nothing focused: the topmost (drawn last) is asked first, and taking a key ends its way
  off.set_active(false);
  keys({K(Key::Digit1), K(Key::Escape), K(Key::PageDown)});
  EXPECT_EQ(log, (std::vector<std::string>{"over:1", "over:esc", "under:esc", "over:page-down",
                                           "under:page-down"}));
  log.clear();
  b.set_enabled(false);
  keys({K(Key::Digit1)});
  EXPECT_EQ(log, (std::vector<std::string>{"under:1"}));
  b.set_enabled(true);

  // a focused field takes editing keys and what types; the rest goes on
  log.clear();
  f.focus();
  scene.push_text("abc");
  keys({K(Key::Left), K(Key::Backspace), K(Key::Digit1), K(Key::A, false, true), K(Key::Q, false, true),
        K(Key::PageUp), K(Key::Escape)});
  EXPECT_EQ(f.text(), "ac");
  EXPECT_EQ(log, (std::vector<std::string>{"over:ctrl+q", "under:ctrl+q", "over:page-up", "under:page-up"}));
  EXPECT_FALSE(f.focused());  // Esc ended the edit and went no further
  log.clear();
  keys({K(Key::Escape)});  // the next Esc is the screens' again
  EXPECT_EQ(log, (std::vector<std::string>{"over:esc", "under:esc"}));
}

TEST_F(InputFixture, TypedTextAndKeysKeepTheirOrder) {
  InputField& f = field("f", {0, 0});
  scene.load();
  f.focus();
  scene.push_text("ab");
  scene.push_key(K(Key::Left));
  scene.push_text("c");
  scene.push_key(K(Key::Home));
  scene.push_text("穹");
  frames();
  EXPECT_EQ(f.text(), "穹acb");
  EXPECT_EQ(f.caret(), 1);
}

TEST_F(InputFixture, TabMovesBetweenTheFieldsOfOnePanelInDrawOrder) {
  Object& form = ui("form", {800, 600});
  InputField& a = field("a", {0, 200}, &form);
  InputField& b = field("b", {0, 100}, &form);
  InputField& hidden = field("hidden", {0, 0}, &form);
  InputField& locked = field("locked", {0, -50}, &form);
  InputField& folded = field("folded", {0, -100}, &form);
  InputField& c = field("c", {0, -200}, &form);
  hidden.object().set_active(false);
  locked.interactable = false;
  folded.object().set_local_scale({1, 0, 1});
  // a dialog on its own plate: its one field keeps Tab to itself
  Object& dialog = ui("dialog", {400, 200}, {500, 0});
  dialog.add<Image>();
  InputField& d = field("d", {0, 0}, &dialog, {300, 60});
  scene.load();

  keys({K(Key::Tab)});  // nothing focused: the first field around the topmost one
  EXPECT_TRUE(d.focused());
  keys({K(Key::Tab)});
  EXPECT_TRUE(d.focused());

  a.set_text("穹舟");
  std::vector<std::string> ended;
  a.end_edit.push_back([&](const std::string& t) { ended.push_back("a:" + t); });
  b.end_edit.push_back([&](const std::string& t) { ended.push_back("b:" + t); });
  a.focus();
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    keys({K(Key::Tab)});
    auto* now = dynamic_cast<InputField*>(scene.focused());
    order.push_back(now ? now->object().name : "none");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "b"}));
  // leaving a field by Tab ends its edit, as a click elsewhere does
  EXPECT_EQ(ended, (std::vector<std::string>{"a:穹舟", "b:", "a:穹舟"}));
  keys({K(Key::Tab, true), K(Key::Tab, true)});
  EXPECT_TRUE(c.focused());
  keys({K(Key::Tab)});
  EXPECT_TRUE(a.focused());
  // reached by Tab, the whole text is selected, so typing replaces it
  EXPECT_EQ(a.selected_text(), "穹舟");
  scene.push_text("X");
  frames();
  EXPECT_EQ(a.text(), "X");
}

// A fast typist's events within one frame: the keys before a click on 发送 belong to the message,
// and keys after a click on another field go to that field.
TEST_F(InputFixture, PointerEventsAndTypingKeepTheOrderTheyArrivedIn) {
  InputField& a = field("a", {0, 200});
  InputField& b = field("b", {0, 0});
  Object& send = ui("send", {200, 60}, {0, -200});
  send.add<Image>();
  std::vector<std::string> sent;
  send.add<Button>().add_listener([&] { sent.push_back(a.text()); });
  scene.load();
  auto at = [&](const Object& o) {
    Vec3 c[4];
    o.world_corners(c);
    return Vec2((c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f);
  };
  auto push = [&](PointerEvent::Kind k, Vec2 p) {
    scene.push_pointer(PointerEvent{k, 0, p.x, Scene::kCanvasH - p.y});
  };
  a.focus();
  scene.push_text("第一条");
  push(PointerEvent::Kind::Down, at(send));
  push(PointerEvent::Kind::Up, at(send));
  push(PointerEvent::Kind::Down, at(b.object()));
  push(PointerEvent::Kind::Up, at(b.object()));
  scene.push_text("二");
  frames();
  EXPECT_EQ(sent, (std::vector<std::string>{"第一条"}));
  EXPECT_EQ(a.text(), "第一条");
  EXPECT_EQ(b.text(), "二");
}

TEST_F(InputFixture, EnterSubmitsAndKeepsTheFocusOnlyWhereSomeoneListens) {
  InputField& plain = field("plain", {0, 200});
  InputField& chat = field("chat", {0, 0});
  chat.multiline = true;
  std::vector<std::string> sent, ended;
  chat.on_submit([&](const std::string& s) {
    sent.push_back(s);
    chat.set_text("");
  });
  plain.end_edit.push_back([&](const std::string& s) { ended.push_back(s); });
  scene.load();

  plain.focus();
  scene.push_text("a");
  keys({K(Key::Enter)});
  EXPECT_FALSE(plain.focused());
  EXPECT_EQ(ended, (std::vector<std::string>{"a"}));

  chat.focus();
  scene.push_text("你好");
  keys({K(Key::Enter, true)});  // Shift+Enter breaks the line
  scene.push_text("再见");
  keys({K(Key::Enter)});
  EXPECT_EQ(sent, (std::vector<std::string>{"你好\n再见"}));
  EXPECT_TRUE(chat.focused());
  EXPECT_EQ(chat.text(), "");
}

// ---- editing ----

struct EditCase {
  const char* name;
  const char* text;
  int caret, anchor;  // before the keys
  std::vector<KeyEvent> keys;
  const char* typed;  // then typed, if not null
  const char* want;
  int want_caret, want_anchor;
};

// Each case from its own text, caret and anchor; the keys and the typing in one frame.
void run_edits(Scene& scene, InputField& f, const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.set_text(c.text);
    f.focus();
    f.set_caret(c.anchor);
    f.set_caret(c.caret, true);
    for (auto& k : c.keys) scene.push_key(k);
    if (c.typed) scene.push_text(c.typed);
    scene.step(kDt);
    EXPECT_EQ(f.text(), c.want);
    EXPECT_EQ(f.caret(), c.want_caret);
    EXPECT_EQ(f.anchor(), c.want_anchor);
  }
}

TEST_F(InputFixture, EachEditingKeyDoesWhatADesktopFieldDoes) {
  const KeyEvent L = K(Key::Left), R = K(Key::Right), H = K(Key::Home), E = K(Key::End),
                 BS = K(Key::Backspace), DEL = K(Key::Delete), SL = K(Key::Left, true),
                 SR = K(Key::Right, true), SH = K(Key::Home, true), SE = K(Key::End, true),
                 CA = K(Key::A, false, true);
  const std::vector<EditCase> cases = {
      {"left", "abc", 3, 3, {L}, nullptr, "abc", 2, 2},
      {"left at start stays", "abc", 0, 0, {L, L}, nullptr, "abc", 0, 0},
      {"right at end stays", "abc", 3, 3, {R}, nullptr, "abc", 3, 3},
      {"home then type", "abc", 2, 2, {H}, "x", "xabc", 1, 1},
      {"end", "abc", 0, 0, {E}, nullptr, "abc", 3, 3},
      {"backspace mid", "abc", 2, 2, {BS}, nullptr, "ac", 1, 1},
      {"backspace at start", "abc", 0, 0, {BS}, nullptr, "abc", 0, 0},
      {"delete mid", "abc", 1, 1, {DEL}, nullptr, "ac", 1, 1},
      {"delete at end", "abc", 3, 3, {DEL}, nullptr, "abc", 3, 3},
      {"cjk by character", "穹舟终端", 4, 4, {L, L, BS}, nullptr, "穹终端", 1, 1},
      {"cjk delete", "穹舟终端", 0, 0, {DEL, DEL}, nullptr, "终端", 0, 0},
      {"shift+left selects", "abcd", 4, 4, {SL, SL}, nullptr, "abcd", 2, 4},
      {"shift+right then back", "abcd", 1, 1, {SR, SR, SL}, nullptr, "abcd", 2, 1},
      {"left collapses to start", "abcd", 3, 1, {L}, nullptr, "abcd", 1, 1},
      {"right collapses to end", "abcd", 1, 3, {R}, nullptr, "abcd", 3, 3},
      {"shift+home", "abcd", 3, 3, {SH}, nullptr, "abcd", 0, 3},
      {"shift+end", "abcd", 1, 1, {SE}, nullptr, "abcd", 4, 1},
      {"backspace removes selection", "abcd", 1, 3, {BS}, nullptr, "ad", 1, 1},
      {"delete removes selection", "abcd", 3, 1, {DEL}, nullptr, "ad", 1, 1},
      {"typing replaces selection", "身份编号", 1, 3, {}, "ID", "身ID号", 3, 3},
      {"ctrl+a then type", "穹舟个人数据终端", 2, 2, {CA}, "新", "新", 1, 1},
      {"ctrl+a then backspace", "abc", 1, 1, {CA, BS}, nullptr, "", 0, 0},
      {"emoji is one step", "a👍b", 3, 3, {L, BS}, nullptr, "ab", 1, 1},
      {"skin tone stays with its emoji", "x👍🏽y", 3, 3, {BS}, nullptr, "xy", 1, 1},
      {"a caret inside a cluster snaps back", "x👍🏽y", 2, 2, {R}, nullptr, "x👍🏽y", 3, 3},
      {"zwj family is one step", "a👨‍👩‍👧b", 1, 1, {R, R}, nullptr, "a👨‍👩‍👧b", 7, 7},
      {"variation selector joins", "❤️!", 0, 0, {DEL}, nullptr, "!", 0, 0},
      {"a flag is one step", "a🇨🇳🇯🇵b", 1, 1, {R, DEL}, nullptr, "a🇨🇳b", 3, 3},
      {"a keycap is one step", "1️⃣2", 0, 0, {DEL}, nullptr, "2", 0, 0},
  };
  InputField& f = field("f", {0, 0});
  scene.load();
  run_edits(scene, f, cases);
}

TEST_F(InputFixture, BrokenBytesAreStepsOfTheirOwnAndNothingSplitsAnEncoding) {
  InputField& f = field("f", {0, 0});
  scene.load();
  f.focus();
  std::string bad = std::string("a") + '\xE7' + "b";  // a lone lead byte
  scene.push_text(bad);
  keys({K(Key::Left), K(Key::Backspace)});
  EXPECT_EQ(f.text(), "ab");
  f.set_text("穹舟");
  f.set_caret(1);
  keys({K(Key::Right, true)});
  EXPECT_EQ(f.selected_text(), "舟");
  f.set_caret(99);
  EXPECT_EQ(f.caret(), 2);
}

TEST_F(InputFixture, MultilineHomeAndEndKeepToTheLine) {
  InputField& f = field("f", {0, 0}, nullptr, {600, 200});
  f.multiline = true;
  scene.load();
  f.set_text("第一行\nsecond");
  f.focus();
  f.set_caret(6);  // "sec|ond"
  keys({K(Key::Home)});
  EXPECT_EQ(f.caret(), 4);
  keys({K(Key::End)});
  EXPECT_EQ(f.caret(), 10);
  keys({K(Key::Home, false, true)});
  EXPECT_EQ(f.caret(), 0);
}

// Up and Down in a multi-line field go to the nearest place on the line above or below, keeping
// the x they started from across a shorter line; past the first or last line, to the start or end.
TEST_F(InputFixture, MultilineUpAndDownKeepTheColumnByX) {
  const KeyEvent U = K(Key::Up), D = K(Key::Down), SU = K(Key::Up, true), SD = K(Key::Down, true),
                 L = K(Key::Left), E = K(Key::End);
  // "aaaaaa" 0..6, "aa" 7..9, "aaaaaa" 10..16: one glyph width a column
  const char* kRows = "aaaaaa\naa\naaaaaa";
  const std::vector<EditCase> cases = {
      {"down to a shorter line ends it", kRows, 4, 4, {D}, nullptr, kRows, 9, 9},
      {"and on keeps the column", kRows, 4, 4, {D, D}, nullptr, kRows, 14, 14},
      {"up twice comes back", kRows, 14, 14, {U, U}, nullptr, kRows, 4, 4},
      {"a move across forgets the column", kRows, 4, 4, {D, L, D}, nullptr, kRows, 11, 11},
      {"up on the first line goes to the start", kRows, 3, 3, {U}, nullptr, kRows, 0, 0},
      {"down on the last line goes to the end", kRows, 12, 12, {D}, nullptr, kRows, 16, 16},
      {"shift+down selects down to there", kRows, 2, 2, {SD, SD}, nullptr, kRows, 12, 2},
      {"shift+up selects back", kRows, 12, 12, {SU}, nullptr, kRows, 9, 12},
      {"down without shift drops the selection", kRows, 1, 3, {D}, nullptr, kRows, 8, 8},
      {"typing lands on the new line", kRows, 5, 5, {D, D}, "x", "aaaaaa\naa\naaaaaxa", 16, 16},
      {"cjk keeps its column",
       "穹舟个人数据\n终端设备",
       3,
       3,
       {D},
       nullptr,
       "穹舟个人数据\n终端设备",
       10,
       10},
      {"cjk end of a longer line", "穹舟个人数据\n终端", 6, 6, {D, U}, nullptr, "穹舟个人数据\n终端", 6, 6},
      {"an empty line between", "abc\n\nabc", 2, 2, {D, D}, nullptr, "abc\n\nabc", 7, 7},
      {"from the end of a line", "ab\nabcdef", 2, 2, {E, D}, nullptr, "ab\nabcdef", 5, 5},
  };
  InputField& f = field("f", {0, 0}, nullptr, {600, 300});
  f.multiline = true;
  f.text_component->align = TextAlign::TopLeft;
  scene.load();
  run_edits(scene, f, cases);
}

// Up and Down are a multi-line field's own; a single-line field leaves them to the screen.
TEST_F(InputFixture, UpAndDownReachTheScreenOnlyFromASingleLineField) {
  std::vector<std::string> log;
  auto& taker = ui("screen", {100, 100}).add<KeyTaker>();
  taker.name = "screen";
  taker.log = &log;
  InputField& one = field("one", {0, 300});
  InputField& many = field("many", {0, -200}, nullptr, {600, 200});
  many.multiline = true;
  scene.load();
  one.set_text("穹舟");
  one.focus();
  keys({K(Key::Up), K(Key::Down, true)});
  EXPECT_EQ(log, (std::vector<std::string>{"screen:up", "screen:shift+down"}));
  EXPECT_EQ(one.caret(), 2);
  EXPECT_FALSE(one.has_selection());
  log.clear();
  many.set_text("穹舟\n终端");
  many.focus();
  keys({K(Key::Up), K(Key::Down, true)});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(many.selected_text(), "\n终端");  // from the end of the first line down
}

// A double click selects the word under the pointer: a run of letters and digits, a run of blanks,
// or one CJK character or mark; never across a line break.
TEST_F(InputFixture, ADoubleClickSelectsTheWordUnderThePointer) {
  struct Case {
    const char* text;
    int at;  // the press lands just right of this caret stop
    const char* want;
  } cases[] = {
      {"hello world", 1, "hello"},
      {"hello world", 8, "world"},
      {"ab  cd", 3, "  "},
      {"穹舟个人数据终端", 3, "人"},
      {"型号QZ-7000已上线", 2, "QZ"},
      {"型号QZ-7000已上线", 5, "7000"},
      {"a,b", 1, ","},
      {"Ünïcödé wörds", 3, "Ünïcödé"},
      {"x👍🏽y", 1, "👍🏽"},
      {"ab\ncd", 3, "cd"},
      {"ab\ncd", 2, "ab"},  // past the end of a line: its last word
  };
  InputField& f = field("f", {0, 0}, nullptr, {900, 200});
  f.multiline = true;
  scene.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    f.finish_edit();
    f.set_text(c.text);
    frames(40);  // well apart from the last case's presses
    f.set_caret(c.at);
    Rect caret = f.caret_on_canvas();
    Vec2 at(caret.x + caret.w + 2, caret.y + caret.h * 0.5f);
    tap(at);
    EXPECT_FALSE(f.has_selection());
    tap(at + Vec2(3, 0));  // about the same spot
    EXPECT_EQ(f.selected_text(), c.want);
  }
}

TEST_F(InputFixture, PressesTooFarApartOrAThirdPressAreSingleClicks) {
  InputField& f = field("f", {0, 0});
  scene.load();
  f.set_text("hello world");
  Vec2 at = point_of_stop(f, 2);
  tap(at);
  frames(40);  // longer than the double-click time
  tap(at);
  EXPECT_FALSE(f.has_selection());
  frames(40);
  tap(at);
  tap(at + Vec2(30, 0));  // quick, but somewhere else
  EXPECT_FALSE(f.has_selection());
  frames(40);
  tap(at);
  tap(at);
  EXPECT_EQ(f.selected_text(), "hello");
  tap(at);  // the third press places the caret again
  EXPECT_FALSE(f.has_selection());
  EXPECT_EQ(f.caret(), 2);
}

// ---- clipboard ----

TEST_F(InputFixture, CopyCutAndPasteGoThroughTheClipboard) {
  InputField& a = field("a", {0, 200});
  InputField& b = field("b", {0, 0});
  b.content = InputField::Content::Integer;
  scene.load();
  a.set_text("编号 CN-171");
  a.focus();
  a.set_caret(3);
  keys({K(Key::End, true), K(Key::C, false, true)});
  EXPECT_EQ(clip.get_text(), "CN-171");
  EXPECT_EQ(a.text(), "编号 CN-171");
  keys({K(Key::X, false, true)});
  EXPECT_EQ(a.text(), "编号 ");
  keys({K(Key::Home), K(Key::V, false, true)});
  EXPECT_EQ(a.text(), "CN-171编号 ");
  EXPECT_EQ(a.caret(), 6);
  // nothing selected: copy keeps the clipboard as it was
  keys({K(Key::C, false, true)});
  EXPECT_EQ(clip.get_text(), "CN-171");

  // the desktop's clipboard may hold anything: a number field keeps the digits, line breaks go
  clip.set_text("-12\n3a4");
  b.focus();
  keys({K(Key::V, false, true)});
  EXPECT_EQ(b.text(), "-1234");
  clip.set_text(std::string("x\xFFy"));
  a.focus();
  keys({K(Key::A, false, true), K(Key::V, false, true)});
  EXPECT_EQ(a.text(), "x\xEF\xBF\xBDy");  // never stored as broken bytes
}

TEST(InputClipboard, ASceneWithoutOneKeepsItsOwn) {
  Scene scene{Services{}};
  scene.clipboard().set_text("穹舟");
  EXPECT_EQ(scene.clipboard().get_text(), "穹舟");
}

// ---- limit ----

TEST_F(InputFixture, TheLimitStopsTypingAndPastingAndSaysSo) {
  InputField& f = field("f", {0, 0});
  f.character_limit = 5;
  scene.load();
  f.focus();
  scene.push_text("穹舟个人");
  frames();
  EXPECT_EQ(f.limit_notice(), "");
  scene.push_text("数据终端");
  frames();
  EXPECT_EQ(f.text(), "穹舟个人数");
  EXPECT_EQ(f.limit_notice(), "已达字数上限（5字）");
  // the notice goes after a while; a further try brings it back
  frames(200);
  EXPECT_EQ(f.limit_notice(), "");
  scene.push_text("x");
  frames();
  EXPECT_EQ(f.text(), "穹舟个人数");
  EXPECT_NE(f.limit_notice(), "");
  // replacing a selection has the selection's room; an emoji never loses half of itself
  clip.set_text("ab👍🏽cd");
  f.set_caret(1);
  f.set_caret(3, true);
  keys({K(Key::V, false, true)});
  EXPECT_EQ(f.text(), "穹ab人数");
  f.set_caret(1);
  f.set_caret(4, true);  // room for three: "ab👍" would cut the emoji's skin tone off
  keys({K(Key::V, false, true)});
  EXPECT_EQ(f.text(), "穹ab数");
  // a value set by code (stored before the limit existed) stays whole: nothing is lost, and
  // only deleting makes room again
  f.set_text("1234567");
  EXPECT_EQ(f.text(), "1234567");
  f.focus();
  scene.push_text("8");
  keys({K(Key::Backspace), K(Key::Backspace)});
  scene.push_text("9");
  frames();
  EXPECT_EQ(f.text(), "12345");
  scene.push_text("9");
  frames();
  EXPECT_EQ(f.text(), "12345");
}

// ---- composition ----

TEST_F(InputFixture, CompositionShowsAtTheCaretUnderlinedUntilCommitted) {
  InputField& f = field("f", {0, 0});
  scene.load();
  f.set_text("穹舟");
  f.focus();
  f.set_caret(1);
  scene.push_composition("ge");
  frames();
  EXPECT_EQ(f.text(), "穹舟");
  EXPECT_EQ(f.composition(), "ge");
  auto v = f.view();
  ASSERT_EQ(v.text.glyphs.size(), 4u);
  EXPECT_EQ(v.text.glyphs[1].cp, U'g');  // shown at the caret
  ASSERT_EQ(v.composition.size(), 1u);
  EXPECT_NEAR(v.composition[0].x, v.text.glyphs[1].x, 0.01f);
  EXPECT_NEAR(v.composition[0].right(), v.text.glyphs[3].x, 0.5f);
  EXPECT_NEAR(v.caret.x + v.caret.w * 0.5f, v.text.glyphs[3].x, 0.5f);
  // its keys are the input method's while it composes
  keys({K(Key::Backspace), K(Key::Escape)});
  EXPECT_TRUE(f.focused());
  EXPECT_EQ(f.text(), "穹舟");
  scene.push_composition("");
  scene.push_text("个");
  frames();
  EXPECT_EQ(f.text(), "穹个舟");
  EXPECT_EQ(f.composition(), "");
  EXPECT_TRUE(f.view().composition.empty());
  // over a selection: no highlight while composing, and the committed text replaces it
  f.set_caret(0);
  f.set_caret(2, true);
  scene.push_composition("zhou");
  frames();
  EXPECT_TRUE(f.view().selection.empty());
  scene.push_composition("");
  scene.push_text("洲");
  frames();
  EXPECT_EQ(f.text(), "洲舟");
  // an empty field with a composition hides its placeholder; ending the edit drops it
  f.set_text("");
  scene.push_composition("zhong");
  frames();
  EXPECT_FALSE(f.placeholder->enabled());
  f.finish_edit();
  EXPECT_EQ(f.composition(), "");
  EXPECT_TRUE(f.placeholder->enabled());
}

// ---- pointer ----

TEST_F(InputFixture, AClickPlacesTheCaretAndADragSelects) {
  InputField& f = field("f", {0, 0});
  scene.load();
  f.set_text("穹舟个人数据终端");
  tap(point_of_stop(f, 3));  // focuses, caret where the press was
  EXPECT_TRUE(f.focused());
  EXPECT_EQ(f.caret(), 3);
  tap(point_of_stop(f, 6));
  EXPECT_EQ(f.caret(), 6);
  EXPECT_FALSE(f.has_selection());
  // far right of the text: the end
  tap({1200, 540});
  EXPECT_EQ(f.caret(), 8);

  Vec2 from = point_of_stop(f, 1), to = point_of_stop(f, 5);
  pointer(PointerEvent::Kind::Down, from);
  pointer(PointerEvent::Kind::Move, (from + to) * 0.5f);
  pointer(PointerEvent::Kind::Move, to);
  pointer(PointerEvent::Kind::Up, to);
  EXPECT_EQ(f.anchor(), 1);
  EXPECT_EQ(f.caret(), 5);
  EXPECT_EQ(f.selected_text(), "舟个人数");
  ASSERT_EQ(f.view().selection.size(), 1u);
  // Shift+click moves the caret and keeps the anchor
  Vec2 at = point_of_stop(f, 7);
  scene.push_pointer(PointerEvent{PointerEvent::Kind::Down, 0, at.x, Scene::kCanvasH - at.y, true});
  frames();
  pointer(PointerEvent::Kind::Up, at);
  EXPECT_EQ(f.anchor(), 1);
  EXPECT_EQ(f.caret(), 7);
}

TEST_F(InputFixture, ADragOnAFieldNotBeingEditedSelectsUnlessAViewScrollsUnderIt) {
  InputField& f = field("f", {0, 300});
  Object& view = ui("view", {800, 300}, {0, -200});
  Object& content = ui("content", {800, 600}, {0, 0}, &view);
  auto& sv = view.add<ScrollView>();
  sv.content = &content;
  sv.elastic = false;
  sv.inertia = false;
  InputField& in_view = field("in_view", {0, 0}, &content);
  scene.load();
  f.set_text("穹舟个人数据终端");
  in_view.set_text("穹舟个人数据终端");
  auto drag = [&](InputField& x, size_t from, size_t to, Vec2 up = {0, 0}) {
    Vec2 a = point_of_stop(x, from), b = point_of_stop(x, to) + up;
    pointer(PointerEvent::Kind::Down, a);
    pointer(PointerEvent::Kind::Move, (a + b) * 0.5f);
    pointer(PointerEvent::Kind::Move, b);
    pointer(PointerEvent::Kind::Up, b);
  };
  drag(f, 2, 6);
  EXPECT_TRUE(f.focused());
  EXPECT_EQ(f.selected_text(), "个人数据");
  Vec3 before = content.local_position();
  drag(in_view, 1, 1, {0, 120});  // a finger moving the form up
  EXPECT_FALSE(in_view.focused());
  EXPECT_NE(content.local_position(), before);
}

TEST_F(InputFixture, ALongTextScrollsSoThatTheCaretShows) {
  InputField& f = field("f", {0, 0}, nullptr, {300, 60});
  scene.load();
  f.set_text(std::string(60, 'W'));
  f.focus();
  auto at_end = f.view();
  EXPECT_LE(at_end.caret.right(), at_end.box.x + 0.01f);
  EXPECT_GT(at_end.caret.x, at_end.box.x - 10);
  keys({K(Key::Home)});
  auto at_start = f.view();
  EXPECT_NEAR(at_start.caret.x + at_start.caret.w * 0.5f, 0.0f, 0.01f);
  EXPECT_NEAR(at_start.text.glyphs[0].x, 0.0f, 0.01f);
}

TEST_F(InputFixture, TheCaretBlinksOnlyInTheFocusedField) {
  InputField& f = field("f", {0, 0});
  scene.load();
  EXPECT_FALSE(f.caret_shown());
  f.focus();
  frames();
  EXPECT_TRUE(f.caret_shown());
  frames(35);  // past half a second
  EXPECT_FALSE(f.caret_shown());
  scene.push_text("a");  // typing shows it at once
  frames();
  EXPECT_TRUE(f.caret_shown());
}

// ---- drawing ----

// Solid (untextured) vertices of the draw list with exactly this colour.
std::vector<Vertex> solid(const DrawList& dl, uint32_t col) {
  std::vector<Vertex> out;
  for (const DrawCmd& c : dl.commands()) {
    if (c.texture) continue;
    for (uint32_t i = c.first_index; i < c.first_index + c.index_count; ++i) {
      const Vertex& v = dl.vertices()[dl.indices()[i]];
      if (v.rgba == col) out.push_back(v);
    }
  }
  return out;
}

TEST_F(InputFixture, TheDrawListShowsCaretSelectionAndFocusOnlyOnTheFieldBeingEdited) {
  InputField& f = field("f", {0, 0});
  f.object().get<Image>()->color = Color{0.1f, 0.1f, 0.1f, 1};
  f.text_component->color = Color{1, 0.8f, 0.2f, 1};
  scene.load();
  f.set_text(std::string(80, 'M'));  // longer than the field: scrolled and clipped
  const uint32_t selection = rgba_fade(rgba(41, 212, 255), 0.38f);
  const uint32_t caret = rgba(255, 204, 51);  // the text's ink
  const uint32_t focus = rgba(41, 212, 255);
  DrawList dl;
  build_draw_list(scene, dl);
  EXPECT_TRUE(solid(dl, selection).empty());
  EXPECT_TRUE(solid(dl, focus).empty());
  EXPECT_TRUE(solid(dl, caret).empty());

  f.focus();
  keys({K(Key::Home), K(Key::Right, true), K(Key::Right, true)});
  build_draw_list(scene, dl);
  Vec3 c[4];
  f.text_component->object().world_corners(c);
  float left = std::min(c[0].x, c[2].x), right = std::max(c[0].x, c[2].x);
  auto sel = solid(dl, selection);
  ASSERT_FALSE(sel.empty());
  for (auto& v : sel) {
    EXPECT_GE(v.x, left - 0.01f);
    EXPECT_LE(v.x, left + 2 * default_font()->advance('M', 30) + 0.01f);
  }
  EXPECT_FALSE(solid(dl, focus).empty());
  EXPECT_FALSE(solid(dl, caret).empty());  // just moved: the caret shows
  // the text keeps to the field: every glyph is drawn under a clip no wider than the text rect
  bool clipped_text = false;
  for (const DrawCmd& cmd : dl.commands())
    if (cmd.texture && cmd.has_clip && cmd.clip.x >= left - 2.01f && cmd.clip.right() <= right + 2.01f)
      clipped_text = true;
  EXPECT_TRUE(clipped_text);

  frames(40);  // the blink's dark half
  build_draw_list(scene, dl);
  EXPECT_TRUE(solid(dl, caret).empty());
}

}  // namespace
}  // namespace qz
