/*
 * Builds the program's settings in layers: the values the caller passes in, then the TOML file,
 * then two environment variables for the weather service. All work happens on a copy that replaces
 * the caller's settings only at the end, so an error at any step leaves them untouched. Unknown
 * keys only cause a warning, while a wrong type or value stops the load with a message naming its
 * place. The final weather key and any password in the host address are registered with the logger
 * as secrets before the settings are handed over.
 */
#include "app/settings.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// toml++ in its no-exceptions form in every face: a parse answers a result to check, never throws
#include "app/on_set_toml.hpp"

#include "engine/core/log.hpp"
#include "engine/platform/http.hpp"

namespace qz {
namespace {

// An empty HOME counts as unset; the user database is asked next, and the current folder is the
// last resort.
std::string home_dir() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// XDG says relative values are to be ignored.
std::string xdg_dir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return v;
  return home_dir() + "/" + fallback;
}

std::string where(const std::string& path, const toml::source_region& src) {
  return path + ":" + std::to_string(src.begin.line);
}

// The user and password of an address (http://user:pw@host): as secret as the key.
std::string userinfo_of(const std::string& host) {
  size_t scheme = host.find("://");
  if (scheme == std::string::npos) return {};
  size_t start = scheme + 3, end = host.find_first_of("/?#", start);
  std::string authority = host.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  return at == std::string::npos ? std::string() : authority.substr(0, at);
}

std::string masked_host(std::string host) {
  std::string info = userinfo_of(host);
  if (!info.empty()) host.replace(host.find(info), info.size(), "***");
  return host;
}

void register_host_secrets(const std::string& host) {
  std::string info = userinfo_of(host);
  if (info.empty()) return;
  // the logger leaves short secrets alone; with its frame around it even "a:b" is long enough
  register_secret(info.size() >= 4 ? info : "://" + info + "@");
  // The password is also registered alone, as it may appear without the user name. The first colon
  // splits, so "me:a:b" gives "a:b".
  if (size_t colon = info.find(':'); colon != std::string::npos) register_secret(info.substr(colon + 1));
}

// Accepts a lower-case http or https scheme followed by at least one character, with no query,
// fragment or space; a path is allowed. `origin` opens the message: a file and line, or the
// variable's name.
std::optional<std::string> check_host(const std::string& host, const std::string& origin) {
  if (host.rfind("https://", 0) == 0 || host.rfind("http://", 0) == 0) {
    auto rest = host.substr(host.find("://") + 3);
    if (!rest.empty() && rest.find_first_of("?# ") == std::string::npos) return std::nullopt;
  }
  return origin + ": weather.host must be an address like https://host[:port], got \"" + masked_host(host) + "\"";
}

// Cultures whose date and number forms the terminal knows (compared as culture_is does).
bool known_culture(const std::string& c) {
  std::string n;
  // "zh_CN" becomes "zh-cn" for the comparison only; the setting keeps its spelling. The cast
  // matters because tolower is undefined for negative char values.
  for (char ch : c) n += ch == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return n == "zh-cn" || n == "en-us";
}

std::string strip_slash(std::string s) {
  while (s.size() > 8 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string default_config_path() { return xdg_dir("XDG_CONFIG_HOME", ".config") + "/qiongzhou/config.toml"; }

std::string default_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share") + "/qiongzhou"; }

std::optional<std::string> load_settings(const std::string& path, Settings& out) {
  // Starting from `out` makes its current values the defaults for whatever the file and
  // environment leave unset.
  Settings s = out;
  s.config_path = path;
  if (s.data_dir.empty()) s.data_dir = default_data_dir();

  struct stat st {};
  bool present = !path.empty() && ::stat(path.c_str(), &st) == 0;
  // Only a missing file is passed over; one that cannot be reached, for lack of permission say, is
  // an error. With an empty path stat never ran and errno means nothing, hence the last test.
  if (!present && errno != ENOENT && !path.empty()) {
    return path + ": cannot read the settings file: " + std::strerror(errno);
  }
  if (present) {
    if (S_ISDIR(st.st_mode)) return path + ": is a folder, not a settings file";
    // a FIFO would hold the start until something wrote to it (a device such as /dev/null reads)
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return path + ": is not a file (a FIFO or socket)";
    if (S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(kMaxSettingsBytes))
      return path + ": the settings file is larger than " + std::to_string(kMaxSettingsBytes >> 10) + " KiB";
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read the settings file: " + std::strerror(errno);
    // a device or pipe has no size to check first: read one byte past the cap at most
    std::string text(kMaxSettingsBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the zero-filled buffer to the bytes really read, so the parser gets no trailing NULs.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxSettingsBytes)
      return path + ": the settings file is larger than " + std::to_string(kMaxSettingsBytes >> 10) + " KiB";
    toml::parse_result parsed = toml::parse(text, path);
    if (!parsed) return where(path, parsed.error().source()) + ": " + std::string(parsed.error().description());
    toml::table doc = std::move(parsed).table();

    std::optional<std::string> error;
    auto text_value = [&](const toml::node& n, const std::string& name, std::string& into) {
      // Keeps the first error when several entries of one table are wrong.
      if (error) return;
      if (auto v = n.value<std::string>(); v && n.is_string()) {
        into = *v;
      } else {
        error = where(path, n.source()) + ": " + name + " must be a text in double quotes";
      }
    };
    // unknown settings are reported once, with their count and the first of them
    size_t unknown = 0;
    std::string first_unknown;
    auto note_unknown = [&](const toml::node& n, const std::string& name) {
      // toml++ walks tables in key order, so the first one noted need not be the first in the
      // file.
      if (unknown++ == 0) first_unknown = where(path, n.source()) + ": " + name;
    };
    for (auto&& [k, node] : doc) {
      std::string key(k.str());
      if (key == "culture") {
        text_value(node, key, s.culture);
        if (!error && !known_culture(s.culture))
          error = where(path, node.source()) + ": culture must be zh-CN or en-US, not \"" + s.culture + "\"";
      } else if (key == "font") {
        text_value(node, key, s.font);
      } else if (key == "cues") {
        text_value(node, key, s.cues_path);
      } else if (key == "facts") {
        if (!error) error = read_facts_table(node, path, s.facts);
      } else if (key == "osc") {
        auto* t = node.as_table();
        if (!t) return where(path, node.source()) + ": osc must be a table ([osc])";
        for (auto&& [ok, onode] : *t) {
          std::string name = "osc." + std::string(ok.str());
          if (ok.str() == "port") {
            auto v = onode.value<int64_t>();
            // is_integer is needed because value<int64_t> also converts values such as 9000.0 or
            // true. The range is checked in 64 bits, before the narrowing to int.
            if (!onode.is_integer() || !v || *v < 0 || *v > 65535) {
              if (!error) error = where(path, onode.source()) + ": osc.port must be a whole number from 0 to 65535";
            } else {
              s.osc_port = static_cast<int>(*v);
            }
          } else if (ok.str() == "host") {
            text_value(onode, name, s.osc_host);
            if (!error && s.osc_host.empty()) error = where(path, onode.source()) + ": osc.host must name an address";
          } else if (ok.str() == "relay") {
            text_value(onode, name, s.osc_relay);
          } else {
            note_unknown(onode, name);
          }
        }
      } else if (key == "exhibition") {
        if (!error) error = read_exhibition_table(node, path, s.exhibition);
      } else if (key == "weather") {
        auto* t = node.as_table();
        if (!t) {
          return where(path, node.source()) + ": weather must be a table ([weather])";
        }
        for (auto&& [wk, wnode] : *t) {
          std::string name = "weather." + std::string(wk.str());
          if (wk.str() == "host") {
            text_value(wnode, name, s.weather_host);
            if (!error) error = check_host(s.weather_host, where(path, wnode.source()));
          } else if (wk.str() == "key") {
            text_value(wnode, name, s.weather_key);
          } else {
            note_unknown(wnode, name);
          }
        }
      } else {
        note_unknown(node, key);
      }
      // Checked after each top-level key, so a faulty table is walked to its end but no later key
      // is read.
      if (error) return error;
    }
    // Reached only when the whole file was accepted, so a failed load logs no warnings about
    // unknown settings.
    if (unknown == 1)
      log_warn(first_unknown + ": unknown setting ignored");
    else if (unknown > 1)
      log_warn(path + ": " + std::to_string(unknown) + " unknown settings ignored (the first: " + first_unknown + ")");
  }

  // An empty variable counts as unset. The file's own host was already checked, so a bad one there
  // fails the load even when this variable would replace it.
  if (const char* h = std::getenv("QIONGZHOU_WEATHER_HOST"); h && *h) {
    s.weather_host = h;
    if (auto e = check_host(s.weather_host, "QIONGZHOU_WEATHER_HOST")) return e;
  }
  if (const char* k = std::getenv("QIONGZHOU_WEATHER_KEY"); k && *k) s.weather_key = k;
  // Done after both sources, so a host from either ends without a slash.
  s.weather_host = strip_slash(s.weather_host);
  register_secret(s.weather_key);
  // The key can also show up percent-encoded inside a request address, where the plain form would
  // not match.
  register_secret(url_encode_component(s.weather_key));
  register_host_secrets(s.weather_host);
  out = std::move(s);
  return std::nullopt;
}

}  // namespace qz
