#include "shell/game_info.hpp"

#include "engine/core/scene.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

Store& store_of(Scene& scene) {
  if (scene.services().store) return *scene.services().store;
  static MemoryStore fallback;
  return fallback;
}

std::string GameInfo::GetStr(const std::string& strName) const {
  std::string v = store_->get_str(strName);
  if (strName == headPath || strName == codePath) return v;
  size_t limit = static_cast<size_t>(text_limit(strName));
  // bytes first: a value within the limit in bytes is within it in characters
  return v.size() <= limit ? v : utf8_prefix(v, limit);
}

void GameInfo::SetStr(const std::string& strName, const std::string& strValue) {
  if (strName != headPath && strName != codePath) {
    const std::string whole = store_->get_str(strName);
    if (whole.size() > strValue.size() && whole.compare(0, strValue.size(), strValue) == 0 && GetStr(strName) == strValue)
      return;
  }
  store_->set_str(strName, strValue);
}

int text_limit(const std::string& key) {
  if (key == "USERWORK") return 100;
  if (key == "USERAGE" || key == "USERMONEY" || key == "USERHEIGHT" || key == "USEBODY") return 12;
  return 64;
}

void keep_to_key(InputField* field, const std::string& key) {
  if (field) field->character_limit = text_limit(key);
}

void seed_first_run(Store& store, bool full) {
  StoreBatch batch(store);
  if (full) {
    store.set_str("USERNAME", "程远舟");
    store.set_str("USERSEX", "男");
    store.set_int("USERAGE", 28);
    store.set_str("USERWORK", "曦光空间站航天员");
    store.set_float("USERHEIGHT", 182.0f);
    store.set_float("USEBODY", 140.0f);
    store.set_str("USERID", "CN-171-11-0952-6402031234");
    store.set_str("CITYNAME", "北京");
  }
  store.set_str("USERBLOOD", "O");
  store.set_int("USERMONEY", 9999);
  store.set_str("USERMONEYDATE", "2100-01-01");
  store.set_str("CITYCODE", "CN  BEIJING-0010 UG/03C44");
  store.set_str("UEGPOS", "外交官");
  store.set_str("IQCPOS", "架构师");
  store.set_str("DFBUMEN", "脑机外接");
  store.set_str("DFPOS", "主管");
  store.set_str("IDTYPE", "技术部");
  store.set_str("SOFTWAVENAME", "穹舟个人数据终端");
}

}  // namespace qz
