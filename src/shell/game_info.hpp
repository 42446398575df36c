#pragma once
// The names of every persisted key, typed access to the preference store and the constant data
// several screens share (preset contacts, department colours).
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/object.hpp"
#include "engine/store/store.hpp"

namespace qz {

class Scene;

class GameInfo {
 public:
  explicit GameInfo(Store& store) : store_(&store) {}

  const std::string swName = "SOFTWAVENAME";
  const std::string userName = "USERNAME";
  const std::string userWork = "USERWORK";
  const std::string userHeight = "USERHEIGHT";
  const std::string userBlood = "USERBLOOD";
  const std::string userBody = "USEBODY";
  const std::string userID = "USERID";
  const std::string userMoney = "USERMONEY";
  const std::string userMoaneyDate = "USERMONEYDATE";
  const std::string cityName = "CITYNAME";
  const std::string cityCode = "CITYCODE";
  const std::string headPath = "HEADPATH";
  const std::string codePath = "CODEPATH";
  const std::string uegPos = "UEGPOS";
  const std::string iqcPos = "IQCPOS";
  const std::string dfBumen = "DFBUMEN";
  const std::string dfpos = "DFPOS";
  const std::string screenValue = "sceebvalue";
  const std::string userAge = "USERAGE";
  const std::string userSex = "USERSEX";
  const std::string chatCount = "CHATCOUNT";
  const std::string chatName = "CHATNAME";
  const std::string chatNum = "CHATNUM";
  const std::string chatPersonID = "CHATPERSONID";
  const std::string IDtype = "IDTYPE";
  const std::string chouqianFinal = "CHOUQIANFINAL";
  const std::string chouqianCount = "CHOUQIANCOUNT";

  // Preset contacts 1..7 in order (entries 4 and 7 have two blanks inside).
  const std::array<std::string, 7> chatNames = {"TARQ", "程远舟", "苏小禾", "周  岩",
                                                "林清源", "白文博", "高  屹"};

  const Color color_jishu{0.0f, 0.582f, 1.0f, 1.0f};
  const Color color_gongcheng{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
  const Color color_anauqn{1.0f, 0.0f, 0.0f, 1.0f};

  // A stored text longer than its form allows is shown (and logged) cut to that length; the
  // store keeps it whole. Picture paths are not form texts.
  std::string GetStr(const std::string& strName) const;
  int32_t GetInt(const std::string& intName) const { return store_->get_int(intName); }
  float GetFloat(const std::string& floatName) const { return store_->get_float(floatName); }
  // Writing back what GetStr showed of a longer stored text keeps the whole text.
  void SetStr(const std::string& strName, const std::string& strValue);
  void SetInt(const std::string& floatName, int32_t intValue) { store_->set_int(floatName, intValue); }
  void SetFloat(const std::string& floatName, float floatValue) {
    store_->set_float(floatName, floatValue);
  }

  Store& store() const { return *store_; }

 private:
  Store* store_;
};

class InputField;

// The longest text a profile key keeps, in characters: 100 for the occupation, 12 for the
// numbers, 64 for every other text (names, contacts, posts, the title). A field that edits the
// key keeps to it and says so when the user reaches it.
int text_limit(const std::string& key);
void keep_to_key(InputField* field, const std::string& key);

// The scene's store; a scene built without one (some unit tests) gets a process-wide memory store
// so that screens never dereference null.
Store& store_of(Scene& scene);

// Writes the first-run profile in one batch: full = the home screen's complete profile, else only
// the keys the lottery seeds (the rest come from its form).
void seed_first_run(Store& store, bool full);

}  // namespace qz
