#pragma once
// The names of every persisted key, typed access to the preference store and the constant data
// several screens share (preset contacts, department colours).
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/object.hpp"
#include "engine/store/store.hpp"
#include "shell/store_keys.hpp"

namespace qz {

class Scene;

class GameInfo {
 public:
  explicit GameInfo(Store& store) : store_(&store) {}

  const std::string swName = store_key::kTerminalTitle;
  const std::string userName = store_key::kName;
  const std::string userWork = store_key::kOccupation;
  const std::string userHeight = store_key::kHeight;
  const std::string userBlood = store_key::kBloodType;
  const std::string userBody = store_key::kWeight;
  const std::string userID = store_key::kIdNumber;
  const std::string userMoney = store_key::kPoints;
  const std::string userMoaneyDate = store_key::kPointsDate;
  const std::string cityName = store_key::kCityName;
  const std::string cityCode = store_key::kCityCode;
  const std::string headPath = store_key::kHeadPicture;
  const std::string codePath = store_key::kCodePicture;
  const std::string uegPos = store_key::kGovernmentPost;
  const std::string iqcPos = store_key::kNavigatorPost;
  const std::string dfBumen = store_key::kDivision;
  const std::string dfpos = store_key::kDivisionPost;
  const std::string screenValue = store_key::kMenuPosition;
  const std::string userAge = store_key::kAge;
  const std::string userSex = store_key::kSex;
  const std::string chatCount = store_key::kContactCount;
  const std::string chatName = store_key::kContactNamePrefix;
  const std::string chatNum = store_key::kContactNumber;
  const std::string chatPersonID = store_key::kContactPersonPrefix;
  const std::string IDtype = store_key::kDepartment;
  const std::string chouqianFinal = store_key::kLotteryWon;
  const std::string chouqianCount = store_key::kLotteryDraws;

  // Preset contacts 1..7 in order (entries 4 and 7 have two blanks inside).
  const std::array<std::string, 7> chatNames = {"TARQ", "程远舟", "苏小禾", "周  岩",
                                                "林清源", "白文博", "高  屹"};

  const Color color_jishu{0.0f, 0.582f, 1.0f, 1.0f};
  const Color color_gongcheng{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
  const Color color_anauqn{1.0f, 0.0f, 0.0f, 1.0f};

  // A stored text longer than its form allows is shown (and logged) cut to that length; the
  // store keeps it whole. Picture paths are not form texts.
  std::string GetStr(const std::string& strName) const;
  // A stored text as GetStr shows it.
  std::string Shown(const std::string& strName, const std::string& stored) const;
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
