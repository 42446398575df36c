// The headless face: a script of user actions against the real scene, fixed frame time.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include "app/host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"

namespace qz {

int run_headless(const CliOptions& options, Platform platform) {
  std::string text;
  if (options.script == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
      log_error("qiongzhou: cannot read the script " + options.script);
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      log_error("qiongzhou: cannot read the script " + options.script);
      return 2;
    }
  }
  Script script;
  if (auto err = parse_script(text, script)) {
    log_error(*err);
    return 2;
  }

  Host host(options, std::move(platform));
  if (auto err = host.start()) {
    log_error("qiongzhou: " + *err);
    return host.exit_code();
  }
  Runner runner(host, std::cout);
  int code = runner.run(script);
  if (code != 0) log_error(runner.error());
  return code;
}

}  // namespace qz
