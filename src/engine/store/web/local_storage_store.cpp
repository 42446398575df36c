#include "engine/store/web/local_storage_store.hpp"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/platform/web/page_bridge.hpp"

namespace qz {

namespace {
// same type numbers as the SQLite store's file
constexpr int kTypeText = 1;
constexpr int kTypeInt = 2;
constexpr int kTypeFloat = 3;
constexpr int kFormat = 1;

std::string broken_name(const std::string& item) {
  char stamp[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = item + ".broken-" + stamp, name = base;
  for (int n = 2; page::storage_get(name).has_value(); ++n) name = base + "-" + std::to_string(n);
  return name;
}
}  // namespace

LocalStorageStore::LocalStorageStore(std::string item) : item_(std::move(item)) {
  // the node runner's file, told as the native store tells of its own
  std::string problem = page::storage_problem();
  auto field = [&](size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i) at = problem.find('\t', at) + 1;
    if (at == 0 || at > problem.size()) return std::string();
    return problem.substr(at, problem.find('\t', at) - at);
  };
  if (problem.rfind("unusable\t", 0) == 0) {
    set_notice(Notice::Kind::NotSaved, "the store file " + field(1) + " could not be opened (" + field(2) +
                                           "); settings are kept for this run only");
    not_saved_why_ = "the store file cannot be opened";
    return;
  }
  if (problem.rfind("moved\t", 0) == 0)
    set_notice(Notice::Kind::MovedAside,
               "the store file " + field(1) + " could not be read (" + field(2) + "); it was moved to " + field(3) +
                   " and a fresh store was started",
               field(3));
  if (!page::storage_available()) {
    set_notice(Notice::Kind::NotSaved,
               "this browser keeps no local storage for the page; changes are kept for this run only");
    return;
  }
  persistent_ = true;
  follow_other_tabs();
  std::optional<std::string> text = page::storage_get(item_);
  if (!text) return;  // a first start
  std::string why;
  MemoryStore loaded;
  if (parse(*text, loaded, why)) {
    cache_ = std::move(loaded);
    seen_ = std::move(*text);
    return;
  }
  std::string aside = broken_name(item_);
  if (page::storage_set(aside, *text)) {
    page::storage_remove(item_);
    set_notice(Notice::Kind::MovedAside,
               "the stored preferences (" + item_ + ") could not be read (" + why + "); kept as " + aside +
                   ", starting afresh",
               aside);
  } else {
    // never overwrite what we could not read: this run keeps its values in memory
    persistent_ = false;
    set_notice(Notice::Kind::NotSaved, "the stored preferences (" + item_ + ") could not be read (" + why +
                                           ") nor kept aside; changes are kept for this run only");
  }
}

std::string LocalStorageStore::serialise() const { return serialise(cache_); }

std::string LocalStorageStore::serialise(const MemoryStore& entries) {
  nlohmann::json prefs = nlohmann::json::array();
  for (const PrefEntry& e : entries.all()) {
    switch (e.type) {
      case PrefType::Text: prefs.push_back({e.key, kTypeText, e.text}); break;
      case PrefType::Int: prefs.push_back({e.key, kTypeInt, e.i}); break;
      // a float widened to double prints in full and reads back to the same float
      case PrefType::Float: prefs.push_back({e.key, kTypeFloat, static_cast<double>(e.f)}); break;
    }
  }
  nlohmann::json doc = {{"format", kFormat}, {"prefs", std::move(prefs)}};
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool LocalStorageStore::parse(const std::string& text, MemoryStore& out, std::string& why) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return why = "not JSON", false;
  auto fmt = doc.find("format");
  if (fmt == doc.end() || !fmt->is_number_integer() || fmt->get<int>() != kFormat)
    return why = "unknown format", false;
  auto prefs = doc.find("prefs");
  if (prefs == doc.end() || !prefs->is_array()) return why = "no entries", false;
  for (const auto& row : *prefs) {
    if (!row.is_array() || row.size() != 3 || !row[0].is_string() || !row[1].is_number_integer())
      return why = "a malformed entry", false;
    PrefEntry e{row[0].get<std::string>(), PrefType::Text, {}};
    int type = row[1].get<int>();
    const auto& v = row[2];
    if (type == kTypeText && v.is_string()) {
      e.text = v.get<std::string>();
    } else if (type == kTypeInt && v.is_number_integer() &&
               v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
               v.get<int64_t>() <= std::numeric_limits<int32_t>::max()) {
      e.type = PrefType::Int;
      e.i = static_cast<int32_t>(v.get<int64_t>());
    } else if (type == kTypeFloat && v.is_number()) {
      e.type = PrefType::Float;
      e.f = static_cast<float>(v.get<double>());
    } else {
      return why = "a malformed value for \"" + e.key + "\"", false;
    }
    out.put(std::move(e));
  }
  return true;
}

// Another tab's save reaches this one through the page's storage event (qz_library.js).
namespace {
LocalStorageStore* following = nullptr;

bool same_value(const PrefEntry& a, const PrefEntry& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case PrefType::Text: return a.text == b.text;
    case PrefType::Int: return a.i == b.i;
    case PrefType::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
  }
  return false;
}
}  // namespace

LocalStorageStore::~LocalStorageStore() {
  if (following == this) following = nullptr;
}

void LocalStorageStore::follow_other_tabs() {
  following = this;
  page::storage_follow(item_);
}

// What the item holds now, read again: another tab may have saved since this one last did.
bool LocalStorageStore::read_item(MemoryStore& out) {
  std::optional<std::string> text = page::storage_get(item_);
  if (!text) return true;
  std::string why;
  if (parse(*text, out, why)) return true;
  // damaged under our feet: kept aside as at the start, never written over
  std::string aside = broken_name(item_);
  if (!page::storage_set(aside, *text)) return false;
  log_warn("store: the stored preferences (" + item_ + ") could not be read (" + why + "); kept as " + aside);
  out = MemoryStore();
  return true;
}

void LocalStorageStore::follow() {
  if (!persistent_) return;
  if (depth_ > 0) {
    follow_later_ = true;  // the batch's commit reads the item again anyway
    return;
  }
  MemoryStore fresh;
  std::optional<std::string> text = page::storage_get(item_);
  std::string why;
  if (!text || !parse(*text, fresh, why)) return;  // cleared or damaged: our next save says so
  for (const std::string& key : changed_) {
    if (const PrefEntry* mine = cache_.find(key)) fresh.put(*mine); else fresh.del(key);
  }
  cache_ = std::move(fresh);
  seen_ = std::move(*text);
}

bool LocalStorageStore::save(const std::string& what) {
  if (depth_ > 0) {
    dirty_ = true;
    return !batch_failed_;
  }
  if (!persistent_) {
    report_failure("could not save " + what + ": " + not_saved_why_ + " (the value is kept for this run)");
    return false;
  }
  // only what this tab changed goes over what the item holds now
  MemoryStore merged;
  if (!read_item(merged)) {
    report_failure("could not save " + what + ": the stored preferences could not be read nor kept aside" +
                   " (the value is kept for this run)");
    return false;
  }
  for (const std::string& key : changed_) {
    if (const PrefEntry* mine = cache_.find(key)) merged.put(*mine); else merged.del(key);
  }
  std::string text = serialise(merged);
  if (page::storage_set(item_, text)) {
    cache_ = std::move(merged);
    changed_.clear();
    seen_ = std::move(text);
    return true;
  }
  std::string error = page::storage_error();
  report_failure("could not save " + what + ": " +
                 (error.empty() ? std::string("the browser's storage for this page is full") : error) +
                 " (the value is kept for this run)");
  return false;
}

bool LocalStorageStore::write(PrefEntry e) {
  // a value this tab holds and has saved is not saved again (screens store their defaults on
  // every start), so it never writes over what another tab saved meanwhile
  if (persistent_ && !changed_.count(e.key)) {
    // the item as this tab last saw it, or read again (a tab that missed an event)
    if (depth_ == 0 && page::storage_get(item_).value_or("") != seen_) follow();
    if (const PrefEntry* now = cache_.find(e.key); now && same_value(*now, e)) return true;
  }
  std::string what = "\"" + e.key + "\"";
  changed_.insert(e.key);
  cache_.put(std::move(e));
  return save(what);
}

bool LocalStorageStore::set_str(std::string_view key, std::string_view v) {
  return write(PrefEntry{std::string(key), PrefType::Text, std::string(v)});
}
bool LocalStorageStore::set_int(std::string_view key, int32_t v) {
  return write(PrefEntry{std::string(key), PrefType::Int, {}, v});
}
bool LocalStorageStore::set_float(std::string_view key, float v) {
  return write(PrefEntry{std::string(key), PrefType::Float, {}, 0, v});
}
bool LocalStorageStore::del(std::string_view key) {
  if (!cache_.has(key)) return true;
  cache_.del(key);
  changed_.insert(std::string(key));
  return save("the deletion of \"" + std::string(key) + "\"");
}

void LocalStorageStore::begin() {
  if (depth_++ == 0) {
    dirty_ = false;
    batch_failed_ = false;
  }
}

bool LocalStorageStore::commit() {
  if (depth_ == 0) return true;
  if (--depth_ > 0) return !batch_failed_;
  bool follow_now = follow_later_;
  follow_later_ = false;
  if (!dirty_) {
    if (follow_now) follow();
    return true;
  }
  dirty_ = false;
  return save("a batch of changes");
}

}  // namespace qz

// the page's storage listener calls this when another tab changed the item
extern "C" EMSCRIPTEN_KEEPALIVE void qz_storage_changed() {
  if (qz::following) qz::following->follow();
}
