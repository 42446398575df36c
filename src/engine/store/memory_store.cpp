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

const PrefEntry* MemoryStore::find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string MemoryStore::get_str(std::string_view key) const {
  const PrefEntry* e = find(key);
  return e && e->type == PrefType::Text ? e->text : std::string();
}

int32_t MemoryStore::get_int(std::string_view key) const {
  const PrefEntry* e = find(key);
  return e && e->type == PrefType::Int ? e->i : 0;
}

float MemoryStore::get_float(std::string_view key) const {
  const PrefEntry* e = find(key);
  return e && e->type == PrefType::Float ? e->f : 0.0f;
}

void MemoryStore::put(PrefEntry e) {
  auto it = entries_.find(e.key);
  if (it == entries_.end()) {
    std::string k = e.key;
    entries_.emplace(std::move(k), std::move(e));
  } else {
    it->second = std::move(e);
  }
}

bool MemoryStore::set_str(std::string_view key, std::string_view v) {
  put(PrefEntry{std::string(key), PrefType::Text, std::string(v)});
  return true;
}

bool MemoryStore::set_int(std::string_view key, int32_t v) {
  put(PrefEntry{std::string(key), PrefType::Int, {}, v});
  return true;
}

bool MemoryStore::set_float(std::string_view key, float v) {
  put(PrefEntry{std::string(key), PrefType::Float, {}, 0, v});
  return true;
}

bool MemoryStore::has(std::string_view key) const { return find(key) != nullptr; }

bool MemoryStore::del(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
  return true;
}

std::vector<PrefEntry> MemoryStore::all() const {
  std::vector<PrefEntry> out;
  out.reserve(entries_.size());
  for (const auto& [k, e] : entries_) out.push_back(e);
  return out;
}

// Nothing outlives the process here, so a batch only has to keep its nesting straight.
void MemoryStore::begin() { ++depth_; }
bool MemoryStore::commit() {
  if (depth_ > 0) --depth_;
  return true;
}

}  // namespace qz
