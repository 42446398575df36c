#include <utility>

#include "engine/store/store.hpp"

namespace qz {

StoreBatch::StoreBatch(Store& store) : store_(store) { store_.begin(); }
StoreBatch::~StoreBatch() { store_.commit(); }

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

void MemoryStore::set_str(std::string_view key, std::string_view v) {
  put(PrefEntry{std::string(key), PrefType::Text, std::string(v)});
}

void MemoryStore::set_int(std::string_view key, int32_t v) {
  put(PrefEntry{std::string(key), PrefType::Int, {}, v});
}

void MemoryStore::set_float(std::string_view key, float v) {
  put(PrefEntry{std::string(key), PrefType::Float, {}, 0, v});
}

bool MemoryStore::has(std::string_view key) const { return find(key) != nullptr; }

void MemoryStore::del(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

std::vector<PrefEntry> MemoryStore::all() const {
  std::vector<PrefEntry> out;
  out.reserve(entries_.size());
  for (const auto& [k, e] : entries_) out.push_back(e);
  return out;
}

// Nothing outlives the process here, so a batch only has to keep its nesting straight.
void MemoryStore::begin() { ++depth_; }
void MemoryStore::commit() {
  if (depth_ > 0) --depth_;
}

}  // namespace qz
