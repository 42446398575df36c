#include "messenger/contact_row.hpp"

namespace qz {

ContactRow::ContactRow() = default;

// A start builds a row for every stored contact, and their three scalars cost as much as the rest
// of a row: they are registered when something first asks for one (they name no object, so
// nothing needs them before).
const Component::Field* ContactRow::find_field(const std::string& name) const {
  if (!fields_made_) {
    auto* self = const_cast<ContactRow*>(this);
    self->fields_made_ = true;
    self->scalar("chatName", chatName);
    self->scalar("id", id);
    self->scalar("index", index);
  }
  return Component::find_field(name);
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
