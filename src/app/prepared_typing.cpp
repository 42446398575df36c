/*
 * Swaps the characters typed into an input field for those of a prepared text, by hooking
 * InputField's static typing callbacks for as long as the object lives. text_ holds the prepared
 * code points and next_ the index of the one to hand out next. filter moves next_ forward, deleted
 * moves it back, and edit derives both moves from a whole-text change.
 */
#include "app/prepared_typing.hpp"

#include "engine/text/utf8.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

PreparedTyping::PreparedTyping() {
  InputField::typing_filter = [this](const std::string& typed) { return filter(typed); };
  InputField::typing_deleted = [this]() { deleted(1); };
}

PreparedTyping::~PreparedTyping() {
  InputField::typing_filter = nullptr;
  InputField::typing_deleted = nullptr;
}

void PreparedTyping::set(const std::string& utf8) {
  text_ = utf8_decode(utf8);
  next_ = 0;
}

std::string PreparedTyping::filter(const std::string& typed) {
  if (!active()) return typed;
  std::u32string out;
  for (char32_t c : utf8_decode(typed)) out.push_back(next_ < text_.size() ? text_[next_++] : c);
  // used up: typing is the actor's own again, Backspace included
  if (next_ >= text_.size()) set("");
  return utf8_encode(out);
}

void PreparedTyping::deleted(size_t code_points) {
  if (text_.empty()) return;
  next_ = next_ > code_points ? next_ - code_points : 0;
}

// The common start and end of the two texts are skipped, so the middle is what changed. From "ab"
// to "axb", p and s are both 1, giving 0 removed and 1 inserted.
std::string PreparedTyping::edit(const std::string& before, const std::string& after) {
  if (!active()) return after;
  std::u32string a = utf8_decode(before), b = utf8_decode(after);
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  size_t s = 0;
  while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
  size_t removed = a.size() - p - s, inserted = b.size() - p - s;
  if (inserted == 0) {
    deleted(removed);
    return after;
  }
  std::string typed = utf8_encode(std::u32string_view(b).substr(p, inserted));
  std::string put = filter(typed);
  return utf8_encode(std::u32string_view(b).substr(0, p)) + put + utf8_encode(std::u32string_view(b).substr(p + inserted));
}

std::string PreparedTyping::left() const {
  return next_ < text_.size() ? utf8_encode(std::u32string_view(text_).substr(next_)) : std::string();
}

}  // namespace qz
