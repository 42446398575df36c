/*
 * Turns requests from the network into commands on the host's on-set queue and carries each
 * outcome back to its sender. start() opens the remote and, if one is configured, joins a relay.
 * Each frame, before_frame() queues the waiting requests with a reply callback, and after_draw()
 * sends the answers collected since; an answer given after that waits for the next flush.
 */
#include "app/native/osc_link.hpp"

#include <iostream>
#include <vector>

#include "app/host.hpp"
#include "app/native/osc_remote.hpp"
#include "app/on_set.hpp"
#include "engine/core/log.hpp"

namespace qz {

std::unique_ptr<OscLink> OscLink::start(Host& host, const std::string& face, std::string& error) {
  const CliOptions& o = host.options();
  const Settings& s = host.settings();
  int port = o.osc_port ? *o.osc_port : s.osc_port;
  // A negative port means switched off: null with `error` untouched, which tells it apart from a
  // failed start.
  if (port < 0) return nullptr;
  std::string relay = !o.osc_relay.empty() ? o.osc_relay : s.osc_relay;
  OnSet& on_set = host.on_set();
  if (!on_set.enabled()) {
    error = "remote cues (--osc) need a cue sheet with a shared key (--cues FILE)";
    return nullptr;
  }
  auto remote = OscRemote::open(s.osc_host, port, on_set.shared_key(), error);
  if (!remote) return nullptr;
  // the operator needs the port (above all when 0 chose one); standard output stays the script's
  std::string where = "osc: remote cues on udp://" + s.osc_host + ":" + std::to_string(remote->port());
  log_info(where);
  std::cerr << where << "\n";
  if (!relay.empty()) {
    // Returning from here destroys `remote`, which stops its thread and closes the socket.
    if (std::string e = remote->join(relay, on_set.prop_name(), face); !e.empty()) {
      error = "osc: " + e;
      return nullptr;
    }
    log_info("osc: joining the relay at " + relay);
  }
  return std::unique_ptr<OscLink>(new OscLink(host, std::shared_ptr<OscRemote>(std::move(remote))));
}

OscLink::~OscLink() = default;

int OscLink::port() const { return remote_->port(); }

void OscLink::before_frame() {
  std::vector<OscRequest> got;
  remote_->take(got);
  for (OscRequest& r : got) {
    OnSetCommand c;
    c.op = r.op == OscOp::Cue ? OnSetOp::Cue : r.op == OscOp::Take ? OnSetOp::Take
         : r.op == OscOp::TakeSave ? OnSetOp::TakeSave : OnSetOp::State;
    c.name = r.name;
    c.origin = "osc " + r.peer.text();
    // Weak, so a callback still queued does not keep the socket open; once the link is gone lock()
    // gives null and the answer is dropped.
    std::weak_ptr<OscRemote> to = remote_;
    // one answer a request, should the on-set side call back more than once
    auto answered = std::make_shared<bool>(false);
    c.reply = [to, r, answered](const OnSetResult& res) {
      if (*answered) return;
      *answered = true;
      if (auto remote = to.lock()) remote->answer(r, res.ok, res.message);
    };
    OscRequest copy = r;
    if (!host_.on_set().queue().push(std::move(c))) remote_->answer(copy, false, "busy: too many requests at once, try again");
  }
}

void OscLink::after_draw() { remote_->flush(); }

}  // namespace qz
