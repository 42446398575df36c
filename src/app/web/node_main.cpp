// The browser build's headless runner under node: the same flags, script language and exit
// codes as `qiongzhou --headless`, over the browser face's store, device and HTTP.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/runner.hpp"
#include "app/web/web_platform.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::CliOptions options;
  if (auto err = qz::parse_cli(args, options)) {
    std::cerr << "qiongzhou-headless: " << *err << "\n(see qiongzhou-headless --help)\n";
    return 2;
  }
  if (options.help) {
    std::cout << qz::cli_usage();
    return 0;
  }
  // this runner has no window: --headless is implied
  options.headless = true;
  return qz::run_headless(options, qz::node_platform(options));
}
