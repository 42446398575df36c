/*
 * Implements the parts of the store that don't depend on where entries are kept: the batch guard,
 * failure and notice recording, the sorted entry map, and a store that lives in memory only. The
 * map keeps entries in a deque and a separate pointer array sorted by key; lookups, inserts and
 * prefix walks all start from a binary search on that array.
 */
#include <algorithm>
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
  // Set before the store's commit runs, so even a failed commit is not repeated by the destructor
  // and the one begin() stays paired with one commit.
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

PrefMap& PrefMap::operator=(const PrefMap& o) {
  if (this == &o) return *this;
  places_.clear();
  free_.clear();
  order_.clear();
  order_.reserve(o.order_.size());
  // Entries are copied and new pointers taken, since the pointers in `o` lead into its own deque.
  for (const PrefEntry* e : o.order_) order_.push_back(&places_.emplace_back(*e));
  return *this;
}

std::vector<PrefEntry*>::const_iterator PrefMap::lower_bound(std::string_view key) const {
  return std::lower_bound(order_.begin(), order_.end(), key, [](const PrefEntry* e, std::string_view k) {
    return std::string_view(e->key) < k;
  });
}

const PrefEntry* PrefMap::find(std::string_view key) const {
  auto it = lower_bound(key);
  return it != order_.end() && (*it)->key == key ? *it : nullptr;
}

void PrefMap::put(PrefEntry e) {
  // a file's rows are read in key order: each new key then goes at the end
  auto at = order_.end();
  // With keys a and c held, putting b fails this shortcut, lower_bound gives index 1, and the
  // order becomes a, b, c.
  if (!order_.empty() && !(order_.back()->key < e.key)) {
    auto it = lower_bound(e.key);
    if (it != order_.end() && (*it)->key == e.key) {
      **it = std::move(e);
      return;
    }
    at = order_.begin() + (it - order_.cbegin());
  }
  PrefEntry* place;
  if (free_.empty()) {
    // Growing a deque at its end leaves existing elements where they are, so the pointers in
    // order_ stay valid.
    place = &places_.emplace_back(std::move(e));
  } else {
    place = free_.back();
    free_.pop_back();
    *place = std::move(e);
  }
  order_.insert(at, place);
}

void PrefMap::erase(std::string_view key) {
  auto it = lower_bound(key);
  if (it == order_.end() || (*it)->key != key) return;
  PrefEntry* place = *it;
  *place = PrefEntry{};  // its strings let go now
  free_.push_back(place);
  order_.erase(order_.begin() + (it - order_.cbegin()));
}

std::vector<PrefEntry> PrefMap::all() const {
  std::vector<PrefEntry> out;
  out.reserve(order_.size());
  for (const PrefEntry* e : order_) out.push_back(*e);
  return out;
}

void PrefMap::each_with_prefix(std::string_view prefix,
                               const std::function<void(const PrefEntry&)>& fn) const {
  // Keys sharing a prefix are contiguous, so the walk stops at the first mismatch. `fn` must not
  // add or erase keys here, as that invalidates the iterator.
  for (auto it = lower_bound(prefix); it != order_.end() && std::string_view((*it)->key).starts_with(prefix);
       ++it)
    fn(**it);
}

void Store::each_with_prefix(std::string_view prefix, const std::function<void(const PrefEntry&)>& fn) const {
  for (const PrefEntry& e : all())
    if (std::string_view(e.key).starts_with(prefix)) fn(e);
}

namespace {
// Keeps nothing: every save "succeeds", and nothing outlives the process.
struct Nowhere : StoreBackend {
  void open(PrefMap&, std::vector<Store::Notice>&) override {}
  // An empty reason makes CachedStore::persistent() true.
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
