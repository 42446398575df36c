#pragma once
// The profile's rows: one line for each field the user edits, from which the settings form and
// the residence lottery's application form build their rows, wire their fields, fill them from
// the store and save them back.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/ui/input_field.hpp"

namespace qz {

class GameInfo;

struct ProfileRow {
  enum class Kind { Text, Integer, Decimal };

  const char* row;      // the row's object in both forms, which scripts find by name
  const char* key;      // where the value is stored
  const char* label;    // the caption, and what a refusal names ("身高 (cm)" names 身高)
  const char* latin;    // the settings form's second caption line
  Kind kind;
  const char* settings_field;  // the settings form's scene field (`Setting.input_Height`)
  int column, line;            // its place on the settings form
  const char* lottery_field;   // the lottery's scene field, or null where the lottery asks nothing
  int lottery_place;           // its place on the lottery's form, row by row, two a row

  // The longest text the field takes: the stored key's limit.
  int limit() const;
  // What typing may put in: a number field takes only what can be part of its number.
  InputField::Content typed_content() const;
  // The stored value as the field shows it; decimals in the form's own pattern (empty: the
  // general number form).
  std::string stored_text(const GameInfo& g, std::string_view decimals) const;
};

// Every row in the order of the settings form's `listInput` (form_inputs).
std::span<const ProfileRow> profile_rows();
// The rows the lottery's form asks for, in its order.
std::vector<const ProfileRow*> lottery_rows();
// The row of that object name, or null.
const ProfileRow* profile_row(std::string_view row);

// A typed text read as its row's kind: the text itself, a whole number or a number; nothing when
// a number field's text is not its number.
using ProfileValue = std::variant<std::string, int32_t, float>;
std::optional<ProfileValue> read_value(const ProfileRow& r, const std::string& text);
// What a refusal of the row's text says: "年龄（整数）", "身高（数字）".
std::string refusal(const ProfileRow& r);
// Writes a value read from the row under its key.
void store_value(GameInfo& g, const ProfileRow& r, const ProfileValue& v);

}  // namespace qz
