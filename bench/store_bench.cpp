// Durable writes of the preference store: a settings save (nineteen keys in one batch) against
// single writes, and the cached read the screens do every frame.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/store/store.hpp"

namespace {

namespace fs = std::filesystem;

// Owns a temporary folder for one benchmark. Declare it ahead of the store: locals are destroyed
// in reverse order, so the store is gone before its folder is removed.
struct BenchDir {
  fs::path dir;
  BenchDir() {
    std::string tmpl = (fs::temp_directory_path() / "qz_store_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file() const { return (dir / "prefs.db").string(); }
};

// Writes the whole form inside one batch, which lives until the function returns and so spans all
// the set calls. The caller's n goes into USERMONEY, so successive saves with a rising n never
// write an identical form.
void save_form(qz::Store& s, int32_t n) {
  qz::StoreBatch batch(s);
  s.set_str("SOFTWAVENAME", "穹舟个人数据终端");
  s.set_str("USERNAME", "程远舟");
  s.set_str("USERWORK", "曦光空间站航天员");
  s.set_float("USERHEIGHT", 182.0f);
  s.set_str("USERBLOOD", "O");
  s.set_float("USEBODY", 140.0f);
  s.set_str("USERID", "CN-171-11-0952-6402031234");
  s.set_int("USERMONEY", n);
  s.set_str("USERMONEYDATE", "2100-01-01");
  s.set_str("CITYNAME", "北京");
  s.set_str("CITYCODE", "CN  BEIJING-0010 UG/03C44");
  s.set_str("UEGPOS", "外交官");
  s.set_str("IQCPOS", "架构师");
  s.set_str("DFBUMEN", "脑机外接");
  s.set_str("DFPOS", "主管");
  s.set_float("sceebvalue", 0.899f);
  s.set_int("USERAGE", 28);
  s.set_str("USERSEX", "男");
  s.set_str("IDTYPE", "技术部");
}

void BM_SaveNineteenKeysInOneBatch(benchmark::State& state) {
  BenchDir d;
  qz::SqliteStore s(d.file());
  int32_t n = 0;
  for (auto _ : state) save_form(s, ++n);
  // One item is one key: 10 iterations count as 190 items, which makes the rate comparable with
  // that of the single writes.
  state.SetItemsProcessed(state.iterations() * 19);
}
BENCHMARK(BM_SaveNineteenKeysInOneBatch)->Unit(benchmark::kMillisecond);

void BM_SingleDurableWrite(benchmark::State& state) {
  BenchDir d;
  qz::SqliteStore s(d.file());
  int32_t n = 0;
  // The rising number gives each write a value different from the one before.
  for (auto _ : state) s.set_int("CHOUQIANCOUNT", ++n);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SingleDurableWrite)->Unit(benchmark::kMillisecond);

void BM_CachedRead(benchmark::State& state) {
  BenchDir d;
  qz::SqliteStore s(d.file());
  // Puts IDTYPE in the store ahead of the timing, so the loop reads a key that exists.
  save_form(s, 1);
  for (auto _ : state) benchmark::DoNotOptimize(s.get_str("IDTYPE"));
}
BENCHMARK(BM_CachedRead);

}  // namespace
