#pragma once
// Remote cues of a native face: the OSC link (osc_remote.hpp) wired to the host's on-set queue.
// A face makes one after the host started, when --osc or the `osc.port` setting asks for it,
// and calls before_frame() before the on-set pump and after_draw() once the frame is drawn, so
// each answer goes back when the prop shows it.
#include <memory>
#include <string>

#include "app/platform.hpp"

namespace qz {

class Host;
class OscRemote;

class OscLink : public RemoteCues {
 public:
  // Null when remote cues are not asked for. When they are and cannot start (no cue sheet or no
  // key in it, the port taken, the OSC library missing), null with `error` set: the face stops.
  // `face` is what the relay lists it as ("window", "headless").
  static std::unique_ptr<OscLink> start(Host& host, const std::string& face, std::string& error);
  ~OscLink() override;
  OscLink(const OscLink&) = delete;
  OscLink& operator=(const OscLink&) = delete;

  void before_frame() override;
  void after_draw() override;
  int port() const;

 private:
  OscLink(Host& host, std::shared_ptr<OscRemote> remote) : host_(host), remote_(std::move(remote)) {}
  Host& host_;
  // shared with the answers waiting in the on-set queue, which may outlive a frame
  std::shared_ptr<OscRemote> remote_;
};

}  // namespace qz
