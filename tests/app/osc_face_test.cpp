// Remote cues through the real program: a headless prop with --osc takes a test sender's cues on
// 127.0.0.1, and its state shows the screen they changed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/osc_sender.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;
using test::osc_bytes;
using test::OscReceived;
using test::OscSender;

// This key goes into the cue sheet and leads the arguments of each authorised request. The wrong
// key sent below, face-test-key-90, has the same length and differs only in its last digit.
const std::string kKey = "face-test-key-91";

// The program as a headless prop, its standard error read for the port it chose.
class Prop {
 public:
  // Writes the cue sheet and script, then forks and runs the program with standard error turned
  // into a pipe. With with_sheet false the sheet is still written, but no --cues flag names it.
  explicit Prop(std::vector<std::string> extra, bool with_sheet = true) {
    // The process id keeps parallel test runs apart, and the counter keeps two Props of one test
    // apart.
    dir_ = fs::temp_directory_path() / ("qz-osc-face-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    fs::create_directories(dir_);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the program can open it.
    std::ofstream(dir_ / "cues.toml") << "prop = \"desk\"\nkey = \"" << kKey << "\"\n\n"
                                      << "[cues.timer]\nlines = [\"screen 5\"]\n\n"
                                      << "[cues.home]\nlines = [\"screen 0\"]\n\n"
                                      << "[cues.broken]\nlines = [\"tap @没有这个按钮\"]\n";
    std::ofstream(dir_ / "script.txt") << "frame 2\n";
    std::vector<std::string> args = {QZ_BINARY, "--headless", "--data", (dir_ / "data").string(), "--config", "/dev/null",
                                      "--seed", "1", "--script", (dir_ / "script.txt").string()};
    if (with_sheet) args.insert(args.end(), {"--cues", (dir_ / "cues.toml").string()});
    args.insert(args.end(), extra.begin(), extra.end());
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      // The pointers lead into the strings of args, which must not change or go away before execv;
      // the list has to end in a null pointer.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    // The parent has closed its copy of the write end, so read returns 0 once the program has
    // ended; otherwise wait_for would never see the end of the output.
    err_ = err[0];
  }
  // The program is stopped before its folder is removed, so it is no longer writing there.
  ~Prop() {
    stop();
    if (err_ >= 0) ::close(err_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // What the program wrote to standard error until `pattern` showed (or it ended).
  std::string wait_for(const std::regex& pattern, std::smatch* m = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      char buf[512];
      ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) break;
      text_.append(buf, static_cast<size_t>(n));
      std::smatch local;
      // The search covers all text so far, so a line split over two reads is still found. The
      // matches in m point into text_ and hold only until the next append.
      if (std::regex_search(text_, m ? *m : local, pattern)) break;
    }
    return text_;
  }
  int port() {
    std::smatch m;
    wait_for(std::regex("remote cues on udp://127\\.0\\.0\\.1:(\\d+)"), &m);
    // An unmatched m has size 0, so a program that ended before naming its port gives 0, which
    // callers treat as failure.
    return m.size() > 1 ? std::stoi(m[1]) : 0;
  }
  // May be called again: once the child has been reaped pid_ is -1, so the destructor sends no
  // second signal and just gets the remembered code.
  int stop() {
    if (pid_ <= 0) return code_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A death by signal is told as 128 plus its number, so an unhandled SIGTERM (15) would give
    // 143 and not pass for a clean 0.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }
  // Sends no signal, so it suits only a program expected to end by itself; it blocks until then.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const fs::path& dir() const { return dir_; }

 private:
  static inline int count_ = 0;
  fs::path dir_;
  pid_t pid_ = -1;
  int err_ = -1;
  int code_ = -1;
  // Grows over all calls of wait_for, so a later call also returns what earlier ones read.
  std::string text_;
};

// Gives an empty string for a missing or non-text argument, so an odd reply fails an expectation
// instead of throwing.
std::string arg_text(const OscReceived& r, size_t i) {
  return i < r.args.size() && std::holds_alternative<std::string>(r.args[i]) ? std::get<std::string>(r.args[i]) : "";
}

// One request and its answer: (status, text).
std::pair<std::string, std::string> ask(OscSender& s, int port, const std::string& address,
                                        std::vector<test::OscValue> args) {
  s.send(port, osc_bytes(address, args));
  // Takes the next reply without matching its id or address, so an unread answer from an earlier
  // request would be mistaken for this one.
  auto r = s.receive(std::chrono::seconds(10));
  if (!r) return {"no answer", ""};
  return {arg_text(*r, 2), arg_text(*r, 3)};
}

// Returns -1 if the state request was not answered with done, and -2 if its text is not JSON with
// a whole number under screen.
int screen_of(OscSender& s, int port) {
  auto [status, text] = ask(s, port, "/qz/state", {kKey, int32_t(1)});
  if (status != "done") return -1;
  auto j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() && j.contains("screen") && j["screen"].is_number_integer() ? j["screen"].get<int>() : -2;
}

TEST(OscFace, ATestSenderFiresCuesAndTakesThatChangeTheScreen) {
  Prop prop({"--osc", "0"});
  int port = prop.port();
  ASSERT_GT(port, 0) << prop.wait_for(std::regex("$^"));
  OscSender s;
  int first = screen_of(s, port);
  ASSERT_GE(first, 0);
  // If the program began on screen 5, the timer cue could not be seen to change anything.
  ASSERT_NE(first, 5);

  EXPECT_EQ(ask(s, port, "/qz/take/save", {kKey, std::string("start")}).first, "done");
  auto fired = ask(s, port, "/qz/cue", {kKey, std::string("timer"), int32_t(12)});
  EXPECT_EQ(fired.first, "done") << fired.second;
  EXPECT_EQ(screen_of(s, port), 5);

  // a wrong key, a truncated packet and an unknown cue change nothing
  s.send(port, osc_bytes("/qz/cue", {std::string("face-test-key-90"), std::string("home")}));
  auto cut = osc_bytes("/qz/cue", {kKey, std::string("home")});
  // Four bytes off keeps the length a multiple of four, but "home" loses the zero bytes that end
  // it.
  cut.resize(cut.size() - 4);
  s.send(port, cut);
  // The two packets before this are dropped unanswered, so the next reply to arrive belongs to
  // this request.
  auto unknown = ask(s, port, "/qz/cue", {kKey, std::string("nope")});
  EXPECT_EQ(unknown.first, "failed");
  EXPECT_NE(unknown.second.find("nope"), std::string::npos) << unknown.second;
  EXPECT_EQ(screen_of(s, port), 5);

  // a line of a cue that fails is said to the sender
  auto broken = ask(s, port, "/qz/cue", {kKey, std::string("broken")});
  EXPECT_EQ(broken.first, "failed");
  EXPECT_NE(broken.second.find("没有这个按钮"), std::string::npos) << broken.second;

  auto back = ask(s, port, "/qz/take", {kKey, std::string("start")});
  EXPECT_EQ(back.first, "done") << back.second;
  EXPECT_EQ(screen_of(s, port), first);
  // each request was answered once: nothing more waits
  EXPECT_FALSE(s.receive(std::chrono::milliseconds(100)));
  EXPECT_EQ(prop.stop(), 0);
  // Read only after stop, when the program has finished writing its log.
  std::ifstream log(prop.dir() / "data" / "qiongzhou.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("without the right key, 1 malformed"), std::string::npos) << text;
  EXPECT_EQ(text.find(kKey), std::string::npos) << "the key is never logged";
}

TEST(OscFace, RemoteCuesRefuseToStartWithoutASheetOrOnAPortInUse) {
  Prop none({"--osc", "0"}, false);
  EXPECT_EQ(none.wait_exit(), 1);
  // The pattern $^ cannot match text that is not empty, so wait_for reads on to the end of the
  // output.
  EXPECT_NE(none.wait_for(std::regex("$^")).find("need a cue sheet with a shared key"), std::string::npos);

  Prop first({"--osc", "0"});
  int port = first.port();
  ASSERT_GT(port, 0);
  // first is still running and holds the port, which is what makes this start fail.
  Prop second({"--osc", std::to_string(port)});
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_NE(second.wait_for(std::regex("$^")).find("cannot listen for OSC"), std::string::npos);
}

}  // namespace
}  // namespace qz
