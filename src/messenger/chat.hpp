#pragma once
// The messenger: contacts kept in the store, listed as rows; one conversation panel per contact
// name with text, transfer and location bubbles; an overlay with the create, edit, delete,
// transfer and location panels.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"

namespace qz {

class ContactRow;

class Chat : public Component {
  QZ_COMPONENT(Chat)
 public:
  Chat();
  ~Chat() override;

  // Contacts and conversation panels.
  Object* contact_row_template = nullptr;        // scene: contact row template
  Object* contact_rows = nullptr;  // scene: rows are its children, in creation order
  int chatCount = 0;                    // as read on the first frame
  Object* chatUIParent = nullptr;       // scene: parent of the panels, with a "chatPanel" marker
  Object* conversation_template = nullptr;           // scene: conversation panel template
  std::unique_ptr<GameInfo> gameInfo;
  std::vector<Object*> chatList;  // every conversation panel made in this run
  Object* currentChatUI = nullptr;
  int currentChatID = 0;
  Text* text_currentChat = nullptr;
  Button* btn_edit = nullptr;
  Object* otherUI = nullptr;
  Object* moneyUI = nullptr;
  Object* deleteUI = nullptr;
  Object* create_panel = nullptr;
  Object* positionUI = nullptr;
  Object* editUI = nullptr;
  Button* btn_send_location = nullptr;

  // Conversation.
  Object* moneyChatUI = nullptr;     // scene: transfer bubble template ("money", "name")
  Object* text_chatPre = nullptr;    // scene: incoming text bubble template
  Object* text_chatValue = nullptr;  // scene: outgoing text bubble template
  InputField* input_chatValue = nullptr;
  InputField* input_reply = nullptr;
  Button* btn_send = nullptr;
  Button* btn_autoChatUI = nullptr;
  Button* btn_reply = nullptr;
  Object* autoChat = nullptr;

  void ChooseChat(const std::string& ChatName, int id);
  void ShowOverlayPanel(const std::string& str);
  void CreatePerson();
  void EditPersonInfo();
  void DeleteChatPerson();
  void ReSetChatPerson();

  void SendMessage();
  Routine GetMessage(std::optional<std::string> str);
  static std::optional<std::string> ReplyTo(const std::string& str);
  Routine ResetCurrentChatUIV();
  void Money();
  void ChangeMoney();
  void SendMoney();

  void HideOtherUI();

  // What the banner says when a press cannot act.
  static constexpr const char* kChooseFirst = "请先在左侧选择联系人";
  static constexpr const char* kChooseToSend = "请先在左侧选择联系人，再发送消息";
  static constexpr const char* kChooseToDelete = "请先在左侧选择要删除的联系人";
  static constexpr const char* kNameTooShort = "联系人名称至少需要两个字";
  static constexpr const char* kIdMissing = "请填写联系人ID";
  static constexpr const char* kIdTooShort = "联系人ID至少需要两个字符";
  // The reply panel's fold-out button and the location panel's send, as their clicks run them.
  void ToggleAutoChat();
  void Reply();
  void SendPosition();

  // Texts of the messages.
  static std::string location_message(const std::string& lon, const std::string& lat);
  static std::string transfer_summary(const std::string& name, const std::string& amount,
                                      int balance);

 protected:
  void on_create() override;
  void on_first_frame() override;
  void on_frame(float dt) override;

 private:
  void setup_widgets();
  void alert(const std::string& s);
  void CloseConversation();
  void MarkSelectedRow();
  void build_list();
  Object* add_row(int n, const std::string& name, const std::string& id, bool from_store, bool show = true);
  Object* chat_content(Object* panel) const;
  Object* add_text_bubble(Object* tmpl, const std::string& text);
  void scroll_to_end(Object* panel);
  InputField* overlay_input(Object* panel, const char* path) const;
  float reply_toggle_angle() const;
  void fit_message_field();
  void fit_conversation_view();

  // The message field as the scene placed it, before it grows with its lines.
  bool field_measured_ = false;
  float field_base_h_ = 0, field_base_y_ = 0, field_pad_ = 0, drawer_base_y_ = 0;
  int field_scroll_ = 0;  // the first line shown when the text has more lines than the field

 public:
  static constexpr int kFieldMaxLines = 4;  // the field grows to this many lines, then scrolls
};

// Height of a text bubble after its text changed: the plate around the text shrinks to the
// text's width (up to the template's width) and grows to its height; the bubble (row) takes the
// plate's height.
void fit_text_bubble(Object& bubble);

}  // namespace qz
