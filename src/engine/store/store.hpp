#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

// Process-local store; nothing survives the process. Used by tests and as the cache of SqliteStore.
class MemoryStore : public Store {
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
  void begin() override;
  bool commit() override;

  // Puts an entry as is (type and value); used when loading from a file.
  void put(PrefEntry e);
  const PrefEntry* find(std::string_view key) const;

 private:
  std::map<std::string, PrefEntry, std::less<>> entries_;
  int depth_ = 0;
};

// The store kept in one SQLite file. Reads come from an in-memory copy of every entry (screens read
// keys each frame); each write is in the main file before it returns (rollback journal with
// synchronous=EXTRA: once a write returned, damage to a side file cannot lose it).
class SqliteStore : public Store {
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
  // True when writes reach a file.
  bool persistent() const { return persistent_; }

  std::string get_str(std::string_view key) const override;
  int32_t get_int(std::string_view key) const override;
  float get_float(std::string_view key) const override;
  bool set_str(std::string_view key, std::string_view v) override;
  bool set_int(std::string_view key, int32_t v) override;
  bool set_float(std::string_view key, float v) override;
  bool has(std::string_view key) const override;
  bool del(std::string_view key) override;
  std::vector<PrefEntry> all() const override;
  void begin() override;
  bool commit() override;

 private:
  enum class OpenResult { Ok, Broken, Unusable };
  OpenResult open_file(std::string& why, bool read_only = false);
  void close_db();
  bool exec(const char* sql);
  bool write(const PrefEntry& e);
  bool step_done(sqlite3_stmt* st, const std::string& what);
  bool refuse(const std::string& what);
  void after_save();
  int load_rows(MemoryStore& into);  // SQLITE_DONE when every row was read
  int64_t data_version();            // changes when another connection commits; -1 unknown
  // True when writes may skip what the cache holds: no write was lost and, re-read if another
  // program changed the file, the cache is what the file holds.
  bool cache_matches_file();

  std::string path_;
  std::string not_saved_why_;  // why writes cannot reach the file, when !persistent_
  bool persistent_ = false;
  bool wal_ = false;  // the file could not leave WAL mode: checkpoint after every save
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
  MemoryStore cache_;
  int depth_ = 0;
  bool batch_failed_ = false;
  bool cache_is_file_ = true;  // the in-memory copy is what the file holds (no write was lost)
  int open_code_ = 0;  // result code behind the last failed open
  int64_t data_version_ = -1;
};

}  // namespace qz
