#pragma once
// The page's clipboard. Browsers read the system clipboard only asynchronously and only inside a
// paste, so this keeps the text the page last saw (its own copies, and every paste or copy in
// the page) and hands copies on to the system clipboard where the browser allows.
#include <string>

#include "engine/platform/clipboard.hpp"

namespace qz {

class WebClipboard : public Clipboard {
 public:
  std::string get_text() override;
  void set_text(const std::string& utf8) override;
};

}  // namespace qz
