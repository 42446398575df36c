/*
 * Reads the command line and hands over to the headless or the window face, whose result becomes
 * the exit code; a command line that cannot be parsed exits with 2.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/native/native_platform.hpp"
#include "app/runner.hpp"
#include "app/window.hpp"
#include "engine/core/log.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qz::CliOptions options;
  if (auto err = qz::parse_cli(args, options)) {
    qz::log_error("qiongzhou: " + *err);
    qz::log_error("(see qiongzhou --help)");
    return 2;
  }
  if (options.help) {
    std::cout << qz::cli_usage();
    return 0;
  }
  if (options.headless) return qz::run_headless(options, qz::headless_platform(options));
  return qz::run_window(options);
}
