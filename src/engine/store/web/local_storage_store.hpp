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
#include <set>
#include <string>

#include "engine/store/store.hpp"

namespace qz {

class LocalStorageStore : public Store {
 public:
  static constexpr const char* kItem = "qiongzhou/prefs";

  // `item` names the localStorage item (tests use their own).
  explicit LocalStorageStore(std::string item = kItem);
  ~LocalStorageStore() override;
  LocalStorageStore(const LocalStorageStore&) = delete;
  LocalStorageStore& operator=(const LocalStorageStore&) = delete;

  // Reads what another tab stored into this tab's values (keeping this tab's unsaved changes).
  void follow();

  // False when this run keeps its values in memory only (no storage at all).
  bool persistent() const { return persistent_; }

  std::string get_str(std::string_view key) const override { return cache_.get_str(key); }
  int32_t get_int(std::string_view key) const override { return cache_.get_int(key); }
  float get_float(std::string_view key) const override { return cache_.get_float(key); }
  bool set_str(std::string_view key, std::string_view v) override;
  bool set_int(std::string_view key, int32_t v) override;
  bool set_float(std::string_view key, float v) override;
  bool has(std::string_view key) const override { return cache_.has(key); }
  bool del(std::string_view key) override;
  std::vector<PrefEntry> all() const override { return cache_.all(); }
  void begin() override;
  bool commit() override;

  // The item's text for the current entries (exposed for tests of the format).
  std::string serialise() const;
  static std::string serialise(const MemoryStore& entries);
  // Fills `out` from an item's text; false when it is not a store.
  static bool parse(const std::string& text, MemoryStore& out, std::string& why);

 private:
  bool save(const std::string& what);
  bool write(PrefEntry e);
  bool read_item(MemoryStore& out);
  void follow_other_tabs();

  std::string item_;
  bool persistent_ = false;
  MemoryStore cache_;
  int depth_ = 0;
  bool dirty_ = false;
  bool batch_failed_ = false;
  bool follow_later_ = false;
  std::set<std::string, std::less<>> changed_;
  std::string seen_;  // the item's text as this tab last read or wrote it  // keys set or deleted here and not saved yet
  std::string not_saved_why_ = "no local storage";
};

}  // namespace qz
