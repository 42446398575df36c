// The browser face's store over the node runner's stand-in for localStorage (pre_node.js), with
// a quota the test sets: what a reload sees, batches all or nothing, a full quota reported.
// Built by web/CMakeLists.txt into build-web/qz-web-store-test.js; run under node by the suite.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "engine/platform/web/page_bridge.hpp"
#include "engine/store/web/local_storage_store.hpp"

using qz::LocalStorageStore;

namespace {

int failed = 0, passed = 0;
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  (ok ? passed : failed)++;
}

// A new store over what is in the storage now, as after a reload of the page.
std::unique_ptr<LocalStorageStore> reload() { return std::make_unique<LocalStorageStore>("test/prefs"); }

void set_quota(int bytes) { EM_ASM({ Module.qz.setQuota($0); }, bytes); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qz-web-store-test DATA_DIR\n");
    return 2;
  }
  qz::page::storage_open(argv[1]);
  set_quota(-1);

  {  // every kind of value reads back after a reload, exactly
    auto s = reload();
    check(s->persistent() && s->open_notice().kind == qz::Store::Notice::Kind::None, "a first start opens clean");
    const std::string text = "苏小禾 \"quoted\"\n\\ line two \xF0\x9F\x9A\x80";
    check(s->set_str("NAME", text), "a text saves");
    check(s->set_int("MIN", std::numeric_limits<int32_t>::min()) && s->set_int("MAX", std::numeric_limits<int32_t>::max()),
          "the integer limits save");
    check(s->set_float("F", 0.899f) && s->set_float("TINY", 1.0e-38f), "floats save");
    check(s->set_str("GONE", "x") && s->del("GONE"), "a key is deleted");
    auto r = reload();
    check(r->get_str("NAME") == text, "the text reads back the same");
    check(r->get_int("MIN") == std::numeric_limits<int32_t>::min() && r->get_int("MAX") == std::numeric_limits<int32_t>::max(),
          "the integers read back the same");
    check(r->get_float("F") == 0.899f && r->get_float("TINY") == 1.0e-38f, "the floats read back bit for bit");
    check(!r->has("GONE"), "the deleted key stays deleted");
    check(r->get_int("NAME") == 0 && r->get_str("MIN").empty() && r->get_float("NAME") == 0.0f,
          "a key read with another type reads as empty");
  }

  {  // a batch is all or nothing
    auto s = reload();
    s->begin();
    s->set_str("A", "1");
    s->set_str("B", "2");
    auto mid = reload();
    check(!mid->has("A") && !mid->has("B"), "nothing of a batch is stored before its commit");
    check(s->commit(), "the batch commits");
    auto r = reload();
    check(r->get_str("A") == "1" && r->get_str("B") == "2", "after the commit a reload sees all of it");
  }

  {  // a full quota: reported, never taken as a save, nothing half-written
    auto s = reload();
    set_quota(int(s->serialise().size()) + 16);
    uint64_t before = s->failures();
    check(!s->set_str("BIG", std::string(4096, 'x')), "a write past the quota returns false");
    check(s->failures() == before + 1 && !s->last_failure().empty(), "and is counted and logged");
    check(s->get_str("BIG").size() == 4096, "the value is kept for this run");
    check(!reload()->has("BIG"), "a reload does not see the refused write");

    s->begin();
    s->set_str("A", "changed");
    s->set_str("HUGE", std::string(8192, 'y'));
    check(!s->commit(), "a batch past the quota fails at its commit");
    auto r = reload();
    check(r->get_str("A") == "1" && !r->has("HUGE"), "and none of the batch is stored");
    set_quota(-1);
    check(s->set_str("SMALL", "ok"), "once there is room again saves work");
    check(reload()->get_str("A") == "changed" && reload()->has("SMALL"), "and carry what was kept for the run");
  }

  {  // an item that is not a store is moved aside, never overwritten
    qz::page::storage_set("test/prefs", "{not json");
    auto s = reload();
    check(s->open_notice().kind == qz::Store::Notice::Kind::MovedAside, "an unreadable item is reported");
    std::string aside = s->open_notice().moved_to;
    check(!aside.empty() && qz::page::storage_get(aside) == std::optional<std::string>("{not json"),
          "and kept under " + aside);
    check(s->all().empty() && s->set_str("NEW", "1") && reload()->get_str("NEW") == "1", "a fresh store starts");
    qz::page::storage_set("test/prefs", R"({"format":1,"prefs":[["K",2,"not a number"]]})");
    check(reload()->open_notice().kind == qz::Store::Notice::Kind::MovedAside, "a malformed entry counts as unreadable");
  }

  {  // two tabs on one item: a save puts over it only what its tab changed
    set_quota(-1);
    qz::page::storage_remove("test/prefs");
    auto a = reload(), b = reload();
    a->set_str("NAME", "甲");
    a->set_int("AGE", 30);
    check(b->set_str("NAME", "乙"), "the other tab saves a name");
    check(a->set_int("AGE", 31), "this tab saves an age");
    auto r = reload();
    check(r->get_str("NAME") == "乙" && r->get_int("AGE") == 31, "both are stored (name " + r->get_str("NAME") + ")");
    check(a->get_str("NAME") == "乙", "and the saving tab now holds the other's name");
    // what this tab holds and saved is not written again over another tab's later value
    b->set_str("NAME", "丙");
    check(a->set_str("NAME", "乙") && reload()->get_str("NAME") == "乙", "a change back is still a change");
    b->follow();
    // a batch: the other tab's save in the middle of it stays
    a->begin();
    a->set_str("CITY", "北京");
    b->set_str("WIN", "1");
    check(a->commit(), "this tab's batch commits");
    r = reload();
    check(r->get_str("WIN") == "1" && r->get_str("CITY") == "北京", "with the other tab's win kept");
    // following: the other tab's save reaches this tab's values, its unsaved ones stay
    b->set_str("MONEY", "500");
    a->follow();
    check(a->get_str("MONEY") == "500" && a->get_str("WIN") == "1", "a tab follows what another stored");
    a->del("MONEY");
    check(!reload()->has("MONEY") && reload()->get_str("WIN") == "1", "a deletion deletes only its key");
  }

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
