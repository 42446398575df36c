#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class PrefType { Text, Int, Float };

struct PrefEntry {
  std::string key;
  PrefType type;
  std::string text;
  int32_t i = 0;
  float f = 0;
};

// Typed key-value preferences. Reading a key that is absent, or that was written with another
// type, gives "" / 0 / 0.0: screens rely on that instead of checking has() first.
//
// Writes that cannot be made durable are never quiet: the call returns false, the value is kept
// for this run, the failure is logged and counted in failures(), and a shell shows it to the user.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::string get_str(std::string_view key) const = 0;  // "" when absent or other type
  virtual int32_t get_int(std::string_view key) const = 0;       // 0 when absent or other type
  virtual float get_float(std::string_view key) const = 0;       // 0 when absent or other type
  // true when the value is durable (inside a batch: nothing has failed so far)
  virtual bool set_str(std::string_view key, std::string_view v) = 0;
  virtual bool set_int(std::string_view key, int32_t v) = 0;
  virtual bool set_float(std::string_view key, float v) = 0;
  virtual bool has(std::string_view key) const = 0;
  virtual bool del(std::string_view key) = 0;
  virtual std::vector<PrefEntry> all() const = 0;  // sorted by key (byte order)
  // Each entry whose key begins with `prefix`, in key order (a list of numbered keys read in one
  // walk instead of a look-up each).
  virtual void each_with_prefix(std::string_view prefix, const std::function<void(const PrefEntry&)>& fn) const;
  // Writes between begin() and commit() become durable together at commit (all or nothing).
  // Nested begin/commit pairs join the outer one. Outside a batch every write is durable on return.
  // commit() is false when the batch (or, nested, anything in it so far) was not saved.
  virtual void begin() = 0;
  virtual bool commit() = 0;

  // What opening the store has to tell the user (damaged file moved aside, read-only file, no
  // file at all); kind None when all is well. `text` is the log line, `moved_to` the new name of
  // a damaged file.
  struct Notice {
    enum class Kind { None, MovedAside, ReadOnly, NotSaved } kind = Kind::None;
    std::string text;
    std::string moved_to;
  };
  const Notice& open_notice() const { return notice_; }
  const std::string& notice() const { return notice_.text; }

  // Failed saves so far, and the newest one's log text.
  uint64_t failures() const { return failures_; }
  const std::string& last_failure() const { return last_failure_; }

 protected:
  // Logs an error and counts a failed save.
  void report_failure(std::string what);
  void set_notice(Notice::Kind kind, std::string text, std::string moved_to = {});

 private:
  Notice notice_;
  uint64_t failures_ = 0;
  std::string last_failure_;
};

// Scope guard for a batch: begins on construction, commits when it goes out of scope.
class StoreBatch {
 public:
  explicit StoreBatch(Store& store);
  ~StoreBatch();
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;
  // Commits now; false when the batch was not saved. The destructor then does nothing.
  bool commit();

 private:
  Store& store_;
  bool done_ = false;
};

// The entries a store holds, by key in byte order. The entries sit at fixed places in blocks
// (a freed place is used again) and an array of pointers keeps their order: reading a store of
// thousands of rows in key order appends each (keys and short values inside their entries, no
// allocation a row), and a key put in the middle moves pointers, not entries. A pointer from
// find() holds until that key is erased.
class PrefMap {
 public:
  PrefMap() = default;
  PrefMap(const PrefMap& o) { *this = o; }
  PrefMap& operator=(const PrefMap& o);
  PrefMap(PrefMap&&) noexcept = default;
  PrefMap& operator=(PrefMap&&) noexcept = default;

  const PrefEntry* find(std::string_view key) const;
  // Puts an entry as is (type and value), replacing the key's old one.
  void put(PrefEntry e);
  void erase(std::string_view key);
  std::vector<PrefEntry> all() const;  // sorted by key (byte order)
  void each_with_prefix(std::string_view prefix, const std::function<void(const PrefEntry&)>& fn) const;
  bool empty() const { return order_.empty(); }
  size_t size() const { return order_.size(); }

 private:
  std::vector<PrefEntry*>::const_iterator lower_bound(std::string_view key) const;
  std::deque<PrefEntry> places_;
  std::vector<PrefEntry*> free_;   // places of erased entries
  std::vector<PrefEntry*> order_;  // by key
};

// One key a save carries: its new entry, or none when it was deleted.
struct PrefChange {
  std::string key;
  const PrefEntry* entry;
};

// Where a cached store keeps its entries (a file, the page's storage, nothing). It only loads,
// writes and deletes; the store above it holds every entry in memory and keeps the rules.
class StoreBackend {
 public:
  // Unknown: it cannot tell (a save may still work); Failed: a save cannot work either.
  enum class Reload { Same, Changed, Unknown, Failed };
  virtual ~StoreBackend() = default;
  // Reads what is kept into `into`; `notices` gets what opening has to tell the user, in order.
  virtual void open(PrefMap& into, std::vector<Store::Notice>& notices) = 0;
  // Why no save can be durable (no file, read-only, no storage); empty when saves can be.
  virtual std::string not_saved_why() const = 0;
  // Changed: another writer saved since this one last read or wrote, and `into` holds what is
  // kept now. Failed: what is kept cannot be read, `why` says why.
  virtual Reload reload_if_changed(PrefMap& into, std::string& why) = 0;
  // Writes and deletes `changes`, durable together on return (inside a batch: at its end).
  // `all` is every entry the store holds.
  virtual bool save(const std::vector<PrefChange>& changes, const PrefMap& all, std::string& why) = 0;
  // True when a save writes `all` whole, values an earlier failed save kept for the run included;
  // otherwise a save writes only its changes.
  virtual bool saves_all() const { return false; }
  // A batch keeps other writers out from its begin to its end (a file takes its write lock).
  virtual bool begin_batch(std::string& /*why*/) { return true; }
  virtual bool end_batch(bool keep, std::string& /*why*/) { return keep; }
};

// The store over a back end. Reads come from memory (screens read keys each frame). A write of
// what the back end holds already is not saved again (each save costs syncs of the disk, and
// screens store their defaults on every start), so before it decides, the store reads again what
// another writer saved meanwhile, keeping what it has not saved itself. A failed save keeps the
// value for this run, and is told once (a batch: once for the whole batch).
class CachedStore : public Store {
 public:
  std::string get_str(std::string_view key) const override;
  int32_t get_int(std::string_view key) const override;
  float get_float(std::string_view key) const override;
  bool set_str(std::string_view key, std::string_view v) override;
  bool set_int(std::string_view key, int32_t v) override;
  bool set_float(std::string_view key, float v) override;
  bool has(std::string_view key) const override;
  bool del(std::string_view key) override;
  std::vector<PrefEntry> all() const override;
  void each_with_prefix(std::string_view prefix, const std::function<void(const PrefEntry&)>& fn) const override {
    cache_.each_with_prefix(prefix, fn);
  }
  void begin() override;
  bool commit() override;

  const PrefEntry* find(std::string_view key) const { return cache_.find(key); }
  const PrefMap& entries() const { return cache_; }
  // True when saves can reach the back end.
  bool persistent() const { return backend_->not_saved_why().empty(); }
  // Reads what another writer saved since, keeping what this store has not saved.
  void reload();

 protected:
  // Opens the back end and reads what it keeps; the back end must outlive the store's use of it.
  explicit CachedStore(StoreBackend& backend);
  // Saves a batch still open (a store closing in the middle of one).
  void finish_batch();

 private:
  bool change(PrefEntry e, bool deleted);
  bool save(const std::vector<std::string>& keys, const std::string& what);
  bool refuse(const std::string& what, const std::string& why);
  // reads what another writer saved, keeping the keys this store has not saved and `saving`
  StoreBackend::Reload catch_up(std::string& why, const std::vector<std::string>& saving = {});

  StoreBackend* backend_;
  PrefMap cache_;
  std::set<std::string, std::less<>> batch_;  // keys the open batch changed
  std::set<std::string, std::less<>> lost_;   // keys whose value only this run holds
  int depth_ = 0;
  bool batch_failed_ = false;
};

// Process-local store; nothing survives the process. Used by tests.
class MemoryStore : public CachedStore {
 public:
  MemoryStore();
};

class SqliteFile;

// The store kept in one SQLite file (sqlite_store.cpp): each write is in the main file before it
// returns (rollback journal with synchronous=EXTRA: once a write returned, damage to a side file
// cannot lose it).
class SqliteStore : public CachedStore {
 public:
  // Opens (creates) the store file. A file that cannot be read as a store (not a database, corrupt,
  // wrong schema) is never overwritten: it is renamed to "<path>.broken-YYYYmmdd-HHMMSS" (unique),
  // the notice names both paths, and a fresh store is started. A file we may read but not write is
  // opened read-only without touching it (no side files), and every write then fails loudly. When
  // no file can be used at all (unwritable folder, file in use), values are kept for this run only.
  explicit SqliteStore(std::string path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  const std::string& path() const { return path_; }

 private:
  SqliteStore(std::string path, std::unique_ptr<SqliteFile> file);
  std::string path_;
  std::unique_ptr<SqliteFile> file_;
};

}  // namespace qz
