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
class Store {
 public:
  virtual ~Store() = default;
  virtual std::string get_str(std::string_view key) const = 0;  // "" when absent or other type
  virtual int32_t get_int(std::string_view key) const = 0;       // 0 when absent or other type
  virtual float get_float(std::string_view key) const = 0;       // 0 when absent or other type
  virtual void set_str(std::string_view key, std::string_view v) = 0;
  virtual void set_int(std::string_view key, int32_t v) = 0;
  virtual void set_float(std::string_view key, float v) = 0;
  virtual bool has(std::string_view key) const = 0;
  virtual void del(std::string_view key) = 0;
  virtual std::vector<PrefEntry> all() const = 0;  // sorted by key (byte order)
  // Writes between begin() and commit() become durable together at commit (all or nothing).
  // Nested begin/commit pairs join the outer one. Outside a batch every write is durable on return.
  virtual void begin() = 0;
  virtual void commit() = 0;
};

// Scope guard for a batch: begins on construction, commits when it goes out of scope.
class StoreBatch {
 public:
  explicit StoreBatch(Store& store);
  ~StoreBatch();
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;

 private:
  Store& store_;
};

// Process-local store; nothing survives the process. Used by tests and as the cache of SqliteStore.
class MemoryStore : public Store {
 public:
  std::string get_str(std::string_view key) const override;
  int32_t get_int(std::string_view key) const override;
  float get_float(std::string_view key) const override;
  void set_str(std::string_view key, std::string_view v) override;
  void set_int(std::string_view key, int32_t v) override;
  void set_float(std::string_view key, float v) override;
  bool has(std::string_view key) const override;
  void del(std::string_view key) override;
  std::vector<PrefEntry> all() const override;
  void begin() override;
  void commit() override;

  // Puts an entry as is (type and value); used when loading from a file.
  void put(PrefEntry e);
  const PrefEntry* find(std::string_view key) const;

 private:
  std::map<std::string, PrefEntry, std::less<>> entries_;
  int depth_ = 0;
};

// The store kept in one SQLite file. Reads come from an in-memory copy of every entry (screens read
// keys each frame); each write goes to the file before it returns (WAL, synchronous=FULL).
class SqliteStore : public Store {
 public:
  // Opens (creates) the store file. A file that cannot be read as a store (not a database, corrupt,
  // wrong schema) is never overwritten: it is renamed to "<path>.broken-YYYYmmdd-HHMMSS" (unique),
  // `notice()` then holds a clear one-line message naming both paths, and a fresh store is started.
  // When no file can be used at all (unwritable folder, file in use), the store keeps values for
  // this run only and notice() says so.
  explicit SqliteStore(std::string path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  const std::string& notice() const;
  const std::string& path() const { return path_; }
  // True when writes reach a file (false after falling back to values kept for this run only).
  bool persistent() const { return persistent_; }

  std::string get_str(std::string_view key) const override;
  int32_t get_int(std::string_view key) const override;
  float get_float(std::string_view key) const override;
  void set_str(std::string_view key, std::string_view v) override;
  void set_int(std::string_view key, int32_t v) override;
  void set_float(std::string_view key, float v) override;
  bool has(std::string_view key) const override;
  void del(std::string_view key) override;
  std::vector<PrefEntry> all() const override;
  void begin() override;
  void commit() override;

 private:
  enum class OpenResult { Ok, Broken, Unusable };
  OpenResult open_file(std::string& why, bool read_only = false);
  void close_db();
  bool exec(const char* sql);
  void write(const PrefEntry& e);
  void erase(std::string_view key);
  bool step_done(sqlite3_stmt* st, const char* what);
  void fail(const char* what);

  std::string path_;
  std::string notice_;
  bool persistent_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
  MemoryStore cache_;
  int depth_ = 0;
  bool batch_failed_ = false;
  int open_code_ = 0;  // result code behind the last failed open
};

}  // namespace qz
