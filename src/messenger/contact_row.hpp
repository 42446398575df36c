#pragma once
// What a contact row stands for: the contact's name, ID text and number.
#include <memory>
#include <string>

#include "engine/core/object.hpp"

namespace qz {

class ContactRow final : public Component {
  QZ_COMPONENT_NAMED("CharPersonInfo")
 public:
  ContactRow();
  std::string chatName;  // as the row was last filled
  std::string id;
  int index = 0;            // contact number, kept as the row was made
  bool from_store = false;  // listed from the store at start (presses are logged)

  void SetInfo(const std::string& _name, const std::string& _id, int _index);
  std::unique_ptr<Component> clone() const override;
  const Field* find_field(const std::string& name) const override;

 private:
  bool fields_made_ = false;
};

}  // namespace qz
