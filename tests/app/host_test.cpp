// The host builds its run over the services its face hands in, and reopens the per-run ones on a
// restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/host.hpp"
#include "app/targets.hpp"
#include "engine/platform/audio.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/http.hpp"
#include "engine/store/store.hpp"
#include "fake_platform.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;
using test::Counts;
using test::fake_platform;

TEST(Host, RunsOverTheServicesTheFaceHandsIn) {
  fs::path dir = fs::temp_directory_path() / ("qz-host-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Counts n;
  SilentAudio audio;
  CliOptions o;
  o.headless = true;
  o.seed = 1;
  o.now = "2026-12-23 09:05:07";
  Host host(o, fake_platform(n, dir.string(), &audio));
  ASSERT_FALSE(host.start());

  // no --data: the face's default folder
  EXPECT_EQ(host.data_dir(), dir.string());
  EXPECT_EQ(n.data_dir, dir.string());
  EXPECT_EQ((std::tuple{n.stores, n.devices, n.https}), std::tuple(1, 1, 1));
  EXPECT_EQ(host.scene().services().store, &host.store());
  EXPECT_EQ(host.scene().services().audio, &audio);
  EXPECT_EQ(host.store().get_str("USERNAME"), "测试1");

  // the stored win opens the home screen on the router's first frame
  for (int i = 0; i < 3; ++i) host.scene().step(host.dt());
  Target router;
  ASSERT_EQ(resolve_target(host.scene(), "UIcontroller.currentUIid", router), "");
  std::string err;
  EXPECT_EQ(read_property(router, "", false, err), "0") << err;

  // a script's device facts hold across a restart, which reopens every per-run service
  ASSERT_EQ(host.set_device("model", "测试机"), "");
  host.restart();
  EXPECT_EQ((std::tuple{n.stores, n.devices, n.https}), std::tuple(2, 2, 2));
  EXPECT_EQ(host.store().get_str("USERNAME"), "测试2");
  EXPECT_EQ(host.scene().services().device->model(), "测试机");
  fs::remove_all(dir);
}

// One running copy per data folder: a second start there says so and stops (exit 1); the lock
// goes with the copy that held it, so a later start (or one after a crash) runs.
TEST(Host, ASecondCopyOnTheSameDataFolderStops) {
  fs::path dir = fs::temp_directory_path() / ("qz-host-lock-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Counts n1, n2, n3;
  SilentAudio audio;
  CliOptions o;
  o.headless = true;
  o.seed = 1;
  o.data_dir = dir.string();
  {
    Host first(o, fake_platform(n1, "", &audio));
    ASSERT_FALSE(first.start());
    Host second(o, fake_platform(n2, "", &audio));
    auto err = second.start();
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("the terminal is already running on the data folder " + dir.string()),
              std::string::npos)
        << *err;
    EXPECT_EQ(second.exit_code(), 1);
    EXPECT_EQ(n2.stores, 0);  // it never opened the store
    // the first runs on
    first.restart();
    EXPECT_EQ(n1.stores, 2);
  }
  Host again(o, fake_platform(n3, "", &audio));
  EXPECT_FALSE(again.start());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qz
