#pragma once
// Prepared typing: a cue gives the text the next field will receive; each character the actor
// types stands for the next character of it, whatever the key; Backspace deletes as usual and
// steps back in the text, so the field still ends up reading it; once it is used up, typing is
// normal again.
#include <string>

namespace qz {

class PreparedTyping {
 public:
  PreparedTyping();
  ~PreparedTyping();
  PreparedTyping(const PreparedTyping&) = delete;
  PreparedTyping& operator=(const PreparedTyping&) = delete;

  void set(const std::string& utf8);  // "" clears it
  bool active() const { return next_ < text_.size(); }
  // What `typed` (one or more code points) puts into the field: each code point of it replaced
  // by the next prepared one while any is left.
  std::string filter(const std::string& typed);
  // One character deleted: the next key types it again.
  void deleted(size_t code_points = 1);
  std::string left() const;  // the part not typed yet
  // A field's whole text changed from `before` to `after` at once (the phone's keyboard edits
  // the page's hidden input itself): what the field should hold instead, with what was typed
  // replaced by the prepared text, and what was deleted stepping back in it.
  std::string edit(const std::string& before, const std::string& after);

 private:
  std::u32string text_;
  size_t next_ = 0;
};

}  // namespace qz
