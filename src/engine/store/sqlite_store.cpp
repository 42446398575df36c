// The file layout:
//   table prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID
//   type: 1 text (value TEXT), 2 32-bit integer (value INTEGER), 3 32-bit float (value REAL,
//   which holds every float exactly). PRAGMA application_id marks the file as ours, user_version 1.
// Rollback journal (DELETE) with synchronous=EXTRA: a commit that returned is in the main file,
// fsynced, and its journal is gone with the folder synced too. It survives a kill or a power cut,
// a batch that was not committed is rolled back on the next open, and no side file holds anything
// that was acknowledged (a WAL would, until its next checkpoint).

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace qz {
namespace {

constexpr int kAppId = 0x515A5046;  // "QZPF"
constexpr int kTypeText = 1;
constexpr int kTypeInt = 2;
constexpr int kTypeFloat = 3;
// A connection is used by the thread that opened it only: no lock around each call (reading a
// store of thousands of rows took one per column).
constexpr int kOneThread = SQLITE_OPEN_NOMUTEX;

void note(const std::string& msg) { log_warn("store: " + msg); }

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Makes a rename or a new file itself durable, not only its contents.
void sync_dir_of(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Renames without ever replacing an existing file.
bool rename_new(const std::string& from, const std::string& to, int& err) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
  // Filesystem without RENAME_NOREPLACE: check, then rename.
  if (exists(to)) {
    err = EEXIST;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  err = errno;
  return false;
}

std::string broken_name(const std::string& path, int n) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string name = path + ".broken-" + stamp;
  if (n > 1) {
    name += '-';
    name += std::to_string(n);
  }
  return name;
}

bool is_broken_code(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* db, const char* sql, int& rc) { rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

std::string column_text(sqlite3_stmt* st, int col) {
  const unsigned char* p = sqlite3_column_text(st, col);
  int n = sqlite3_column_bytes(st, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// Side files an earlier run left that we cannot write (SQLite gives them the main file's mode, so a
// read-only moment leaves 0444 ones behind) would make every later write fail. Ours get the main
// file's mode back; returns the first that stays unwritable.
std::string repair_side_files(const std::string& path) {
  struct stat main_st {};
  if (::stat(path.c_str(), &main_st) != 0) return {};
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string side = path + suffix;
    struct stat st {};
    if (::lstat(side.c_str(), &st) != 0) continue;
    if (::access(side.c_str(), R_OK | W_OK) == 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::chmod(side.c_str(), (st.st_mode | (main_st.st_mode & 0666)) & 07777) == 0 &&
        ::access(side.c_str(), R_OK | W_OK) == 0) {
      note("gave " + side + " the store file's permissions back");
      continue;
    }
    return side;
  }
  return {};
}

bool writable(const std::string& p) { return ::access(p.c_str(), W_OK) == 0; }

std::string folder_of(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? std::string(".") : dir;
}

}  // namespace

// The file under a SqliteStore: it opens, reads, writes and deletes rows; the store keeps the rules.
class SqliteFile : public StoreBackend {
 public:
  explicit SqliteFile(std::string path) : path_(std::move(path)) {}
  ~SqliteFile() override { close_db(); }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  void open(PrefMap& into, std::vector<Store::Notice>& notices) override;
  std::string not_saved_why() const override {
    if (persistent_) return {};
    return not_saved_why_.empty() ? std::string("the store file cannot be written") : not_saved_why_;
  }
  Reload reload_if_changed(PrefMap& into, std::string& why) override;
  bool save(const std::vector<PrefChange>& changes, const PrefMap& all, std::string& why) override;
  bool begin_batch(std::string& why) override;
  bool end_batch(bool keep, std::string& why) override;

 private:
  enum class OpenResult { Ok, Broken, Unusable };
  OpenResult open_file(PrefMap& into, std::string& why, bool read_only = false);
  void close_db();
  bool exec(const char* sql);
  bool step(sqlite3_stmt* st, std::string& why);
  void after_save();
  int load_rows(PrefMap& into);  // SQLITE_DONE when every row was read
  int64_t data_version();        // changes when another connection commits; -1 unknown

  std::string path_;
  std::string not_saved_why_;  // why writes cannot reach the file, when !persistent_
  bool persistent_ = false;
  bool wal_ = false;  // the file could not leave WAL mode: checkpoint after every save
  bool in_batch_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
  int64_t data_version_ = -1;
};

void SqliteFile::open(PrefMap& into, std::vector<Store::Notice>& notices) {
  using Notice = Store::Notice;
  auto set_notice = [&](Notice::Kind kind, std::string text, std::string moved_to = {}) {
    notices.push_back({kind, std::move(text), std::move(moved_to)});
  };
  if (path_.empty()) {
    not_saved_why_ = "no store file was given";
    set_notice(Notice::Kind::NotSaved, "no store file was given; settings are kept for this run only");
    return;
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(path_).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);

  // A file or folder we may not write is read without touching it: no journal, no side files.
  std::string blocked;
  if (exists(path_)) {
    if (!writable(path_))
      blocked = path_;
    else if (!writable(folder_of(path_)))
      blocked = folder_of(path_);
    else
      blocked = repair_side_files(path_);
  }
  if (!blocked.empty()) {
    std::string why;
    if (open_file(into, why, true) == OpenResult::Ok) {
      persistent_ = false;
      not_saved_why_ = blocked + " is read-only";
      set_notice(Notice::Kind::ReadOnly, "the store file " + path_ + " cannot be written (" + blocked +
                                             " is read-only); changes are not saved");
      return;
    }
    close_db();
    into = PrefMap();
    not_saved_why_ = "the store file cannot be opened";
    set_notice(Notice::Kind::NotSaved, "the store file " + path_ + " could not be opened (" + why +
                                           "); settings are kept for this run only");
    return;
  }

  std::string why;
  OpenResult r = open_file(into, why);
  if (r == OpenResult::Broken) {
    close_db();
    into = PrefMap();
    std::string target;
    int err = 0;
    bool moved = false;
    for (int n = 1; n < 1000 && !moved; ++n) {
      target = broken_name(path_, n);
      if (exists(target + "-wal") || exists(target + "-journal")) continue;
      moved = rename_new(path_, target, err);
      if (!moved && err != EEXIST) break;
    }
    if (moved) {
      // The journal belongs to the moved file; a fresh store must not replay it.
      int e2 = 0;
      if (exists(path_ + "-wal")) rename_new(path_ + "-wal", target + "-wal", e2);
      if (exists(path_ + "-journal")) rename_new(path_ + "-journal", target + "-journal", e2);
      ::unlink((path_ + "-shm").c_str());
      sync_dir_of(path_);
      std::string text = "the store file " + path_ + " could not be read (" + why + "); it was moved to " +
                         target + " and a fresh store was started";
      std::string why2;
      r = open_file(into, why2);
      if (r != OpenResult::Ok) {
        close_db();
        into = PrefMap();
        not_saved_why_ = "the fresh store could not be opened";
        text += "; the fresh store could not be opened either (" + why2 +
                "), settings are kept for this run only";
      }
      set_notice(Notice::Kind::MovedAside, text, target);
    } else {
      not_saved_why_ = "the damaged store file could not be moved aside";
      set_notice(Notice::Kind::NotSaved,
                 "the store file " + path_ + " could not be read (" + why + ") and could not be moved to " +
                     target + " (" + std::strerror(err) +
                     "); it was left untouched and settings are kept for this run only");
    }
  } else if (r == OpenResult::Unusable) {
    close_db();
    into = PrefMap();
    not_saved_why_ = "the store file cannot be opened";
    set_notice(Notice::Kind::NotSaved, "the store file " + path_ + " could not be opened (" + why +
                                           "); settings are kept for this run only");
  } else if (!persistent_) {
    not_saved_why_ = "the store file is read-only";
    set_notice(Notice::Kind::ReadOnly, "the store file " + path_ + " cannot be written; changes are not saved");
  }
}

void SqliteFile::close_db() {
  sqlite3_finalize(put_);
  sqlite3_finalize(del_);
  put_ = del_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  persistent_ = false;
}

bool SqliteFile::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    note(std::string(sql) + ": " + (err ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    return false;
  }
  return true;
}

int SqliteFile::load_rows(PrefMap& into) {
  int rc;
  Stmt q(db_, "SELECT key, type, value FROM prefs", rc);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
    PrefEntry e{column_text(q.st, 0), PrefType::Text, {}};
    int t = sqlite3_column_int(q.st, 1);
    if (t == kTypeText) {
      e.text = column_text(q.st, 2);
    } else if (t == kTypeInt) {
      sqlite3_int64 v = sqlite3_column_int64(q.st, 2);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        note("skipping key \"" + e.key + "\": integer out of range");
        continue;
      }
      e.type = PrefType::Int;
      e.i = static_cast<int32_t>(v);
    } else if (t == kTypeFloat) {
      e.type = PrefType::Float;
      e.f = static_cast<float>(sqlite3_column_double(q.st, 2));
    } else {
      note("skipping key \"" + e.key + "\": unknown type " + std::to_string(t));
      continue;
    }
    into.put(std::move(e));
  }
  return rc;
}

int64_t SqliteFile::data_version() {
  int rc;
  Stmt q(db_, "PRAGMA data_version", rc);
  if (rc != SQLITE_OK || sqlite3_step(q.st) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(q.st, 0);
}

StoreBackend::Reload SqliteFile::reload_if_changed(PrefMap& into, std::string& why) {
  if (!persistent_) return Reload::Same;
  int64_t now = data_version();
  if (now >= 0 && now == data_version_) return Reload::Same;
  // another writer changed the file since we last read it: what it holds now is what counts
  if (now < 0 || load_rows(into) != SQLITE_DONE) {
    why = sqlite3_errmsg(db_);
    return Reload::Unknown;
  }
  note("the store file " + path_ + " was changed by another program; read it again");
  data_version_ = now;
  return Reload::Changed;
}

SqliteFile::OpenResult SqliteFile::open_file(PrefMap& into, std::string& why, bool read_only) {
  bool existed = exists(path_);
  int rc;
  if (read_only) {
    // A WAL file in a folder we cannot write needs "immutable" to be read at all.
    std::string uri = "file:";
    for (unsigned char c : path_) {
      if (c == '?' || c == '#' || c == '%' || c < 0x20) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        uri += buf;
      } else {
        uri += static_cast<char>(c);
      }
    }
    uri += "?immutable=1";
    rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kOneThread, nullptr);
  } else {
    rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kOneThread, nullptr);
  }
  if (rc != SQLITE_OK) {
    why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return OpenResult::Unusable;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 3000);

  // Classifies a failed read: damage means move aside, anything else (busy, I/O, permissions)
  // leaves the file alone.
  auto failed = [&](int code) {
    why = sqlite3_errmsg(db_);
    return is_broken_code(code) ? OpenResult::Broken : OpenResult::Unusable;
  };

  {
    Stmt q(db_, "PRAGMA quick_check", rc);
    if (rc != SQLITE_OK) return failed(rc);
    rc = sqlite3_step(q.st);
    if (rc != SQLITE_ROW) return failed(rc);
    std::string res = column_text(q.st, 0);
    if (res != "ok") {
      for (char& c : res)
        if (c == '\n') c = ' ';
      note("check of " + path_ + ": " + res);
      why = "damaged pages";
      return OpenResult::Broken;
    }
  }

  int app_id = 0;
  {
    Stmt q(db_, "PRAGMA application_id", rc);
    if (rc != SQLITE_OK) return failed(rc);
    rc = sqlite3_step(q.st);
    if (rc != SQLITE_ROW) return failed(rc);
    app_id = sqlite3_column_int(q.st, 0);
  }

  int objects = 0;
  bool has_prefs = false;
  {
    Stmt q(db_, "SELECT type, name FROM sqlite_master", rc);
    if (rc != SQLITE_OK) return failed(rc);
    while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
      ++objects;
      if (column_text(q.st, 0) == "table" && column_text(q.st, 1) == "prefs") has_prefs = true;
    }
    if (rc != SQLITE_DONE) return failed(rc);
  }
  if (app_id != 0 && app_id != kAppId) {
    why = "a database of another program";
    return OpenResult::Broken;
  }
  if (has_prefs) {
    Stmt q(db_, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid", rc);
    if (rc != SQLITE_OK) return failed(rc);
    std::vector<std::string> cols;
    while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) cols.push_back(column_text(q.st, 0));
    if (rc != SQLITE_DONE) return failed(rc);
    if (cols != std::vector<std::string>{"key", "type", "value"}) {
      why = "unknown table layout";
      return OpenResult::Broken;
    }
  } else if (objects > 0) {
    why = "a database without preferences";
    return OpenResult::Broken;
  }

  // Only now, with the file known to be ours or empty, may anything be written to it.
  bool readonly = sqlite3_db_readonly(db_, "main") == 1;
  if (!readonly) {
    // Leaving WAL checkpoints the file's old WAL into it; a file in use elsewhere stays in WAL,
    // and then every save is checkpointed at once instead.
    wal_ = false;
    {
      Stmt q(db_, "PRAGMA journal_mode=DELETE", rc);
      std::string mode;
      if (rc == SQLITE_OK && sqlite3_step(q.st) == SQLITE_ROW) mode = column_text(q.st, 0);
      if (mode != "delete") {
        wal_ = mode == "wal";
        note("the store file " + path_ + " stays in journal mode \"" + mode + "\"");
      }
    }
    exec("PRAGMA synchronous=EXTRA");
    if (!has_prefs) {
      bool ok = exec("BEGIN IMMEDIATE") &&
                exec("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"
                     " WITHOUT ROWID") &&
                exec(("PRAGMA application_id=" + std::to_string(kAppId)).c_str()) && exec("PRAGMA user_version=1") &&
                exec("COMMIT");
      if (!ok) {
        why = sqlite3_errmsg(db_);
        if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
        return OpenResult::Unusable;
      }
      if (!existed) sync_dir_of(path_);
    }
  }

  if (has_prefs) {
    rc = load_rows(into);
    if (rc != SQLITE_DONE) return failed(rc);
  } else if (readonly) {
    // An empty read-only file: nothing to load and nowhere to write.
    return OpenResult::Ok;
  }

  rc = sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)", -1,
                          SQLITE_PREPARE_PERSISTENT, &put_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v3(db_, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &del_,
                            nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  persistent_ = !readonly;
  data_version_ = data_version();
  return OpenResult::Ok;
}


bool SqliteFile::step(sqlite3_stmt* st, std::string& why) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) why = sqlite3_errmsg(db_);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE;
}

void SqliteFile::after_save() {
  // in WAL the main file must hold the save before it is acknowledged
  if (wal_ && !in_batch_) exec("PRAGMA wal_checkpoint(FULL)");
}

bool SqliteFile::save(const std::vector<PrefChange>& changes, const PrefMap&, std::string& why) {
  // more than one row outside a batch: saved together all the same
  bool own = !in_batch_ && changes.size() > 1;
  if (own && !begin_batch(why)) return false;
  for (const PrefChange& c : changes) {
    const PrefEntry* e = c.entry;
    sqlite3_stmt* st = e ? put_ : del_;
    sqlite3_bind_text64(st, 1, c.key.data(), c.key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (e) {
      switch (e->type) {
        case PrefType::Text:
          sqlite3_bind_int(st, 2, kTypeText);
          sqlite3_bind_text64(st, 3, e->text.data(), e->text.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        case PrefType::Int:
          sqlite3_bind_int(st, 2, kTypeInt);
          sqlite3_bind_int(st, 3, e->i);
          break;
        case PrefType::Float:
          sqlite3_bind_int(st, 2, kTypeFloat);
          sqlite3_bind_double(st, 3, static_cast<double>(e->f));
          break;
      }
    }
    if (!step(st, why)) {
      if (own) end_batch(false, why);
      return false;
    }
  }
  if (own) return end_batch(true, why);
  after_save();
  return true;
}

bool SqliteFile::begin_batch(std::string& why) {
  if (!exec("BEGIN IMMEDIATE")) {
    why = sqlite3_errmsg(db_);
    return false;
  }
  in_batch_ = true;
  return true;
}

bool SqliteFile::end_batch(bool keep, std::string& why) {
  in_batch_ = false;
  bool in_txn = sqlite3_get_autocommit(db_) == 0;
  if (keep && in_txn && exec("COMMIT")) {
    after_save();
    return true;
  }
  if (keep) why = sqlite3_errmsg(db_);
  if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
  return false;
}

SqliteStore::SqliteStore(std::string path) : SqliteStore(path, std::make_unique<SqliteFile>(path)) {}
SqliteStore::SqliteStore(std::string path, std::unique_ptr<SqliteFile> file)
    : CachedStore(*file), path_(std::move(path)), file_(std::move(file)) {}
SqliteStore::~SqliteStore() { finish_batch(); }

}  // namespace qz
