#pragma once
// Remote cues over OSC/UDP: a socket on its own thread that takes cue, take and state requests
// from a show-control program, checks each against the cue sheet's shared key, and hands the
// frame loop at most a few a frame. The frame loop answers each request; the answer goes back to
// the sender once the frame that shows it has been drawn (flush()).
//
//   /qz/cue        KEY NAME [ID]   fire a cue
//   /qz/take       KEY NAME [ID]   reset to a take
//   /qz/take/save  KEY NAME [ID]   save a take
//   /qz/state      KEY [ID]        ask for the state
//   answer:  /qz/reply ID ADDRESS "done"|"failed" TEXT   (ID 0 when none was sent)
//
// A message with a wrong or missing key, a malformed or truncated datagram, an unknown address
// or wrong arguments is dropped unanswered and counted; the counts go to the log at most once a
// second. The queue is bounded: past it an authenticated request is answered "failed" (busy).
// Opening libqz_osc.so (liblo) happens in open(), so a run without remote cues never maps it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/native/osc_message.hpp"

namespace qz {

enum class OscOp { Cue, Take, TakeSave, State };

struct OscPeer {
  sockaddr_storage addr{};
  socklen_t len = 0;
  std::string text() const;  // "127.0.0.1:PORT"
};

struct OscRequest {
  OscOp op = OscOp::Cue;
  std::string address;  // as sent, for the answer
  std::string name;     // cue or take name; empty for State
  int32_t id = 0;
  OscPeer peer;
  std::chrono::steady_clock::time_point received;
};

struct OscCounts {
  uint64_t accepted = 0;
  uint64_t wrong_key = 0;   // missing or wrong key
  uint64_t malformed = 0;   // not OSC, truncated, or too large
  uint64_t unknown = 0;     // an address or arguments we do not take
  uint64_t busy = 0;        // authenticated, but the queue was full
};

class OscRemote {
 public:
  static constexpr size_t kQueue = 64;     // requests waiting for the frame loop
  static constexpr size_t kPerFrame = 16;  // requests one frame takes on

  // Opens libqz_osc.so and binds UDP `host`:`port` (0: any free port). Null with `error` set.
  // An empty key is refused: nothing is taken without one.
  static std::unique_ptr<OscRemote> open(const std::string& host, int port, const std::string& key,
                                         std::string& error);
  ~OscRemote();
  OscRemote(const OscRemote&) = delete;
  OscRemote& operator=(const OscRemote&) = delete;

  int port() const { return port_; }
  const std::string& host() const { return host_; }

  // Frame thread: moves up to `max` waiting requests, oldest first, into `out` (appended).
  void take(std::vector<OscRequest>& out, size_t max = kPerFrame);
  // Frame thread: the answer to a request taken; sent by the next flush().
  void answer(const OscRequest& r, bool ok, const std::string& text);
  // Frame thread, after the frame is drawn: sends the answers, repeats the hello to the relay
  // when it is due, and logs what was dropped since the last report (once a second at most).
  void flush();
  // Logs the drops since the last report: at most once a second, or now when the remote ends.
  void log_drops(bool at_end);

  // Joins a page server's relay: `/qz/hello KEY NAME FACE` to it now and every two seconds, from
  // this socket, so the relay's cues come back here. Returns an error text.
  std::string join(const std::string& relay, const std::string& name, const std::string& face);

  OscCounts counts() const;

 private:
  OscRemote() = default;
  void receive_loop();
  void handle(const unsigned char* data, size_t size, const OscPeer& peer);
  void send(const OscPeer& to, const OscMessage& msg);
  void hello();

  OscDecodeFn decode_ = nullptr;
  OscEncodeFn encode_ = nullptr;
  std::string key_;
  std::string host_;
  int port_ = 0;
  int family_ = AF_INET;
  int fd_ = -1;
  int wake_[2] = {-1, -1};  // written to stop the thread
  std::thread thread_;

  mutable std::mutex mutex_;
  std::deque<OscRequest> queue_;
  OscCounts counts_;

  struct Answer {
    OscPeer peer;
    OscMessage msg;
  };
  std::vector<Answer> answers_;  // frame thread only
  OscCounts logged_;
  std::chrono::steady_clock::time_point last_log_{};

  OscPeer relay_;
  std::string hello_name_, hello_face_;
  std::chrono::steady_clock::time_point next_hello_{};
};

// The one comparison of a presented key with the sheet's: its time does not depend on where
// they differ.
bool same_key(const std::string& presented, const std::string& key);

}  // namespace qz
