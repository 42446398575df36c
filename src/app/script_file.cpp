/*
 * Loads a script from a path or standard input and hands its text to the parser, refusing input
 * that could block or grow without end. A path is checked by type before and after opening, then
 * read up to the size cap; standard input goes straight to the same capped reader. Size and line
 * length are checked on the collected text, whichever source it came from. Errors come back as
 * text, and nullopt means success.
 */
#include "app/script_file.hpp"

#include "app/runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace qz {

namespace {

std::string mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Reads at most one byte past the cap, so an endless source stops there.
bool read_capped(int fd, std::string& text, int& err) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      return false;
    }
    if (n == 0) return true;
    text.append(buf, static_cast<size_t>(n));
    // Passing the cap still returns true: the caller sees the size and reports it, while false is
    // kept for read errors.
    if (text.size() > kMaxScriptBytes) return true;
  }
}

}  // namespace

std::optional<std::string> read_script_file(const std::string& name, std::string& text) {
  text.clear();
  const std::string what = name == "-" ? std::string("the script on standard input") : "the script " + name;
  int err = 0;
  if (name == "-") {
    if (!read_capped(0, text, err)) return "cannot read " + what + ": " + std::strerror(err);
  } else {
    // looked at before it is opened (where O_NONBLOCK is not honoured, opening a FIFO waits for
    // a writer), and O_NONBLOCK against one swapped in between
    struct stat before {};
    if (::stat(name.c_str(), &before) != 0) return "cannot read " + what + ": " + std::strerror(errno);
    // a device such as /dev/null reads, and an endless one stops at the size limit
    if (!S_ISREG(before.st_mode) && !S_ISCHR(before.st_mode))
      return what + (S_ISDIR(before.st_mode) ? " is a folder, not a file" : " is not a file (a FIFO or socket)");
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "cannot read " + what + ": " + std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // Saved first, since close may overwrite errno.
      err = errno;
      ::close(fd);
      return "cannot read " + what + ": " + std::strerror(err);
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
      ::close(fd);
      return what + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a file (a FIFO or socket)");
    }
    // Refuses a large regular file before reading it; the check after the read catches standard
    // input, devices and a file that grew meanwhile.
    if (static_cast<unsigned long long>(st.st_size) > kMaxScriptBytes) {
      ::close(fd);
      return what + " is larger than " + mib(kMaxScriptBytes);
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Back to blocking reads, or a device with nothing ready would fail with EAGAIN instead of
    // waiting.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = read_capped(fd, text, err);
    ::close(fd);
    if (!ok) return "cannot read " + what + ": " + std::strerror(err);
  }
  if (text.size() > kMaxScriptBytes) return what + " is larger than " + mib(kMaxScriptBytes);
  size_t line = 1, start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    // The last line is measured even without a newline: "a\nbc" gives lengths 1 and 2. A line of
    // exactly 65536 bytes passes.
    size_t len = (end == std::string::npos ? text.size() : end) - start;
    if (len > kMaxScriptLine)
      return what + ": line " + std::to_string(line) + " is longer than " + std::to_string(kMaxScriptLine >> 10) +
             " KiB";
    if (end == std::string::npos) break;
    start = end + 1;
    ++line;
  }
  return std::nullopt;
}

std::optional<std::string> load_script_file(const std::string& name, Script& out) {
  std::string text;
  // Only read errors get the program's prefix here; the parser's message is passed on as it is.
  if (auto err = read_script_file(name, text)) return "qiongzhou: " + *err;
  return parse_script(text, out);
}

}  // namespace qz
