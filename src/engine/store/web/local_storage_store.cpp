/*
 * Keeps a preference store as one JSON text in the page's storage. LocalStorageItem does the
 * reading and writing and tells the caller what went wrong, while LocalStorageStore owns it, hands
 * it to CachedStore as the backend and defines the text format both ways. The item remembers the
 * last text it read or wrote, and a reload compares against that to see whether anything changed.
 * Calls from the page's storage listener arrive at a free function, which passes them to the one
 * store currently registered as following.
 */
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

// The stamp is in local time and only as fine as a second, so a name already taken gets a counter:
// "p.broken-20250102-030405", then the same with "-2", then "-3". An earlier damaged copy is
// therefore not replaced by a later one.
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

// The item under a LocalStorageStore: it reads and writes the whole store as one item.
class LocalStorageItem : public StoreBackend {
 public:
  explicit LocalStorageItem(std::string item) : item_(std::move(item)) {}
  void open(PrefMap& into, std::vector<Store::Notice>& notices) override;
  std::string not_saved_why() const override { return persistent_ ? std::string() : not_saved_why_; }
  Reload reload_if_changed(PrefMap& into, std::string& why) override;
  bool save(const std::vector<PrefChange>& changes, const PrefMap& all, std::string& why) override;
  bool saves_all() const override { return true; }
  const std::string& item() const { return item_; }

 private:
  std::string item_;
  // False until open() has found usable storage, and false again when unreadable text could not be
  // copied aside. not_saved_why() gives its reason only while this is false.
  bool persistent_ = false;
  std::string seen_;  // the item's text as this tab last read or wrote it
  std::string not_saved_why_ = "no local storage";
};

void LocalStorageItem::open(PrefMap& into, std::vector<Store::Notice>& notices) {
  using Notice = Store::Notice;
  auto set_notice = [&](Notice::Kind kind, std::string text, std::string moved_to = {}) {
    notices.push_back({kind, std::move(text), std::move(moved_to)});
  };
  // the node runner's file, told as the native store tells of its own
  std::string problem = page::storage_problem();
  // Cuts out a tab-separated field, where the leading word is number 0 and is not fetched this
  // way: of "moved\ta\tb\tc", field(1) is "a" and field(3) is "c". The last field has no tab after
  // it, so the count becomes huge and substr stops at the end of the text.
  auto field = [&](size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i) at = problem.find('\t', at) + 1;
    if (at == 0 || at > problem.size()) return std::string();
    return problem.substr(at, problem.find('\t', at) - at);
  };
  // Returns before persistent_ is set, so the item is not read and the store stays memory-only
  // with this reason.
  if (problem.rfind("unusable\t", 0) == 0) {
    set_notice(Notice::Kind::NotSaved, "the store file " + field(1) + " could not be opened (" + field(2) +
                                           "); settings are kept for this run only");
    not_saved_why_ = "the store file cannot be opened";
    return;
  }
  // Does not return: the damaged file is already out of the way, so the fresh one is opened below
  // as usual.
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
  // seen_ stays empty here, which is also how reload_if_changed() reads a missing item, so the
  // next check answers Same until somebody writes.
  if (!text) return;  // a first start
  std::string why;
  // parse() puts rows into its map as it goes and may fail half way, so it fills a local map and
  // `into` is replaced only by a complete result.
  PrefMap loaded;
  if (LocalStorageStore::parse(*text, loaded, why)) {
    into = std::move(loaded);
    seen_ = std::move(*text);
    return;
  }
  std::string aside = broken_name(item_);
  // The copy must be written before the original is removed. If the write fails, the unreadable
  // text is still in its place.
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

// What the item holds now, when another tab saved since this one last read or wrote it.
StoreBackend::Reload LocalStorageItem::reload_if_changed(PrefMap& into, std::string& why) {
  std::optional<std::string> text = page::storage_get(item_);
  // A missing item and an empty one compare alike, both as "".
  if (text.value_or("") == seen_) return Reload::Same;
  // Recorded before parsing, so text that was damaged but copied aside is not handled again: the
  // next call finds it equal to seen_ and answers Same.
  seen_ = text.value_or("");
  if (!text) return Reload::Changed;  // cleared: an empty store
  std::string bad;
  if (LocalStorageStore::parse(*text, into, bad)) return Reload::Changed;
  // damaged under our feet: kept aside as at the start, never written over
  std::string aside = broken_name(item_);
  if (!page::storage_set(aside, *text)) {
    seen_.clear();  // still unread: tried again at the next save
    why = "the stored preferences could not be read nor kept aside";
    return Reload::Failed;
  }
  log_warn("store: the stored preferences (" + item_ + ") could not be read (" + bad + "); kept as " + aside);
  // Drops the rows parse() had put in before it met the bad one.
  into = PrefMap();
  return Reload::Changed;
}

// The list of changes is ignored because the item can only be replaced whole, as saves_all()
// announces. seen_ moves on only after a successful write, so this tab's own save is not mistaken
// for another tab's.
bool LocalStorageItem::save(const std::vector<PrefChange>&, const PrefMap& all, std::string& why) {
  std::string text = LocalStorageStore::serialise(all);
  if (page::storage_set(item_, text)) {
    seen_ = std::move(text);
    return true;
  }
  std::string error = page::storage_error();
  why = error.empty() ? std::string("the browser's storage for this page is full") : error;
  return false;
}

LocalStorageStore::LocalStorageStore(std::string item)
    : LocalStorageStore(item, std::make_unique<LocalStorageItem>(item)) {}

// The base is initialised before item_, so it takes its reference while `backend` still owns the
// object. Moving the pointer afterwards does not move the object, and the reference stays good.
LocalStorageStore::LocalStorageStore(std::string, std::unique_ptr<LocalStorageItem> backend)
    : CachedStore(*backend), item_(std::move(backend)) {
  if (persistent()) follow_other_tabs();
}

std::string LocalStorageStore::serialise() const { return serialise(entries()); }


// Writes each entry as a row of key, type number and value, so an Int "volume" of 7 gives
// {"format":1,"prefs":[["volume",2,7]]}. parse() expects exactly this shape, and a change to it
// needs a new kFormat.
std::string LocalStorageStore::serialise(const PrefMap& entries) {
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
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character. The
  // default handler would throw on them and the save would not happen.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool LocalStorageStore::parse(const std::string& text, PrefMap& out, std::string& why) {
  // With exceptions turned off, bad JSON comes back as a discarded value, tested on the next line.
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
      // A Float row also accepts a whole number such as 1, since is_number() covers integers too.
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
// The store that the page's event is passed to. There is one slot, so a store that starts
// following later takes the place of the earlier one.
LocalStorageStore* following = nullptr;
}  // namespace

LocalStorageStore::~LocalStorageStore() {
  // Clears the slot only if it is still this store's, so destroying an older store does not cut
  // off a newer one.
  if (following == this) following = nullptr;
}

void LocalStorageStore::follow_other_tabs() {
  // Set before the listener is registered, so an event finds its target from the start.
  following = this;
  page::storage_follow(item_->item());
}

}  // namespace qz

// the page's storage listener calls this when another tab changed the item
extern "C" EMSCRIPTEN_KEEPALIVE void qz_storage_changed() {
  // The page may still call this after the store is gone; the empty slot then makes it do nothing.
  if (qz::following) qz::following->follow();
}
