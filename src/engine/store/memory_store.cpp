#include <iterator>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace qz {

StoreBatch::StoreBatch(Store& store) : store_(store) { store_.begin(); }
StoreBatch::~StoreBatch() {
  if (!done_) store_.commit();
}
bool StoreBatch::commit() {
  if (done_) return true;
  done_ = true;
  return store_.commit();
}

void Store::report_failure(std::string what) {
  ++failures_;
  last_failure_ = std::move(what);
  log_error("store: " + last_failure_);
}

void Store::set_notice(Notice::Kind kind, std::string text, std::string moved_to) {
  notice_.kind = kind;
  notice_.text = std::move(text);
  notice_.moved_to = std::move(moved_to);
  if (!notice_.text.empty()) log_warn("store: " + notice_.text);
}

const PrefEntry* PrefMap::find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void PrefMap::put(PrefEntry e) {
  // a file's rows are read in key order: each new key then goes at the end, found in one step
  if (!entries_.empty() && std::prev(entries_.end())->first < e.key) {
    std::string k = e.key;
    entries_.emplace_hint(entries_.end(), std::move(k), std::move(e));
    return;
  }
  auto it = entries_.find(e.key);
  if (it == entries_.end()) {
    std::string k = e.key;
    entries_.emplace(std::move(k), std::move(e));
  } else {
    it->second = std::move(e);
  }
}

void PrefMap::erase(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

std::vector<PrefEntry> PrefMap::all() const {
  std::vector<PrefEntry> out;
  out.reserve(entries_.size());
  for (const auto& [k, e] : entries_) out.push_back(e);
  return out;
}

namespace {
// Keeps nothing: every save "succeeds", and nothing outlives the process.
struct Nowhere : StoreBackend {
  void open(PrefMap&, std::vector<Store::Notice>&) override {}
  std::string not_saved_why() const override { return {}; }
  Reload reload_if_changed(PrefMap&, std::string&) override { return Reload::Same; }
  bool save(const std::vector<PrefChange>&, const PrefMap&, std::string&) override { return true; }
};
StoreBackend& nowhere() {
  static Nowhere n;
  return n;
}
}  // namespace

MemoryStore::MemoryStore() : CachedStore(nowhere()) {}

}  // namespace qz
