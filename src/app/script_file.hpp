#pragma once
// Reading the script a face is given: a file or a device such as /dev/null (or "-", standard
// input), capped in size and line length, so a folder, a FIFO or an endless device is an error,
// never a hang.
#include <cstddef>
#include <optional>
#include <string>

namespace qz {

constexpr size_t kMaxScriptBytes = size_t{16} << 20;
constexpr size_t kMaxScriptLine = size_t{64} << 10;

// Fills `text`; returns what is wrong (the caller exits 2).
std::optional<std::string> read_script_file(const std::string& name, std::string& text);

struct Script;
// Reads and parses the script a face is given; returns the message to log (the caller exits 2).
std::optional<std::string> load_script_file(const std::string& name, Script& out);

}  // namespace qz
