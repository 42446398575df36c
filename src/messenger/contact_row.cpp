#include "messenger/contact_row.hpp"

namespace qz {

ContactRow::ContactRow() {
  scalar("chatName", chatName);
  scalar("id", id);
  scalar("index", index);
}

void ContactRow::SetInfo(const std::string& _name, const std::string& _id, int _index) {
  chatName = _name;
  id = _id;
  index = _index;
}

std::unique_ptr<Component> ContactRow::clone() const {
  auto c = std::make_unique<ContactRow>();
  c->SetInfo(chatName, id, index);
  return c;
}

}  // namespace qz
