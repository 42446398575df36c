// The messenger's layout: the contact list on the left, the open conversation on the right, the
// overlay with its five panels, and the templates the controller copies (kept under an inactive
// holder so that they are never shown or created themselves).
#include "engine/core/scene.hpp"
#include "engine/ui/assets.hpp"
#include "shell/hud_kit.hpp"
#include "messenger/contact_row.hpp"
#include "messenger/chat.hpp"
#include "messenger/views.hpp"
#include "shell/click_sound.hpp"
#include "shell/panel_dim.hpp"

namespace qz {

namespace {

// Takes a press so that it does not fall through to the overlay's backdrop button below.
class ClickBlocker : public Component {
  QZ_COMPONENT(ClickBlocker)
 public:
  // Claiming the press is all this component does: it has no click handler, so a press on a
  // panel's empty area ends there.
  bool wants_press() const override { return true; }
};

// Outgoing, incoming and transfer plates differ in fill so that the kinds of bubble can be told
// apart. kMoneyText serves the transfer bubble twice, as its frame colour and as the colour of its
// small texts.
constexpr Color kOutPlate{0.06f, 0.36f, 0.52f, 0.95f};
constexpr Color kInPlate{0.10f, 0.15f, 0.24f, 0.95f};
constexpr Color kMoneyPlate{0.55f, 0.30f, 0.04f, 0.95f};
constexpr Color kMoneyText{1.0f, 0.82f, 0.45f, 1.0f};

Button& button(Object& parent, const std::string& name, const std::string& label, Vec2 pos,
               Vec2 size, float font = 28) {
  return hud::button(parent, name, label, pos, size, font);
}

// A box anchored at a point of its parent with its own pivot there.
Object& anchored(Object& parent, const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 pos,
                 Vec2 size) {
  // Both anchors are the same point, so size_delta is the box's real size and pos is the offset
  // from that point to the box's pivot. With anchor and pivot {1, 1} and pos {-24, -20}, the box's
  // top right corner lies 24 units left of and 20 below the parent's.
  Object& o = parent.add_child(name);
  o.set_anchors(anchor, anchor);
  o.set_pivot(pivot);
  o.rect().size_delta = size;
  o.set_anchored_position(pos);
  return o;
}

// One of the overlay's dialogs, in the one dialog style; the overlay is their shared backdrop.
Object& overlay_panel(Object& overlay, const std::string& name, const std::string& title,
                      const std::string& caption, Vec2 size) {
  Object& o = *hud::dialog_panel(overlay, name, title, caption, size).panel;
  o.add<ClickBlocker>();
  // The dialog starts hidden. The overlay is inactive at the start too, and both must be active
  // for a dialog to appear.
  o.set_active(false);
  return o;
}

// The centre height of a dialog's body row `top` units below the title form.
float body_row(Vec2 size, float top, float row_h = 70) { return size.y / 2 - hud::kDialogBodyTop - top - row_h / 2; }

// A labelled input: the label on the left, the field as the child "input".
InputField& labelled_input(Object& panel, const std::string& name, const std::string& label,
                           const std::string& placeholder, float y) {
  // The 632-unit row runs from -316 to 316 about its centre. The label takes -316 to -176 and the
  // field -156 to 316, which leaves a gap of 20 and ends both flush with the row.
  Object& row = hud::box(panel, name, {0, y}, {632, 70});
  hud::text(row, "label", label, 28, {-246, 0}, {140, 60}, TextAlign::Right, hud::kDim);
  return hud::input(row, "input", placeholder, {80, 0}, {472, 64});
}

// Builds one template each for the contact row, the conversation panel, the two text bubbles and
// the transfer bubble, and binds each to the controller under the same string as its object name.
// Renaming one means changing both strings and whatever looks them up.
void build_templates(Object& holder, Chat& chat) {
  // contact row
  {
    Object& row = hud::box(holder, "chatPresson", {0, 0}, {480, 110});
    Image& img = row.add<Image>();
    img.color = Color{0.05f, 0.12f, 0.2f, 0.9f};
    img.frame = Image::Frame::Button;
    Button& b = row.add<Button>();
    b.target = &img;
    hud::add_click_sound(row);
    row.add<ContactRow>();
    // In the 110-unit row the name covers heights -5 to 41 and the ID -42 to -10, so the two lines
    // stay apart. Wrapping is off for both, because a second line would run into the other text or
    // out of the row.
    Text& n = hud::text(row, "Name", "", 34, {10, 18}, {420, 46});
    n.wrap = false;
    Text& id = hud::text(row, "ID", "", 22, {10, -26}, {420, 32}, TextAlign::Left, hud::kDim);
    id.wrap = false;
    id.monospace_hint = true;
    chat.bind("chatPresson", &row);
  }
  // conversation panel: a scroll view whose content stacks the bubbles from the top
  {
    // The size equals that of "chatUIParent" and its "chatPanel" marker in build_messenger; change
    // the three together.
    Image& ground = hud::panel(holder, "chatPane", {0, 0}, {1180, 640}, Image::Frame::Brackets,
                               Color{0.02f, 0.05f, 0.1f, 1.0f});
    Object& pane = ground.object();
    Object& viewport = pane.add_child("Viewport");
    // The 24 units kept free hold the 14-unit scrollbar beside the viewport, so the bar does not
    // cover the bubbles.
    viewport.stretch(0, 0, 24, 0);
    viewport.add<RectMask>();
    Image& vi = viewport.add<Image>();
    vi.color = Color{0.02f, 0.05f, 0.1f, 1.0f};  // catches drags between bubbles, hides the hint
    Object& content = viewport.add_child("Content");
    // Anchored along the viewport's top edge with the pivot at the top, the content takes the
    // viewport's width and grows downwards as bubbles are added.
    content.set_anchors({0, 1}, {1, 1});
    content.set_pivot({0.5f, 1});
    content.rect().size_delta = {0, 0};
    auto& vl = content.add<VerticalLayout>();
    vl.spacing = 18;
    vl.pad_left = vl.pad_right = 24;
    vl.pad_top = vl.pad_bottom = 20;
    Object& bar = pane.add_child("Scrollbar Vertical");
    bar.set_anchors({1, 0}, {1, 1});
    bar.set_pivot({1, 0.5f});
    // The bar is stretched over the pane's height, so -16 is relative to it: 640 - 16 = 624 units,
    // with 8 free at each end.
    bar.rect().size_delta = {14, -16};
    Image& bi = bar.add<Image>();
    bi.color = Color{0.05f, 0.12f, 0.2f, 0.8f};
    Object& area = bar.add_child("Sliding Area");
    area.stretch();
    Object& handle = area.add_child("Handle");
    handle.rect().size_delta = {0, 0};
    Image& hi = handle.add<Image>();
    hi.color = hud::kCyan;
    auto& sb = bar.add<Scrollbar>();
    sb.vertical = true;
    sb.handle_rect = &handle;
    sb.target = &hi;
    auto& sv = pane.add<ScrollView>();
    sv.viewport = &viewport;
    sv.content = &content;
    sv.vertical_bar = &sb;
    sv.horizontal = false;
    chat.bind("chatPane", &pane);
  }
  // text bubbles: a full-width row holding a plate on the user's (right) or the contact's (left)
  // side; the plate's width here is the widest a bubble grows
  auto bubble = [&](const char* name, bool outgoing) {
    Object& row = hud::box(holder, name, {0, 0}, {1130, 80});
    // The same corner is anchor and pivot, so a plate that changes width keeps its outer edge in
    // place. In the 1130-unit row an outgoing plate shrunk from 740 to 300 covers 830 to 1130, and
    // an incoming one 0 to 300.
    Vec2 side = outgoing ? Vec2(1, 1) : Vec2(0, 1);
    Object& plate = anchored(row, "plate", side, side, {0, 0}, {740, 80});
    Image& pi = plate.add<Image>();
    pi.color = outgoing ? kOutPlate : kInPlate;
    pi.frame = Image::Frame::Panel;
    pi.frame_color = outgoing ? hud::kCyan : hud::kDim;
    Object& to = plate.add_child("Text");
    // The insets leave 740 - 44 = 696 units of text width at the plate's widest, and 80 - 28 = 52
    // of height. Code that sizes the plate from its text has to add the same margins back.
    to.stretch(22, 14, 22, 14);
    Text& t = to.add<Text>();
    t.font_size = 30;
    t.wrap = true;
    t.align = TextAlign::TopLeft;
    t.color = hud::kWhite;
    chat.bind(name, &row);
  };
  bubble("text_chatValue", true);
  bubble("text_chatPre", false);
  // transfer bubble
  {
    // Unlike the text bubbles, this one has a fixed layout of three single lines. "money" and
    // "name" are children of the plate, not direct children of the row that is bound.
    Object& row = hud::box(holder, "moneyChatUI", {0, 0}, {1130, 160});
    Object& plate = anchored(row, "plate", {1, 1}, {1, 1}, {0, 0}, {460, 160});
    Image& pi = plate.add<Image>();
    pi.color = kMoneyPlate;
    pi.frame = Image::Frame::Panel;
    pi.frame_color = kMoneyText;
    hud::text(plate, "label", "积分转账", 22, {0, 54}, {400, 30}, TextAlign::Left, kMoneyText);
    Text& m = hud::text(plate, "money", "", 44, {0, 4}, {400, 56}, TextAlign::Left, hud::kWhite);
    m.wrap = false;
    m.monospace_hint = true;
    Text& n = hud::text(plate, "name", "", 24, {0, -50}, {400, 34}, TextAlign::Left, kMoneyText);
    n.wrap = false;
    chat.bind("moneyChatUI", &row);
  }
}

}  // namespace

// Builds the whole messenger under the given screen: contact list, conversation side, overlay with
// its dialogs, templates, then listeners and bindings. The Chat component is added first because
// the button lambdas capture it by reference; it sits on the screen that also holds those buttons.
// Siblings made later are drawn over earlier ones, so the order of creation matters.
void build_messenger(Object& screen) {
  screen.stretch();
  Chat& chat = screen.add<Chat>();

  // Positions count from the screen's centre, written as edge + margin + half the width: -960 + 60
  // + 200 = -700, so the 400-unit header starts 60 units from the left edge of a 1920-unit layout.
  Text& head = hud::text(screen, "header", "通讯", 44, {-960 + 60 + 200, 540 - 60}, {400, 60});
  head.wrap = false;
  Text& cap = hud::text(screen, "caption", "MESSENGER // CONTACTS", 18, {-960 + 60 + 200, 540 - 100},
                        {400, 24}, TextAlign::Left, hud::kCyan);
  cap.monospace_hint = true;

  // contact list
  Image& listPanel = hud::panel(screen, "List", {-640, -50}, {520, 880});
  // The list covers x from -900 to -380 and the conversation side -340 to 900, which leaves 40
  // units between them and the same 60-unit margin at both screen edges.
  Object& list = listPanel.object();
  hud::text(list, "title", "联系人", 32, {-90, 395}, {300, 50});
  Button& create = button(list, "btn_creat", "+ 新建", {170, 395}, {140, 54}, 26);
  // The view covers heights -430 to 350 within the panel, below the title and the create button,
  // whose lower edge is at 368.
  Object& view = hud::box(list, "Scroll View", {0, -40}, {490, 780});
  Object& viewport = view.add_child("Viewport");
  viewport.stretch();
  viewport.add<RectMask>();
  Image& vpi = viewport.add<Image>();
  vpi.color = Color{0, 0, 0, 0.01f};
  Object& rows = viewport.add_child("Content");
  rows.set_anchors({0, 1}, {1, 1});
  rows.set_pivot({0.5f, 1});
  rows.rect().size_delta = {0, 0};
  auto& rl = rows.add<VerticalLayout>();
  rl.spacing = 10;
  // 490 units of view less 5 on each side gives 480, the width of the contact row template.
  rl.pad_left = rl.pad_right = 5;
  rl.pad_top = rl.pad_bottom = 5;
  auto& lsv = view.add<ScrollView>();
  lsv.viewport = &viewport;
  lsv.content = &rows;
  lsv.horizontal = false;
  chat.bind("chatPressonPreant", &rows);

  // conversation side
  Image& uiPanel = hud::panel(screen, "CHATui", {280, -50}, {1240, 880});
  Object& ui = uiPanel.object();
  Text& title = anchored(ui, "ChatName", {0, 1}, {0, 0.5f}, {30, -48}, {300, 60}).add<Text>();
  title.font_size = 40;
  title.wrap = false;
  title.color = hud::kWhite;
  Object& titleObj = title.object();
  // Anchored to the title's right edge, the edit button stands 18 units after it and follows when
  // the title's width changes. As a child of the title it is also hidden whenever the title object
  // is inactive.
  Object& editHolder = anchored(titleObj, "edit", {1, 0.5f}, {0, 0.5f}, {18, 0}, {110, 50});
  Button& edit = button(editHolder, "btn_edit", "编辑", {0, 0}, {110, 50}, 24);
  // Three 160-unit buttons at -170, 0 and 170 have gaps of 10 and fit the 520-unit box. Its top at
  // -20 and height of 56 put its centre at -48, level with the title.
  Object& actions = anchored(ui, "actions", {1, 1}, {1, 1}, {-24, -20}, {520, 56});
  Button& money = button(actions, "btn_money", "积分转账", {-170, 0}, {160, 54}, 24);
  Button& where = button(actions, "btn_position", "发送位置", {0, 0}, {160, 54}, 24);
  Button& del = button(actions, "btn_delete", "删除", {170, 0}, {160, 54}, 24);
  // Made before the panels' parent and centred on the same point, so an open conversation covers
  // it and it shows while none is open.
  hud::text(ui, "hint", "选择左侧联系人开始通讯", 28, {0, 20}, {600, 40}, TextAlign::Center, hud::kDim);
  Object& panels = hud::box(ui, "chatUIParent", {0, 20}, {1180, 640});
  hud::box(panels, "chatPanel", {0, 0}, {1180, 640});
  // The bottom row from left to right: toggle -605 to -535, message field -510 to 390, send button
  // 400 to 560. Widening one of them means moving its neighbours.
  Button& toggle = button(ui, "Button_autochatUI", "▲", {-570, -385}, {70, 70}, 30);
  InputField& input = hud::input(ui, "input_chatValue", "输入消息", {-60, -385}, {900, 70});
  input.multiline = true;  // a location message keeps its line breaks on the way to its bubble
  Button& send = button(ui, "btn_send", "发送", {480, -385}, {160, 70});
  // reply panel, folded in: it opens upwards from its bottom edge
  Image& autoPanel = hud::panel(ui, "auto chat", {0, -340}, {1180, 110}, Image::Frame::Panel,
                                hud::kGround);
  Object& autoChat = autoPanel.object();
  autoChat.set_pivot({0.5f, 0});
  // Folded means a vertical scale of 0 while the object stays active; unfolding is a matter of
  // scale, not of set_active.
  autoChat.set_local_scale({1, 0, 1});
  // Here the blocker keeps presses on the drawer from reaching the conversation it opens over.
  autoChat.add<ClickBlocker>();
  hud::text(autoChat, "label", "对方回复", 24, {-500, 0}, {150, 40}, TextAlign::Left, hud::kDim);
  hud::input(autoChat, "input_reply", "输入对方的回复", {-10, 0}, {780, 66});
  button(autoChat, "btn_reply", "代回复", {480, 0}, {160, 66}, 26);

  // overlay
  Object& overlay = screen.add_child("Screen");
  // Added after the list and the conversation side, so it covers both while active.
  overlay.stretch();
  Image& back = overlay.add<Image>();
  back.color = hud::kBackdrop;  // the one dim every dialog stands on
  Button& backdrop = overlay.add<Button>();
  backdrop.target = &back;
  overlay.add<ModalPanel>().on_escape = [&chat] { chat.HideOtherUI(); };
  overlay.set_active(false);

  const Vec2 moneyS{720, 600};
  Object& moneyP = overlay_panel(overlay, "money", "积分转账", "CREDIT // TRANSFER", moneyS);
  // The field is kept so that its change hook can be attached below, next to the other listeners.
  InputField& amount = labelled_input(moneyP, "amount", "金额", "转账金额", body_row(moneyS, 0));

  // The field above takes the first 70 units of the body and the summary starts at 86, a gap of
  // 16. The text starts empty.
  Text& summary = hud::text(moneyP, "value", "", 28, {0, body_row(moneyS, 86, 200)}, {632, 200});
  summary.line_spacing = 1.2f;
  Button& pay = hud::dialog_button(moneyP, "btn_yes", "确认转账", 0, 2);
  hud::dialog_button(moneyP, "btn_no", "取消", 1, 2).add_listener([&chat] { chat.HideOtherUI(); });

  const Vec2 delS{720, 380};
  Object& delP = overlay_panel(overlay, "Delete alert", "删除联系人", "CONTACT // DELETE", delS);
  // broken after the question, so that no word stands alone on the last line
  hud::text(delP, "text", "确定删除当前联系人？\n聊天记录仍保留到下次启动。", hud::dialog_body(delS), 28,
            TextAlign::Center);
  Button& yes = hud::dialog_button(delP, "Yes", "删除", 0, 2, hud::kWarn);
  hud::dialog_button(delP, "No", "取消", 1, 2);

  const Vec2 contactS{720, 480};
  auto contact_panel = [&](const char* name, const char* title_text, const char* caption) -> Object& {
    // Create and edit share this layout and the child names "name" and "ID", so one lookup path
    // works in either panel. The rows are 70 high and start at 0 and 90, a gap of 20.
    Object& p = overlay_panel(overlay, name, title_text, caption, contactS);
    hud::input(p, "name", "名称（至少两个字）", {0, body_row(contactS, 0)}, {632, 70});
    hud::input(p, "ID", "ID", {0, body_row(contactS, 90)}, {632, 70});
    return p;
  };
  Object& creatP = contact_panel("creatInfo", "新建联系人", "CONTACT // NEW");
  Button& creatYes = hud::dialog_button(creatP, "btn_yes", "创建", 0, 2);
  hud::dialog_button(creatP, "btn_no", "取消", 1, 2);
  Object& editP = contact_panel("editInfo", "编辑联系人", "CONTACT // EDIT");
  Button& editYes = hud::dialog_button(editP, "btn_yes", "保存", 0, 2);
  hud::dialog_button(editP, "btn_no", "取消", 1, 2);

  // the send button comes first: the controller takes the panel's first button as its send
  Object& posP = overlay_panel(overlay, "position", "发送位置", "POSITION // SEND", contactS);
  hud::dialog_button(posP, "btn_send", "发送", 0, 2);
  // Longitude is "InputX" and latitude "InputY". The rows repeat the measurements of
  // labelled_input by hand, so a change of column widths there has to be made here as well.
  Object& inX = hud::box(posP, "InputX", {0, body_row(contactS, 0)}, {632, 70});
  hud::text(inX, "label", "经度", 28, {-246, 0}, {140, 60}, TextAlign::Right, hud::kDim);
  hud::input(inX, "input", "如 116.4", {80, 0}, {472, 64});
  Object& inY = hud::box(posP, "InputY", {0, body_row(contactS, 90)}, {632, 70});
  hud::text(inY, "label", "纬度", 28, {-246, 0}, {140, 60}, TextAlign::Right, hud::kDim);
  hud::input(inY, "input", "如 39.9", {80, 0}, {472, 64});
  hud::dialog_button(posP, "btn_no", "取消", 1, 2).add_listener([&chat] { chat.HideOtherUI(); });

  Object& holder = screen.add_child("Templates");
  // Deactivated before the templates are added, so that none of them is ever under an active
  // parent.
  holder.set_active(false);
  build_templates(holder, chat);

  // what the scene binds to the controller's operations
  create.add_listener([&chat] { chat.ShowOverlayPanel("crent"); });
  // These strings are keys for ShowOverlayPanel, not the bind names below: "delete" and "position"
  // go with "deleteUI" and "positionUI", while "editUI" happens to be the same in both. They must
  // match what that method compares against, letter for letter.
  edit.add_listener([&chat] { chat.ShowOverlayPanel("editUI"); });
  del.add_listener([&chat] { chat.ShowOverlayPanel("delete"); });
  where.add_listener([&chat] { chat.ShowOverlayPanel("position"); });
  // The transfer dialog has its own entry point, Money, instead of a ShowOverlayPanel key.
  money.add_listener([&chat] { chat.Money(); });
  pay.add_listener([&chat] { chat.SendMoney(); });
  // Runs on changes of the amount field. The new text is dropped here, so ChangeMoney has to get
  // the amount by itself.
  amount.changed.push_back([&chat](const std::string&) { chat.ChangeMoney(); });
  yes.add_listener([&chat] { chat.DeleteChatPerson(); });
  creatYes.add_listener([&chat] { chat.CreatePerson(); });
  editYes.add_listener([&chat] { chat.EditPersonInfo(); });

  // bind takes objects, so buttons and input fields are passed through object() even where Chat's
  // member is a Button or InputField pointer.
  chat.bind("chatUIParent", &panels);
  chat.bind("text_currentChat", &titleObj);
  chat.bind("btn_edit", &edit.object());
  chat.bind("otherUI", &overlay);
  chat.bind("moneyUI", &moneyP);
  chat.bind("deleteUI", &delP);
  // The key differs from the object's own name, "creatInfo"; the two are separate strings and need
  // not agree.
  chat.bind("crentUI", &creatP);
  chat.bind("positionUI", &posP);
  chat.bind("editUI", &editP);
  chat.bind("input_chatValue", &input.object());
  chat.bind("btn_send", &send.object());
  chat.bind("btn_autoChatUI", &toggle.object());
  // Only the drawer itself is bound; "input_reply" and "btn_reply" are its children and get no
  // binding of their own here.
  chat.bind("autoChat", &autoChat);
  (void)summary;
}

}  // namespace qz
