// On set: restoring a take (store written, scene built anew, screen and panels set, the next
// frame stepped) and firing a cue, each on the messenger screen of a won lottery.
#include <benchmark/benchmark.h>

#include <sstream>

#include "app/host.hpp"
#include "app/on_set.hpp"
#include "app/runner.hpp"
#include "temp_host.hpp"

namespace {

bool run(qz::Host& host, const std::string& text) {
  qz::Script s;
  if (qz::parse_script(text, s)) return false;
  std::ostringstream out;
  qz::Runner r(host, out);
  return r.run(s) == 0;
}

void BM_TakeRestore(benchmark::State& state) {
  qz::bench::TempHost app;
  if (auto err = app.start()) {
    state.SkipWithError(err->c_str());
    return;
  }
  qz::Host& host = app.host();
  if (!run(host, "pref-set CHOUQIANFINAL text 1\nrestart\nwait 3\ncall UIcontroller.gameInfoAboutUI//btn_close click\n"
                 "screen 2\nwait 1\ntake save bench\nscreen 6\nframe 2\n")) {
    state.SkipWithError("the set-up script failed");
    return;
  }
  for (auto _ : state) {
    qz::OnSetResult r = host.on_set().take_restore("bench");
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    host.scene().step(host.dt());  // the frame that shows it
  }
}
BENCHMARK(BM_TakeRestore)->Unit(benchmark::kMillisecond);

void BM_TakeSave(benchmark::State& state) {
  qz::bench::TempHost app;
  if (auto err = app.start()) {
    state.SkipWithError(err->c_str());
    return;
  }
  qz::Host& host = app.host();
  run(host, "pref-set CHOUQIANFINAL text 1\nrestart\nscreen 2\nwait 1\n");
  for (auto _ : state) {
    qz::OnSetResult r = host.on_set().take_save("bench");
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      break;
    }
  }
}
BENCHMARK(BM_TakeSave)->Unit(benchmark::kMillisecond);

}  // namespace
