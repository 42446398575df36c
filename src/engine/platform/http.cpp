/*
 * Small text helpers for URLs: comparing without case, recognising loopback hosts,
 * percent-encoding and masking a query value. They keep no state and do no network work.
 */
#include "engine/platform/http.hpp"

#include <cctype>

namespace qz {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_loopback_url(std::string_view url) {
  auto p = url.find("://");
  if (p == std::string_view::npos) return false;
  std::string_view rest = url.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host;
  if (!rest.empty() && rest[0] == '[') {
    host = rest.substr(0, rest.find(']') == std::string_view::npos ? rest.size() : rest.find(']') + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (ascii_iequals(host, "localhost") || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts
  if (host.substr(0, 4) != "127.") return false;
  int parts = 0, digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}
std::string url_encode_component(std::string_view utf8) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The worst case is three output characters for each input byte.
  out.reserve(utf8.size() * 3);
  for (unsigned char c : utf8) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(char(c));
    } else {
      // Works byte by byte, so "é" in UTF-8 (C3 A9) becomes "%C3%A9".
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string mask_query_param(std::string_view url, std::string_view param) {
  std::string out(url);
  auto q = out.find('?');
  if (q == std::string::npos || param.empty()) return out;
  // The fragment after '#' is left as it is.
  size_t end_query = out.find('#', q);
  if (end_query == std::string::npos) end_query = out.size();
  size_t pos = q + 1;
  while (pos < end_query) {
    size_t amp = out.find('&', pos);
    if (amp == std::string::npos || amp > end_query) amp = end_query;
    std::string_view pair(out.data() + pos, amp - pos);
    // The '=' must follow directly, so masking "key" leaves "keys=1" alone.
    if (pair.size() > param.size() && pair.substr(0, param.size()) == param &&
        pair[param.size()] == '=') {
      size_t value_at = pos + param.size() + 1;
      out.replace(value_at, amp - value_at, "***");
      // Replacing "abcdef" by "***" moves the query end back by 3; both positions must follow the
      // shorter or longer text.
      end_query = end_query - (amp - value_at) + 3;
      amp = value_at + 3;
    }
    pos = amp + 1;
  }
  return out;
}

}  // namespace qz
