/*
 * Reads and writes profile values through the scene's store, cutting long texts for display while
 * the store keeps them whole. GetStr passes the stored text through Shown, which takes its limit
 * from text_limit; keep_to_key gives an input field that same limit. SetStr relies on this match
 * to recognise a cut text coming back unchanged.
 */
#include "shell/game_info.hpp"

#include "engine/core/scene.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

Store& store_of(Scene& scene) {
  if (scene.services().store) return *scene.services().store;
  // Scenes without a store share this one instance, so a value written in one is read in another.
  static MemoryStore fallback;
  return fallback;
}

std::string GameInfo::GetStr(const std::string& strName) const { return Shown(strName, store_->get_str(strName)); }

std::string GameInfo::Shown(const std::string& strName, const std::string& v) const {
  if (strName == headPath || strName == codePath) return v;
  // The limit counts characters: 30 Chinese characters take 90 bytes, fail the quick test against
  // 64, and go to utf8_prefix.
  size_t limit = static_cast<size_t>(text_limit(strName));
  // bytes first: a value within the limit in bytes is within it in characters
  return v.size() <= limit ? v : utf8_prefix(v, limit);
}

void GameInfo::SetStr(const std::string& strName, const std::string& strValue) {
  if (strName != headPath && strName != codePath) {
    const std::string whole = store_->get_str(strName);
    // Example for the age key, limit 12: with "1234567890123" stored, writing back the shown
    // "123456789012" is skipped. Writing "123" is also a prefix but not what GetStr shows, so it
    // is a real edit and is stored.
    if (whole.size() > strValue.size() && whole.compare(0, strValue.size(), strValue) == 0 && GetStr(strName) == strValue)
      return;
  }
  store_->set_str(strName, strValue);
}

int text_limit(const std::string& key) {
  if (key == store_key::kOccupation) return 100;
  if (key == store_key::kAge || key == store_key::kPoints || key == store_key::kHeight ||
      key == store_key::kWeight)
    return 12;
  return 64;
}

void keep_to_key(InputField* field, const std::string& key) {
  if (field) field->character_limit = text_limit(key);
}

void seed_first_run(Store& store, bool full) {
  // The values below overwrite what the store holds without checking it, so the caller decides
  // whether this is a first run.
  StoreBatch batch(store);
  if (full) {
    store.set_str(store_key::kName, "程远舟");
    store.set_str(store_key::kSex, "男");
    store.set_int(store_key::kAge, 28);
    store.set_str(store_key::kOccupation, "曦光空间站航天员");
    store.set_float(store_key::kHeight, 182.0f);
    store.set_float(store_key::kWeight, 140.0f);
    store.set_str(store_key::kIdNumber, "CN-171-11-0952-6402031234");
    store.set_str(store_key::kCityName, "北京");
  }
  store.set_str(store_key::kBloodType, "O");
  store.set_int(store_key::kPoints, 9999);
  store.set_str(store_key::kPointsDate, "2100-01-01");
  store.set_str(store_key::kCityCode, "CN  BEIJING-0010 UG/03C44");
  store.set_str(store_key::kGovernmentPost, "外交官");
  store.set_str(store_key::kNavigatorPost, "架构师");
  store.set_str(store_key::kDivision, "脑机外接");
  store.set_str(store_key::kDivisionPost, "主管");
  store.set_str(store_key::kDepartment, "技术部");
  store.set_str(store_key::kTerminalTitle, "穹舟个人数据终端");
}

}  // namespace qz
