#pragma once
// The window face: the terminal in a desktop window.
#include "app/cli.hpp"

namespace qz {

int run_window(const CliOptions& options);

}  // namespace qz
