#pragma once
// The desktop's clipboard through SDL: what the field copies shows in other programs, and what
// they copied pastes here. Needs SDL's video part to be running.
#include "engine/platform/clipboard.hpp"

namespace qz {

class SdlClipboard : public Clipboard {
 public:
  std::string get_text() override;
  void set_text(const std::string& utf8) override;
};

}  // namespace qz
