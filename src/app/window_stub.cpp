/*
 * Refuses the window face: prints a headless hint, then returns failure.
 */
#include <cstdio>

#include "app/window.hpp"

namespace qz {

int run_window(const CliOptions&) {
  std::fprintf(stderr, "qiongzhou: the window face is not built yet; use --headless --script FILE\n");
  return 1;
}

}  // namespace qz
