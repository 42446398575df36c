#pragma once
// The one logger. Debug and info lines go to the log file in the data folder only; warnings and
// errors go there and to standard error. Standard output stays free for what scripts ask to print.
// Whatever is written out passes one filter first: every registered secret becomes "***" and
// control characters are escaped, so no caller can leak the service key or forge a log line.
//
// Natively spdlog sits behind this (a size-rotated file); QZ_LOG_PLAIN builds a plain sink for
// faces without it (the browser), with the same filter.
#include <functional>
#include <string>
#include <string_view>

namespace qz {

enum class LogLevel { Debug, Info, Warn, Error };

void log(LogLevel level, std::string_view line);
inline void log_debug(std::string_view line) { log(LogLevel::Debug, line); }
inline void log_info(std::string_view line) { log(LogLevel::Info, line); }
inline void log_warn(std::string_view line) { log(LogLevel::Warn, line); }
inline void log_error(std::string_view line) { log(LogLevel::Error, line); }
// The screens' debug lines.
inline void log_line(std::string_view line) { log_debug(line); }

// Writes to this file from now on (rotated by size: the file and up to kLogBackups older ones);
// an empty path stops file logging. Returns false (keeping standard error only) when the file
// cannot be opened.
bool set_log_file(const std::string& path);
constexpr size_t kLogFileBytes = 2u << 20;
constexpr size_t kLogBackups = 2;

// From now on `secret` is masked in every line written out. Secrets under 4 bytes are ignored
// (they would mask ordinary words).
void register_secret(std::string_view secret);
void clear_secrets();

// The filter every line passes: secrets masked, control characters escaped (\n, \t, \r, \xHH,
// \u0085 for C1 controls). Exposed for writers of their own (stderr of the faces).
std::string log_safe(std::string_view line);

// Tests: every line as written out (after the filter); an empty function stops it.
void set_log_capture(std::function<void(LogLevel, const std::string&)> capture);

}  // namespace qz
