#include "engine/core/log.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace qz {
namespace {

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}
std::FILE*& log_file() {
  static std::FILE* f = nullptr;
  return f;
}

}  // namespace

bool set_log_file(const std::string& path) {
  std::lock_guard lock(log_mutex());
  if (log_file()) std::fclose(log_file());
  log_file() = nullptr;
  if (path.empty()) return true;
  log_file() = std::fopen(path.c_str(), "a");
  return log_file() != nullptr;
}

void log_line(const std::string& line) {
  std::lock_guard lock(log_mutex());
  std::cerr << line << '\n';
  if (std::FILE* f = log_file()) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    // flushed per line so that a crash keeps what led up to it
    std::fflush(f);
  }
}

}  // namespace qz
