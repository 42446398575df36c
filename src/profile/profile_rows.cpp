/*
 * Holds the single table of profile fields and turns its rows into what the two forms need. Stored
 * values go out to a form through stored_text; typed text comes back through read_value, which
 * yields a variant, and store_value writes that variant under the row's key. Both forms read every
 * field before they store the first, so a refusal leaves the profile untouched. The forms keep
 * their fields in vectors parallel to profile_rows or lottery_rows, which makes the order of those
 * lists part of the contract.
 */
#include "profile/profile_rows.hpp"

#include <algorithm>
#include <array>

#include "engine/text/format.hpp"
#include "shell/game_info.hpp"
#include "shell/store_keys.hpp"

namespace qz {

namespace {

using K = ProfileRow::Kind;
namespace key = store_key;

// clang-format off
constexpr std::array<ProfileRow, 17> kRows{{
    // row            key                    label           latin             kind        settings field      col line  lottery field     place
    {"userName",       key::kName,           "姓名",         "NAME",           K::Text,    "input_name",       0, 0,  "input_name",     0},
    {"userAge",        key::kAge,            "年龄",         "AGE",            K::Integer, "input_age",        0, 2,  "input_age",      2},
    {"userSex",        key::kSex,            "性别",         "SEX",            K::Text,    "input_sex",        0, 1,  "input_sex",      1},
    {"userWork",       key::kOccupation,     "职业",         "OCCUPATION",     K::Text,    "input_Work",       0, 6,  "input_work",     3},
    {"userHeight",     key::kHeight,         "身高 (cm)",    "HEIGHT",         K::Decimal, "input_Height",     0, 3,  "input_height",   4},
    {"userBlood",      key::kBloodType,      "血型",         "BLOOD",          K::Text,    "input_Blood",      0, 5,  nullptr,         -1},
    {"userBody",       key::kWeight,         "体重 (kg)",    "WEIGHT",         K::Decimal, "input_Body",       0, 4,  "input_body",     5},
    {"userID",         key::kIdNumber,       "身份编号",     "ID NUMBER",      K::Text,    "input_ID",         0, 7,  "input_userID",   6},
    {"userMoney",      key::kPoints,         "积分",         "POINTS",         K::Integer, "input_Money",      0, 8,  nullptr,         -1},
    {"userMoaneyDate", key::kPointsDate,     "积分日期",     "POINTS DATE",    K::Text,    "input_MoaneyDate", 0, 9,  nullptr,         -1},
    {"cityName",       key::kCityName,       "所在城市",     "CITY",           K::Text,    "input_cityName",   1, 0,  "input_cityName", 7},
    {"cityCode",       key::kCityCode,       "城市编码",     "CITY CODE",      K::Text,    "input_cityCode",   1, 1,  nullptr,         -1},
    {"uegPos",         key::kGovernmentPost, "联合政府职务", "UEG POST",       K::Text,    "input_uegPos",     1, 2,  nullptr,         -1},
    {"iqcPos",         key::kNavigatorPost,  "领航员职务",   "IQC POST",       K::Text,    "input_iqcPos",     1, 3,  nullptr,         -1},
    {"dfBumen",        key::kDivision,       "所属部门",     "DIVISION",       K::Text,    "input_dfBumen",    1, 4,  nullptr,         -1},
    {"dfpos",          key::kDivisionPost,   "部门职务",     "DIVISION POST",  K::Text,    "input_dfpos",      1, 5,  nullptr,         -1},
    {"softwaveName",   key::kTerminalTitle,  "终端名称",     "TERMINAL TITLE", K::Text,    "input_svName",     1, 6,  nullptr,         -1},
}};
// clang-format on

}  // namespace

// The span looks at a constant table, so it and pointers to its rows stay valid for the whole run.
std::span<const ProfileRow> profile_rows() { return kRows; }

// Picks the eight rows that have a lottery field. The vector is new on each call, but its order is
// the same each time, so an index from one call fits the rows of another.
std::vector<const ProfileRow*> lottery_rows() {
  std::vector<const ProfileRow*> rows;
  for (const ProfileRow& r : kRows)
    if (r.lottery_field) rows.push_back(&r);
  // Table order is not form order: userAge comes before userSex in the table but has place 2
  // against 1. The places must stay distinct, since std::sort promises no order between equal
  // ones.
  std::sort(rows.begin(), rows.end(),
            [](const ProfileRow* a, const ProfileRow* b) { return a->lottery_place < b->lottery_place; });
  return rows;
}

// Compares the text of the names, not the pointers, and is case-sensitive.
const ProfileRow* profile_row(std::string_view row) {
  for (const ProfileRow& r : kRows)
    if (row == r.row) return &r;
  return nullptr;
}

// Inside a member function, key means the row's own field; it hides the namespace alias of the
// same name used by the table.
int ProfileRow::limit() const { return text_limit(key); }

InputField::Content ProfileRow::typed_content() const {
  switch (kind) {
    case Kind::Integer: return InputField::Content::Integer;
    case Kind::Decimal: return InputField::Content::Decimal;
    case Kind::Text: break;
  }
  return InputField::Content::Standard;
}

// The getter chosen by kind must be the partner of the setter store_value uses, or a saved value
// would be looked for under another type.
std::string ProfileRow::stored_text(const GameInfo& g, std::string_view decimals) const {
  switch (kind) {
    case Kind::Integer: return format_int(g.GetInt(key));
    case Kind::Decimal: {
      const float v = g.GetFloat(key);
      return decimals.empty() ? format_general(v) : format_pattern(v, decimals);
    }
    case Kind::Text: break;
  }
  return g.GetStr(key);
}

std::optional<ProfileValue> read_value(const ProfileRow& r, const std::string& text) {
  switch (r.kind) {
    case ProfileRow::Kind::Integer:
      if (auto v = parse_int(text)) return ProfileValue{static_cast<int32_t>(*v)};
      return std::nullopt;
    case ProfileRow::Kind::Decimal:
      if (auto v = parse_float(text)) return ProfileValue{*v};
      return std::nullopt;
    case ProfileRow::Kind::Text: break;
  }
  // Text is accepted as it stands, even when empty, so callers that need a filled field check for
  // that first.
  return ProfileValue{text};
}

std::string refusal(const ProfileRow& r) {
  std::string noun = r.label;
  // Cuts the unit off the label. In UTF-8 "身高 (cm)" has its " (" at byte 6, and keeping 6 bytes
  // leaves exactly 身高. A label without a unit stays whole.
  if (size_t unit = noun.find(" ("); unit != std::string::npos) noun.resize(unit);
  return noun + (r.kind == ProfileRow::Kind::Integer ? "（整数）" : "（数字）");
}

// The setter follows the type held by the variant, not the row's kind. The two agree as long as
// the value came from read_value for the same row.
void store_value(GameInfo& g, const ProfileRow& r, const ProfileValue& v) {
  if (auto* s = std::get_if<std::string>(&v))
    g.SetStr(r.key, *s);
  else if (auto* i = std::get_if<int32_t>(&v))
    g.SetInt(r.key, *i);
  else
    g.SetFloat(r.key, std::get<float>(v));
}

}  // namespace qz
