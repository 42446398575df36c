// A writer is killed at seeded random moments; every write it acknowledged must be found.
// Raw writes and batches straight on the store, and whole form saves through the program.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "engine/store/store.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 7;

// Built by append: g++ 12 warns falsely on "literal" + std::to_string(n).
std::string named(const char* prefix, int32_t n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// What the writer reports after a call returned: a single write (kind 0) or a committed batch (kind 1).
struct Ack {
  int32_t kind;
  int32_t value;
};

void write_all(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = ::write(fd, c, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ::_exit(4);
    c += w;
    n -= static_cast<size_t>(w);
  }
}

[[noreturn]] void run_writer(const std::string& path, int fd, int32_t start) {
  SqliteStore s(path);
  if (!s.notice().empty() || !s.persistent()) ::_exit(3);
  for (int32_t v = start;; ++v) {
    if (v % 5 == 0) {
      // Three keys in one batch: after a kill they must all hold the same value.
      StoreBatch b(s);
      for (int k = 0; k < 3; ++k) s.set_int(named("BATCH", k), v);
      s.set_str("BATCHTEXT", named("批次", v));
    } else {
      s.set_int(named("K", v % kKeys), v);
    }
    Ack a{v % 5 == 0 ? 1 : 0, v};
    write_all(fd, &a, sizeof a);
  }
}

TEST(StoreCrash, AcknowledgedWritesSurviveSigkill) {
  std::string tmpl = (fs::temp_directory_path() / "qz_store_crash_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const std::string path = (dir / "prefs.db").string();

  std::mt19937 rng(20261223);
  std::map<std::string, int32_t> acked;  // key -> last acknowledged value
  int32_t last_batch = 0;
  int32_t next = 1;
  int kills_mid_run = 0;

  // at most 30 rounds, fewer on a slow disk (each write is three fsyncs): the suite stays quick
  const auto started = std::chrono::steady_clock::now();
  int rounds = 0;
  for (int round = 0; round < 30; ++round, ++rounds) {
    if (round >= 10 && std::chrono::steady_clock::now() - started > std::chrono::seconds(12)) break;
    SCOPED_TRACE(named("round ", round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      run_writer(path, fds[1], next);
    }
    ::close(fds[1]);

    // at least one acknowledgement first, so every kill lands while the writer is writing,
    // however slowly a loaded machine starts it
    const int wait_acks = std::uniform_int_distribution<int>(1, 40)(rng);
    const int extra_us = std::uniform_int_distribution<int>(0, 20000)(rng);
    int got = 0;
    int32_t highest = next - 1;
    auto take = [&](const Ack& a) {
      ++got;
      highest = a.value;
      if (a.kind == 1) {
        last_batch = a.value;
      } else {
        acked[named("K", a.value % kKeys)] = a.value;
      }
    };
    auto read_ack = [&](Ack& a) {
      size_t have = 0;
      while (have < sizeof a) {
        ssize_t r = ::read(fds[0], reinterpret_cast<char*>(&a) + have, sizeof a - have);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        have += static_cast<size_t>(r);
      }
      return true;
    };
    Ack a{};
    while (got < wait_acks && read_ack(a)) take(a);
    ::usleep(static_cast<useconds_t>(extra_us));
    ::kill(pid, SIGKILL);
    while (read_ack(a)) take(a);  // acks sent before the kill count too
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;
    if (got > 0) ++kills_mid_run;

    SqliteStore s(path);
    ASSERT_EQ(s.notice(), "");
    ASSERT_TRUE(s.persistent());
    for (const auto& [key, v] : acked) {
      // The write in flight at the kill may or may not have landed, never anything older.
      int32_t stored = s.get_int(key);
      EXPECT_GE(stored, v) << key;
      EXPECT_LE(stored, highest + 1) << key;
    }
    const int32_t b0 = s.get_int("BATCH0");
    EXPECT_GE(b0, last_batch);
    EXPECT_LE(b0, highest + 1);
    EXPECT_EQ(s.get_int("BATCH1"), b0);
    EXPECT_EQ(s.get_int("BATCH2"), b0);
    EXPECT_EQ(s.get_str("BATCHTEXT"), b0 == 0 ? std::string() : named("批次", b0));
    int32_t top = highest;
    for (const auto& e : s.all()) top = std::max(top, e.type == PrefType::Int ? e.i : 0);
    next = top + 1;
  }
  // Every kill must land while the writer is busy writing, or the test proves little.
  EXPECT_EQ(kills_mid_run, rounds);
  EXPECT_GT(next, 2 * rounds);

  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The real settings form, saved again and again by the program itself and killed at seeded
// random moments: every save the script saw acknowledged (the form went home) is in the store,
// whole (name and age come from the same save).
TEST(StoreCrash, AcknowledgedFormSavesSurviveSigkill) {
  std::string tmpl = (fs::temp_directory_path() / "qz_form_crash_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const fs::path data = dir / "data";
  const std::string script_path = (dir / "saves.txt").string();

  std::mt19937 rng(20261224);
  int32_t acked = 0;  // the age of the last acknowledged save
  int32_t next = 1000;
  int rounds_with_acks = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(named("round ", round));
    {
      std::string script = "frame 1\nscreen 0\n";  // the home screen seeds a whole profile
      for (int32_t k = next; k < next + 400; ++k) {
        script += "screen 1\nframe 1\ntype Setting.input_name " + named("N", k) + "\ntype Setting.input_age " +
                  std::to_string(k) + "\ntap Setting:btn_save\nexpect UIcontroller.currentUIid = 0\n" +
                  "get Setting.input_age\n";
      }
      std::ofstream(script_path) << script;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
      ::execl(QZ_BINARY, QZ_BINARY, "--headless", "--data", data.c_str(), "--config", "/dev/null", "--seed", "1",
              "--script", script_path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    ASSERT_NE(out, nullptr);
    const int wait_acks = std::uniform_int_distribution<int>(1, 30)(rng);
    const int extra_us = std::uniform_int_distribution<int>(0, 20000)(rng);
    int got = 0;
    char line[64];
    auto take = [&] {
      int32_t v = std::atoi(line);
      ASSERT_GE(v, next) << line;
      acked = v;
      ++got;
    };
    while (got < wait_acks && std::fgets(line, sizeof line, out)) take();
    ::usleep(static_cast<useconds_t>(extra_us));
    ::kill(pid, SIGKILL);
    while (std::fgets(line, sizeof line, out)) take();  // acks sent before the kill count too
    std::fclose(out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program ended by itself, status " << status;
    if (got > 0) ++rounds_with_acks;

    SqliteStore s((data / "prefs.sqlite3").string());
    ASSERT_EQ(s.notice(), "");
    const int32_t age = s.get_int("USERAGE");
    if (acked > 0) {
      // the save in flight at the kill may or may not have landed, never anything older
      EXPECT_GE(age, acked);
      EXPECT_LE(age, acked + 1);
      EXPECT_EQ(s.get_str("USERNAME"), named("N", age));
    }
    next = std::max(next, age) + 1;
  }
  EXPECT_GT(rounds_with_acks, 5);

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace qz
