#pragma once
// The preference store of the browser face, kept in the page's localStorage.
//  [x] the whole store is one localStorage item: setItem replaces it at once, so a batch (one
//      rewrite at commit) is all or nothing
//  [x] a save returns only after setItem did, so a reload sees every acknowledged write
//  [x] a full quota (or storage switched off) fails the save: false, counted, logged, shown
//  [x] an item that does not read as a store is moved aside to a dated item, never overwritten
//  [x] two tabs: a save reads the item again and puts over it only what this tab changed, so
//      what another tab saved meanwhile stays; another tab's save (the storage event) is read
//      into this tab's values, which its screens show when they next catch up with the store
#include <memory>
#include <string>

#include "engine/store/store.hpp"

namespace qz {

class LocalStorageItem;

class LocalStorageStore : public CachedStore {
 public:
  static constexpr const char* kItem = "qiongzhou/prefs";

  // `item` names the localStorage item (tests use their own).
  explicit LocalStorageStore(std::string item = kItem);
  ~LocalStorageStore() override;
  LocalStorageStore(const LocalStorageStore&) = delete;
  LocalStorageStore& operator=(const LocalStorageStore&) = delete;

  // Reads what another tab stored into this tab's values (keeping this tab's unsaved changes).
  void follow() { reload(); }

  // The item's text for the current entries (exposed for tests of the format).
  std::string serialise() const;
  static std::string serialise(const PrefMap& entries);
  // Fills `out` from an item's text; false when it is not a store.
  static bool parse(const std::string& text, PrefMap& out, std::string& why);

 private:
  LocalStorageStore(std::string item, std::unique_ptr<LocalStorageItem> backend);
  void follow_other_tabs();
  std::unique_ptr<LocalStorageItem> item_;
};

}  // namespace qz
