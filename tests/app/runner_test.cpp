/*
 * Checks the script runner at two levels. The parser is called in process on script text, and its
 * table of command forms is compared with the README. The built program is then run headless
 * through the shell, and judged by exit code, standard output, standard error and the files it
 * leaves in a temporary data folder. Runs inside one fixture test share that folder, so a later
 * run sees what an earlier one stored, and several tests use this to prove that a command did or
 * did not take effect. The exit codes expected are 0 for success, 1 for a command that fails while
 * running and 2 for a start that is refused.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/runner.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

// ---- parsing, without a scene ----

TEST(RunnerSplit, Quoting) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // An empty pair of quotes still makes a word, so a script can type nothing into a field. A #
  // starts a comment outside quotes but is text inside them, and the carriage return of a CRLF
  // line ending counts as blank.
  const Case cases[] = {
      {"tap  MainUI.btn_ok", {"tap", "MainUI.btn_ok"}},
      {"type T \"two words\"", {"type", "T", "two words"}},
      {"type T \"\"", {"type", "T", ""}},
      {"type T \"a\\nb\"", {"type", "T", "a\nb"}},
      {"type T \"say \\\"hi\\\"\"", {"type", "T", "say \"hi\""}},
      {"type T \"# not a comment\"", {"type", "T", "# not a comment"}},
      {"frame 3 # run three", {"frame", "3"}},
      {"  # only a comment", {}},
      {"\tframe\t2\r", {"frame", "2"}},
      {"expect-text 北京", {"expect-text", "北京"}},
      {"a\\nb", {"a\\nb"}},  // outside quotes a backslash is itself
  };
  for (const Case& c : cases) {
    // Fresh for each case, so the comparison does not depend on whether split_line clears its
    // output.
    std::vector<std::string> w;
    auto err = split_line(c.line, w);
    ASSERT_FALSE(err) << c.line;
    EXPECT_EQ(w, c.words) << c.line;
  }
  std::vector<std::string> w;
  // Reaching the end of the line inside quotes is an error, not a word that ends there.
  auto err = split_line("type T \"open", w);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("quote"), std::string::npos);
}

TEST(RunnerParse, AcceptsEveryCommand) {
  // The literals join into one script without blank lines or comments, so a command's index plus
  // one is its line number. Adding or removing a command here changes the count checked below.
  const char* script =
      "wait 0.5\nframe\nframe 3\nuntil UIcontroller.currentUIid = 0 within 2\n"
      "until MainUI.text_name text != \"\"\nscreen 3\ntap @通讯\nhold Chat: 1\n"
      "drag Chat: 10 -20\ndrag Chat: 10 -20 0.5\npointer down 10 20\npointer up 10 20\n"
      "pinch 960 540 100 300 0.5\ntype MainUI.input_name \"李 四\"\nslide Setting.slider_pos 0.5\n"
      "pick photo.png\npick cancel\ndevice battery 0.57\ndevice network lan\nget app quit\n"
      "get UIcontroller: position\nexpect UIcontroller.currentUIid >= 0\n"
      "expect UIcontroller: active = true\nexpect-text 身份信息\nexpect-no-text x\n"
      "pref-set K text \"v w\"\npref-set K int -3\npref-set K float 0.25\npref-del K\nprefs\n"
      "dump\ndump UIcontroller:\nshot a.png\nrestart\nsend UIcontroller: Alert hi\n"
      "send UIcontroller: ChangeUI 3\nsend Chat: Ping\ncall @确定 click\nwheel Chat: -2\n"
      "key esc\nkey ctrl+shift+left\ntext \"穹舟\"\ncompose \"\"\n";
  Script s;
  auto err = parse_script(script, s);
  // The streamed *err is evaluated only if the check fails, which means err holds a message; on
  // success the empty result is not dereferenced.
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(s.commands.size(), 43u);
  // Index 3 is the until on the fourth line. Lines count from 1, and args leaves out the command
  // word but keeps "within" and its number as plain words.
  EXPECT_EQ(s.commands[3].line, 4);
  EXPECT_EQ(s.commands[3].args, (std::vector<std::string>{"UIcontroller.currentUIid", "=", "0", "within", "2"}));
}

TEST(RunnerParse, NumbersAtTheirBoundsAreAccepted) {
  Script s;
  // Limits are inclusive: 86400 passes here while 86401 frames and 86400.001 seconds are refused
  // in the next test. The screen values are the two ends of a signed 32-bit integer. 1e-50 is too
  // small for a float and is still accepted, so underflow is no error, unlike overflow with 1e39.
  auto err = parse_script(
      "wait 86400\nwait 0\nframe 86400\nframe 0\nscreen 2147483647\nscreen -2147483648\nhold T 86400\n"
      "pref-set K float 3.4028234e38\npref-set K float -3.4028234e38\npref-set K float 1e-50\n"
      "pointer down -1000000 1000000\nuntil A.b = 1 within 86400\n",
      s);
  EXPECT_FALSE(err) << *err;
}

TEST(RunnerParse, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* says;
  };
  const Case cases[] = {
      {"frame\n\nbogus 1\n", "line 3: unknown command \"bogus\""},
      {"# c\nwait\n", "line 2: usage: wait SECONDS"},
      {"wait soon\n", "line 1: SECONDS must be a number"},
      {"wait -1\n", "line 1: SECONDS must lie within 0 and 86400, not \"-1\""},
      {"frame 1.5\n", "line 1: N must be a whole number"},
      {"expect A.b ~ 3\n", "line 1: unknown comparison \"~\""},
      {"expect A.b < three\n", "line 1: < compares numbers"},
      {"expect A.b text = x y\n", "line 1: usage: expect"},
      {"until A.b = 1 within\n", "line 1: usage: until"},
      {"until A.b = 1 inside 3\n", "line 1: usage: until"},
      {"until A.b = 1 within x\n", "line 1: SECONDS must be a number"},
      {"pointer left 1 2\n", "line 1: pointer wants down, move or up"},
      {"pref-set K bool 1\n", "line 1: type must be text, int or float"},
      {"pref-set K int 3000000000\n", "line 1: VALUE must be a 32-bit whole number"},
      {"pref-set K int 2.5\n", "line 1: VALUE must be a 32-bit whole number"},
      {"device battery full\n", "line 1: "},
      {"device colour red\n", "line 1: "},
      {"screen two\n", "line 1: N must be a screen index"},
      {"type T \"open\n", "line 1: a quote is not closed"},
      {"prefs all\n", "line 1: usage: prefs"},
      {"wheel Chat:\n", "line 1: usage: wheel T STEPS"},
      {"wheel Chat: up\n", "line 1: STEPS must be a number"},
      {"wheel Chat: 5000\n", "line 1: STEPS must lie within"},
      // numbers are bounded where they are read: nothing out of range reaches a conversion
      {"wait 1e300\n", "line 1: SECONDS must lie within 0 and 86400, not \"1e300\""},
      {"wait 86400.001\n", "line 1: SECONDS must lie within 0 and 86400"},
      {"wait 1e9\n", "line 1: SECONDS must lie within 0 and 86400"},
      {"wait inf\n", "line 1: SECONDS must be a number"},
      {"wait nan\n", "line 1: SECONDS must be a number"},
      {"hold T 1e300\n", "line 1: SECONDS must lie within 0 and 86400"},
      {"until A.b = 1 within 1e300\n", "line 1: SECONDS must lie within 0 and 86400"},
      {"drag T 1 2 1e300\n", "line 1: SECONDS must lie within 0 and 86400"},
      {"drag T 1e300 2\n", "line 1: DX must lie within -1000000 and 1000000"},
      {"pinch 1 2 3 4 1e9\n", "line 1: SECONDS must lie within 0 and 86400"},
      {"pinch 1 2 -3 4 1\n", "line 1: D0 must lie within 0 and 1000000"},
      {"pointer down 1e300 0\n", "line 1: X must lie within -1000000 and 1000000"},
      {"slide T 1e39\n", "line 1: VALUE must lie within -1000000 and 1000000"},
      {"frame 999999999\n", "line 1: N must be a whole number of frames from 0 to 86400"},
      {"frame 86401\n", "line 1: N must be a whole number of frames from 0 to 86400"},
      {"frame 99999999999999999999\n", "line 1: N must be a whole number of frames"},
      {"screen 4294967296\n", "line 1: N must be a screen index"},
      {"screen -2147483649\n", "line 1: N must be a screen index"},
      {"pref-set K float 1e39\n", "line 1: VALUE must lie within"},
      {"pref-set K float -1e39\n", "line 1: VALUE must lie within"},
      {"pref-set K float inf\n", "line 1: VALUE must be a number"},
      {"key escape\n", "line 1: unknown key \"escape\""},
      {"key ctrl+\n", "line 1: unknown key \"ctrl+\""},
      {"key\n", "line 1: usage: key NAME"},
      {"key a b\n", "line 1: usage: key NAME"},
      {"text\n", "line 1: usage: text TEXT"},
  };
  for (const Case& c : cases) {
    Script s;
    auto err = parse_script(c.script, s);
    ASSERT_TRUE(err) << c.script;
    // rfind with position 0 can match only at the start, so this tests a prefix: the message may
    // go on after the expected text but may not have anything before it.
    EXPECT_EQ(err->rfind(c.says, 0), 0u) << c.script << " -> " << *err;
  }
}

// The number of words a command takes comes from its forms: the fewest any form needs, the most
// any allows (optional words in brackets).
TEST(RunnerParse, WordCountsFollowTheForms) {
  struct Case {
    const char* script;
    const char* says;  // empty: accepted
  };
  // A right number of words is not enough. The first case has six words after until, as many as
  // the longest form takes, yet its last three are not "within SECONDS". Likewise "take keep a"
  // has the length of "take save NAME" but not its fixed word, while "take save" fits the shorter
  // form.
  const Case cases[] = {
      {"until A.b = 1 within 2 x\n", "line 1: usage: until T [PROP] OP VALUE [within SECONDS]"},
      {"take\n", "line 1: usage: take NAME | take save NAME"},
      {"take save a b\n", "line 1: usage: take NAME | take save NAME"},
      {"take keep a\n", "line 1: usage: take NAME | take save NAME"},
      {"take save\n", ""},  // a take named "save"
      {"send T\n", "line 1: usage: send T MESSAGE [ARG]"},
      {"send T M A B\n", "line 1: usage: send T MESSAGE [ARG]"},
      {"get\n", "line 1: usage: get T [PROP]"},
      {"get A.b text x\n", "line 1: usage: get T [PROP]"},
      {"drag T 1\n", "line 1: usage: drag T DX DY [SECONDS]"},
      {"drag T 1 2 3 4\n", "line 1: usage: drag T DX DY [SECONDS]"},
      {"pinch 1 2 3 4\n", "line 1: usage: pinch X Y D0 D1 SECONDS"},
      {"pointer down 1\n", "line 1: usage: pointer down|move|up X Y"},
      {"pref-set K text\n", "line 1: usage: pref-set KEY text|int|float VALUE"},
      {"dump A: B:\n", "line 1: usage: dump [T]"},
      {"expect-no-overlap\nexpect-no-overlap A:\n", ""},
      {"expect-no-overlap A: B:\n", "line 1: usage: expect-no-overlap [T]"},
      {"restart now\n", "line 1: usage: restart"},
      {"pick\n", "line 1: usage: pick PATH|cancel"},
      {"call T\n", "line 1: usage: call T METHOD"},
  };
  for (const Case& c : cases) {
    Script s;
    auto err = parse_script(c.script, s);
    // An empty expectation marks a script that must parse. The continue keeps it from the checks
    // below, which need an error to look at.
    if (!*c.says) {
      EXPECT_FALSE(err) << c.script << " -> " << *err;
      continue;
    }
    ASSERT_TRUE(err) << c.script;
    // Compared whole, not as a prefix, so the usage line must show the complete list of forms,
    // joined by " | " where there are several.
    EXPECT_EQ(*err, c.says) << c.script;
  }
}

// The README's table of script commands and the runner's table agree: every command documented,
// nothing documented that the runner does not know, each form written as the runner reads it.
TEST(RunnerReadme, ScriptCommandsMatchTheRunnersTable) {
  // QZ_TEST_DIR comes from the build; the README is looked for in the folder above it.
  std::ifstream f(fs::path(QZ_TEST_DIR).parent_path() / "README.md", std::ios::binary);
  ASSERT_TRUE(f) << "README.md not found";
  std::map<std::string, std::set<std::string>> documented;
  std::string line;
  // Reading goes through three states: inside the Scripting section, inside its command table, and
  // past the table. Once table_seen is set the remaining lines are ignored, so a second table in
  // the section adds nothing.
  bool in_section = false, in_table = false, table_seen = false;
  while (std::getline(f, line)) {
    // A level-two heading opens or closes the section. Deeper headings leave it open, because "###
    // " has a # where the pattern wants a space.
    if (line.rfind("## ", 0) == 0) in_section = line == "## Scripting";
    if (!in_section || table_seen) continue;
    if (!in_table) {
      // The header row must match to the letter, spaces included; changing it in the README means
      // changing it here and in the failure message below.
      in_table = line == "| command | does |";
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    // The first line that does not start with a bar ends the table. Only this sets table_seen, so
    // the table needs some line after it, even an empty one.
    if (line.empty() || line[0] != '|') {
      table_seen = true;
      continue;
    }
    // the first cell ends at the first bar that is not written \|
    size_t end = 1;
    while (end < line.size() && !(line[end] == '|' && line[end - 1] != '\\')) ++end;
    std::string cell = line.substr(1, end - 1);
    // Walks the code spans of the cell, one form to a pair of backticks. The loop body moves open
    // past the closing backtick, and the loop header then searches for the next opening one.
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
      size_t close = cell.find('`', open + 1);
      ASSERT_NE(close, std::string::npos) << line;
      // A bar inside a Markdown table cell is written \| and the runner's forms have a bare bar,
      // so the backslash is dropped: "pick PATH\|cancel" becomes "pick PATH|cancel".
      std::string form;
      for (size_t i = open + 1; i < close; ++i)
        if (!(cell[i] == '\\' && i + 1 < close && cell[i + 1] == '|')) form += cell[i];
      // Filed under the first word. For a form without a space, such as "prefs", find returns npos
      // and substr takes the whole form. Several forms of one command gather in the same set.
      documented[form.substr(0, form.find(' '))].insert(form);
      open = close + 1;
    }
  }
  // Without this stop, a renamed heading or header row would show up as a failure for every
  // command instead of naming the real cause.
  ASSERT_TRUE(table_seen) << "no \"| command | does |\" table under \"## Scripting\"";

  std::set<std::string> known;
  for (const ScriptCommandForms& c : script_command_forms()) {
    known.insert(c.name);
    auto it = documented.find(c.name);
    if (it == documented.end()) {
      ADD_FAILURE() << "the README's table does not show " << c.name;
      // Goes on to the next command, since it is the end iterator here and must not be
      // dereferenced below; one run thus lists every missing command.
      continue;
    }
    // Compared as sets, so the order of the forms in the README does not matter, but their
    // spelling does.
    EXPECT_EQ(it->second, std::set<std::string>(c.forms.begin(), c.forms.end())) << "the forms of " << c.name;
  }
  // The other direction: a command left in the README after it was removed from the runner fails
  // here.
  for (const auto& [name, forms] : documented)
    EXPECT_TRUE(known.count(name)) << "the README shows " << name << ", which the runner does not know";
  // the table itself: one row a command, no name twice
  EXPECT_EQ(known.size(), script_command_forms().size());
}

// ---- the real program over a temporary data folder ----

struct Outcome {
  // Stays -1 when no exit status could be had, which matches none of the codes the tests expect.
  int code = -1;
  std::string out, err;
};

// googletest builds a new fixture object for every test, so tests do not see each other's stored
// data, while repeated calls of run within one test act like restarts of the program over the same
// store.
class RunnerBinary : public ::testing::Test {
 protected:

  // Wraps a string in single quotes for the shell. A single quote cannot be escaped inside them,
  // so it is written by closing, adding an escaped quote and opening again: it's becomes
  // 'it'\''s'.
  static std::string sh_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  // Runs the program with `flags`; the script goes in through standard input.
  Outcome run(const std::string& script, const std::string& flags = "") {
    // The three files are overwritten by each run, so their contents are copied into the Outcome
    // and must not be read from disk for an earlier run.
    fs::path in = dir_ / "script.txt", out = dir_ / "out.txt", err = dir_ / "err.txt";
    std::ofstream(in, std::ios::binary) << script;
    // flags is pasted in unquoted so that it can hold several words; callers quote paths
    // themselves. It comes after the defaults, and the log test counts on its own --config winning
    // over /dev/null.
    std::string cmd = sh_quote(QZ_BINARY) + " --headless --data " + sh_quote(data_.string()) +
                      " --config /dev/null --seed 1 " + flags + " --script - < " +
                      sh_quote(in.string()) + " > " + sh_quote(out.string()) + " 2> " +
                      sh_quote(err.string());
    return exec(cmd, out, err);
  }
  // Passes nothing but args, for tests of the flags themselves; a caller that starts the app must
  // name the data folder. Standard input is /dev/null, so "--script -" reads an empty script and
  // cannot wait on a terminal.
  Outcome run_raw(const std::string& args) {
    fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    return exec(sh_quote(QZ_BINARY) + " " + args + " > " + sh_quote(out.string()) + " 2> " +
                    sh_quote(err.string()) + " < /dev/null",
                out, err);
  }
  static Outcome exec(const std::string& cmd, const fs::path& out, const fs::path& err) {
    Outcome r;
    int st = std::system(cmd.c_str());
    // The status is that of the shell. A program killed by a signal usually appears as 128 plus
    // the signal's number; -1 is left for a shell that did not exit normally or could not be
    // started.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }
  // A file that cannot be opened reads as an empty string.
  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // Members are initialised in the order declared: dir_ refers to tmp_ and data_ is built from
  // dir_, so the three must keep this order. The data folder is not created here, which lets a
  // test see whether the program made it.
  test::TempDir tmp_{"qz-runner"};
  const fs::path& dir_ = tmp_.path();
  fs::path data_ = dir_ / "data";
};

TEST_F(RunnerBinary, ParseErrorRunsNothingAndExits2) {
  // Two valid commands with visible effects stand before the bad line. Empty output and no store
  // show that the whole script is parsed before its first command runs.
  Outcome r = run("pref-set K text v\nprefs\nframe 2\nfrobnicate\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 4: unknown command \"frobnicate\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(data_ / "prefs.sqlite3")) << "a script that cannot be read must not start the app";
}

TEST_F(RunnerBinary, GetFormatsValues) {
  // Each get prints its value on a line of its own, which is why the output can be read back line
  // by line in the same order.
  Outcome r = run(
      "frame 2\n"
      "get app quit\n"
      "get UIcontroller: active\n"
      "get UIcontroller: scale\n"
      "get UIcontroller.currentUIid\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string quit, active, scale, id;
  std::getline(lines, quit);
  std::getline(lines, active);
  std::getline(lines, scale);
  std::getline(lines, id);
  EXPECT_EQ(quit, "false");
  EXPECT_EQ(active, "true");
  EXPECT_EQ(scale, "1.000,1.000,1.000");
  EXPECT_EQ(id, "12") << "a fresh store opens the lottery";
}

TEST_F(RunnerBinary, ExpectFailureExits1AtThatLine) {
  Outcome r = run("frame 1\nexpect UIcontroller: active = false\npref-set AFTER int 1\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 2: expect UIcontroller: active = \"false\": it is \"true\""), std::string::npos)
      << r.err;
  Outcome p = run("prefs\n");
  EXPECT_EQ(p.out.find("AFTER"), std::string::npos) << "commands after a failure must not run";
}

TEST_F(RunnerBinary, TypingWithoutAFieldBeingEditedFailsAndSaysSo) {
  Outcome r = run("frame 1\nkey 5\nkey ctrl+q\ntext abc\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 4: no input field has the keyboard focus"), std::string::npos) << r.err;
}

TEST_F(RunnerBinary, TapFailsWhenSomethingElseTakesThePointer) {
  // 2 s after start the about panel opens over the middle of the start screen
  Outcome r = run("wait 3\ntap UIcontroller:Lottery\npref-set AFTER int 1\n");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("line 2: tap UIcontroller:Lottery hit Canvas/UIcontroller/gameInfoAboutUI instead"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(run("prefs\n").out.find("AFTER"), std::string::npos) << "commands after a failed tap must not run";
  // before it opens, and once it is closed, the same tap reaches the screen
  EXPECT_EQ(run("frame 2\ntap UIcontroller:Lottery\n").code, 0);
  // "//btn_close" finds the button by name at any depth below the panel. The short wait lets the
  // panel go away before the tap on what it covered.
  Outcome ok = run("wait 3\ntap UIcontroller.gameInfoAboutUI//btn_close\nwait 0.1\ntap UIcontroller:Lottery\n");
  EXPECT_EQ(ok.code, 0) << ok.err;
}

TEST_F(RunnerBinary, HoldDragAndWheelFailLikeTapWhenSomethingElseTakesThePress) {
  for (const char* cmd : {"hold UIcontroller:Lottery 0.5", "drag UIcontroller:Lottery 100 0",
                          "wheel UIcontroller:Lottery -1"}) {
    // The command's first word, because the error message starts with the verb that failed.
    std::string verb = std::string(cmd).substr(0, std::string(cmd).find(' '));
    Outcome r = run(std::string("wait 3\n") + cmd + "\npref-set AFTER int 1\n");
    EXPECT_EQ(r.code, 1) << cmd << ": " << r.err;
    EXPECT_NE(r.err.find("line 2: " + verb + " UIcontroller:Lottery hit Canvas/UIcontroller/gameInfoAboutUI"),
              std::string::npos)
        << r.err;
    // The passes share one store, so an AFTER written by any of them would also fail the checks of
    // those that follow.
    EXPECT_EQ(run("prefs\n").out.find("AFTER"), std::string::npos) << cmd;
    // before the about panel opens the same press reaches the screen
    Outcome ok = run(std::string("frame 2\n") + cmd + "\n");
    // Each run starts the program anew, so two frames in, the panel that opens after 2 s is not
    // there yet.
    EXPECT_EQ(ok.code, 0) << cmd << ": " << ok.err;
  }
}

TEST_F(RunnerBinary, UnknownTargetsSayWhichPart) {
  struct Case {
    const char* script;
    const char* says;
  };
  // The cases fail at successive steps of resolving a target: class, field, path, search by name,
  // label, index, property and the syntax itself. For "nowhere/deeper" the message names the first
  // part that is missing, not the whole path.
  const Case cases[] = {
      {"get Nobody.text_name\n", "line 1: no component of class Nobody in the scene"},
      {"get UIcontroller.no_such_field\n", "line 1: UIcontroller has no field no_such_field"},
      {"get UIcontroller:nowhere/deeper\n", "line 1: no object nowhere below UIcontroller:"},
      {"get UIcontroller://no_such_name\n", "line 1: nothing named no_such_name below UIcontroller:"},
      {"tap @没有这个按钮\n", "line 1: no active button or toggle labelled \"没有这个按钮\""},
      {"get UIcontroller.currentUIid[2]\n", "line 1: UIcontroller.currentUIid is a value, not a list"},
      {"get UIcontroller: bogus\n", "line 1: "},
      {"get plain\n", "line 1: target \"plain\" is not Class.field"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.script);
    // Exit code 1, not 2: targets are resolved when the command runs, so even the malformed
    // "plain" gets through the parser.
    EXPECT_EQ(r.code, 1) << c.script;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.script << " -> " << r.err;
  }
}

TEST_F(RunnerBinary, PrefsAreJsonAndSurviveRestart) {
  // The doubled backslash reaches the script as \n inside quotes, which the splitter turns into a
  // real line break. The restart before prefs makes the values come from the store and not from
  // memory.
  Outcome r = run(
      "pref-set NAME text \"张 三\\n2\"\npref-set COUNT int -7\npref-set LEVEL float 0.57\n"
      "pref-set GONE int 1\npref-del GONE\nrestart\nprefs\n");
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  std::map<std::string, nlohmann::json> by_key;
  // Indexed by key, so the test does not depend on the order in which prefs lists its entries.
  for (auto& e : j) by_key[e["key"].get<std::string>()] = e;
  ASSERT_TRUE(by_key.count("NAME"));
  EXPECT_EQ(by_key["NAME"]["type"], "text");
  EXPECT_EQ(by_key["NAME"]["value"], "张 三\n2");
  EXPECT_EQ(by_key["COUNT"]["type"], "int");
  EXPECT_EQ(by_key["COUNT"]["value"], -7);
  EXPECT_EQ(by_key["LEVEL"]["type"], "float");
  // An exact comparison on purpose: 0.57 narrowed to a float and widened again is about
  // 0.569999993 and would fail, so the value printed must read back as the same double.
  EXPECT_EQ(by_key["LEVEL"]["value"].get<double>(), 0.57);
  EXPECT_FALSE(by_key.count("GONE"));
  EXPECT_TRUE(fs::exists(data_ / "prefs.sqlite3"));
  EXPECT_TRUE(fs::exists(data_ / "qiongzhou.log"));
}

TEST_F(RunnerBinary, UntilFailsAfterItsTime) {
  // A fresh store opens screen 12, so 99 does not come up and the half second runs out. The second
  // run waits for 12 itself, and its exit code shows that until lets the script go on once the
  // condition holds.
  Outcome r = run("until UIcontroller.currentUIid = 99 within 0.5\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 1: until UIcontroller.currentUIid = \"99\" did not hold within 0.500 s"),
            std::string::npos)
      << r.err;
  Outcome ok = run("until UIcontroller.currentUIid = 12 within 1\nexpect UIcontroller.currentUIid < 13\n");
  EXPECT_EQ(ok.code, 0) << ok.err;
}

TEST_F(RunnerBinary, DumpIsTheActiveTree) {
  Outcome r = run("frame 2\ndump UIcontroller:\n");
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["active"], true);
  ASSERT_TRUE(j["position"].is_array());
  EXPECT_EQ(j["position"].size(), 3u);
  // A std::function and not auto, because the lambda calls itself for the children. It stops at
  // the first inactive object; finding none means the dump leaves inactive branches out.
  std::function<bool(const nlohmann::json&)> all_active = [&](const nlohmann::json& n) {
    if (!n["active"].get<bool>()) return false;
    if (n.contains("children"))
      for (auto& c : n["children"])
        if (!all_active(c)) return false;
    return true;
  };
  EXPECT_TRUE(all_active(j));
}

TEST_F(RunnerBinary, FlagsAndScriptFiles) {
  Outcome bad = run_raw("--headless --fps zero --script -");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--fps"), std::string::npos);
  Outcome help = run_raw("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--script"), std::string::npos);
  // An unreadable script file counts as a refused start, with the same code 2 as a script that
  // does not parse.
  Outcome missing = run_raw("--headless --data " + sh_quote(data_.string()) + " --script " +
                        sh_quote((dir_ / "none.txt").string()));
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot read the script"), std::string::npos);
}

TEST_F(RunnerBinary, ShotWritesAPngOfTheScreenSizeOrSaysWhy) {
  fs::path png = dir_ / "shot.png";
  Outcome r = run("frame 1\nshot " + png.string() + "\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream f(png, std::ios::binary);
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then 4 each for width and height. Zeroed first, so a file cut short fails the checks instead
  // of leaving random bytes to compare.
  unsigned char head[24] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(head[1], 'P');
  // PNG stores integers with the high byte first. A width of 1920 is 00 00 07 80, which gives 7 *
  // 256 + 128.
  auto be32 = [&](int o) { return (head[o] << 24) | (head[o + 1] << 16) | (head[o + 2] << 8) | head[o + 3]; };
  EXPECT_EQ(be32(16), 1920);  // IHDR width and height
  EXPECT_EQ(be32(20), 1080);

  Outcome bad = run("frame 1\nshot " + (dir_ / "no" / "such" / "dir" / "x.png").string() + "\n");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("line 2: shot could not write"), std::string::npos) << bad.err;

  // a full disk is no success: every write and the close are checked
  Outcome full = run("frame 1\nshot /dev/full\n");
  EXPECT_EQ(full.code, 1);
  EXPECT_NE(full.err.find("line 2: shot could not write /dev/full (cannot write /dev/full: No space left on device)"),
            std::string::npos)
      << full.err;
}

// A damaged store is moved aside and the user is told on screen where it went, once.
TEST_F(RunnerBinary, DamagedStoreIsToldOnScreenOnce) {
  // The program has not run yet, so the test makes the folder itself before planting the damaged
  // file.
  fs::create_directories(data_);
  // 5000 equal bytes lack the header every SQLite database starts with, so this cannot be opened
  // as one.
  std::ofstream(data_ / "prefs.sqlite3", std::ios::binary) << std::string(5000, '\x7f');
  // The alert text is printed before and after a restart. The expect after 3 s shows that the
  // alert is still up by then, and the second get must print an empty value because the new store
  // is sound.
  Outcome r = run("frame 1\nget UIcontroller.text_alert\nwait 3\nexpect UIcontroller.isAlert = true\nrestart\nframe 2\n"
                  "get UIcontroller.text_alert\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<fs::path> moved;
  for (const auto& e : fs::directory_iterator(data_))
    if (e.path().filename().string().rfind("prefs.sqlite3.broken-", 0) == 0) moved.push_back(e.path());
  // Exactly one file was moved: the store made in its place survived the restart. The test must
  // stop here otherwise, as the next line uses moved[0].
  ASSERT_EQ(moved.size(), 1u);
  // The first line break ends the message; the second is the whole output of the second get, whose
  // value is empty.
  EXPECT_EQ(r.out, "存储文件已损坏，原文件已移至 " + moved[0].string() + "，已启用新的存储\n\n") << r.out;
}

// Debug lines reach the log file only; warnings also standard error. Neither ever holds the key,
// and control characters arrive escaped.
TEST_F(RunnerBinary, LogFileHoldsDebugLinesEscapedAndNeverTheKey) {
  const std::string key = "4f0c7e1d9b36a28e5c7f0d4b2e19a6c3";
  fs::path config = dir_ / "config.toml";
  // Nothing is expected to listen at this local port, so the weather request fails quickly and
  // produces the warning checked below.
  std::ofstream(config) << "[weather]\nhost = \"http://127.0.0.1:9\"\nkey = \"" << key << "\"\n";
  // The name carries two kinds of control character: a line break, written as an escape for the
  // splitter, and a raw escape byte put in by C++. Unescaped in the log, the first could fake a
  // new line and the second could colour a terminal.
  Outcome r = run("frame 1\nscreen 0\npref-set USERNAME text \"A\\nB\x1b[31m\"\nscreen 1\nframe 1\ntap @安全部\nscreen 3\nframe 5\n",
                  "--config " + sh_quote(config.string()));
  ASSERT_EQ(r.code, 0) << r.err;
  std::string log = slurp(data_ / "qiongzhou.log");
  EXPECT_NE(log.find("change color 安全部"), std::string::npos) << log;
  EXPECT_EQ(r.err.find("change color"), std::string::npos) << r.err;
  EXPECT_NE(log.find("setting : A\\nB\\x1b[31m"), std::string::npos) << log;
  // Looks through the whole log, not just the line with the name, for a raw escape byte.
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  // the failed weather request is a warning: stderr and file, the key masked in both
  EXPECT_NE(r.err.find("key=***"), std::string::npos) << r.err;
  EXPECT_NE(log.find("key=***"), std::string::npos) << log;
  EXPECT_EQ(log.find(key), std::string::npos);
  EXPECT_EQ(r.err.find(key), std::string::npos);
}

// Runs only as a user who is not root (store.as_other_user): a store file the user may not write.
class NonRootProgram : public RunnerBinary {};

TEST_F(NonRootProgram, ReadOnlyStoreIsToldAndAFormSaveIsNeverShownAsDone) {
  if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind root; store.as_other_user runs this as nobody";
  // Makes the store while it can still be written; the permissions set next need an existing file.
  ASSERT_EQ(run("frame 1\nscreen 0\nframe 1\n").code, 0);
  const fs::path store = data_ / "prefs.sqlite3";
  fs::permissions(store, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // After a failed save the screen must stay at 1, the form, where success would lead to 0. The
  // failure has to show both in the form's note and as the alert. The note's target is quoted
  // because its path contains a space.
  Outcome r = run(
      "frame 1\nexpect UIcontroller.text_alert = 存储文件只读，修改将无法保存\nscreen 1\nframe 1\n"
      "type Setting.input_name 苏小禾\ntap Setting:btn_save\nframe 1\n"
      "expect UIcontroller.currentUIid = 1\n"
      "expect \"Setting:Scroll View/Viewport/Content/Panel/note\" = 保存失败：存储无法写入，修改只在本次运行中保留\n"
      "expect UIcontroller.text_alert = 保存失败：存储无法写入，修改只在本次运行中保留\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("could not save"), std::string::npos) << r.err;
  // SQLite keeps its journal, write-ahead log and shared memory in files beside the database; none
  // may be left over from the failed save.
  for (const char* side : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(store.string() + side)) << side;
  // writable again: the same save lands and a restart shows it
  fs::permissions(store, fs::perms::owner_write, fs::perm_options::add);
  // The restart empties the app's memory, so the name found in the form afterwards must have come
  // from the store.
  r = run("frame 1\nscreen 1\nframe 1\ntype Setting.input_name 苏小禾\ntap Setting:btn_save\nframe 1\n"
          "expect UIcontroller.currentUIid = 0\nrestart\nframe 1\nscreen 1\nframe 1\nexpect Setting.input_name = 苏小禾\n");
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(RunnerBinary, AFontSettingThatWillNotLoadStopsTheStartNamingTheFile) {
  fs::path broken = dir_ / "broken.ttf", config = dir_ / "config.toml";
  // 64 letters are no font header, so the file exists and can be read but does not load as a font.
  std::ofstream(broken, std::ios::binary) << std::string(64, 'x');
  std::ofstream(config) << "font = \"" << broken.string() << "\"\n";
  // The script is empty, so the exit code tells about the start alone.
  Outcome r = run_raw("--headless --data " + sh_quote(data_.string()) + " --config " +
                      sh_quote(config.string()) + " --script /dev/null");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(broken.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not a"), std::string::npos) << r.err;

  // Opening the stream again truncates the file, so this replaces the broken setting. The same
  // start must now succeed, which needs the font installed at this path.
  std::ofstream(config) << "font = \"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf\"\n";
  r = run_raw("--headless --data " + sh_quote(data_.string()) + " --config " +
              sh_quote(config.string()) + " --script /dev/null");
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace qz
