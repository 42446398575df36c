// On set: the cue sheet's errors, cues fired from a script, a key and a remote source, takes,
// prepared typing, the exhibition loop and the queue a flood meets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/cue_sheet.hpp"
#include "app/host.hpp"
#include "app/native/native_platform.hpp"
#include "app/on_set.hpp"
#include "app/prepared_typing.hpp"
#include "app/runner.hpp"
#include "app/settings.hpp"
#include "app/targets.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "engine/platform/device.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/widgets.hpp"
#include "support/log_capture.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

// ---- the sheet, without a scene ----

TEST(CueSheet, ParseErrorsNameFileAndLine) {
  // Each error is matched from its start, so a case can pin the line alone, as the first one does
  // with "2: ".
  struct Case {
    const char* text;
    const char* error;  // the start of the error after "sheet.toml:"
  };
  const Case cases[] = {
      {"prop = \"a\"\n[cues.x\nlines = []\n", "2: "},
      {"\n\nfrob = 1\n", "3: unknown setting frob"},
      {"[cues.call]\nlines = [\"screen 2\", \"frobnicate 1\"]\n", "2: unknown command \"frobnicate\""},
      {"[cues.call]\nlines = [\n  \"screen 2\",\n  \"wait forever\",\n]\n", "4: SECONDS must be a number"},
      {"[cues.call]\nscript = \"\"\"\nscreen 2\nwait x\n\"\"\"\n", "4: SECONDS must be a number"},
      {"[cues.call]\nkey = \"F13\"\nlines = [\"screen 2\"]\n", "2: cues.call.key: \"F13\" is not a key"},
      {"[cues.a]\nkey = \"F1\"\nlines = [\"screen 2\"]\n[cues.b]\nkey = \"F1\"\nlines = [\"screen 3\"]\n",
       "4: cue \"b\" takes the key F1"},
      {"[cues.call]\nkey = \"F2\"\n", "1: cue \"call\" has no lines"},
      {"[cues.call]\non_error = \"maybe\"\nlines = [\"screen 2\"]\n", "2: cues.call.on_error must be"},
      {"on_error = \"later\"\n", "1: on_error must be"},
      {"[cues.\"../x\"]\nlines = [\"screen 2\"]\n", "1: cue \"../x\": a name"},
      {"key = \"short\"\n", "1: key must be at least 8"},
      {"[facts]\nbattery = \"full\"\n", "2: facts.battery:"},
      {"[facts]\nnetwork = \"wifi\"\n", "2: facts.network:"},
      {"[facts]\ncolour = \"red\"\n", "2: unknown fact facts.colour"},
      {"[exhibition]\nidle = 0\n", "2: exhibition.idle must lie within"},
      {"[exhibition]\ntake = \"a/b\"\n", "2: exhibition.take:"},
      {"cues = 3\n", "1: cues must be a table"},
  };
  for (const Case& c : cases) {
    CueSheet s;
    auto err = parse_cue_sheet(c.text, "sheet.toml", s);
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err->rfind(std::string("sheet.toml:") + c.error, 0), 0u) << c.text << "\n -> " << *err;
  }
}

TEST(CueSheet, ReadsCuesKeysFactsAndTheLoop) {
  CueSheet s;
  auto err = parse_cue_sheet(R"(prop = "phone-A"
key = "0123456789abcdef"
on_error = "stop"
[facts]
model = "QZ-7"
battery = 0.42
battery_status = "discharging"
[exhibition]
idle = 30
[cues.call]
key = "F1"
on_error = "continue"
lines = ["screen 2", "alert \"来电\""]
[cues.end]
script = """
wait 1
screen 0
"""
)",
                             "s.toml", s);
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(s.prop, "phone-A");
  ASSERT_EQ(s.cues.size(), 2u);
  const Cue* call = s.find("call");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->key, "F1");
  EXPECT_EQ(call->on_error, OnError::Continue);
  EXPECT_EQ(call->script.commands.size(), 2u);
  EXPECT_EQ(call->script.commands[1].line, 13);
  const Cue* end = s.find("end");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->on_error, OnError::Stop);  // the sheet's default
  ASSERT_EQ(end->script.commands.size(), 2u);
  EXPECT_EQ(end->script.commands[1].line, 17);
  EXPECT_EQ(s.bound_to("F1"), call);
  EXPECT_EQ(s.bound_to("F2"), nullptr);
  EXPECT_TRUE(s.exhibition.enabled);
  EXPECT_EQ(s.exhibition.idle_seconds, 30);
  EXPECT_EQ(s.exhibition.script, "demo/tour.txt");
  ASSERT_EQ(s.facts.size(), 3u);
}

// A returned value is the complaint, so false means the name may be used. Dots are fine inside a
// name but not at its start; separators, spaces, control bytes and bytes that are not UTF-8 are
// refused, as is a name of 65 letters.
TEST(OnSetNames, NeverAPath) {
  for (const char* ok : {"start", "take-1", "A_b.c", "开场", "t.2"}) EXPECT_FALSE(check_on_set_name(ok)) << ok;
  for (const char* bad : {"", "..", ".hidden", "a/b", "a\\b", "../up", "a b", "nul\x01", "\xff"})
    EXPECT_TRUE(check_on_set_name(bad)) << bad;
  EXPECT_TRUE(check_on_set_name(std::string(65, 'a')));
}

// Ten pushes into room for 4 leave 4 waiting and 6 counted as dropped. Taking 3 twice gives 3 and
// then the 1 left, so take may return fewer than asked.
TEST(OnSetQueue, IsBoundedAndCountsWhatItDrops) {
  OnSetQueue q(4);
  for (int i = 0; i < 10; ++i) q.push({OnSetOp::State, "", "", nullptr});
  EXPECT_EQ(q.size(), 4u);
  EXPECT_EQ(q.dropped(), 6u);
  EXPECT_EQ(q.take(3).size(), 3u);
  EXPECT_EQ(q.take(3).size(), 1u);
}

// filter swaps each typed character for the next one of the prepared text, and deleted moves that
// place back by one, so the field stays a beginning of the prepared text throughout. The seed is
// fixed, so a failing round comes back the same.
TEST(PreparedTyping, RandomKeysTypeThePreparedText) {
  std::mt19937 rng(7);
  const std::string prepared = "我在B2层等你，带上钥匙 ok?";
  for (int round = 0; round < 50; ++round) {
    PreparedTyping p;
    p.set(prepared);
    std::string field;
    // the actor hits random keys, and now and then Backspace
    int typed = 0;
    while (p.active()) {
      if (typed > 0 && rng() % 5 == 0) {
        // Popped by code point, not by byte, since a Chinese character takes three bytes in UTF-8.
        std::u32string u = utf8_decode(field);
        u.pop_back();
        field = utf8_encode(u);
        p.deleted();
        --typed;
        continue;
      }
      char32_t key = U"asdfjkl;1 你好，"[rng() % 11];
      field += p.filter(utf8_encode(std::u32string(1, key)));
      ++typed;
    }
    EXPECT_EQ(field, prepared);
    // used up: typing is the actor's own again
    EXPECT_EQ(p.filter("xy"), "xy");
  }
}

// edit gets the field's text before and after a change and works out from the two what was typed
// or deleted. The "ab" that stood there already is left alone and is no part of the prepared text.
// Two new characters take two prepared ones, and a text one shorter gives one back.
TEST(PreparedTyping, ThePhonesWholeTextEditsAreReplacedToo) {
  PreparedTyping p;
  p.set("HELLO");
  std::string f = "ab";
  f = p.edit(f, "abq");  // a key at the end
  EXPECT_EQ(f, "abH");
  f = p.edit(f, "abHzz");  // the keyboard's two characters at once
  EXPECT_EQ(f, "abHEL");
  f = p.edit(f, "abHE");  // Backspace: the next key types the L again
  EXPECT_EQ(f, "abHE");
  f = p.edit(f, "abHEw");
  EXPECT_EQ(f, "abHEL");
  f = p.edit(f, "abHELxx");
  EXPECT_EQ(f, "abHELLO");
  EXPECT_FALSE(p.active());
  EXPECT_EQ(p.edit(f, f + "!"), f + "!");
}

// ---- on a real scene ----

class OnSetProp : public ::testing::Test {
 protected:
  // The folder's name holds the process id and the test's name, so tests running side by side do
  // not meet on one data folder, which takes a single running copy.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qz-onset-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The host goes first, so that its data folder is not deleted under a running copy.
    host_.reset();
    fs::remove_all(dir_);
  }
  std::string file(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // A prop with a won lottery (the home screen at start), over `sheet`.
  void start(const std::string& sheet) {
    // The old host is let go first, since a test may call start twice and a second running copy on
    // the same data folder would refuse to start.
    host_.reset();
    CliOptions o;
    o.headless = true;
    o.seed = 1;
    o.now = "2026-12-23 09:05:07";
    o.data_dir = (dir_ / "data").string();
    // Names a file this fixture does not write, so the prop's setup comes from the options and the
    // sheet alone.
    o.config_path = (dir_ / "none.toml").string();
    if (!sheet.empty()) o.cues_path = file("sheet.toml", sheet);
    host_ = std::make_unique<Host>(o, headless_platform(o));
    auto err = host_->start();
    ASSERT_FALSE(err) << *err;
    // The lottery result is stored first and taken up by the restart; two frames then let the
    // router show the home screen.
    run("pref-set CHOUQIANFINAL text 1\nrestart\nframe 2\n");
  }
  // Each call has a new Runner and an emptied out_, so the output and error_ belong to the last
  // script alone, while the host and its scene carry over from one call to the next.
  int run(const std::string& script) {
    Script s;
    auto err = parse_script(script, s);
    EXPECT_FALSE(err) << *err;
    out_.str("");
    Runner r(*host_, out_);
    int code = r.run(s);
    error_ = r.error();
    return code;
  }
  // A failed lookup comes back as text beginning with "error: ", so a comparison in a test fails
  // with the reason shown.
  std::string get(const std::string& target, const std::string& prop = "") {
    Target t;
    std::string err = resolve_target(host_->scene(), target, t);
    if (!err.empty()) return "error: " + err;
    auto v = read_property(t, prop, false, err);
    return v ? *v : "error: " + err;
  }
  // pump comes before step, so that what a cue changes is part of the same frame.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      host_->on_set().pump(host_->dt());
      host_->scene().step(host_->dt());
    }
  }

  fs::path dir_;
  std::unique_ptr<Host> host_;
  std::ostringstream out_;
  std::string error_;
};

// A dump without the clock's texts.
std::string without_clock(const std::string& dump) {
  return std::regex_replace(dump, std::regex("\"text\": \"2026/12/23 [0-9:]+\""), "\"text\": CLOCK");
}

const char* kSheet = R"(prop = "phone-A"
key = "sheet-key-0123"

[cues.call]
key = "F1"
lines = ["screen 2", "alert \"来电\""]

[cues.slow]
lines = ["screen 4", "wait 0.5", "screen 5"]

[cues.bad]
on_error = "continue"
lines = ["expect UIcontroller.currentUIid = 99", "screen 6"]

[cues.badstop]
on_error = "stop"
lines = ["expect UIcontroller.currentUIid = 99", "screen 6"]

[cues.reset]
lines = ["take start", "screen 3"]
)";

TEST_F(OnSetProp, ACueFromAScriptChangesTheScreen) {
  start(kSheet);
  EXPECT_EQ(run("cue call\nframe 1\nexpect UIcontroller.currentUIid = 2\nexpect-text 来电\n"), 0) << error_;
  EXPECT_EQ(run("cue nosuch\n"), 1);
  EXPECT_NE(error_.find("no cue \"nosuch\""), std::string::npos) << error_;
}

// The page's relay client asks for the state every 2 s and after each cue: only requests that
// may change the screen have the page draw its whole picture again.
TEST_F(OnSetProp, ThePagesRequestsSayWhetherTheyMayChangeTheScreen) {
  start(kSheet);
  struct Case {
    const char* request;
    bool ok;
    bool may_change;
  };
  // The requests share one prop and run in order: `call` shows screen 2, take-save keeps that as
  // t1 and take brings it back, so the screen is still 2 at the end. Failed and unreadable
  // requests also count as ones that may change the screen; of these cases only the state query
  // does not.
  const Case cases[] = {
      {R"({"op":"state"})", true, false},
      {R"({"op":"cue","name":"call"})", true, true},
      {R"({"op":"take-save","name":"t1"})", true, true},
      {R"({"op":"take","name":"t1"})", true, true},
      {R"({"op":"cue","name":"nosuch"})", false, true},
      {R"({"op":"fly"})", false, true},
      {R"(not json)", false, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so a request that leaves the flag unwritten
    // fails the case.
    bool may_change = !c.may_change;
    nlohmann::json a = nlohmann::json::parse(on_set_request(host_->on_set(), c.request, &may_change));
    EXPECT_EQ(a["ok"].get<bool>(), c.ok) << c.request << ": " << a.dump();
    EXPECT_EQ(may_change, c.may_change) << c.request;
  }
  EXPECT_EQ(get("UIcontroller.currentUIid"), "2");
}

TEST_F(OnSetProp, AFailedLineIsReportedAndTheCueGoesOnOrStopsAsTheSheetSays) {
  start(kSheet);
  test::LogCapture log;
  // The script ends with 1 even though on_error lets the cue go on: continuing does not hide the
  // failure.
  EXPECT_EQ(run("cue bad\n"), 1);
  // the failed line names the sheet's line, and the rest of the cue ran
  EXPECT_NE(error_.find("sheet.toml:13: expect UIcontroller.currentUIid"), std::string::npos) << error_;
  EXPECT_EQ(get("UIcontroller.currentUIid"), "6");
  EXPECT_NE(log.all().find("on set: cue bad"), std::string::npos);
  run("screen 0\nframe 1\n");
  // The screen was put back to 0 above, so a `screen 6` that ran in spite of the stop would show.
  EXPECT_EQ(run("cue badstop\n"), 1);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "0");

  // fired remotely, the answer goes to whoever fired it
  OnSetResult r = host_->on_set().fire_cue("bad", "test");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("sheet.toml:13"), std::string::npos) << r.message;
}

TEST_F(OnSetProp, ARemoteCueRunsAcrossFramesAndAnswersWhenDone) {
  start(kSheet);
  int answers = 0;
  OnSetResult last;
  // The first pump runs `screen 4` and starts the wait, and the answer is held back until the last
  // line is done. The 29 frames that follow fall one short of 0.5 s; the next one, the 30th after
  // the first, runs `screen 5` and calls the callback, once.
  ASSERT_TRUE(host_->on_set().queue().push(
      {OnSetOp::Cue, "slow", "test", [&](const OnSetResult& r) { ++answers, last = r; }}));
  frames(1);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "4");
  EXPECT_EQ(answers, 0);
  frames(29);  // 0.5 s at 60 frames a second: the wait ends in the 30th frame's pump
  EXPECT_EQ(get("UIcontroller.currentUIid"), "4");
  frames(1);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "5");
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(last.ok) << last.message;

  auto state = nlohmann::json::parse(host_->on_set().state().message);
  EXPECT_EQ(state["prop"], "phone-A");
  EXPECT_EQ(state["face"], "headless");
  EXPECT_EQ(state["screen"], 5);
  EXPECT_EQ(state["last_cue"], "slow");
  EXPECT_GE(state["last_cue_ms"].get<double>(), 0.0);
}

TEST_F(OnSetProp, AKeyBoundInTheSheetFiresItsCue) {
  start(kSheet);
  // The result tells whether the sheet binds the key, and F2 is not in it.
  EXPECT_FALSE(host_->on_set().key_pressed("F2"));
  EXPECT_TRUE(host_->on_set().key_pressed("F1"));
  frames(1);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "2");
}

TEST_F(OnSetProp, AFloodOfRequestsIsAppliedAFewAFrame) {
  start(kSheet);
  int answered = 0;
  size_t accepted = 0;
  for (int i = 0; i < 10000; ++i)
    accepted += host_->on_set().queue().push({OnSetOp::Cue, "call", "flood", [&](const OnSetResult&) { ++answered; }});
  // push returns whether the request got in, so accepted and dropped must add up to the 10000
  // sent. `call` has no wait, so a request taken by a pump is answered within that pump.
  EXPECT_EQ(accepted, kOnSetQueueCapacity);
  EXPECT_EQ(host_->on_set().queue().dropped(), 10000 - kOnSetQueueCapacity);
  frames(1);
  EXPECT_EQ(answered, static_cast<int>(kOnSetPerFrame));
  // The rounded-down division is enough for the rest, because one frame's share is already done:
  // with room for 10 and 4 a frame, 6 would remain and 2 frames would clear them.
  frames(static_cast<int>(kOnSetQueueCapacity / kOnSetPerFrame));
  EXPECT_EQ(answered, static_cast<int>(kOnSetQueueCapacity));
}

TEST_F(OnSetProp, TheKeyIsComparedWholeAndNeverLogged) {
  // Capture begins before start, so lines logged while the sheet is loaded are searched too.
  test::LogCapture log;
  start(kSheet);
  OnSet& os = host_->on_set();
  EXPECT_TRUE(os.key_matches("sheet-key-0123"));
  for (const char* bad : {"", "sheet-key-012", "sheet-key-01234", "SHEET-KEY-0123", "x"})
    EXPECT_FALSE(os.key_matches(bad)) << bad;
  // Logged on purpose: the key has to be kept out by the logging itself, not only by callers who
  // take care not to write it.
  log_warn("presented sheet-key-0123");
  EXPECT_EQ(log.all().find("sheet-key-0123"), std::string::npos);
}

TEST_F(OnSetProp, NoSheetMeansNoCuesAndNoKey) {
  // A prop without a sheet still starts and runs; the on-set calls fail one by one, with a key
  // press not taken, a cue answered as not ok, and a script that names a cue ending with 1.
  start("");
  OnSet& os = host_->on_set();
  EXPECT_FALSE(os.enabled());
  EXPECT_FALSE(os.key_matches(""));
  EXPECT_FALSE(os.key_pressed("F1"));
  EXPECT_FALSE(os.fire_cue("call").ok);
  EXPECT_EQ(run("cue call\n"), 1);
}

TEST_F(OnSetProp, ATakeBringsBackTheStoreTheScreenAndThePanelsAndSurvivesARestart) {
  start(kSheet);
  // The 3 s let the about panel come up by itself before it is closed, so the take holds a settled
  // scene. The prefs are copied from out_ before the next run empties it.
  ASSERT_EQ(run("wait 3\ntap UIcontroller.gameInfoAboutUI//btn_close\nscreen 2\nwait 1\npref-set USERNAME text 甲\n"
                "take save start\nprefs\n"),
            0)
      << error_;
  std::string prefs = out_.str();
  run("dump\n");
  std::string tree = without_clock(out_.str());
  // a take mid-scene: another screen, the store changed, the side menu open
  ASSERT_EQ(run("screen 6\nwait 1\npref-set USERNAME text 乙\npref-set EXTRA int 3\ntap UIcontroller.leftBtn\nwait 1\n"),
            0)
      << error_;
  // The prefs must match exactly: USERNAME goes back to 甲, and EXTRA, which was stored after the
  // take was saved, is gone.
  EXPECT_EQ(run("take start\nprefs\n"), 0) << error_;
  EXPECT_EQ(out_.str(), prefs);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "2");
  // the whole tree as it was in the next frame, but for the clock, which runs on
  run("frame 1\ndump\n");
  EXPECT_EQ(without_clock(out_.str()), tree);
  // and it stays so: what a start brings up later (the about panel, the notice) does not come
  run("wait 11\ndump\n");
  EXPECT_EQ(without_clock(out_.str()), tree);

  // kept in the data folder: a new start finds it
  start(kSheet);
  // Another screen first, so that the 2 below can only come from the take.
  run("screen 5\nframe 2\n");
  EXPECT_EQ(run("take start\nprefs\n"), 0) << error_;
  EXPECT_EQ(out_.str(), prefs);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "2");

  EXPECT_EQ(run("take missing\n"), 1);
  EXPECT_NE(error_.find("there is no take \"missing\""), std::string::npos) << error_;
  // a name is never a path
  Script s;
  EXPECT_TRUE(parse_script("take ../../etc/passwd\n", s));
  // In a takes folder directly under data, this name would lead to data/x.json, the path checked
  // next.
  EXPECT_FALSE(host_->on_set().take_save("../x").ok);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "x.json"));
}

TEST_F(OnSetProp, ACueCanRestoreATakeAndGoOn) {
  start(kSheet);
  // The first line of `reset` restores the take, saved on the home screen, and its next line must
  // still run: 3 and not 0 shows that the restore did not end the cue that asked for it.
  ASSERT_EQ(run("take save start\nscreen 6\nframe 1\ncue reset\nframe 1\n"), 0) << error_;
  EXPECT_EQ(get("UIcontroller.currentUIid"), "3");
}

TEST_F(OnSetProp, PreparedTypingWorksInEveryFieldThroughTheKeyboard) {
  start(kSheet);
  const std::string prepared = "我们在地下城见";
  // The field is emptied before prepare, so that Backspace takes nothing from the prepared text
  // and the keys that follow make up the whole field.
  ASSERT_EQ(run("screen 1\nwait 1\ntap Setting.input_name\nkey ctrl+a\nkey backspace\nprepare \"" + prepared +
                "\"\n"),
            0)
      << error_;
  std::mt19937 rng(3);
  int hits = 0;
  // The bound of 200 keeps the test from hanging should the text not be used up. Here, unlike in
  // the test without a scene, a Backspace may also come while the field is empty, and it must not
  // upset the place in the prepared text.
  while (host_->on_set().prepared().active() && hits < 200) {
    ++hits;
    if (rng() % 6 == 0) {
      run("key backspace\n");
    } else {
      std::string k(1, static_cast<char>('a' + rng() % 26));
      run("text " + k + "\n");
    }
  }
  EXPECT_EQ(get("Setting.input_name", "text"), prepared);
  // used up: the actor's own keys again
  run("text Z\n");
  EXPECT_EQ(get("Setting.input_name", "text"), prepared + "Z");
  // a script's `type` is its own text
  run("prepare abc\ntype Setting.input_name xyz\n");
  // `type` replaces what the field held, and the prepared abc still waiting does not alter it.
  EXPECT_EQ(get("Setting.input_name", "text"), "xyz");
}

TEST_F(OnSetProp, TheSheetsFactsAreWhatTheScreensShowAndACueChangesThem) {
  start(R"(
[facts]
model = "穹舟 T-7"
os = "穹舟 OS 3"
id = "QZ-0042"
battery = 0.42
battery_status = "discharging"
network = "carrier"
[cues.low]
lines = ["device battery 0.07", "device network none"]
)");
  DeviceFacts* d = host_->scene().services().device;
  ASSERT_TRUE(d);
  EXPECT_EQ(d->model(), "穹舟 T-7");
  EXPECT_EQ(d->os(), "穹舟 OS 3");
  EXPECT_EQ(d->unique_id(), "QZ-0042");
  EXPECT_FLOAT_EQ(d->battery_level(), 0.42f);
  EXPECT_EQ(d->battery_status(), BatteryStatus::Discharging);
  EXPECT_EQ(d->network(), Reachability::Carrier);
  ASSERT_EQ(run("screen 6\nwait 1\n"), 0) << error_;
  EXPECT_EQ(get("SheBei.text_bt"), "42%");
  // The cue changes the facts while a screen showing them is open, and the text gets 3.1 s to
  // catch up. The level is a fraction: 0.07 is shown as 7%.
  ASSERT_EQ(run("cue low\nwait 3.1\n"), 0) << error_;
  EXPECT_EQ(get("SheBei.text_bt"), "7%");
  EXPECT_EQ(host_->scene().services().device->network(), Reachability::None);
}

TEST_F(OnSetProp, TheExhibitionLoopStopsForAVisitorAndPlaysAgainAfterTheIdleTime) {
  std::string tour = file("tour.txt", "screen 4\nwait 1\nscreen 5\nwait 1\n");
  start("[exhibition]\nscript = \"" + tour + "\"\nidle = 2\n");
  OnSet& os = host_->on_set();
  ASSERT_EQ(run("frame 1\n"), 0);
  EXPECT_EQ(os.exhibition_state(), "playing");
  EXPECT_EQ(get("UIcontroller.currentUIid"), "4");
  ASSERT_EQ(run("wait 1.1\n"), 0);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "5");
  // a tap hands the prop to the visitor: the tour stops where it was
  ASSERT_EQ(run("tap UIcontroller.leftBtn\n"), 0) << error_;
  EXPECT_EQ(os.exhibition_state(), "visitor");
  ASSERT_EQ(run("wait 1.1\n"), 0);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "5");
  // idle for 2 s of game time from the tap: 120 frames
  ASSERT_EQ(run("screen 7\nframe 1\n"), 0);  // a script's `screen` is no visitor
  // Screen 7 is neither in the tour nor the one the prop started on, so the 0 seen later must come
  // from the restore. Had `screen` counted as a visitor, the idle time would begin anew here and
  // the loop would not play again at frame 120.
  EXPECT_EQ(os.exhibition_state(), "visitor");
  ASSERT_EQ(run("frame 50\n"), 0);  // the tap's 2 + 66 + 1 + 50 = 119 frames since the press
  EXPECT_EQ(os.exhibition_state(), "visitor");
  ASSERT_EQ(run("frame 1\n"), 0);
  EXPECT_EQ(os.exhibition_state(), "playing");
  // the state it started in again (the home screen), then the tour from its start
  EXPECT_EQ(get("UIcontroller.currentUIid"), "0");
  // The frame that turns back to playing only restores the start; the tour's first line runs in
  // the one after.
  ASSERT_EQ(run("frame 1\n"), 0);
  EXPECT_EQ(get("UIcontroller.currentUIid"), "4");
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The settings file takes [facts] and [exhibition] tables like the cue sheet's, with the same
// default script when none is named; cues gives the sheet's path, kept as written.
TEST_F(OnSetProp, TheSettingsFileNamesTheSheetTheFactsAndTheLoop) {
  std::string path = file("config.toml", "cues = \"/x/sheet.toml\"\n[facts]\nmodel = \"M\"\nnetwork = \"lan\"\n"
                                         "[exhibition]\nidle = 12\ntake = \"stand\"\n");
  Settings s;
  ASSERT_FALSE(load_settings(path, s));
  EXPECT_EQ(s.cues_path, "/x/sheet.toml");
  ASSERT_EQ(s.facts.size(), 2u);
  EXPECT_TRUE(s.exhibition.enabled);
  EXPECT_EQ(s.exhibition.idle_seconds, 12);
  EXPECT_EQ(s.exhibition.take, "stand");
  EXPECT_EQ(s.exhibition.script, "demo/tour.txt");
  Settings bad;
  auto err = load_settings(file("bad.toml", "\n[facts]\nbattery = 7\n"), bad);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("bad.toml:3: facts.battery"), std::string::npos) << *err;
  EXPECT_TRUE(bad.facts.empty());
}

}  // namespace
}  // namespace qz
