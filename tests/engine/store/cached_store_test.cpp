// The rules of the cached store, over a back end the test holds in its hand: what is saved, what
// is skipped, what another writer's save does, and how a failed save is kept and told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/store/store.hpp"

namespace qz {
namespace {

// Keeps entries in a map the test can read and change behind the store's back ("another writer").
struct HandBackend : StoreBackend {
  PrefMap kept;
  bool whole = false;                           // saves_all(): a save writes every entry the store holds
  bool refuse = false;                          // every save fails
  bool refuse_batch = false;                    // a batch cannot start
  bool changed = false;                         // another writer saved since the store last read
  std::vector<std::vector<std::string>> saves;  // the keys of each save that reached it

  void open(PrefMap& into, std::vector<Store::Notice>&) override { into = kept; }
  std::string not_saved_why() const override { return {}; }
  Reload reload_if_changed(PrefMap& into, std::string&) override {
    if (!changed) return Reload::Same;
    changed = false;
    into = kept;
    return Reload::Changed;
  }
  bool save(const std::vector<PrefChange>& changes, const PrefMap& all, std::string& why) override {
    std::vector<std::string> keys;
    for (const PrefChange& c : changes) keys.push_back(c.key);
    saves.push_back(keys);
    if (refuse) return why = "refused", false;
    if (whole) {
      kept = all;
      return true;
    }
    for (const PrefChange& c : changes) {
      if (c.entry)
        kept.put(*c.entry);
      else
        kept.erase(c.key);
    }
    return true;
  }
  bool saves_all() const override { return whole; }
  bool begin_batch(std::string& why) override {
    if (refuse_batch) return why = "locked", false;
    return true;
  }
  // another writer's save
  void other_writes(const std::string& key, const std::string& text) {
    kept.put(PrefEntry{key, PrefType::Text, text});
    changed = true;
  }
};

struct HandStore : CachedStore {
  explicit HandStore(HandBackend& b) : CachedStore(b) {}
};

std::string kept_text(const HandBackend& b, const std::string& key) {
  const PrefEntry* e = b.kept.find(key);
  return e && e->type == PrefType::Text ? e->text : "(none)";
}

TEST(CachedStore, WhatTheBackEndHoldsIsNotSavedAgain) {
  HandBackend b;
  b.kept.put(PrefEntry{"NAME", PrefType::Text, "苏小禾"});
  b.kept.put(PrefEntry{"AGE", PrefType::Int, {}, 28});
  HandStore s(b);
  EXPECT_EQ(s.get_str("NAME"), "苏小禾");
  EXPECT_TRUE(s.set_str("NAME", "苏小禾"));
  EXPECT_TRUE(s.set_int("AGE", 28));
  EXPECT_TRUE(s.del("ABSENT"));
  EXPECT_TRUE(b.saves.empty());
  // the same number as another type is a change
  EXPECT_TRUE(s.set_float("AGE", 28.0f));
  EXPECT_TRUE(s.del("NAME"));
  EXPECT_EQ(b.saves, (std::vector<std::vector<std::string>>{{"AGE"}, {"NAME"}}));
  EXPECT_EQ(kept_text(b, "NAME"), "(none)");
}

// A value this store wrote, then another writer replaced: writing it again is a change.
TEST(CachedStore, AnotherWritersSaveIsReadBeforeAWriteIsSkipped) {
  HandBackend b;
  HandStore s(b);
  ASSERT_TRUE(s.set_str("NAME", "甲"));
  b.other_writes("NAME", "乙");
  b.kept.put(PrefEntry{"CITY", PrefType::Text, "北京"});
  EXPECT_TRUE(s.set_str("NAME", "甲"));
  EXPECT_EQ(kept_text(b, "NAME"), "甲");
  EXPECT_EQ(s.get_str("CITY"), "北京");  // and what the other wrote is this store's now
  // reload() reads the other's save but keeps what this store has not saved
  s.begin();
  s.set_str("MINE", "1");
  b.other_writes("THEIRS", "2");
  s.reload();
  EXPECT_EQ(s.get_str("MINE"), "1");
  EXPECT_EQ(s.get_str("THEIRS"), "2");
  EXPECT_TRUE(s.commit());
  EXPECT_EQ(kept_text(b, "MINE"), "1");
}

// A failed save keeps the value for the run and is told once; the value is never taken as held,
// so asking for it again saves it. A back end that writes every entry carries the kept value with
// its next save; one that writes rows does not.
TEST(CachedStore, AFailedSaveIsKeptToldOnceAndNotTakenAsSaved) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "rows");
    HandBackend b;
    b.whole = whole;
    HandStore s(b);
    b.refuse = true;
    EXPECT_FALSE(s.set_str("LOST", "x"));
    EXPECT_EQ(s.get_str("LOST"), "x");
    EXPECT_EQ(s.failures(), 1u);
    EXPECT_NE(s.last_failure().find("\"LOST\""), std::string::npos) << s.last_failure();
    s.begin();
    EXPECT_TRUE(s.set_str("A", "1"));  // nothing has failed so far
    EXPECT_TRUE(s.set_str("B", "2"));
    EXPECT_FALSE(s.commit());  // refused at the commit: one failure for the batch
    EXPECT_EQ(s.failures(), 2u);
    b.refuse = false;
    EXPECT_TRUE(s.set_str("LATER", "y"));
    EXPECT_EQ(kept_text(b, "LOST"), whole ? "x" : "(none)");
    EXPECT_EQ(kept_text(b, "A"), whole ? "1" : "(none)");
    EXPECT_TRUE(s.set_str("LOST", "x"));
    EXPECT_EQ(kept_text(b, "LOST"), "x");
  }
}

TEST(CachedStore, ABatchIsOneSaveAtItsCommitOrNoneWhenItCannotStart) {
  HandBackend b;
  HandStore s(b);
  {
    StoreBatch outer(s);
    s.set_str("A", "1");
    {
      StoreBatch inner(s);
      s.set_str("B", "2");
      s.del("A");
    }
    EXPECT_TRUE(b.saves.empty());
  }
  EXPECT_EQ(b.saves, (std::vector<std::vector<std::string>>{{"A", "B"}}));
  EXPECT_EQ(kept_text(b, "A"), "(none)");

  b.refuse_batch = true;
  s.begin();
  EXPECT_FALSE(s.set_str("C", "3"));
  b.refuse_batch = false;
  EXPECT_FALSE(s.commit());
  EXPECT_EQ(s.failures(), 1u);
  EXPECT_EQ(b.saves.size(), 1u);  // nothing of it reached the back end
  EXPECT_EQ(s.get_str("C"), "3");
}

}  // namespace
}  // namespace qz
