// Start-up of the headless face up to its first frame: the whole process, store and scene included.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void BM_HeadlessStartup(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "qz-startup-XXXXXX").string();
  // mkdtemp writes the final name over the X's in the string's own buffer, so tmpl holds the real
  // path afterwards.
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path dir = tmpl;
  // The unnamed stream is closed at the end of this statement, so the script is on disk before the
  // first run reads it.
  std::ofstream(dir / "script.txt") << "frame 1\n";
  std::string cmd = std::string("'") + QZ_BINARY + "' --headless --data '" + (dir / "data").string() +
                    "' --config /dev/null --seed 1 --script '" + (dir / "script.txt").string() +
                    "' > /dev/null 2>&1";
  for (auto _ : state) {
    int rc = std::system(cmd.c_str());
    if (rc != 0) {
      state.SkipWithError("the headless run failed");
      break;
    }
  }
  // With an error code a failed removal does not throw.
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_HeadlessStartup)->Unit(benchmark::kMillisecond);

}  // namespace
