#pragma once
// The system clipboard as input fields use it: plain UTF-8 text in and out. Each face hands the
// scene its own (the desktop's in the window, the page's in the browser); headless runs and tests
// keep one in memory.
#include <string>

namespace qz {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string get_text() = 0;  // "" when it holds no text
  virtual void set_text(const std::string& utf8) = 0;
};

// A clipboard that lives as long as the process's run of the app.
class MemoryClipboard : public Clipboard {
 public:
  std::string get_text() override { return text_; }
  void set_text(const std::string& utf8) override { text_ = utf8; }

 private:
  std::string text_;
};

}  // namespace qz
