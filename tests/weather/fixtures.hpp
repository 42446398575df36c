/*
 * Loads canned weather replies as raw bytes and swaps one piece of them.
 */
#pragma once
// Reply fixtures shaped like the weather service's answers.
#include <fstream>
#include <sstream>
#include <string>

namespace qz::test {

// An unopenable file yields an empty string.
inline std::string weather_fixture(const std::string& name) {
  std::ifstream in(std::string(QZ_TEST_DIR) + "/weather/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Without a match, s comes back unchanged.
inline std::string replace_once(std::string s, const std::string& from, const std::string& to) {
  auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

}  // namespace qz::test
