#pragma once
// Collects every line the logger writes out (after its filter) while it lives.
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

namespace qz::test {

class LogCapture {
 public:
  LogCapture() {
    set_log_capture([this](LogLevel level, const std::string& line) {
      std::lock_guard lock(m_);
      lines_.push_back({level, line});
    });
  }
  ~LogCapture() { set_log_capture({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  std::vector<Line> lines() const {
    std::lock_guard lock(m_);
    return lines_;
  }
  // Every line joined by newlines, for find().
  std::string all() const {
    std::string s;
    for (const Line& l : lines()) s += l.text + "\n";
    return s;
  }
  bool has(const std::string& part) const { return all().find(part) != std::string::npos; }
  void clear() {
    std::lock_guard lock(m_);
    lines_.clear();
  }

 private:
  mutable std::mutex m_;
  std::vector<Line> lines_;
};

}  // namespace qz::test
