#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Splits text into code points. A malformed byte is a unit of its own, so
// nothing is ever lost or merged. With rich_tags, a markup tag such as
// <color=#ff0000> or </b> counts as a single unit.
std::vector<std::string_view> utf8_units(std::string_view s, bool rich_tags);

size_t utf8_length(std::string_view s);
std::string utf8_prefix(std::string_view s, size_t n_code_points);

// Malformed input decodes to U+FFFD, one per bad byte; unencodable code
// points (surrogates, beyond U+10FFFF) encode as U+FFFD.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
bool utf8_valid(std::string_view s);

// The typing reveal: the first k units of `to`, then what remains of `from`
// past its first k units, with k = floor(progress * units(to)). Rich tags
// are revealed whole.
std::string typing_text(std::string_view from, std::string_view to, float progress);

}  // namespace qz
