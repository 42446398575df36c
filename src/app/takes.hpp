#pragma once
// Takes: the state a take starts from (the whole store, the screen shown, which panels are
// open), saved under a name and brought back without a restart of the program.
//  [x] kept in the data folder (takes/NAME.json, written whole, then renamed over the old one)
//  [x] the page keeps each beside its store in localStorage (qiongzhou/take/NAME)
//  [x] names are checked (check_on_set_name), so a name is never a path
#include <optional>
#include <string>
#include <vector>

namespace qz {

class Host;

class TakeShelf {
 public:
  explicit TakeShelf(std::string data_dir) : dir_(std::move(data_dir)) {}
  // Captures the host's state as the take `name`; returns what went wrong.
  std::optional<std::string> save(Host& host, const std::string& name);
  // Brings the take back: the store's entries replaced, the scene built anew over them, the
  // screen and panels as they were (with `as_start`, the scene as a start over that store
  // shows it). Returns what went wrong (nothing is changed then).
  std::optional<std::string> restore(Host& host, const std::string& name, bool as_start = false);
  std::vector<std::string> names() const;
  bool has(const std::string& name) const;

 private:
  std::optional<std::string> write(const std::string& name, const std::string& text);
  std::optional<std::string> read(const std::string& name, std::string& text) const;
  std::string dir_;
};

// A take as text, and back (exposed for tests).
std::string capture_take(Host& host);
// `as_start`: only the store is the take's, and the scene starts over it as at a start (its
// opening panels and animations included), as the exhibition loop's tour expects.
std::optional<std::string> apply_take(Host& host, const std::string& text, bool as_start = false);

}  // namespace qz
