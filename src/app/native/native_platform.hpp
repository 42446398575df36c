#pragma once
// The services of the native faces: the store in one SQLite file, the Linux device facts, curl
// for the web, the system's CJK font and the XDG folders.
#include "app/cli.hpp"
#include "app/platform.hpp"

namespace qz {

// The headless runner's platform: silent sound, the scripted picker, the backlight left alone.
Platform headless_platform(const CliOptions& options);
// The window's platform without its borrowed parts: the caller sets `audio` and `gallery`.
// Only the window may write the real backlight.
Platform window_platform(const CliOptions& options);

}  // namespace qz
