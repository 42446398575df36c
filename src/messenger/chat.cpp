#include "messenger/chat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/tween.hpp"
#include "engine/store/store.hpp"
#include "engine/text/format.hpp"
#include "engine/text/utf8.hpp"
#include "messenger/contact_row.hpp"
#include "shell/click_sound.hpp"

namespace qz {

namespace {

constexpr const char* kPresetIdPrefix = "CN>1711-11-";
constexpr const char* kLocationMark = "发送位置信息：";

// A contact name needs two characters; counted in code points so that one CJK character is one.
bool long_enough(const std::string& s) { return utf8_length(s) >= 2; }

// The number a stored key ends in, as the key was written (decimal, no sign, no leading zero),
// within 1..count; 0 for any other ending.
int key_number(std::string_view digits, int count) {
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= count ? static_cast<int>(n) : 0;
}

void set_child_text(Object& o, const char* name, const std::string& text) {
  if (Object* c = o.find(name))
    if (auto* t = c->get<Text>()) t->text = text;
}

Button* button_at(Object* root, const char* path) {
  Object* o = root ? root->find(path) : nullptr;
  return o ? o->get<Button>() : nullptr;
}

}  // namespace

Chat::Chat() {
  field("chatPresson", contact_row_template);
  field("chatPressonPreant", contact_rows);
  scalar("chatCount", chatCount);
  field("chatUIParent", chatUIParent);
  field("chatPane", conversation_template);
  field("chatList", chatList);
  field("currentChatUI", currentChatUI);
  scalar("currentChatID", currentChatID);
  field("text_currentChat", text_currentChat);
  field("btn_edit", btn_edit);
  field("otherUI", otherUI);
  field("moneyUI", moneyUI);
  field("deleteUI", deleteUI);
  field("crentUI", create_panel);
  field("positionUI", positionUI);
  field("editUI", editUI);
  field("btn_posion", btn_send_location);
  field("moneyChatUI", moneyChatUI);
  field("text_chatPre", text_chatPre);
  field("text_chatValue", text_chatValue);
  field("input_chatValue", input_chatValue);
  field("input_reply", input_reply);
  field("btn_send", btn_send);
  field("btn_autoChatUI", btn_autoChatUI);
  field("btn_reply", btn_reply);
  field("autoChat", autoChat);
}

Chat::~Chat() = default;

void Chat::on_create() { gameInfo = std::make_unique<GameInfo>(store_of(scene())); }

void Chat::on_first_frame() {
  if (!gameInfo) gameInfo = std::make_unique<GameInfo>(store_of(scene()));
  chatCount = gameInfo->GetInt(gameInfo->chatCount);
  setup_widgets();

  if (otherUI) {
    for (const char* path : {"Delete alert/No", "editInfo/btn_no", "creatInfo/btn_no"})
      if (Button* b = button_at(otherUI, path)) b->add_listener([this] { HideOtherUI(); });
    if (btn_send_location) btn_send_location->add_listener([this] { ShowOverlayPanel("position"); });
    if (auto* backdrop = otherUI->get<Button>()) backdrop->add_listener([this] { HideOtherUI(); });
  }

  build_list();
  if (btn_edit) btn_edit->object().set_active(false);

  if (btn_send) btn_send->add_listener([this] { SendMessage(); });
  if (positionUI)
    if (auto* b = positionUI->get_in_children<Button>()) b->add_listener([this] { SendPosition(); });
  if (btn_autoChatUI) btn_autoChatUI->add_listener([this] { ToggleAutoChat(); });
  if (btn_reply) btn_reply->add_listener([this] { Reply(); });
  // Enter sends, as 发送 and 代回复 do (Shift+Enter breaks the line)
  if (input_chatValue) input_chatValue->on_submit([this](const std::string&) { SendMessage(); });
  if (input_reply) input_reply->on_submit([this](const std::string&) { Reply(); });
}

void Chat::on_frame(float) {
  fit_message_field();
  fit_conversation_view();
}

// The message field grows upwards with its lines, up to kFieldMaxLines; a longer text scrolls
// inside it by whole lines so that the caret's line shows. The reply drawer stands on its top.
void Chat::fit_message_field() {
  InputField* f = input_chatValue;
  if (!f || !f->text_component || !f->object().active_in_scene()) return;
  Object& fo = f->object();
  Text& t = *f->text_component;
  Object& to = t.object();
  if (&to == &fo) return;
  if (!field_measured_) {
    field_measured_ = true;
    field_base_h_ = fo.size().y;
    field_pad_ = std::max(0.0f, field_base_h_ - to.size().y);
    field_base_y_ = fo.anchored_position().y;
    if (!fo.get<RectMask>()) fo.add<RectMask>();
    if (autoChat) drawer_base_y_ = autoChat->anchored_position().y;
  }
  const std::string& text = f->text();
  int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  float h = field_base_h_;
  const float side = 14;  // the text's inset from the field's left and right edges
  if (lines <= 1) {
    field_scroll_ = 0;
    to.stretch(side, field_pad_ / 2, side, field_pad_ / 2);
  } else {
    float line_h = t.preferred_height() / static_cast<float>(lines);
    int rows = std::min(lines, kFieldMaxLines);
    std::string before = utf8_prefix(text, static_cast<size_t>(std::max(0, f->caret())));
    int caret_line = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    field_scroll_ = std::clamp(field_scroll_, 0, lines - rows);
    if (caret_line < field_scroll_) field_scroll_ = caret_line;
    if (caret_line >= field_scroll_ + rows) field_scroll_ = caret_line - rows + 1;
    h = std::max(field_base_h_, std::ceil(rows * line_h) + field_pad_);
    // the text's box holds every line; the field shows `rows` of them from field_scroll_ on
    to.set_anchors({0, 1}, {1, 1});
    to.set_pivot({0.5f, 1});
    to.rect().size_delta = {-2 * side, lines * line_h};
    float top = (h - field_pad_ - rows * line_h) / 2 + field_pad_ / 2;
    to.set_anchored_position({0, -top + field_scroll_ * line_h});
  }
  if (fo.size().y != h) fo.set_size(Vec2(fo.size().x, h));
  // the bottom edge stays where the scene put it
  float y = field_base_y_ + (h - field_base_h_) * (1.0f - fo.rect().pivot.y);
  if (fo.anchored_position().y != y) fo.set_anchored_position({fo.anchored_position().x, y});
  if (autoChat) {
    Vec2 p = autoChat->anchored_position();
    float dy = drawer_base_y_ + (h - field_base_h_);
    if (p.y != dy) autoChat->set_anchored_position({p.x, dy});
  }
}

// The open conversation's view ends above the message field and, while it is out, the reply
// drawer, so that nothing covers its newest bubble; a view at its end stays there.
void Chat::fit_conversation_view() {
  if (!currentChatUI) return;
  Object* viewport = currentChatUI->find("Viewport");
  auto* sv = currentChatUI->get<ScrollView>();
  if (!viewport || !sv) return;
  Mat4 m = currentChatUI->world_matrix();
  if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return;
  Mat4 inv = glm::inverse(m);
  float bottom = -currentChatUI->rect().pivot.y * currentChatUI->size().y;
  float cover = 0;
  auto cover_by = [&](const Object* o, float gap) {
    if (!o || !o->active_in_scene()) return;
    Vec3 c[4];
    o->world_corners(c);
    float lo = 1e30f, hi = -1e30f;
    for (auto& k : c) {
      float y = (inv * Vec4(k, 1.0f)).y - bottom;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    if (hi - lo > 0.5f) cover = std::max(cover, hi + gap);
  };
  const float gap = 8;
  if (input_chatValue) cover_by(&input_chatValue->object(), gap);
  if (autoChat) cover_by(autoChat, gap);
  cover = std::clamp(cover, 0.0f, currentChatUI->size().y * 0.8f);
  // the viewport's margins inside the panel, from its stretched rect
  const Vec2 sd = viewport->rect().size_delta, pv = viewport->rect().pivot,
             pos = viewport->anchored_position();
  float l = pos.x - sd.x * pv.x, r = -sd.x - l;
  float b = pos.y - sd.y * pv.y, t = -sd.y - b;
  if (std::fabs(b - cover) < 0.5f) return;
  bool at_end = sv->vertical_normalized() < 0.002f;
  viewport->stretch(l, cover, r, t);
  // the scroll bar beside it ends as high up, from its place in the template
  Object* bar = currentChatUI->find("Scrollbar Vertical");
  Object* tbar = conversation_template ? conversation_template->find("Scrollbar Vertical") : nullptr;
  if (bar && tbar) {
    bar->rect().size_delta.y = tbar->rect().size_delta.y - cover;
    bar->set_anchored_position({tbar->anchored_position().x,
                                tbar->anchored_position().y + cover * (1.0f - tbar->rect().pivot.y)});
  }
  if (at_end) sv->set_vertical_normalized(0.0f);
}

void Chat::alert(const std::string& s) { object().send_upwards("Alert", s); }

void Chat::setup_widgets() {
  Object& root = object();
  if (Object* o = root.find("CHATui/ChatName")) {
    if (auto* t = o->get<Text>()) text_currentChat = t;
    if (auto* b = o->get_in_children<Button>()) btn_edit = b;
  }
  if (Object* o = root.find("CHATui/btn_send"))
    if (auto* b = o->get<Button>()) btn_send = b;
  if (Object* o = root.find("CHATui/input_chatValue"))
    if (auto* f = o->get<InputField>()) input_chatValue = f;
  if (Object* o = root.find("CHATui/Button_autochatUI"))
    if (auto* b = o->get<Button>()) btn_autoChatUI = b;
  if (Object* o = root.find("CHATui/auto chat")) {
    autoChat = o;
    if (auto* f = o->get_in_children<InputField>()) input_reply = f;
    if (auto* b = o->get_in_children<Button>()) btn_reply = b;
  }
  if (Object* o = root.find("Screen")) otherUI = o;
  if (otherUI) {
    if (Object* o = otherUI->find("money")) moneyUI = o;
    if (Object* o = otherUI->find("Delete alert")) deleteUI = o;
    if (Object* o = otherUI->find("creatInfo")) create_panel = o;
    if (Object* o = otherUI->find("editInfo")) editUI = o;
    if (Object* o = otherUI->find("position")) positionUI = o;
  }
  if (positionUI)
    if (auto* b = positionUI->get_in_children<Button>()) btn_send_location = b;
  // a contact's name and ID fields keep to their keys' length
  for (Object* panel : {create_panel, editUI})
    for (const char* row : {"name", "ID"})
      if (Object* o = panel ? panel->find(row) : nullptr)
        keep_to_key(o->get_in_children<InputField>(true),
                    std::string(row) == "name" ? gameInfo->chatName : gameInfo->chatPersonID);
  if (!text_currentChat) log_line("Chat: no title at CHATui/ChatName");
  if (!otherUI) log_line("Chat: no overlay at Screen");
}

// ---- contacts ----

void Chat::build_list() {
  GameInfo& gi = *gameInfo;
  Store& st = gi.store();
  if (st.has(gi.chatCount)) {
    int count = gi.GetInt(gi.chatCount);
    chatCount = count;
    // Contact n is the text under the name key numbered n (1..count) and the one under the ID key,
    // read in one walk of each prefix rather than two look-ups a contact.
    // (the entries are only read until the rows are made: nothing here writes to the store)
    std::vector<std::pair<int, const PrefEntry*>> names, ids;
    auto collect = [&](const std::string& prefix, std::vector<std::pair<int, const PrefEntry*>>& out) {
      st.each_with_prefix(prefix, [&](const PrefEntry& e) {
        int n = key_number(std::string_view(e.key).substr(prefix.size()), count);
        if (n > 0 && e.type == PrefType::Text) out.emplace_back(n, &e);
      });
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    collect(gi.chatName, names);
    collect(gi.chatPersonID, ids);
    // every row made first, then the scene shows them in one walk
    auto id = ids.begin();
    for (const auto& [n, entry] : names) {
      std::string name = gi.Shown(entry->key, entry->text);
      if (!long_enough(name)) continue;
      while (id != ids.end() && id->first < n) ++id;
      add_row(n, name, id != ids.end() && id->first == n ? gi.Shown(id->second->key, id->second->text) : std::string(),
              true, false);
    }
    if (contact_rows && scene().loaded() && contact_rows->active_in_scene()) scene().activated(*contact_rows);
    return;
  }
  // first start: the presets, written together so that a cut leaves either all or none
  chatCount = static_cast<int>(gi.chatNames.size());
  StoreBatch batch(st);
  for (size_t i = 0; i < gi.chatNames.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    const std::string& name = gi.chatNames[i];
    std::string id = kPresetIdPrefix + std::to_string(n);
    Object* row = add_row(n, name, id, false);
    std::string nameKey = gi.chatName + std::to_string(n);
    std::string idKey = gi.chatPersonID + std::to_string(n);
    gi.SetStr(nameKey, name);
    gi.SetStr(idKey, id);
    if (row)
      if (auto* info = row->get<ContactRow>()) info->SetInfo(gi.GetStr(nameKey), gi.GetStr(idKey), n);
    gi.SetInt(gi.chatCount, n);
  }
}

Object* Chat::add_row(int n, const std::string& name, const std::string& id, bool from_store, bool show) {
  if (!contact_row_template || !contact_rows) return nullptr;
  Object& row = contact_row_template->clone_into(*contact_rows, show);
  row.name = name;
  set_child_text(row, "Name", name);
  set_child_text(row, "ID", id);
  auto* info = row.get<ContactRow>();
  if (!info) info = &row.add<ContactRow>();
  info->SetInfo(name, id, n);
  info->from_store = from_store;
  // clones carry no click sound of their own
  if (!row.get<ClickSound>()) {
    auto& a = row.add<ClickSound>();
    if (auto* ta = contact_row_template->get<ClickSound>()) a.click_clip = ta->click_clip;
  }
  if (auto* b = row.get<Button>()) {
    // the row's own listener and its click sound's (this one small enough to be kept in place)
    b->handlers.reserve(b->handlers.size() + 2);
    b->add_listener([this, info] {
      if (info->from_store) log_line("pressed : " + std::to_string(info->index));
      ChooseChat(info->object().name, info->index);
    });
  }
  return &row;
}

void Chat::ChooseChat(const std::string& ChatName, int id) {
  log_line("chose:" + ChatName);
  currentChatUI = nullptr;
  for (Object* panel : chatList) {
    if (!panel) continue;
    if (panel->name == ChatName) {
      panel->set_active(true);
      currentChatUI = panel;
    } else {
      panel->set_active(false);
    }
  }
  if (!currentChatUI && conversation_template && chatUIParent) {
    Object& p = conversation_template->clone_into(*chatUIParent);
    if (Object* mark = chatUIParent->find("chatPanel")) p.set_position(mark->position());
    p.name = ChatName;
    chatList.push_back(&p);
    currentChatUI = &p;
  }
  if (text_currentChat) {
    text_currentChat->text = ChatName;
    Object& t = text_currentChat->object();
    t.set_size(Vec2(text_currentChat->preferred_width(), t.size().y));
  }
  if (btn_edit) btn_edit->object().set_active(true);
  log_line(ChatName + ":" + std::to_string(id));
  currentChatID = id;
  MarkSelectedRow();
}

// The open contact's row shows that it is the chosen one.
void Chat::MarkSelectedRow() {
  if (!contact_rows) return;
  for (auto& ch : contact_rows->children())
    if (auto* b = ch->get<Button>()) {
      auto* info = ch->get<ContactRow>();
      b->selected = currentChatUI && info && info->index == currentChatID;
    }
}

void Chat::ShowOverlayPanel(const std::string& str) {
  // the panels that act on the open contact have nothing to act on yet: say so instead of
  // opening a panel that cannot show
  if (!currentChatUI && str != "crent") {
    alert(str == "delete" ? kChooseToDelete : kChooseFirst);
    return;
  }
  for (Object* p : {moneyUI, deleteUI, create_panel, positionUI, editUI})
    if (p) p->set_active(false);
  Object* show = nullptr;
  if (str == "money") show = moneyUI;
  else if (str == "delete") show = deleteUI;
  else if (str == "crent") show = create_panel;
  else if (str == "position") show = positionUI;
  else if (str == "editUI") show = editUI;
  if (show) show->set_active(true);
  if (show && show == editUI) {
    if (auto* f = overlay_input(editUI, "name"))
      f->set_text(text_currentChat ? text_currentChat->text : std::string());
    if (auto* f = overlay_input(editUI, "ID"))
      f->set_text(gameInfo->GetStr(gameInfo->chatPersonID + std::to_string(currentChatID)));
  }
  if ((currentChatUI || str == "crent") && otherUI) otherUI->set_active(true);
}

InputField* Chat::overlay_input(Object* panel, const char* path) const {
  Object* o = panel ? panel->find(path) : nullptr;
  return o ? o->get_in_children<InputField>() : nullptr;
}

void Chat::HideOtherUI() {
  if (otherUI) otherUI->set_active(false);
}

void Chat::CreatePerson() {
  InputField* nameIn = overlay_input(otherUI, "creatInfo/name");
  InputField* idIn = overlay_input(otherUI, "creatInfo/ID");
  std::string name = nameIn ? nameIn->text() : std::string();
  std::string id = idIn ? idIn->text() : std::string();
  // refused: the panel stays open with what was typed, and the banner says why
  if (!long_enough(name)) return alert(kNameTooShort);
  if (id.empty()) return alert(kIdMissing);
  GameInfo& gi = *gameInfo;
  int count = gi.GetInt(gi.chatCount);
  if (count == std::numeric_limits<int32_t>::max()) {
    log_line("Chat: no contact number left after " + std::to_string(count));
    return;
  }
  int n = count + 1;
  {
    StoreBatch batch(gi.store());
    gi.SetStr(gi.chatName + std::to_string(n), name);
    gi.SetStr(gi.chatPersonID + std::to_string(n), id);
    gi.SetInt(gi.chatCount, n);
  }
  HideOtherUI();
  ReSetChatPerson();
}

void Chat::EditPersonInfo() {
  InputField* nameIn = overlay_input(editUI, "name");
  InputField* idIn = overlay_input(editUI, "ID");
  std::string name = nameIn ? nameIn->text() : std::string();
  std::string id = idIn ? idIn->text() : std::string();
  // refused: the panel stays open with what was typed, and the banner says why
  if (currentChatID > 0 && !long_enough(name)) return alert(kNameTooShort);
  if (currentChatID > 0 && !long_enough(id)) return alert(kIdTooShort);
  // with no contact chosen there is nothing to edit (and no key 0 to write)
  if (currentChatID > 0) {
    GameInfo& gi = *gameInfo;
    {
      StoreBatch batch(gi.store());
      gi.SetStr(gi.chatPersonID + std::to_string(currentChatID), id);
      gi.SetStr(gi.chatName + std::to_string(currentChatID), name);
    }
    if (contact_rows)
      for (auto& ch : contact_rows->children()) {
        if (!ch->active_self() || ch->destroyed()) continue;
        auto* info = ch->get<ContactRow>();
        if (!info || info->index != currentChatID) continue;
        ch->name = name;
        info->SetInfo(name, id, info->index);
        set_child_text(*ch, "Name", name);
        set_child_text(*ch, "ID", id);
      }
    if (text_currentChat) {
      text_currentChat->text = name;
      // keep the edit button clear of a longer name
      Object& t = text_currentChat->object();
      t.set_size(Vec2(text_currentChat->preferred_width(), t.size().y));
    }
  }
  HideOtherUI();
}

void Chat::DeleteChatPerson() {
  log_line("current id : " + std::to_string(currentChatID));
  if (currentChatID > 0) {
    GameInfo& gi = *gameInfo;
    StoreBatch batch(gi.store());
    gi.store().del(gi.chatName + std::to_string(currentChatID));
    gi.store().del(gi.chatPersonID + std::to_string(currentChatID));
  }
  HideOtherUI();
  ReSetChatPerson();
  CloseConversation();
}

// A deleted contact's conversation goes with it: nothing more can be sent to it. Its panel is
// kept (hidden) for the rest of the run, as every panel is.
void Chat::CloseConversation() {
  if (currentChatUI) currentChatUI->set_active(false);
  currentChatUI = nullptr;
  currentChatID = 0;
  if (text_currentChat) text_currentChat->text.clear();
  if (btn_edit) btn_edit->object().set_active(false);
  MarkSelectedRow();
}

void Chat::ReSetChatPerson() {
  if (!contact_rows) return;
  GameInfo& gi = *gameInfo;
  std::vector<ContactRow*> rows;
  for (auto& ch : contact_rows->children())
    if (ch->active_self() && !ch->destroyed())
      if (auto* info = ch->get<ContactRow>()) rows.push_back(info);
  int count = gi.GetInt(gi.chatCount);
  for (size_t k = 0; k < rows.size(); ++k) {
    ContactRow* info = rows[k];
    if (!gi.store().has(gi.chatPersonID + std::to_string(info->index)))
      info->object().set_active(false);
    log_line("No," + std::to_string(k) + "name : " + info->chatName);
  }
  // with no row left (all deleted in this run) the scan starts at contact 1
  int last = rows.empty() ? 0 : rows.back()->index;
  if (last >= count) return;
  for (int n = last + 1; n <= count && n > 0; ++n) {
    std::string name = gi.GetStr(gi.chatName + std::to_string(n));
    if (long_enough(name)) add_row(n, name, gi.GetStr(gi.chatPersonID + std::to_string(n)), true);
  }
}

// ---- conversation ----

std::optional<std::string> Chat::ReplyTo(const std::string& str) {
  if (str.find(kLocationMark) != std::string::npos) return std::string("收到位置信息");
  return std::nullopt;
}

std::string Chat::location_message(const std::string& lon, const std::string& lat) {
  return std::string(kLocationMark) + "\n" + lon + "：经度\n" + lat + "：纬度";
}

std::string Chat::transfer_summary(const std::string& name, const std::string& amount, int balance) {
  return "转入用户名：" + name + "\n转入金额：" + amount + "\n积分余额：" + format_int(balance);
}

Object* Chat::chat_content(Object* panel) const { return panel ? panel->find("Viewport/Content") : nullptr; }

Object* Chat::add_text_bubble(Object* tmpl, const std::string& text) {
  Object* content = chat_content(currentChatUI);
  if (!tmpl || !content) return nullptr;
  Object& b = tmpl->clone_into(*content);
  if (auto* t = b.get_in_children<Text>()) t->text = text;
  fit_text_bubble(b);
  return &b;
}

void Chat::scroll_to_end(Object* panel) {
  if (!panel) return;
  if (Object* bar = panel->find("Scrollbar Vertical"))
    if (auto* s = bar->get<Scrollbar>()) s->set_value(0.0f);
  // the bar only moves the view when its value changes; a new bubble is the end at once
  if (auto* sv = panel->get<ScrollView>()) sv->set_vertical_normalized(0.0f);
}

void Chat::SendMessage() {
  if (!currentChatUI) return alert(kChooseToSend);
  std::string text = input_chatValue ? input_chatValue->text() : std::string();
  add_text_bubble(text_chatValue, text);
  start(GetMessage(ReplyTo(text)));
  if (input_chatValue) input_chatValue->set_text("");
  scroll_to_end(currentChatUI);
  start(ResetCurrentChatUIV());
}

Routine Chat::GetMessage(std::optional<std::string> str) {
  Random& rnd = scene().services().random ? *scene().services().random : shared_random();
  co_await wait_seconds(rnd.range(0.5f, 3.0f));
  if (!str || !currentChatUI) co_return;
  add_text_bubble(text_chatPre, *str);
  scroll_to_end(currentChatUI);
  start(ResetCurrentChatUIV());
}

Routine Chat::ResetCurrentChatUIV() {
  co_await wait_seconds(1.0f);
  if (!currentChatUI) co_return;
  if (Object* bar = currentChatUI->find("Scrollbar Vertical"))
    if (auto* s = bar->get<Scrollbar>()) s->set_value(0.0f);
}

float Chat::reply_toggle_angle() const {
  if (!btn_autoChatUI) return 0.0f;
  return btn_autoChatUI->object().euler().z;
}

void Chat::ToggleAutoChat() {
  if (!btn_autoChatUI || !autoChat) return;
  float z = reply_toggle_angle();
  // angles read back through a quaternion: 0 may come back as a hair off 0 or 360
  bool folded = std::fabs(z) < 1e-3f || std::fabs(z - 360.0f) < 1e-3f;
  Object& b = btn_autoChatUI->object();
  if (folded) {
    tween_scale_y(*autoChat, 1.0f, 0.5f);
    tween_rotation(b, Vec3(0, 0, 180), 0.5f);
  } else {
    tween_scale_y(*autoChat, 0.0f, 0.5f);
    tween_rotation(b, Vec3(0, 0, 0), 0.5f);
  }
}

void Chat::Reply() {
  if (!currentChatUI) return alert(kChooseFirst);
  start(GetMessage(input_reply ? input_reply->text() : std::string()));
  if (autoChat) tween_scale_y(*autoChat, 0.0f, 0.0f);
  if (input_reply) input_reply->set_text("");
  if (btn_autoChatUI) tween_rotation(btn_autoChatUI->object(), Vec3(0, 0, 0), 0.5f);
}

void Chat::Money() {
  if (!currentChatUI) return alert(kChooseFirst);
  if (otherUI) otherUI->set_active(true);
  ShowOverlayPanel("money");
  ChangeMoney();
}

void Chat::ChangeMoney() {
  if (!moneyUI) return;
  Object* v = moneyUI->find("value");
  Text* value = v ? v->get<Text>() : nullptr;
  if (!value) return;
  auto* amount = moneyUI->get_in_children<InputField>();
  value->text = transfer_summary(text_currentChat ? text_currentChat->text : std::string(),
                                 amount ? amount->text() : std::string(),
                                 gameInfo->GetInt(gameInfo->userMoney));
}

void Chat::SendMoney() {
  auto* amount = moneyUI ? moneyUI->get_in_children<InputField>() : nullptr;
  if (!amount) return;
  std::optional<int> v = parse_int(amount->text());
  if (!v || *v <= 0) return;
  Object* content = chat_content(currentChatUI);
  if (!content || !moneyChatUI) return;
  Object& b = moneyChatUI->clone_into(*content);
  std::string name = text_currentChat ? text_currentChat->text : std::string();
  if (Object* m = b.find_deep("money"))
    if (auto* t = m->get<Text>()) t->text = amount->text();
  if (Object* n = b.find_deep("name"))
    if (auto* t = n->get<Text>()) t->text = "转账给" + name;
  HideOtherUI();
  amount->set_text("0");
  scroll_to_end(currentChatUI);
  start(ResetCurrentChatUIV());
}

void Chat::SendPosition() {
  InputField* x = overlay_input(positionUI, "InputX");
  InputField* y = overlay_input(positionUI, "InputY");
  if (!x || !y || x->text().empty() || y->text().empty()) return;
  if (input_chatValue) input_chatValue->set_text(location_message(x->text(), y->text()));
  SendMessage();
  HideOtherUI();
  start(ResetCurrentChatUIV());
  if (auto* first = positionUI->get_in_children<InputField>()) first->set_text("");
}

// ---- bubbles ----

void fit_text_bubble(Object& bubble) {
  Text* t = bubble.get_in_children<Text>();
  if (!t) return;
  Object& to = t->object();
  float line = t->font_size * 1.3f;
  if (&to == &bubble || !to.parent()) {
    bubble.set_size(Vec2(bubble.size().x, std::max(t->preferred_height(), line)));
    return;
  }
  // the text is stretched inside its plate: the difference is the plate's padding, and the
  // plate's width before fitting is the widest a bubble gets
  Object& plate = *to.parent();
  Vec2 pad = plate.size() - to.size();
  float max_w = std::max(1.0f, plate.size().x - pad.x);
  float w = std::min(std::ceil(t->preferred_width()) + 1.0f, max_w);
  float h = std::max(t->preferred_size(w).y, line);
  float min_w = t->font_size;
  plate.set_size(Vec2(std::max(w, min_w) + pad.x, std::ceil(h) + pad.y));
  bubble.set_size(Vec2(bubble.size().x, plate.size().y));
}

}  // namespace qz
