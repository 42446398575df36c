/*
 * Exercises the key/value stores through their public calls, first with typed tests run over both
 * the in-memory and the SQLite store, then with tests of the file itself. Most typed tests write,
 * call reopen() and read again, so for the file store the second look comes from disk. The file
 * tests work around the store as well: a second sqlite3 connection takes the write lock or adds
 * rows, chmod removes permissions, raw bytes replace the file, a forked child dies inside a batch.
 * Each test has its own TempDir, declared before the stores in it, so they close before the folder
 * is removed.
 */
#include "engine/store/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace qz {
namespace {

namespace fs = std::filesystem;

// Owns one unique folder for the length of a test. It has to outlive every store opened inside it,
// because its destructor deletes the files under them.
struct TempDir {
  fs::path dir;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qz_store_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer and not a
    // c_str().
    char* made = ::mkdtemp(tmpl.data());
    // gtest's fatal assertions return from the enclosing function and cannot be used in a
    // constructor; aborting keeps a test from running with an empty path.
    if (!made) std::abort();
    dir = made;
  }
  ~TempDir() {
    // The error_code overload reports a failure instead of throwing, which would end the process
    // from inside a destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
};

// Gives an empty string for a file that cannot be opened, so a comparison with non-empty bytes
// fails instead of throwing.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Finds the files moved aside for a given base name. For base "prefs.db" it returns full paths
// whose file name starts with "prefs.db.broken-".
std::vector<std::string> broken_files(const TempDir& d, const std::string& base) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(d.dir)) {
    std::string name = e.path().filename().string();
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // scan the rest of the name.
    if (name.rfind(base + ".broken-", 0) == 0) out.push_back(e.path().string());
  }
  // Directory iteration has no fixed order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- behaviour shared by both stores ----

struct MemoryKind {
  // Tells reopen() that closing this store would lose its contents.
  static constexpr bool durable = false;
  static std::unique_ptr<Store> open(const TempDir&) { return std::make_unique<MemoryStore>(); }
};
struct SqliteKind {
  static constexpr bool durable = true;
  static std::unique_ptr<Store> open(const TempDir& d) {
    // The fixed file name is what lets a second open() on the same folder find what the first one
    // saved.
    auto s = std::make_unique<SqliteStore>(d.file("prefs.db"));
    // These checks run at each open, so a reopen that produced a notice or lost persistence fails
    // the test that asked for it.
    EXPECT_EQ(s->notice(), "");
    EXPECT_TRUE(s->persistent());
    return s;
  }
};

// Fixture instantiated once per kind. Tests reach the store through this->store and must fetch the
// reference again after reopen(), which replaces the object for the file store.
template <class Kind>
class StoreBehaviour : public ::testing::Test {
 protected:
  StoreBehaviour() : store(Kind::open(dir)) {}
  // For the file store: close and open again, so every check below also covers what was saved.
  void reopen() {
    if (!Kind::durable) return;
    // The old store is destroyed before the new one opens. Assignment alone would open the second
    // connection first and close the old one afterwards, so the read would not come from a cleanly
    // closed file.
    store.reset();
    store = Kind::open(dir);
  }
  // Order matters: dir is built before store, which opens inside it, and destroyed after it.
  TempDir dir;
  std::unique_ptr<Store> store;
};

using Kinds = ::testing::Types<MemoryKind, SqliteKind>;
class KindNames {
 public:
  // Puts the store's name in the test name in place of gtest's default type index, which is the
  // ignored argument.
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryKind> ? "Memory" : "Sqlite";
  }
};
TYPED_TEST_SUITE(StoreBehaviour, Kinds, KindNames);

TYPED_TEST(StoreBehaviour, AbsentKeysReadEmptyZeroAndZero) {
  Store& s = *this->store;
  // The empty string and a non-ASCII name are ordinary keys here, so they get the same checks as
  // plain ones.
  for (const char* key : {"USERNAME", "USERAGE", "sceebvalue", "", "程远舟"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(s.get_str(key), "");
    EXPECT_EQ(s.get_int(key), 0);
    EXPECT_EQ(s.get_float(key), 0.0f);
    EXPECT_FALSE(s.has(key));
  }
  s.del("USERNAME");  // deleting an absent key is harmless
  EXPECT_TRUE(s.all().empty());
}

// One key with one value. The field that matches type holds the value; the other value fields are
// placeholders that expect_case() ignores.
struct TypedCase {
  const char* name;
  std::string key;
  PrefType type;
  std::string text;
  int32_t i;
  float f;
};

// Picks the setter from the case's type, so the same table drives both writing and checking.
void write_case(Store& s, const TypedCase& c) {
  switch (c.type) {
    case PrefType::Text: s.set_str(c.key, c.text); break;
    case PrefType::Int: s.set_int(c.key, c.i); break;
    case PrefType::Float: s.set_float(c.key, c.f); break;
  }
}

// Stands as a named object because expect_case() needs an address to hand to memcmp.
constexpr float kZero = 0.0f;

// Each value reads back only with the type it was written with; the other two types read as nothing.
void expect_case(const Store& s, const TypedCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_TRUE(s.has(c.key));
  EXPECT_EQ(s.get_str(c.key), c.type == PrefType::Text ? c.text : "");
  EXPECT_EQ(s.get_int(c.key), c.type == PrefType::Int ? c.i : 0);
  float f = s.get_float(c.key);
  // Compares the bits and not the numbers, so a float that came back rounded, or as -0.0 where 0.0
  // is due, fails. For a text or int case the float read must be exactly 0.0f.
  EXPECT_EQ(std::memcmp(&f, c.type == PrefType::Float ? &c.f : &kZero, sizeof f), 0) << f;
}
const std::vector<TypedCase>& typed_cases() {
  // Built on the first call and shared by the later ones. Keys must stay distinct, since all cases
  // are written into one store and the number of entries is compared with the number of cases. The
  // text with a zero byte passes its length, 3, because a plain literal would stop after "a".
  static const std::vector<TypedCase> cases = {
      {"text", "USERNAME", PrefType::Text, "程远舟", 0, 0},
      {"text with two spaces", "CITYCODE", PrefType::Text, "CN  BEIJING-0010 UG/03C44", 0, 0},
      {"empty text", "USERSEX", PrefType::Text, "", 0, 0},
      {"text with a zero byte", "RAW", PrefType::Text, std::string("a\0b", 3), 0, 0},
      {"long text", "LONG", PrefType::Text, std::string(100000, 'x'), 0, 0},
      {"text that looks like SQL", "CHATNAME8", PrefType::Text, "x'); DROP TABLE prefs; --", 0, 0},
      {"chinese key", "联系人名称", PrefType::Text, "周  岩", 0, 0},
      {"key that looks like SQL", "a' OR '1'='1", PrefType::Int, {}, 3, 0},
      {"int", "USERMONEY", PrefType::Int, {}, 9999, 0},
      {"int zero", "CHOUQIANCOUNT", PrefType::Int, {}, 0, 0},
      {"int min", "MIN", PrefType::Int, {}, std::numeric_limits<int32_t>::min(), 0},
      {"int max", "MAX", PrefType::Int, {}, std::numeric_limits<int32_t>::max(), 0},
      {"float", "USERHEIGHT", PrefType::Float, {}, 0, 182.0f},
      {"float without short binary form", "sceebvalue", PrefType::Float, {}, 0, 0.899f},
      {"negative float", "NEG", PrefType::Float, {}, 0, -1234.567f},
      {"tiny float", "TINY", PrefType::Float, {}, 0, std::numeric_limits<float>::denorm_min()},
      {"huge float", "HUGE", PrefType::Float, {}, 0, std::numeric_limits<float>::max()},
  };
  return cases;
}

TYPED_TEST(StoreBehaviour, ValuesReadBackOnlyWithTheirType) {
  for (const auto& c : typed_cases()) write_case(*this->store, c);
  // Checked before and after the reopen: the first pass covers the values as just written, the
  // second what a new store object loads.
  for (const auto& c : typed_cases()) expect_case(*this->store, c);
  this->reopen();
  for (const auto& c : typed_cases()) expect_case(*this->store, c);
  // An equal count shows that no write left an extra row and no two cases shared a key.
  EXPECT_EQ(this->store->all().size(), typed_cases().size());
}

TYPED_TEST(StoreBehaviour, WriteOfAnotherTypeReplacesValueAndType) {
  Store& s0 = *this->store;
  s0.set_int("USERAGE", 28);
  s0.set_str("USERAGE", "二十八");
  EXPECT_EQ(s0.get_int("USERAGE"), 0);
  EXPECT_EQ(s0.get_str("USERAGE"), "二十八");
  // Takes the key through a third type, so both int to text and text to float replacements are
  // covered before the file is read again.
  s0.set_float("USERAGE", 28.5f);
  EXPECT_EQ(s0.get_str("USERAGE"), "");
  this->reopen();
  // For the file store, reopen() destroyed the object s0 refers to, so s0 must not be used past
  // this point.
  Store& s = *this->store;
  EXPECT_EQ(s.get_float("USERAGE"), 28.5f);
  EXPECT_EQ(s.get_str("USERAGE"), "");
  EXPECT_EQ(s.get_int("USERAGE"), 0);
  auto all = s.all();
  // Fatal on purpose: all[0] below needs an entry to exist. One entry also shows that the three
  // writes replaced one another instead of adding a row per type.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].type, PrefType::Float);
}

TYPED_TEST(StoreBehaviour, DeleteRemovesOnlyThatKey) {
  Store& s0 = *this->store;
  for (int n = 1; n <= 7; ++n) s0.set_str("CHATNAME" + std::to_string(n), std::string(1, 'c') + std::to_string(n));
  s0.set_int("CHATCOUNT", 7);
  s0.del("CHATNAME3");
  EXPECT_FALSE(s0.has("CHATNAME3"));
  EXPECT_EQ(s0.get_str("CHATNAME3"), "");
  this->reopen();
  Store& s = *this->store;
  EXPECT_FALSE(s.has("CHATNAME3"));
  EXPECT_TRUE(s.has("CHATNAME2"));
  EXPECT_TRUE(s.has("CHATNAME4"));
  EXPECT_EQ(s.get_int("CHATCOUNT"), 7);
  // Seven names less the deleted one leaves six, and CHATCOUNT makes seven.
  EXPECT_EQ(s.all().size(), 7u);
  // A deleted key can be written again, with any type.
  s.set_int("CHATNAME3", 5);
  this->reopen();
  EXPECT_EQ(this->store->get_int("CHATNAME3"), 5);
}

TYPED_TEST(StoreBehaviour, AllIsSortedByKeyBytes) {
  std::vector<std::string> keys = {"USERNAME", "CHATNAME10", "sceebvalue", "程远舟", "CHATNAME2",
                                   "A",        "CHATNAME1",  "苏小禾",     "Z",     ""};
  // A fixed seed keeps the write order the same from run to run, while still differing from the
  // sorted order, so all() cannot pass by returning insertion order.
  std::mt19937 rng(7);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (const auto& k : keys) this->store->set_str(k, "v" + k);
  this->reopen();
  std::vector<std::string> got;
  for (const auto& e : this->store->all()) {
    EXPECT_EQ(e.type, PrefType::Text);
    // The value repeats the key, which catches an entry whose text was paired with another entry's
    // key.
    EXPECT_EQ(e.text, "v" + e.key);
    got.push_back(e.key);
  }
  // Bytes decide, not numbers or letter case: CHATNAME10 comes before CHATNAME2 because '1' is
  // below '2', and "sceebvalue" follows "Z" because lower-case ASCII lies above upper case. The
  // empty key is first.
  std::vector<std::string> want = {"",          "A",          "CHATNAME1", "CHATNAME10", "CHATNAME2",
                                   "USERNAME", "Z",          "sceebvalue", "程远舟",     "苏小禾"};
  // UTF-8 byte order: 程 (U+7A0B) before 苏 (U+82CF).
  EXPECT_EQ(got, want);
}

// Writes in any order, over keys that share prefixes, hold odd bytes or are empty, and values
// short and long: read again (from the file, for the file store), every entry is there exactly,
// in byte order, and a walk of a prefix gives exactly the entries under it.
TYPED_TEST(StoreBehaviour, ReadsEveryEntryExactlyAndWalksAPrefix) {
  // Chosen around the edges of a prefix walk. CHATNAMD9 and CHATNAMF sort just outside the range
  // of CHATNAME, on either side, and "CHATNAME\xff" sits at its far end. The key with a NUL needs
  // its explicit length of 9 to keep the part after the zero byte.
  const std::vector<std::string> keys = {"",          "C",          "CHATNAME",   "CHATNAME1", "CHATNAME10",
                                         "CHATNAME2", "CHATNAMF",   "CHATNAMD9",  "CHATPERSONID1",
                                         std::string("CHAT\0NAME", 9), "CHATNAME\xff", "\xff\xfe",
                                         "联系人", "联系人 1", "a key longer than the short string buffer"};
  // The model the store is compared with. std::string orders its bytes as unsigned values, so
  // walking the map gives the byte order expected from all() and each_with_prefix().
  std::map<std::string, PrefEntry> want;
  std::mt19937 rng(21);
  for (int step = 0; step < 160; ++step) {
    const std::string& k = keys[rng() % keys.size()];
    // 0 deletes, 1 writes an int, 2 and 3 write a text. With 160 steps over 15 keys, most keys see
    // several overwrites, type changes and deletes, and deletes of absent keys are allowed.
    int what = static_cast<int>(rng() % 4);
    if (what == 0) {
      this->store->del(k);
      want.erase(k);
    } else if (what == 1) {
      // The generator's unsigned 32-bit output is reinterpreted as signed, so negative numbers are
      // covered too.
      int32_t v = static_cast<int32_t>(rng());
      this->store->set_int(k, v);
      want[k] = PrefEntry{k, PrefType::Int, {}, v};
    } else {
      // short, empty and long texts, some with a NUL inside
      std::string v = step % 5 == 0 ? std::string() : std::string(rng() % 3 == 0 ? 40 : 3, static_cast<char>('a' + step % 26));
      // Applies to empty texts as well: if step 35 writes a text, 35 divides by both 5 and 7, so
      // the value is just the five bytes of "\0tail", starting with a NUL.
      if (step % 7 == 0) v += std::string("\0tail", 5);
      this->store->set_str(k, v);
      want[k] = PrefEntry{k, PrefType::Text, v};
    }
  }
  this->reopen();
  Store& s = *this->store;
  std::vector<PrefEntry> got = s.all();
  // Must be fatal: the loop below advances the map iterator once per entry read and would run past
  // its end if the store returned more.
  ASSERT_EQ(got.size(), want.size());
  auto it = want.begin();
  for (const PrefEntry& e : got) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(e.key, it->first);
    EXPECT_EQ(e.type, it->second.type);
    EXPECT_EQ(e.text, it->second.text);
    EXPECT_EQ(e.i, it->second.i);
    ++it;
  }
  // Goes over the key list and not the model, so keys that were deleted or not written are checked
  // as absent too.
  for (const std::string& k : keys) {
    SCOPED_TRACE(k);
    auto w = want.find(k);
    EXPECT_EQ(s.has(k), w != want.end());
    EXPECT_EQ(s.get_str(k), w != want.end() && w->second.type == PrefType::Text ? w->second.text : "");
    EXPECT_EQ(s.get_int(k), w != want.end() && w->second.type == PrefType::Int ? w->second.i : 0);
  }
  // The empty prefix must give the whole store and "Z" nothing. "\xff" tests the upper end of a
  // range, where the last byte cannot be raised by one to form a bound.
  for (const std::string prefix : {"", "C", "CHATNAME", "CHATNAME1", "CHAT", "联系人", "\xff", "Z"}) {
    SCOPED_TRACE(prefix);
    std::vector<std::string> walked, under;
    s.each_with_prefix(prefix, [&](const PrefEntry& e) { walked.push_back(e.key); });
    for (const auto& [k, e] : want)
      if (k.compare(0, prefix.size(), prefix) == 0) under.push_back(k);
    // Both lists are in walk order, so this checks the order as well as the membership.
    EXPECT_EQ(walked, under);
  }
}

TYPED_TEST(StoreBehaviour, BatchWritesAreSeenAtOnceAndSavedTogether) {
  Store& s0 = *this->store;
  s0.set_str("OLD", "x");
  {
    // Has no explicit commit: leaving the scope is what saves the writes, and the reopen after it
    // checks them.
    StoreBatch outer(s0);
    s0.set_str("USERNAME", "程远舟");
    s0.set_int("USERAGE", 28);
    EXPECT_EQ(s0.get_str("USERNAME"), "程远舟");  // reads inside a batch see its writes
    {
      StoreBatch inner(s0);  // joins the outer batch
      s0.set_float("USERHEIGHT", 182.0f);
      s0.del("OLD");
    }
    // The inner batch has closed while the outer one is still open, and its delete must already
    // show.
    EXPECT_FALSE(s0.has("OLD"));
    s0.set_int("USERAGE", 29);  // later write in the same batch wins
  }
  this->reopen();
  Store& s = *this->store;
  EXPECT_EQ(s.get_str("USERNAME"), "程远舟");
  EXPECT_EQ(s.get_int("USERAGE"), 29);
  EXPECT_EQ(s.get_float("USERHEIGHT"), 182.0f);
  EXPECT_FALSE(s.has("OLD"));
  // An unmatched commit is ignored, and writes after it are still saved.
  s.commit();
  s.set_int("AFTER", 1);
  this->reopen();
  EXPECT_EQ(this->store->get_int("AFTER"), 1);
}

// ---- the file store ----

TEST(SqliteStore, BatchNotCommittedWhenProcessDiesLeavesNone) {
  // The first store lives in its own scope so that its connection is closed before the fork; an
  // SQLite connection must not be carried into a child process.
  TempDir d;
  const std::string path = d.file("prefs.db");
  {
    SqliteStore s(path);
    s.set_int("KEEP", 1);
    s.set_str("USERNAME", "old");
  }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens its own connection. It overwrites, adds and deletes inside one batch, so a
    // partial save of any of these kinds would show in the parent's checks.
    SqliteStore s(path);
    s.begin();
    s.set_int("KEEP", 2);
    s.set_str("USERNAME", "new");
    s.set_str("NEW1", "a");
    s.set_float("NEW2", 1.5f);
    s.del("KEEP");
    ::_exit(0);  // dies without commit and without running any destructor
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A normal exit shows that the child was not killed by a signal before it reached the end of its
  // batch.
  ASSERT_TRUE(WIFEXITED(status));
  SqliteStore s(path);
  EXPECT_EQ(s.notice(), "");
  EXPECT_EQ(s.get_int("KEEP"), 1);
  EXPECT_EQ(s.get_str("USERNAME"), "old");
  EXPECT_FALSE(s.has("NEW1"));
  EXPECT_FALSE(s.has("NEW2"));
  // KEEP and USERNAME, the two keys saved before the fork.
  EXPECT_EQ(s.all().size(), 2u);
  s.set_int("KEEP", 3);  // the store is writable after the rollback
  // Opened while s is still open, so the value must have reached the file when set_int returned,
  // not at close.
  SqliteStore again(path);
  EXPECT_EQ(again.get_int("KEEP"), 3);
}

// The counterpart of the test above: here the destructor runs, and it saves the batch that begin()
// left open, where a process that dies leaves none of it.
TEST(SqliteStore, ClosingWithAnOpenBatchSavesIt) {
  TempDir d;
  {
    SqliteStore s(d.file("prefs.db"));
    s.begin();
    s.set_int("A", 1);
  }
  SqliteStore s(d.file("prefs.db"));
  EXPECT_EQ(s.get_int("A"), 1);
}

// Two writers on one file: a value this store believes the file holds is written again when
// the file changed behind its back, so the file never keeps the other writer's value while this
// one shows its own.
TEST(SqliteStore, AWriteIsNotSkippedWhenTheFileChangedBehindItsBack) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  // Both stores are open on the same file from the start, so neither learns of the other's writes
  // by opening it.
  SqliteStore a(path), b(path);
  ASSERT_TRUE(a.set_str("USERNAME", "A"));
  ASSERT_TRUE(a.set_int("AGE", 30));
  ASSERT_TRUE(b.set_str("USERNAME", "B"));
  ASSERT_TRUE(b.set_int("AGE", 41));
  // a's save of its whole form: the name it last wrote, and a new age
  a.begin();
  // The value equals what a wrote last, but the file now holds "B". If a relied on its own memory
  // and skipped this write, the file would end up with name "B" and age 31, a mix of two forms.
  ASSERT_TRUE(a.set_str("USERNAME", "A"));
  ASSERT_TRUE(a.set_int("AGE", 31));
  ASSERT_TRUE(a.commit());
  SqliteStore check(path);
  EXPECT_EQ(check.get_str("USERNAME"), "A");
  EXPECT_EQ(check.get_int("AGE"), 31);
  // and a single write outside a batch, after b wrote again
  ASSERT_TRUE(b.set_str("USERNAME", "B"));
  ASSERT_TRUE(a.set_str("USERNAME", "A"));
  // A temporary store reads the file afresh, independent of what a and b remember.
  EXPECT_EQ(SqliteStore(path).get_str("USERNAME"), "A");
  // what b wrote and a never touched is what a now reads
  ASSERT_TRUE(b.set_str("CITY", "北京"));
  ASSERT_TRUE(a.set_str("USERNAME", "A"));
  // This read follows a write by a, made after b changed the file, and CITY is a key that a has
  // not seen before.
  EXPECT_EQ(a.get_str("CITY"), "北京");
}

// Another program holding the write lock: writes fail, are logged, and stay readable for this run.
TEST(SqliteStore, WriteErrorsAreLoggedAndKeepTheValue) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  { SqliteStore(path).set_int("N", 1); }
  SqliteStore s(path);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without changing a row. Other connections can
  // still read, but their writes fail until the ROLLBACK.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(s.set_int("N", 2));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("store: "), std::string::npos) << err;
  // The message has to name the key in quotes, so that the log shows which value was not saved.
  EXPECT_NE(err.find("\"N\""), std::string::npos) << err;
  EXPECT_EQ(s.get_int("N"), 2);

  // A batch that cannot start saves none of its writes, even once the lock is gone.
  ::testing::internal::CaptureStderr();
  s.begin();
  s.set_str("B1", "x");
  // The lock goes away between the two writes, so B2 could now be saved by itself. It must not be:
  // the batch has already lost B1, and saving half of it would break all-or-nothing.
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  s.set_str("B2", "y");
  EXPECT_FALSE(s.commit());
  err = ::testing::internal::GetCapturedStderr();
  // One failure for the single write of N and one for the batch as a whole, not one per key in it.
  EXPECT_EQ(s.failures(), 2u);
  EXPECT_NE(err.find("store: "), std::string::npos) << err;
  EXPECT_EQ(s.get_str("B1"), "x");
  EXPECT_EQ(s.get_str("B2"), "y");
  sqlite3_close(other);

  EXPECT_TRUE(s.set_int("LATER", 5));  // writes work again
  SqliteStore back(path);
  // The file keeps 1 although s reads 2: a later successful write saves its own key and does not
  // bring along values that failed earlier.
  EXPECT_EQ(back.get_int("N"), 1);
  EXPECT_FALSE(back.has("B1"));
  EXPECT_FALSE(back.has("B2"));
  EXPECT_EQ(back.get_int("LATER"), 5);
}

// The file's change counter (bytes 24..27 of the header) moves with every write transaction.
uint32_t change_counter(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // Zeroed first, so a file shorter than 28 bytes gives zeros for the bytes it lacks and not stray
  // memory.
  unsigned char b[28] = {};
  f.read(reinterpret_cast<char*>(b), sizeof b);
  // The header stores the counter with its high byte first: bytes 0, 0, 1, 2 give 1 * 256 + 2 =
  // 258.
  return (uint32_t(b[24]) << 24) | (uint32_t(b[25]) << 16) | (uint32_t(b[26]) << 8) | uint32_t(b[27]);
}

TEST(SqliteStore, AValueTheFileHoldsIsNotWrittenAgainUnlessAWriteWasLost) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  SqliteStore s(path);
  ASSERT_TRUE(s.set_str("T", "穹舟"));
  ASSERT_TRUE(s.set_int("I", 7));
  ASSERT_TRUE(s.set_float("F", 1.5f));
  struct Write {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    bool (*write)(SqliteStore&);
    bool writes;
  };
  const Write writes[] = {
      {"same text", [](SqliteStore& st) { return st.set_str("T", "穹舟"); }, false},
      {"same int", [](SqliteStore& st) { return st.set_int("I", 7); }, false},
      {"same float", [](SqliteStore& st) { return st.set_float("F", 1.5f); }, false},
      {"same number as another type", [](SqliteStore& st) { return st.set_float("I", 7.0f); }, true},
      {"new text", [](SqliteStore& st) { return st.set_str("T", "穹舟 "); }, true},
      {"new key", [](SqliteStore& st) { return st.set_int("J", 0); }, true},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    uint32_t before = change_counter(path);
    EXPECT_TRUE(w.write(s));
    // Works in both directions: a repeated value must leave the counter alone, and a real change
    // must move it. The call itself returns true either way, so a skipped write counts as saved.
    EXPECT_EQ(change_counter(path) != before, w.writes);
  }

  // A write that failed leaves the value only in memory: the same value is written when asked again.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(s.set_int("N", 2));
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // The lock is gone and the value is the same as in the failed call. If the store took its memory
  // for the file's contents, it would skip this write, and the fresh store below would read 0.
  EXPECT_TRUE(s.set_int("N", 2));
  EXPECT_EQ(SqliteStore(path).get_int("N"), 2);
}

TEST(SqliteStore, EmptyFileIsAFreshStore) {
  TempDir d;
  // SQLite treats a file of zero bytes as a new, empty database, so it must be neither moved aside
  // nor reported.
  write_bytes(d.file("prefs.db"), "");
  {
    SqliteStore s(d.file("prefs.db"));
    EXPECT_EQ(s.notice(), "");
    s.set_int("A", 1);
  }
  EXPECT_TRUE(broken_files(d, "prefs.db").empty());
  EXPECT_EQ(SqliteStore(d.file("prefs.db")).get_int("A"), 1);
}

TEST(SqliteStore, CreatesMissingDataFolder) {
  TempDir d;
  // Neither a nor a/b exists yet; opening the store has to create both levels.
  const std::string path = d.file("a/b/prefs.db");
  { SqliteStore(path).set_str("K", "v"); }
  SqliteStore s(path);
  EXPECT_EQ(s.notice(), "");
  EXPECT_EQ(s.get_str("K"), "v");
}

TEST(SqliteStore, UnusablePathKeepsValuesForTheRun) {
  TempDir d;
  // A plain file stands where the folder should be, so the path cannot be created even by root.
  // This is why the test needs no SKIP_AS_ROOT.
  write_bytes(d.file("plain"), "not a folder");
  const std::string path = d.file("plain/prefs.db");
  SqliteStore s(path);
  EXPECT_FALSE(s.persistent());
  EXPECT_NE(s.notice().find(path), std::string::npos) << s.notice();
  EXPECT_EQ(s.open_notice().kind, Store::Notice::Kind::NotSaved);
  EXPECT_FALSE(s.set_str("USERNAME", "程远舟"));
  s.begin();
  EXPECT_FALSE(s.set_int("N", 1));
  EXPECT_FALSE(s.commit());
  // The single write counts once and the failed batch once.
  EXPECT_EQ(s.failures(), 2u);
  EXPECT_EQ(s.get_str("USERNAME"), "程远舟");
  EXPECT_EQ(s.get_int("N"), 1);
  // The file in the way must be left as it was, not replaced by a folder.
  EXPECT_EQ(read_bytes(d.file("plain")), "not a folder");
}

// ---- stores that cannot write (file modes bind only a user who is not root: the suite runs these
// again as such a user, see tests/engine/store/as_other_user.sh) ----

bool skip_as_root() { return ::geteuid() == 0; }
// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on.
#define SKIP_AS_ROOT() \
  if (skip_as_root()) GTEST_SKIP() << "file modes do not bind root; store.as_other_user runs this as nobody"

// Lists which of SQLite's companion files exist beside the database: the rollback journal, the
// write-ahead log and its shared-memory index.
std::vector<std::string> side_files(const std::string& path) {
  std::vector<std::string> out;
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (fs::exists(path + suffix)) out.push_back(path + suffix);
  return out;
}

TEST(NonRootStore, ReadOnlyFileSaysSoFailsEveryWriteAndLeavesNoSideFiles) {
  SKIP_AS_ROOT();
  TempDir d;
  const std::string path = d.file("prefs.db");
  { SqliteStore(path).set_int("N", 1); }
  // Done after the first store has closed, so the file is complete and only its mode stops the
  // next one.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  {
    SqliteStore s(path);
    EXPECT_FALSE(s.persistent());
    EXPECT_EQ(s.open_notice().kind, Store::Notice::Kind::ReadOnly);
    EXPECT_NE(s.notice().find("read-only"), std::string::npos) << s.notice();
    EXPECT_EQ(s.get_int("N"), 1);
    EXPECT_FALSE(s.set_int("N", 2));
    EXPECT_EQ(s.failures(), 1u);
    EXPECT_EQ(s.get_int("N"), 2);  // kept for this run
    s.begin();
    EXPECT_FALSE(s.set_str("A", "a"));
    EXPECT_FALSE(s.set_str("B", "b"));
    EXPECT_FALSE(s.commit());
    EXPECT_EQ(s.failures(), 2u);  // one failed save, told once
    // Checked while the store is open and again after it closes, since files could be left behind
    // at either moment.
    EXPECT_TRUE(side_files(path).empty());
  }
  EXPECT_TRUE(side_files(path).empty());
  // writable again: the next run saves, and a later one reads what it saved
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  {
    SqliteStore s(path);
    EXPECT_EQ(s.notice(), "");
    EXPECT_TRUE(s.persistent());
    // Still 1: the 2 was kept in memory for the earlier run and did not reach the file.
    EXPECT_EQ(s.get_int("N"), 1);
    EXPECT_TRUE(s.set_int("N", 3));
    EXPECT_EQ(s.failures(), 0u);
  }
  EXPECT_EQ(SqliteStore(path).get_int("N"), 3);
}

// Side files an earlier run left read-only (as a read-only moment used to) get their mode back.
TEST(NonRootStore, ReadOnlySideFilesOfAnEarlierRunDoNotBlockWrites) {
  SKIP_AS_ROOT();
  TempDir d;
  const std::string path = d.file("prefs.db");
  { SqliteStore(path).set_int("N", 1); }
  for (const char* suffix : {"-wal", "-shm"}) {
    write_bytes(path + suffix, "");
    // The owner of a file may change its mode even when the mode forbids writing, which is what
    // lets the store open these again.
    ASSERT_EQ(::chmod((path + suffix).c_str(), 0444), 0);
  }
  {
    SqliteStore s(path);
    EXPECT_TRUE(s.persistent()) << s.notice();
    EXPECT_TRUE(s.set_int("N", 2));
    EXPECT_EQ(s.failures(), 0u);
  }
  EXPECT_EQ(SqliteStore(path).get_int("N"), 2);
}

TEST(NonRootStore, ReadOnlyFolderSaysSoAndFailsWrites) {
  SKIP_AS_ROOT();
  TempDir d;
  const std::string path = d.file("prefs.db");
  { SqliteStore(path).set_int("N", 1); }
  // The database file itself stays writable. The folder is what blocks the save, because SQLite
  // has to create its journal beside the file. That is why the notice is expected to name the
  // folder.
  ASSERT_EQ(::chmod(d.dir.c_str(), 0555), 0);
  {
    SqliteStore s(path);
    EXPECT_FALSE(s.persistent());
    EXPECT_EQ(s.open_notice().kind, Store::Notice::Kind::ReadOnly);
    EXPECT_NE(s.notice().find(d.dir.string()), std::string::npos) << s.notice();
    EXPECT_EQ(s.get_int("N"), 1);
    EXPECT_FALSE(s.set_int("N", 2));
    EXPECT_EQ(s.failures(), 1u);
  }
  // Must come before TempDir is destroyed, since entries cannot be deleted from a folder without
  // write permission. The checks since the first chmod are non-fatal, so this line is reached even
  // when one of them fails.
  ASSERT_EQ(::chmod(d.dir.c_str(), 0755), 0);
  EXPECT_TRUE(side_files(path).empty());
  EXPECT_EQ(SqliteStore(path).get_int("N"), 1);
}

// Once a write returned, the main file alone holds it: damage to any side file cannot lose it.
TEST(SqliteStore, MainFileAloneHoldsEveryAcknowledgedWrite) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  SqliteStore s(path);
  // n = 0, 10, ... 50 gives six batches of two keys, and the other 54 numbers one key each: 12 +
  // 54 = 66 entries.
  for (int n = 0; n < 60; ++n) {
    if (n % 10 == 0) {
      StoreBatch b(s);
      s.set_int("B" + std::to_string(n), n);
      s.set_int("C" + std::to_string(n), n);
      // Committed by hand so that the result can be checked; leaving the scope would give no
      // return value.
      ASSERT_TRUE(b.commit());
    } else {
      ASSERT_TRUE(s.set_int("K" + std::to_string(n), n));
    }
  }
  // copied while the store is open, with none of its side files
  write_bytes(d.file("copy.db"), read_bytes(path));
  // Overwrites the side files of the original after the copy was taken. The copy has none beside
  // it, so what it reads comes from the main file's bytes alone.
  for (const std::string& side : side_files(path)) write_bytes(side, std::string(4096, '\x5a'));
  SqliteStore copy(d.file("copy.db"));
  EXPECT_EQ(copy.notice(), "");
  EXPECT_EQ(copy.all().size(), 66u);
  EXPECT_EQ(copy.get_int("K59"), 59);
  EXPECT_EQ(copy.get_int("C50"), 50);
}

// A store file an older version left in WAL mode is read whole and leaves it.
TEST(SqliteStore, OldWalFileIsReadAndMovedToTheMainFile) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  { SqliteStore(path).set_int("N", 1); }
  sqlite3* db = nullptr;
  // This connection stays open across the first store below. Closing the last connection would
  // fold the log into the main file, and W would no longer be a row found only in the WAL.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // a write that lives only in the WAL while this connection stays open
  sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
  ASSERT_EQ(sqlite3_exec(db, "INSERT OR REPLACE INTO prefs VALUES('W', 2, 7)", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    SqliteStore s(path);
    // Read while the row still lives in the log, so opening the store must not ignore or discard
    // that file.
    EXPECT_EQ(s.get_int("W"), 7);
    EXPECT_TRUE(s.set_int("N", 2));
  }
  sqlite3_close(db);
  // SQLite can leave WAL mode only while no other connection has the database open, so the side
  // files are checked after this second open, once db is closed.
  SqliteStore s(path);
  EXPECT_EQ(s.get_int("N"), 2);
  EXPECT_EQ(s.get_int("W"), 7);
  EXPECT_TRUE(side_files(path).empty());
}

// ---- files that are not a store ----

std::string valid_store_bytes() {
  TempDir d;
  {
    SqliteStore s(d.file("src.db"));
    // 200 texts of 50 bytes are 10,000 bytes of values, so the file is longer than 4096 bytes and
    // the "damaged pages" case has something to overwrite.
    for (int n = 0; n < 200; ++n) s.set_str("KEY" + std::to_string(n), std::string(50, 'a' + n % 26));
  }
  // Fold the journal into the main file so the bytes alone are the store.
  sqlite3* db = nullptr;
  sqlite3_open(d.file("src.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // The bytes are read into the result before d is destroyed and the folder goes away.
  return read_bytes(d.file("src.db"));
}

// Makes a genuine SQLite database without the store's help, so its format is valid and only the
// schema differs from what the store expects.
std::string foreign_db_bytes(const char* sql) {
  TempDir d;
  sqlite3* db = nullptr;
  sqlite3_open(d.file("x.db").c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return read_bytes(d.file("x.db"));
}

// Holds a function and not the bytes, so the files are made when a test runs and not while the
// table is set up at program start.
struct BrokenCase {
  const char* name;
  std::string (*bytes)();
};

// The cases go from bytes that are no database to ones that pass ever more checks. An SQLite
// header takes 100 bytes, so 60 cuts into it and 100 leaves it with no content behind it. The last
// two open without error and must be recognised by their tables.
const BrokenCase kBrokenCases[] = {
    {"random bytes",
     [] {
       std::mt19937 rng(42);
       std::string b(8192, '\0');
       for (auto& c : b) c = static_cast<char>(rng());
       return b;
     }},
    {"truncated header", [] { return valid_store_bytes().substr(0, 60); }},
    {"header only", [] { return valid_store_bytes().substr(0, 100); }},
    {"text file", [] { return std::string("USERNAME=程远舟\nUSERAGE=28\n"); }},
    {"damaged pages",
     [] {
       std::string b = valid_store_bytes();
       std::mt19937 rng(9);
       // The first 4096 bytes stay intact, so the header still looks right and the damage shows
       // only when later parts of the file are read.
       for (size_t i = 4096; i < b.size(); ++i) b[i] = static_cast<char>(rng());
       return b;
     }},
    {"database of another program",
     [] { return foreign_db_bytes("CREATE TABLE contacts(id INTEGER, name TEXT); INSERT INTO contacts VALUES(1,'x');"); }},
    {"prefs table of another layout",
     [] { return foreign_db_bytes("CREATE TABLE prefs(name TEXT, data BLOB); INSERT INTO prefs VALUES('a','b');"); }},
};

class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, IsMovedAsideUnchangedAndAFreshStoreStarts) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  const std::string bytes = GetParam().bytes();
  write_bytes(path, bytes);
  {
    ::testing::internal::CaptureStderr();
    SqliteStore s(path);
    // Capture ends right after the constructor, because the file is judged and moved aside while
    // opening.
    std::string err = ::testing::internal::GetCapturedStderr();
    auto moved = broken_files(d, "prefs.db");
    ASSERT_EQ(moved.size(), 1u);
    // The name ends in eight digits, a hyphen and six digits. The $ rules out a further suffix,
    // which is right here because only one file is moved.
    EXPECT_TRUE(std::regex_search(moved[0], std::regex(R"(prefs\.db\.broken-\d{8}-\d{6}$)"))) << moved[0];
    // Byte for byte, so whatever could be recovered from the file is still there.
    EXPECT_EQ(read_bytes(moved[0]), bytes);
    const std::string& n = s.notice();
    EXPECT_NE(n.find(path), std::string::npos) << n;
    EXPECT_NE(n.find(moved[0]), std::string::npos) << n;
    // One line, although it carries two paths.
    EXPECT_EQ(n.find('\n'), std::string::npos) << n;
    EXPECT_NE(err.find("store: "), std::string::npos);
    EXPECT_TRUE(s.persistent());
    EXPECT_TRUE(s.all().empty());
    s.set_str("USERNAME", "程远舟");
  }
  SqliteStore s(path);
  EXPECT_EQ(s.notice(), "");
  EXPECT_EQ(s.get_str("USERNAME"), "程远舟");
  // Still one: the second open accepted the fresh store and moved nothing.
  EXPECT_EQ(broken_files(d, "prefs.db").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFile, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in a parameter
                           // name, so "random bytes" becomes "random_bytes". Case names must still
                           // differ after this replacement.
                           std::string n = info.param.name;
                           for (auto& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(SqliteStore, EachBrokenFileGetsItsOwnName) {
  TempDir d;
  const std::string path = d.file("prefs.db");
  const std::string first = "first broken file", second = "second broken file";
  write_bytes(path, first);
  ::testing::internal::CaptureStderr();
  { SqliteStore s(path); }
  write_bytes(path, second);  // same second: the name must not collide
  { SqliteStore s(path); }
  ::testing::internal::GetCapturedStderr();
  auto moved = broken_files(d, "prefs.db");
  // Two files show that the second move did not overwrite the first; the timestamp in the name has
  // a resolution of one second and cannot tell them apart alone.
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> contents = {read_bytes(moved[0]), read_bytes(moved[1])};
  // broken_files() sorts by name, which need not follow the order in which the files were moved,
  // so the contents are sorted before comparing.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace qz
