// Remote cues over OSC: what the link takes, what it drops, and what it answers.
#include "app/native/osc_remote.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.hpp"
#include "support/osc_sender.hpp"

namespace qz {
namespace {

using test::osc_bundle;
using test::osc_bytes;
using test::OscSender;
using test::OscValue;

// The wrong keys below are near misses of this one: its last character changed, left off, or one
// more added.
const std::string kKey = "set-key-7f3a";

// Port 0 lets the system choose a free port, which tests read back with port(). The result is null
// on failure, so callers assert it before use.
std::unique_ptr<OscRemote> open_remote() {
  std::string error;
  auto r = OscRemote::open("127.0.0.1", 0, kKey, error);
  EXPECT_TRUE(r) << error;
  return r;
}

// Waits (real time, for the link's thread only) until it has looked at `n` datagrams.
bool settle(const OscRemote& r, uint64_t n) {
  for (int i = 0; i < 500; ++i) {
    OscCounts c = r.counts();
    // A message lands in one of these five counts, and the sum only grows. Bundles count by
    // message, not by datagram: the bundle test sends one datagram and waits for 2. The 500 rounds
    // of 10 ms give up after about five seconds.
    if (c.accepted + c.wrong_key + c.malformed + c.unknown + c.busy >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Sends one request of each kind, checks how it was parsed and in what order it is taken, then
// checks that answers wait for flush.
TEST(OscRemote, TakesEachAddressAndAnswersTheSenderAfterTheFrame) {
  auto r = open_remote();
  ASSERT_TRUE(r);
  OscSender s;
  s.send(r->port(), osc_bytes("/qz/cue", {kKey, std::string("alarm"), int32_t(41)}));
  s.send(r->port(), osc_bytes("/qz/take", {kKey, std::string("开场")}));
  s.send(r->port(), osc_bytes("/qz/take/save", {kKey, std::string("t2"), int32_t(-3)}));
  s.send(r->port(), osc_bytes("/qz/state", {kKey}));
  ASSERT_TRUE(settle(*r, 4));
  std::vector<OscRequest> got;
  r->take(got);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].op, OscOp::Cue);
  EXPECT_EQ(got[0].name, "alarm");
  EXPECT_EQ(got[0].id, 41);
  EXPECT_EQ(got[1].op, OscOp::Take);
  EXPECT_EQ(got[1].name, "开场");
  // No id was sent with this take, and a missing id reads as 0.
  EXPECT_EQ(got[1].id, 0);
  EXPECT_EQ(got[2].op, OscOp::TakeSave);
  EXPECT_EQ(got[2].id, -3);
  EXPECT_EQ(got[3].op, OscOp::State);
  // A state request carries no name, so the field stays empty.
  EXPECT_EQ(got[3].name, "");

  // answer only stores the reply; it is sent to the address the request came from when flush runs.
  r->answer(got[0], true, "alarm");
  r->answer(got[1], false, "no take named 开场");
  // nothing goes out before the frame is drawn
  EXPECT_FALSE(s.receive(std::chrono::milliseconds(50)));
  r->flush();
  auto a = s.receive();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->address, "/qz/reply");
  ASSERT_EQ(a->args.size(), 4u);
  // A reply holds the id, the request's address, done or failed, and a text, in that order. The
  // sender can pair 41 with its own cue.
  EXPECT_EQ(std::get<int32_t>(a->args[0]), 41);
  EXPECT_EQ(std::get<std::string>(a->args[1]), "/qz/cue");
  EXPECT_EQ(std::get<std::string>(a->args[2]), "done");
  auto b = s.receive();
  ASSERT_TRUE(b);
  EXPECT_EQ(std::get<std::string>(b->args[1]), "/qz/take");
  EXPECT_EQ(std::get<std::string>(b->args[2]), "failed");
  EXPECT_EQ(std::get<std::string>(b->args[3]), "no take named 开场");
}

TEST(OscRemote, AMessageInABundleIsTaken) {
  auto r = open_remote();
  ASSERT_TRUE(r);
  OscSender s;
  s.send(r->port(), osc_bundle({osc_bytes("/qz/cue", {kKey, std::string("a")}),
                                osc_bytes("/qz/cue", {kKey, std::string("b")})}));
  ASSERT_TRUE(settle(*r, 2));
  std::vector<OscRequest> got;
  r->take(got);
  ASSERT_EQ(got.size(), 2u);
  // Both messages of the bundle become requests of their own, in the order they had inside it.
  EXPECT_EQ(got[1].name, "b");
}

// Each is dropped unanswered, never queued, and counted under its kind.
TEST(OscRemote, DropsWhatIsNotAnAuthenticatedRequest) {
  auto good = osc_bytes("/qz/cue", {kKey, std::string("alarm")});
  // "alarm" is padded to eight bytes, so cutting four leaves "alar" with no ending zero. The
  // length is still a multiple of four, so it is the unfinished string that must be noticed.
  std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(good.size()) - 4);
  std::vector<unsigned char> odd = good;
  odd.push_back(0);
  auto bundle = osc_bundle({good});
  // The size written before the bundle's element now promises eight bytes more than are left.
  std::vector<unsigned char> cut_bundle(bundle.begin(), bundle.end() - 8);
  // Well formed and with the right key, so only its size can be the reason it is dropped.
  std::vector<unsigned char> big = osc_bytes("/qz/cue", {kKey, std::string(9000, 'x')});
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    // Points at the counter the case must raise. The cases also fix the order of the checks: a bad
    // key at an unknown address counts as wrong_key, so the key is judged before the address.
    uint64_t OscCounts::*kind;
  } cases[] = {
      {"wrong key", osc_bytes("/qz/cue", {std::string("set-key-7f3b"), std::string("alarm")}), &OscCounts::wrong_key},
      {"key cut short", osc_bytes("/qz/cue", {std::string("set-key-7f3"), std::string("alarm")}), &OscCounts::wrong_key},
      {"key longer", osc_bytes("/qz/cue", {kKey + "0", std::string("alarm")}), &OscCounts::wrong_key},
      {"no key", osc_bytes("/qz/cue", {std::string("alarm")}), &OscCounts::wrong_key},
      {"no arguments", osc_bytes("/qz/state", {}), &OscCounts::wrong_key},
      {"key as a number", osc_bytes("/qz/state", {int32_t(7)}), &OscCounts::wrong_key},
      {"wrong key at an unknown address", osc_bytes("/qz/quit", {std::string("nope")}), &OscCounts::wrong_key},
      {"truncated", cut, &OscCounts::malformed},
      {"not a multiple of four", odd, &OscCounts::malformed},
      {"truncated bundle", cut_bundle, &OscCounts::malformed},
      {"not OSC", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'}, &OscCounts::malformed},
      {"too large", big, &OscCounts::malformed},
      {"unknown address", osc_bytes("/qz/quit", {kKey}), &OscCounts::unknown},
      {"cue without a name", osc_bytes("/qz/cue", {kKey}), &OscCounts::unknown},
      {"cue with an empty name", osc_bytes("/qz/cue", {kKey, std::string("")}), &OscCounts::unknown},
      {"name as a number", osc_bytes("/qz/take", {kKey, int32_t(3)}), &OscCounts::unknown},
      {"id as text", osc_bytes("/qz/cue", {kKey, std::string("a"), std::string("9")}), &OscCounts::unknown},
      {"too many arguments", osc_bytes("/qz/state", {kKey, int32_t(1), int32_t(2)}), &OscCounts::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new link for each case starts its counts at zero, so the 1 expected below can only come
    // from this packet.
    auto r = open_remote();
    ASSERT_TRUE(r);
    OscSender s;
    s.send(r->port(), c.bytes);
    ASSERT_TRUE(settle(*r, 1));
    OscCounts n = r->counts();
    EXPECT_EQ(n.*(c.kind), 1u);
    EXPECT_EQ(n.accepted, 0u);
    std::vector<OscRequest> got;
    r->take(got);
    EXPECT_TRUE(got.empty());
    // Flushing first makes the silence below mean something: an answer stored for the dropped
    // packet would go out here.
    r->flush();
    EXPECT_FALSE(s.receive(std::chrono::milliseconds(20)));
  }
}

TEST(OscRemote, WhatWasDroppedIsLoggedOnceASecondAtMost) {
  test::LogCapture log;
  auto r = open_remote();
  ASSERT_TRUE(r);
  OscSender s;
  for (int i = 0; i < 3; ++i) s.send(r->port(), osc_bytes("/qz/cue", {std::string("guess"), std::string("a")}));
  // Three bytes cannot be an OSC packet, so this adds the one malformed message to the three with
  // a wrong key, 4 in all.
  s.send(r->port(), {1, 2, 3});
  ASSERT_TRUE(settle(*r, 4));
  r->flush();
  // The second flush comes well within the same second and has nothing new to tell, so the log
  // must still hold one line.
  r->flush();
  EXPECT_TRUE(log.has("osc: dropped 4 messages: 3 without the right key, 1 malformed")) << log.all();
  size_t lines = log.lines().size();
  EXPECT_EQ(lines, 1u);
  // the key itself is never written
  EXPECT_FALSE(log.has(kKey));
}

// A flood leaves the frame as it was: one frame takes a few requests, the queue holds a bounded
// number, the rest is answered busy, and a cue after the flood still gets through.
TEST(OscRemote, AFloodStaysBounded) {
  auto r = open_remote();
  ASSERT_TRUE(r);
  OscSender s;
  for (int i = 0; i < 10000; ++i) {
    // The id is the loop counter, so the oldest request in the queue can be recognised by its id
    // 0.
    s.send(r->port(), osc_bytes("/qz/cue", {kKey, std::string("flood"), int32_t(i)}));
    s.send(r->port(), osc_bytes("/qz/cue", {std::string("wrong"), std::string("flood")}));
  }
  // Far fewer than the 20000 sent, because UDP may lose part of such a burst before the link reads
  // it.
  ASSERT_TRUE(settle(*r, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the rest of the burst land
  OscCounts c = r->counts();
  // Nothing has been taken yet, so the accepted requests stop exactly at the size of the queue;
  // the later ones with the right key count as busy.
  EXPECT_EQ(c.accepted, OscRemote::kQueue);
  EXPECT_GT(c.busy, 0u);
  EXPECT_GT(c.wrong_key, 0u);
  std::vector<OscRequest> frame;
  r->take(frame);
  EXPECT_EQ(frame.size(), OscRemote::kPerFrame);
  EXPECT_EQ(frame.front().id, 0);  // oldest first
  // a busy request was answered so
  auto busy = s.receive();
  // flush has not run in this test, so a busy answer goes out without waiting for the frame.
  ASSERT_TRUE(busy);
  EXPECT_EQ(std::get<std::string>(busy->args[2]), "failed");
  EXPECT_NE(std::get<std::string>(busy->args[3]).find("busy"), std::string::npos);

  std::vector<OscRequest> rest;
  // The second argument replaces the per-frame limit. Emptying the queue here makes room for the
  // cue sent next, which would otherwise be answered busy too.
  r->take(rest, OscRemote::kQueue);
  EXPECT_EQ(rest.size(), OscRemote::kQueue - OscRemote::kPerFrame);
  // Counts are never reset, so the wait below must ask for one more than the flood already left.
  uint64_t seen = c.accepted + c.busy + c.wrong_key;
  s.send(r->port(), osc_bytes("/qz/cue", {kKey, std::string("after")}));
  ASSERT_TRUE(settle(*r, seen + 1));
  std::vector<OscRequest> after;
  r->take(after);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].name, "after");
}

TEST(OscRemote, RefusesToOpenWithoutAKeyOrOnABadPort) {
  std::string error;
  EXPECT_FALSE(OscRemote::open("127.0.0.1", 0, "", error));
  EXPECT_NE(error.find("shared key"), std::string::npos);
  // 70000 is above 65535, the highest UDP port.
  EXPECT_FALSE(OscRemote::open("127.0.0.1", 70000, kKey, error));
  auto first = open_remote();
  ASSERT_TRUE(first);
  // first must stay alive up to here, since it is what holds the port.
  EXPECT_FALSE(OscRemote::open("127.0.0.1", first->port(), kKey, error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos);
}

TEST(OscRemote, SaysHelloToTheRelayFromItsOwnPort) {
  auto r = open_remote();
  ASSERT_TRUE(r);
  OscSender relay;
  // join returns an empty string on success and the reason otherwise. The hello leaves at once,
  // with no flush needed, and carries the key as its first argument.
  EXPECT_EQ(r->join("127.0.0.1:" + std::to_string(relay.port()), "wall", "window"), "");
  auto h = relay.receive();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->address, "/qz/hello");
  ASSERT_EQ(h->args.size(), 3u);
  EXPECT_EQ(std::get<std::string>(h->args[0]), kKey);
  EXPECT_EQ(std::get<std::string>(h->args[1]), "wall");
  EXPECT_EQ(std::get<std::string>(h->args[2]), "window");
  // the relay's cues come to the port the hello came from
  relay.send(r->port(), osc_bytes("/qz/cue", {kKey, std::string("x"), int32_t(5)}));
  ASSERT_TRUE(settle(*r, 1));
  // Later hellos are sent from flush, so this call shows that a frame soon after join does not
  // repeat the first one.
  r->flush();  // the next hello is not due yet
  EXPECT_FALSE(relay.receive(std::chrono::milliseconds(30)));
  EXPECT_NE(r->join("nowhere", "a", "b"), "");
  // Port 0 is fine for listening, where the system picks one, but names no place to send to, so
  // join refuses it.
  EXPECT_NE(r->join("127.0.0.1:0", "a", "b"), "");
}

TEST(OscRemote, SameKeyComparesWholeKeys) {
  EXPECT_TRUE(same_key("abc", "abc"));
  EXPECT_FALSE(same_key("abd", "abc"));
  EXPECT_FALSE(same_key("ab", "abc"));
  EXPECT_FALSE(same_key("abcd", "abc"));
  // Two empty keys do not match although they are equal, so an empty key never lets a message in.
  EXPECT_FALSE(same_key("", ""));
}

}  // namespace
}  // namespace qz
