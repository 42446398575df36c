#include "messenger/contact_row.hpp"

namespace qz {

CharPersonInfo::CharPersonInfo() {
  scalar("chatName", chatName);
  scalar("id", id);
  scalar("index", index);
}

void CharPersonInfo::SetInfo(const std::string& _name, const std::string& _id, int _index) {
  chatName = _name;
  id = _id;
  index = _index;
}

std::unique_ptr<Component> CharPersonInfo::clone() const {
  auto c = std::make_unique<CharPersonInfo>();
  c->SetInfo(chatName, id, index);
  return c;
}

}  // namespace qz
