#pragma once
// A headless run of the whole terminal over a temporary data folder, as the benchmarks and the
// allocation test start it: fixed seed and clock, no settings file.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/host.hpp"
#include "app/native/native_platform.hpp"

namespace qz::bench {

class TempHost {
 public:
  // Returns an error text when there is no folder or the app does not start.
  std::optional<std::string> start() {
    namespace fs = std::filesystem;
    dir_ = (fs::temp_directory_path() / "qz-bench-XXXXXX").string();
    if (!mkdtemp(dir_.data())) {
      dir_.clear();
      return "no temporary folder";
    }
    CliOptions o;
    o.headless = true;
    o.data_dir = dir_;
    o.config_path = "/dev/null";
    o.seed = 1;
    o.now = "2026-12-23 09:05:07";
    host_ = std::make_unique<Host>(o, headless_platform(o));
    if (auto err = host_->start()) {
      host_.reset();
      return err;
    }
    return std::nullopt;
  }
  ~TempHost() {
    host_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return host_ != nullptr; }
  Host& host() { return *host_; }

 private:
  std::string dir_;
  std::unique_ptr<Host> host_;
};

}  // namespace qz::bench
