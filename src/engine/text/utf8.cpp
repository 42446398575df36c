/*
 * Walks byte strings as UTF-8 through one decoder, sequence_length, which gives the byte count of
 * the sequence at an offset, or 0 when it is malformed. The splitting, counting, prefix and
 * decoding loops step over a single byte on a 0, so they move forward on bad input and agree on
 * where units begin; utf8_valid stops there instead. typing_text works on the units of utf8_units
 * with tags kept whole. The views utf8_units returns point into the caller's buffer, which must
 * outlive them.
 */
#include "engine/text/utf8.hpp"

#include <cmath>

namespace qz {
namespace {

// Length of a well-formed sequence starting at s[i], 0 if malformed.
// Rejects overlong forms, surrogates and values past U+10FFFF.
size_t sequence_length(std::string_view s, size_t i, char32_t* out = nullptr) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    if (out) *out = c;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    // min is the smallest code point that needs this many bytes. C0 80 would spell 0, which is
    // below 0x80, so the check at the end refuses it as overlong.
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Tested before the following bytes are read. A sequence cut off by the end of the text, such as
  // a lone E2 82, counts as malformed.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = b(i + k);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte brings six more bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (out) *out = cp;
  return len;
}

bool is_tag_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '#'; }

// Length of a markup tag at s[i] ('<' then a name, up to the next '>'),
// 0 if this '<' is plain text.
size_t tag_length(std::string_view s, size_t i) {
  // The shortest tag takes three bytes, as in <b>, so a '<' with fewer than two bytes after it is
  // plain text.
  if (s[i] != '<' || i + 2 >= s.size() || !is_tag_start(s[i + 1])) return 0;
  for (size_t k = i + 1; k < s.size(); ++k) {
    const char c = s[k];
    if (c == '>') return k - i + 1;
    // Another '<' or a line break before the '>' makes the first '<' plain. In "<b <i>" the units
    // are '<', 'b', a blank and then the tag <i>.
    if (c == '<' || c == '\n') return 0;
  }
  return 0;
}

}  // namespace

std::vector<std::string_view> utf8_units(std::string_view s, bool rich_tags) {
  std::vector<std::string_view> units;
  size_t i = 0;
  while (i < s.size()) {
    size_t len = rich_tags ? tag_length(s, i) : 0;
    if (len == 0) len = sequence_length(s, i);
    if (len == 0) len = 1;
    units.push_back(s.substr(i, len));
    i += len;
  }
  return units;
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    const size_t len = sequence_length(s, i);
    i += len == 0 ? 1 : len;
  }
  return n;
}

std::string utf8_prefix(std::string_view s, size_t n_code_points) {
  size_t i = 0;
  for (size_t n = 0; n < n_code_points && i < s.size(); ++n) {
    const size_t len = sequence_length(s, i);
    i += len == 0 ? 1 : len;
  }
  return std::string(s.substr(0, i));
}

std::u32string utf8_decode(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room for the result.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const size_t len = sequence_length(s, i, &cp);
    if (len == 0) {
      out.push_back(U'\uFFFD');
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

std::string utf8_encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) {
    // Replaced before the length is chosen, so the replacement is written as an ordinary
    // three-byte sequence.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool utf8_valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string typing_text(std::string_view from, std::string_view to, float progress) {
  if (progress >= 1.0f) return std::string(to);
  const auto to_units = utf8_units(to, true);
  size_t k = 0;
  // NaN and negative progress show nothing typed yet.
  if (progress > 0.0f) {
    k = static_cast<size_t>(std::floor(static_cast<double>(progress) * to_units.size()));
    if (k > to_units.size()) k = to_units.size();
  }
  std::string out;
  out.reserve(from.size() + to.size());
  for (size_t i = 0; i < k; ++i) out.append(to_units[i]);
  const auto from_units = utf8_units(from, true);
  // The old text is skipped by units, not bytes. From "abcd" to "xy" at 0.5, k is 1 and the result
  // is "xbcd"; the tail beyond a shorter new text goes only when progress reaches 1.
  for (size_t i = k; i < from_units.size(); ++i) out.append(from_units[i]);
  return out;
}

}  // namespace qz
