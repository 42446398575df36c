/*
 * Passes every message through log_safe() and then to standard error, the log file and an optional
 * capture function. The build picks one of two back ends, a small file writer or spdlog behind a
 * filtering sink, and both share the same list of secrets and the same capture. That shared state
 * has a mutex of its own, apart from the one guarding the output, and it is released before the
 * capture function runs. Secrets have to be registered before the first line that may contain
 * them.
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#ifndef QZ_LOG_PLAIN
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#endif

namespace qz {
namespace {

// Shared by both back ends; m guards the two other members.
struct Filter {
  std::mutex m;
  std::vector<std::string> secrets;  // longest first, so a secret inside another is no matter
  std::function<void(LogLevel, const std::string&)> capture;
};

Filter& filter() {
  static Filter* f = new Filter;  // outlives every static that might log while it is destroyed
  return *f;
}

void escape_into(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      // Two hex digits per byte: ESC, 0x1b, becomes \x1b.
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      // C1 controls (U+0080..U+009F) move terminals as ESC does
      auto d = static_cast<unsigned char>(s[++i]);
      out += "\\u00";
      out += hex[d >> 4];
      out += hex[d & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

#ifdef QZ_LOG_PLAIN

// Plain sink: standard error for warnings and errors, a file rotated by size for everything.
struct Plain {
  std::mutex m;
  std::string path;
  std::FILE* file = nullptr;
  // Bytes in the current file, counted here so that no line needs to ask the file system.
  size_t written = 0;
};

Plain& plain() {
  static Plain* p = new Plain;
  return *p;
}

void rotate(Plain& p) {
  std::fclose(p.file);
  p.file = nullptr;
  // Goes from the oldest name down, so that no file lands on one not yet moved. With two backups,
  // ".1" becomes ".2" first, then the log itself becomes ".1".
  for (size_t i = kLogBackups; i > 0; --i) {
    std::string from = i == 1 ? p.path : p.path + "." + std::to_string(i - 1);
    std::rename(from.c_str(), (p.path + "." + std::to_string(i)).c_str());
  }
  p.file = std::fopen(p.path.c_str(), "a");
  p.written = 0;
}

void emit(LogLevel level, const std::string& line) {
  Plain& p = plain();
  std::lock_guard lock(p.m);
  // Indexed by the level's value, so the order must match the LogLevel enum.
  static const char* names[] = {"debug", "info", "warning", "error"};
  if (level >= LogLevel::Warn) std::fprintf(stderr, "%s\n", line.c_str());
  if (p.file) {
    if (p.written + line.size() > kLogFileBytes) rotate(p);
    // Tested again because rotate() leaves a null file when it cannot reopen the path.
    if (p.file) {
      int n = std::fprintf(p.file, "%s %s\n", names[static_cast<int>(level)], line.c_str());
      // The result of fprintf includes level name, space and newline: a 10-byte info line adds 16.
      if (n > 0) p.written += static_cast<size_t>(n);
      if (n < 0 || std::fflush(p.file) != 0 || std::ferror(p.file)) {
        // said once, on standard error, and the run goes on without the file
        int err = errno;
        std::fclose(p.file);
        p.file = nullptr;
        std::fprintf(stderr, "log: cannot write %s: %s; logging to standard error only\n", p.path.c_str(),
                     std::strerror(err ? err : EIO));
      }
    }
  }
}

#else

// Masks and escapes every message, then hands it to the real sinks: even a caller that reached
// spdlog directly could not write the key.
class SafeSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void add(spdlog::sink_ptr s) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(s));
  }
  void remove_files() {
    std::lock_guard lock(mutex_);
    // Recognises file sinks by their type, so the standard error sink stays in place.
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                                [](const spdlog::sink_ptr& s) {
                                  return std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(s) !=
                                         nullptr;
                                }),
                 sinks_.end());
  }

 protected:
  // Called by base_sink with its mutex held, so the capture function must not log from here.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string safe = log_safe(std::string_view(msg.payload.data(), msg.payload.size()));
    spdlog::details::log_msg copy = msg;
    // The payload is a view into `safe`, which therefore has to live until the sinks below have
    // written it.
    copy.payload = spdlog::string_view_t(safe.data(), safe.size());
    // The inner sinks are called directly, so their own levels have to be checked here; that is
    // what keeps debug and info off standard error.
    for (auto& s : sinks_)
      if (s->should_log(copy.level)) s->log(copy);
    LogLevel level = msg.level >= spdlog::level::err  ? LogLevel::Error
                     : msg.level >= spdlog::level::warn ? LogLevel::Warn
                     : msg.level >= spdlog::level::info ? LogLevel::Info
                                                        : LogLevel::Debug;
    // Copied out under the lock and called after it, so the capture function may itself change the
    // capture or the secrets.
    std::function<void(LogLevel, const std::string&)> cap;
    {
      std::lock_guard lock(filter().m);
      cap = filter().capture;
    }
    if (cap) cap(level, safe);
  }
  void flush_() override {
    for (auto& s : sinks_) s->flush();
  }

 private:
  std::vector<spdlog::sink_ptr> sinks_;
};

struct Native {
  std::shared_ptr<SafeSink> safe;
  std::shared_ptr<spdlog::logger> logger;
};

Native& native() {
  static Native* n = [] {
    auto* x = new Native;
    x->safe = std::make_shared<SafeSink>();
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    err->set_level(spdlog::level::warn);
    err->set_pattern("%v");
    x->safe->add(err);
    x->logger = std::make_shared<spdlog::logger>("qiongzhou", x->safe);
    // A new spdlog logger starts at info and would drop debug lines before they reach the sink.
    x->logger->set_level(spdlog::level::debug);
    // every line reaches the file before the next one is written: a crash keeps what led up to it
    x->logger->flush_on(spdlog::level::debug);
    return x;
  }();
  return *n;
}

spdlog::level::level_enum to_spd(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warn: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  // Reached only by a value outside the enum, which is logged as an error.
  return spdlog::level::err;
}

#endif

}  // namespace

std::string log_safe(std::string_view line) {
  std::string masked(line);
  {
    Filter& f = filter();
    std::lock_guard lock(f.m);
    // Masking comes before the cut and the escaping: a secret split by the cut, or one with a
    // control character already escaped, would no longer match.
    for (const std::string& s : f.secrets) {
      // The search goes on behind the three stars, so the replacement is not scanned again.
      for (size_t at = masked.find(s); at != std::string::npos; at = masked.find(s, at + 3))
        masked.replace(at, s.size(), "***");
    }
  }
  // one line never floods the log (a stored value of megabytes would rotate it away)
  constexpr size_t kMaxLine = 8192;
  // The limit counts bytes after masking and before escaping, so the escaped line can be longer. A
  // line of 10000 bytes that is cut at 8192 ends with "(1808 bytes more)".
  if (masked.size() > kMaxLine) {
    // The cut moves back to the start of a UTF-8 character: with one spanning bytes 8191 to 8193,
    // byte 8192 is a continuation byte and the cut becomes 8191.
    size_t cut = kMaxLine;
    while (cut > 0 && (static_cast<unsigned char>(masked[cut]) & 0xC0) == 0x80) --cut;
    size_t more = masked.size() - cut;
    masked.resize(cut);
    masked += " ... (" + std::to_string(more) + " bytes more)";
  }
  std::string out;
  out.reserve(masked.size());
  escape_into(out, masked);
  return out;
}

void register_secret(std::string_view secret) {
  if (secret.size() < 4) return;
  Filter& f = filter();
  std::lock_guard lock(f.m);
  // A secret registered twice is kept once.
  if (std::find(f.secrets.begin(), f.secrets.end(), secret) != f.secrets.end()) return;
  f.secrets.emplace_back(secret);
  // Were "abcd" masked before "abcdefgh", the longer one would leave "***efgh" in the line.
  std::stable_sort(f.secrets.begin(), f.secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void clear_secrets() {
  Filter& f = filter();
  std::lock_guard lock(f.m);
  f.secrets.clear();
}

void set_log_capture(std::function<void(LogLevel, const std::string&)> capture) {
  Filter& f = filter();
  std::lock_guard lock(f.m);
  f.capture = std::move(capture);
}

#ifdef QZ_LOG_PLAIN

void log(LogLevel level, std::string_view line) {
  // Filtered once; file, standard error and capture all get the same text.
  std::string safe = log_safe(line);
  emit(level, safe);
  std::function<void(LogLevel, const std::string&)> cap;
  {
    std::lock_guard lock(filter().m);
    cap = filter().capture;
  }
  if (cap) cap(level, safe);
}

bool set_log_file(const std::string& path) {
  Plain& p = plain();
  std::lock_guard lock(p.m);
  if (p.file) std::fclose(p.file);
  p.file = nullptr;
  p.path = path;
  p.written = 0;
  if (path.empty()) return true;
  p.file = std::fopen(path.c_str(), "a");
  if (p.file) {
    // An existing log is continued, so its present size counts towards the next rotation.
    std::fseek(p.file, 0, SEEK_END);
    long at = std::ftell(p.file);
    p.written = at > 0 ? static_cast<size_t>(at) : 0;
  }
  return p.file != nullptr;
}

#else

void log(LogLevel level, std::string_view line) {
  // Handed over as plain text rather than as a format string, so braces in a line stay as they
  // are.
  native().logger->log(to_spd(level), spdlog::string_view_t(line.data(), line.size()));
}

bool set_log_file(const std::string& path) {
  Native& n = native();
  n.logger->flush();
  // The old file goes before the new one is tried, so a failure leaves standard error only and a
  // success leaves one file.
  n.safe->remove_files();
  if (path.empty()) return true;
  // the sink throws when it cannot open its file; check first, so no path needs an exception
  if (std::FILE* probe = std::fopen(path.c_str(), "ab")) {
    std::fclose(probe);
  } else {
    return false;
  }
  auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kLogFileBytes, kLogBackups);
  file->set_level(spdlog::level::debug);
  file->set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
  n.safe->add(file);
  return true;
}

#endif

}  // namespace qz
