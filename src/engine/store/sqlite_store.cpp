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

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)) {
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
    if (open_file(why, true) == OpenResult::Ok) {
      persistent_ = false;
      not_saved_why_ = blocked + " is read-only";
      set_notice(Notice::Kind::ReadOnly, "the store file " + path_ + " cannot be written (" + blocked +
                                             " is read-only); changes are not saved");
      return;
    }
    close_db();
    cache_ = MemoryStore();
    not_saved_why_ = "the store file cannot be opened";
    set_notice(Notice::Kind::NotSaved, "the store file " + path_ + " could not be opened (" + why +
                                           "); settings are kept for this run only");
    return;
  }

  std::string why;
  OpenResult r = open_file(why);
  if (r == OpenResult::Broken) {
    close_db();
    cache_ = MemoryStore();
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
      r = open_file(why2);
      if (r != OpenResult::Ok) {
        close_db();
        cache_ = MemoryStore();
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
    cache_ = MemoryStore();
    not_saved_why_ = "the store file cannot be opened";
    set_notice(Notice::Kind::NotSaved, "the store file " + path_ + " could not be opened (" + why +
                                           "); settings are kept for this run only");
  } else if (!persistent_) {
    not_saved_why_ = "the store file is read-only";
    set_notice(Notice::Kind::ReadOnly, "the store file " + path_ + " cannot be written; changes are not saved");
  }
}

SqliteStore::~SqliteStore() {
  if (depth_ > 0) {
    note("closing with an open batch; saving it");
    depth_ = 1;
    commit();
  }
  close_db();
}

void SqliteStore::close_db() {
  sqlite3_finalize(put_);
  sqlite3_finalize(del_);
  put_ = del_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  persistent_ = false;
}

bool SqliteStore::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    note(std::string(sql) + ": " + (err ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    return false;
  }
  return true;
}

int SqliteStore::load_rows(MemoryStore& into) {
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

int64_t SqliteStore::data_version() {
  int rc;
  Stmt q(db_, "PRAGMA data_version", rc);
  if (rc != SQLITE_OK || sqlite3_step(q.st) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(q.st, 0);
}

bool SqliteStore::cache_matches_file() {
  if (!persistent_ || !cache_is_file_ || batch_failed_) return false;
  int64_t now = data_version();
  if (now >= 0 && now == data_version_) return true;
  // another writer changed the file since we last read it: what it holds now is what counts
  MemoryStore fresh;
  if (now < 0 || load_rows(fresh) != SQLITE_DONE) return false;
  note("the store file " + path_ + " was changed by another program; read it again");
  cache_ = std::move(fresh);
  data_version_ = now;
  return true;
}

SqliteStore::OpenResult SqliteStore::open_file(std::string& why, bool read_only) {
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
    rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  } else {
    rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  if (rc != SQLITE_OK) {
    why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    open_code_ = rc;
    return OpenResult::Unusable;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 3000);

  // Classifies a failed read: damage means move aside, anything else (busy, I/O, permissions)
  // leaves the file alone.
  auto failed = [&](int code) {
    why = sqlite3_errmsg(db_);
    open_code_ = code;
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
    rc = load_rows(cache_);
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


std::string SqliteStore::get_str(std::string_view key) const { return cache_.get_str(key); }
int32_t SqliteStore::get_int(std::string_view key) const { return cache_.get_int(key); }
float SqliteStore::get_float(std::string_view key) const { return cache_.get_float(key); }
bool SqliteStore::has(std::string_view key) const { return cache_.has(key); }
std::vector<PrefEntry> SqliteStore::all() const { return cache_.all(); }

bool SqliteStore::set_str(std::string_view key, std::string_view v) {
  return write(PrefEntry{std::string(key), PrefType::Text, std::string(v)});
}
bool SqliteStore::set_int(std::string_view key, int32_t v) {
  return write(PrefEntry{std::string(key), PrefType::Int, {}, v});
}
bool SqliteStore::set_float(std::string_view key, float v) {
  return write(PrefEntry{std::string(key), PrefType::Float, {}, 0, v});
}

// One failed save is reported once: a batch reports its first failing write and no more.
bool SqliteStore::refuse(const std::string& what) {
  cache_is_file_ = false;
  if (depth_ > 0) {
    if (batch_failed_) return false;
    batch_failed_ = true;  // a batch with a lost write must not be committed in part
  }
  report_failure(what + " (the value is kept for this run only)");
  return false;
}

bool SqliteStore::step_done(sqlite3_stmt* st, const std::string& what) {
  int rc = sqlite3_step(st);
  std::string msg = rc == SQLITE_DONE ? std::string() : what + ": " + sqlite3_errmsg(db_);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc == SQLITE_DONE) return true;
  return refuse(msg);
}

void SqliteStore::after_save() {
  // in WAL the main file must hold the save before it is acknowledged
  if (wal_ && depth_ == 0) exec("PRAGMA wal_checkpoint(FULL)");
}

namespace {
bool same_value(const PrefEntry& a, const PrefEntry& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case PrefType::Text: return a.text == b.text;
    case PrefType::Int: return a.i == b.i;
    case PrefType::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
  }
  return false;
}
}  // namespace

bool SqliteStore::write(const PrefEntry& e) {
  // What the file holds already is not written again: each write costs syncs of the disk, and
  // screens store their defaults on every start until the user replaces them.
  if (cache_matches_file())
    if (const PrefEntry* now = cache_.find(e.key); now && same_value(*now, e)) return true;
  PrefEntry copy = e;
  cache_.put(std::move(copy));
  if (!persistent_) return refuse("could not save \"" + e.key + "\": " + not_saved_why_);
  if (batch_failed_) return false;
  sqlite3_bind_text64(put_, 1, e.key.data(), e.key.size(), SQLITE_STATIC, SQLITE_UTF8);
  switch (e.type) {
    case PrefType::Text:
      sqlite3_bind_int(put_, 2, kTypeText);
      sqlite3_bind_text64(put_, 3, e.text.data(), e.text.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    case PrefType::Int:
      sqlite3_bind_int(put_, 2, kTypeInt);
      sqlite3_bind_int(put_, 3, e.i);
      break;
    case PrefType::Float:
      sqlite3_bind_int(put_, 2, kTypeFloat);
      sqlite3_bind_double(put_, 3, static_cast<double>(e.f));
      break;
  }
  if (!step_done(put_, "could not save \"" + e.key + "\"")) return false;
  after_save();
  return true;
}

bool SqliteStore::del(std::string_view key) {
  cache_.del(key);
  if (!persistent_) return refuse("could not delete \"" + std::string(key) + "\": " + not_saved_why_);
  if (batch_failed_) return false;
  sqlite3_bind_text64(del_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (!step_done(del_, "could not delete \"" + std::string(key) + "\"")) return false;
  after_save();
  return true;
}

void SqliteStore::begin() {
  if (depth_++ > 0) return;
  batch_failed_ = false;
  if (persistent_ && !exec("BEGIN IMMEDIATE")) refuse("could not start saving a batch: " + std::string(sqlite3_errmsg(db_)));
}

bool SqliteStore::commit() {
  if (depth_ == 0) {
    note("commit without begin ignored");
    return true;
  }
  if (--depth_ > 0) return !batch_failed_;
  bool failed = batch_failed_;
  batch_failed_ = false;
  if (!persistent_) return !failed;  // every write in it was refused and reported already
  bool in_txn = sqlite3_get_autocommit(db_) == 0;
  if (!failed && in_txn && exec("COMMIT")) {
    after_save();
    return true;
  }
  std::string why = sqlite3_errmsg(db_);
  cache_is_file_ = false;
  if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
  if (!failed) report_failure("a batch of changes could not be saved: " + why + " (the values are kept for this run only)");
  return false;
}

}  // namespace qz
