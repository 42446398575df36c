#pragma once
// The window's frame times for scripts/perf.sh: with QZ_FRAME_TIMES=FILE every frame of a script
// writes a line "step_ms draw_ms" (the scene's step; the draw list, drawing and presenting).
#include <cstdio>
#include <cstdlib>

namespace qz {

class FrameTimes {
 public:
  FrameTimes() {
    if (const char* p = std::getenv("QZ_FRAME_TIMES"); p && *p) file_ = std::fopen(p, "w");
  }
  ~FrameTimes() {
    if (file_) std::fclose(file_);
  }
  FrameTimes(const FrameTimes&) = delete;
  FrameTimes& operator=(const FrameTimes&) = delete;
  // draw = building the draw list + drawing and presenting it; interval_ms: from the start of
  // the frame before to this one's (what a viewer sees)
  void add(double step_ms, double build_ms, double present_ms, double interval_ms) {
    if (file_)
      std::fprintf(file_, "%.3f %.3f %.3f %.3f %.3f\n", step_ms, build_ms + present_ms, interval_ms, build_ms,
                   present_ms);
  }

 private:
  FILE* file_ = nullptr;
};

}  // namespace qz
