// The headless face: a script of user actions against the real scene, fixed frame time.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "app/frame_loop.hpp"
#include "app/host.hpp"
#include "app/runner.hpp"
#include "app/script_file.hpp"
#include "app/on_set.hpp"
#include "engine/core/log.hpp"

namespace qz {

namespace {

std::atomic<bool> g_stop{false};
extern "C" void stop_serving(int) { g_stop = true; }

// A headless prop: after its script it takes remote cues in real time, a frame each frame time,
// until SIGINT or SIGTERM (or the app quits).
int serve_remote(Host& host, FrameLoop& loop) {
  std::signal(SIGINT, stop_serving);
  std::signal(SIGTERM, stop_serving);
  auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(host.dt()));
  auto next = std::chrono::steady_clock::now();
  while (!g_stop && !host.quit_requested()) {
    loop.frame(host.dt(), FrameLoop::Between::CuesAndRemote);
    next += frame;
    auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // a stall is not made up for
    std::this_thread::sleep_until(next);
  }
  return 0;
}

}  // namespace

int run_headless(const CliOptions& options, Platform platform) {
  Script script;
  if (auto err = load_script_file(options.script, script)) {
    log_error(*err);
    return 2;
  }

  auto open_remote = platform.open_remote;
  Host host(options, std::move(platform));
  if (auto err = host.start()) {
    log_error("qiongzhou: " + *err);
    return host.exit_code();
  }
  std::unique_ptr<RemoteCues> remote;
  if (open_remote) {
    std::string err;
    remote = open_remote(host, "headless", err);
    if (!err.empty()) {
      log_error("qiongzhou: " + err);
      return 1;
    }
  }
  // nothing shown and nothing typed through the face: `shot` draws its own pictures
  FrameLoop loop(host, nullptr, nullptr);
  loop.set_remote(remote.get());
  Runner runner(host, std::cout);
  runner.frame_hook = [&loop](Scene&, float dt) { loop.frame(dt, FrameLoop::Between::Remote); };
  // a check of the shown faces' kept draw lists over a whole script (tests/run_kept_lists.sh)
  const char* check = std::getenv("QZ_CHECK_KEPT_LISTS");
  if (check && *check && *check != '0') loop.check_kept_lists();
  int code = runner.run(script);
  if (code != 0) log_error(runner.error());
  if (const KeptListCheck* c = loop.kept_list_check()) {
    std::cerr << "kept draw lists: " << c->kept() << " of " << c->frames() << " frames, " << c->partial()
              << " built in part\n";
    if (!c->fault().empty()) {
      log_error("qiongzhou: a kept or partly built draw list differs from the list built whole, " + c->fault());
      if (code == 0) code = 1;
    }
  }
  if (code == 0 && remote) code = serve_remote(host, loop);
  host.leave_scene_at_exit();
  return code;
}

}  // namespace qz
