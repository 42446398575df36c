/*
 * Keeps preferences in memory in front of a back end, so that reads come from the cache and writes
 * go to both. A write passes through change, which skips it if nothing would differ, then updates
 * the cache and either saves at once or adds the key to the open batch. The outermost commit saves
 * a batch in one go. Keys whose save failed stay in lost_, so a later reload does not replace
 * their values with the back end's.
 */
#include <cstring>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace qz {
namespace {

bool same_value(const PrefEntry& a, const PrefEntry& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case PrefType::Text: return a.text == b.text;
    case PrefType::Int: return a.i == b.i;
    // Compares bits, so a NaN equals the same NaN and is not saved again, while 0 and -0 count as
    // different.
    case PrefType::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
  }
  return false;
}

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

}  // namespace

// The back end is held by pointer and must outlive the store.
CachedStore::CachedStore(StoreBackend& backend) : backend_(&backend) {
  std::vector<Notice> notices;
  backend.open(cache_, notices);
  for (Notice& n : notices) set_notice(n.kind, std::move(n.text), std::move(n.moved_to));
}

std::string CachedStore::get_str(std::string_view key) const {
  const PrefEntry* e = cache_.find(key);
  // A key stored under another type reads like a missing one.
  return e && e->type == PrefType::Text ? e->text : std::string();
}

int32_t CachedStore::get_int(std::string_view key) const {
  const PrefEntry* e = cache_.find(key);
  return e && e->type == PrefType::Int ? e->i : 0;
}

float CachedStore::get_float(std::string_view key) const {
  const PrefEntry* e = cache_.find(key);
  return e && e->type == PrefType::Float ? e->f : 0.0f;
}

bool CachedStore::has(std::string_view key) const { return cache_.find(key) != nullptr; }
std::vector<PrefEntry> CachedStore::all() const { return cache_.all(); }

bool CachedStore::set_str(std::string_view key, std::string_view v) {
  return change(PrefEntry{std::string(key), PrefType::Text, std::string(v)}, false);
}
bool CachedStore::set_int(std::string_view key, int32_t v) {
  return change(PrefEntry{std::string(key), PrefType::Int, {}, v}, false);
}
bool CachedStore::set_float(std::string_view key, float v) {
  return change(PrefEntry{std::string(key), PrefType::Float, {}, 0, v}, false);
}
bool CachedStore::del(std::string_view key) {
  return change(PrefEntry{std::string(key), PrefType::Text, {}}, true);
}

// Takes in what another writer saved. The cache is replaced only when the back end reports a
// change; otherwise it stays untouched. Keys in `saving` are passed separately because commit has
// already emptied batch_.
StoreBackend::Reload CachedStore::catch_up(std::string& why, const std::vector<std::string>& saving) {
  PrefMap fresh;
  StoreBackend::Reload r = backend_->reload_if_changed(fresh, why);
  if (r != StoreBackend::Reload::Changed) return r;
  // what this store changed and has not saved stays as it holds it
  auto keep = [&](const std::string& key) {
    if (const PrefEntry* mine = cache_.find(key))
      fresh.put(*mine);
    else
      fresh.erase(key);
  };
  for (const std::string& key : batch_) keep(key);
  for (const std::string& key : lost_) keep(key);
  for (const std::string& key : saving) keep(key);
  cache_ = std::move(fresh);
  return r;
}

void CachedStore::reload() {
  std::string why;
  if (persistent()) catch_up(why);
}

bool CachedStore::change(PrefEntry e, bool deleted) {
  // only a key whose value the back end holds may be skipped, and only against what it holds now
  if (persistent() && !batch_failed_ && !batch_.count(e.key) && !lost_.count(e.key)) {
    std::string why;
    StoreBackend::Reload r = catch_up(why);
    if (r == StoreBackend::Reload::Same || r == StoreBackend::Reload::Changed) {
      // Looked up after catching up: if the cache held 3 and another writer has since saved 5,
      // setting 3 is a real change and must be written.
      const PrefEntry* now = cache_.find(e.key);
      if (deleted ? now == nullptr : now && same_value(*now, e)) return true;
    }
  }
  std::string key = e.key;
  // The cache takes the new value before any save is tried, so reads see it even if the save
  // fails.
  std::string what = deleted ? "the deletion of " + quoted(key) : quoted(key);
  if (deleted)
    cache_.erase(key);
  else
    cache_.put(std::move(e));
  if (!persistent()) {
    lost_.insert(key);
    return refuse(what, backend_->not_saved_why());
  }
  if (depth_ > 0) {
    batch_.insert(std::move(key));
    // True here means the change is held in the batch; whether it was saved is known at commit.
    return !batch_failed_;
  }
  return save({key}, what);
}

bool CachedStore::save(const std::vector<std::string>& keys, const std::string& what) {
  std::string why;
  // a back end that writes everything must first hold everything another writer saved
  if (backend_->saves_all() && catch_up(why, keys) == StoreBackend::Reload::Failed) {
    lost_.insert(keys.begin(), keys.end());
    return refuse(what, why);
  }
  std::vector<PrefChange> changes;
  changes.reserve(keys.size());
  // Must follow catch_up, which may replace the cache these lookups go to. A deleted key is found
  // as null.
  for (const std::string& key : keys) changes.push_back({key, cache_.find(key)});
  if (!backend_->save(changes, cache_, why)) {
    lost_.insert(keys.begin(), keys.end());
    return refuse(what, why);
  }
  // Writing the whole cache also wrote the values that failed earlier, so none is outstanding.
  // Otherwise just the keys saved now are settled.
  if (backend_->saves_all())
    lost_.clear();
  else
    for (const std::string& key : keys) lost_.erase(key);
  return true;
}

// One failed save is told once: a batch tells its first failure and no more.
bool CachedStore::refuse(const std::string& what, const std::string& why) {
  if (depth_ > 0) {
    if (batch_failed_) return false;
    batch_failed_ = true;  // a batch with a lost write must not be saved in part
  }
  report_failure("could not save " + what + ": " + why +
                 (backend_->saves_all() ? " (the value is kept for this run)"
                                        : " (the value is kept for this run only)"));
  return false;
}

void CachedStore::begin() {
  // Nested batches join the outermost one, so its state is reset here once.
  if (depth_++ > 0) return;
  batch_failed_ = false;
  batch_.clear();
  std::string why;
  // depth_ is already 1, so a refusal marks the batch as failed and the writes in it return false.
  if (persistent() && !backend_->begin_batch(why)) refuse("a batch of changes", why);
}

bool CachedStore::commit() {
  if (depth_ == 0) {
    log_warn("store: commit without begin ignored");
    return true;
  }
  if (--depth_ > 0) return !batch_failed_;
  std::vector<std::string> keys(batch_.begin(), batch_.end());
  batch_.clear();  // `keys` carries them through the save
  // Cleared before saving, with depth_ back at 0, so a failure in the save below is reported
  // directly.
  bool failed = std::exchange(batch_failed_, false);
  if (!persistent()) return !failed;  // every write in it was refused and told already
  std::string why;
  if (failed) {
    // The values stay in the cache but are marked unsaved, and the back end is told to end the
    // batch without keeping it.
    lost_.insert(keys.begin(), keys.end());
    backend_->end_batch(false, why);
    return false;
  }
  if (!keys.empty() && !save(keys, "a batch of changes")) {
    backend_->end_batch(false, why);
    return false;
  }
  if (!backend_->end_batch(true, why)) {
    // save took these keys out of lost_, but the batch did not go through, so they go back in.
    lost_.insert(keys.begin(), keys.end());
    return refuse("a batch of changes", why);
  }
  return true;
}

void CachedStore::finish_batch() {
  if (depth_ == 0) return;
  log_warn("store: closing with an open batch; saving it");
  // However deeply batches are nested, a single commit now closes them all.
  depth_ = 1;
  commit();
}

}  // namespace qz
