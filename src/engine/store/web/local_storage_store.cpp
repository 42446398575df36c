#include "engine/store/web/local_storage_store.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <limits>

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
  std::optional<std::string> text = page::storage_get(item_);
  if (!text) return;  // a first start
  std::string why;
  MemoryStore loaded;
  if (parse(*text, loaded, why)) {
    cache_ = std::move(loaded);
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

std::string LocalStorageStore::serialise() const {
  nlohmann::json prefs = nlohmann::json::array();
  for (const PrefEntry& e : cache_.all()) {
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

bool LocalStorageStore::save(const std::string& what) {
  if (depth_ > 0) {
    dirty_ = true;
    return !batch_failed_;
  }
  if (!persistent_) {
    report_failure("could not save " + what + ": " + not_saved_why_ + " (the value is kept for this run)");
    return false;
  }
  if (page::storage_set(item_, serialise())) return true;
  std::string error = page::storage_error();
  report_failure("could not save " + what + ": " +
                 (error.empty() ? std::string("the browser's storage for this page is full") : error) +
                 " (the value is kept for this run)");
  return false;
}

bool LocalStorageStore::set_str(std::string_view key, std::string_view v) {
  cache_.set_str(key, v);
  return save("\"" + std::string(key) + "\"");
}
bool LocalStorageStore::set_int(std::string_view key, int32_t v) {
  cache_.set_int(key, v);
  return save("\"" + std::string(key) + "\"");
}
bool LocalStorageStore::set_float(std::string_view key, float v) {
  cache_.set_float(key, v);
  return save("\"" + std::string(key) + "\"");
}
bool LocalStorageStore::del(std::string_view key) {
  if (!cache_.has(key)) return true;
  cache_.del(key);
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
  if (!dirty_) return true;
  dirty_ = false;
  return save("a batch of changes");
}

}  // namespace qz
