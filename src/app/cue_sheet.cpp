/*
 * Reads a cue sheet from TOML into a CueSheet and looks cues up by name or key. load_cue_sheet
 * checks and reads the file, parse_cue_sheet walks the top-level settings, and helpers read the
 * facts, the exhibition loop and each cue, whose lines go through the script parser one at a time.
 * Errors come back as texts, and the first one ends the reading. Results are built in locals and
 * moved out at the end, so a sheet that fails leaves the caller's old one untouched.
 */
#include "app/cue_sheet.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/on_set.hpp"
#include "app/on_set_toml.hpp"
#include "engine/platform/device.hpp"

namespace qz {
namespace {


// Shared check for text settings: into is written only when the node is a string, and otherwise
// the error gives the place in the sheet and the setting's name.
std::optional<std::string> text_of(const toml::node& n, const std::string& origin, const std::string& name,
                                   std::string& into) {
  if (!n.is_string()) return toml_where(origin, n.source()) + ": " + name + " must be a text in double quotes";
  into = *n.value<std::string>();
  return std::nullopt;
}

std::optional<std::string> on_error_of(const toml::node& n, const std::string& origin, const std::string& name,
                                       OnError& into) {
  std::string v;
  if (auto e = text_of(n, origin, name, v)) return e;
  if (v == "continue")
    into = OnError::Continue;
  else if (v == "stop")
    into = OnError::Stop;
  else
    return toml_where(origin, n.source()) + ": " + name + " must be \"continue\" or \"stop\", not \"" + v + "\"";
  return std::nullopt;
}

// One script line of a cue, parsed as the headless runner would.
std::optional<std::string> add_line(const std::string& line, int at, const std::string& origin, Script& into) {
  Script one;
  if (auto e = parse_script(line, one)) {
    // "line 1: …" from the one-line parse: say where it is in the sheet instead
    std::string what = *e;
    if (what.rfind("line ", 0) == 0) what = what.substr(what.find(": ") + 2);
    return origin + ":" + std::to_string(at) + ": " + what;
  }
  for (Command& c : one.commands) {
    // The one-line parse numbers lines from its own start, so each command gets the line of the
    // sheet instead.
    c.line = at;
    into.commands.push_back(std::move(c));
  }
  return std::nullopt;
}

std::optional<std::string> read_cue(const std::string& name, const toml::node& node, const std::string& origin,
                                    Cue& cue, OnError sheet_default) {
  cue.name = name;
  // Set before the keys are read, so a cue's own on_error replaces it and a cue written as a bare
  // list keeps it.
  cue.on_error = sheet_default;
  if (auto e = check_on_set_name(name)) return toml_where(origin, node.source()) + ": cue \"" + name + "\": " + *e;
  // a cue may be written as just its lines
  if (auto* arr = node.as_array()) {
    for (auto& el : *arr) {
      std::string line;
      if (auto e = text_of(el, origin, "a line of cue \"" + name + "\"", line)) return e;
      if (auto e = add_line(line, static_cast<int>(el.source().begin.line), origin, cue.script)) return e;
    }
    return std::nullopt;
  }
  auto* t = node.as_table();
  if (!t) return toml_where(origin, node.source()) + ": cue \"" + name + "\" must be a table or a list of lines";
  bool have_lines = false;
  for (auto&& [k, v] : *t) {
    std::string key(k.str());
    std::string what = "cues." + name + "." + key;
    if (key == "lines") {
      auto* arr = v.as_array();
      if (!arr) return toml_where(origin, v.source()) + ": " + what + " must be a list of texts";
      for (auto& el : *arr) {
        std::string line;
        if (auto e = text_of(el, origin, "a line of cue \"" + name + "\"", line)) return e;
        if (auto e = add_line(line, static_cast<int>(el.source().begin.line), origin, cue.script)) return e;
      }
      have_lines = true;
    } else if (key == "script") {
      // a multi-line text: its lines count from the line after the opening quotes
      std::string text;
      if (auto e = text_of(v, origin, what, text)) return e;
      int at = static_cast<int>(v.source().begin.line);
      size_t start = 0;
      int n = 0;
      // The test lets start equal the size, so an empty text, or the empty piece after a final
      // newline, still passes through add_line once. The loop ends at the break when no newline is
      // left.
      while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (auto e = add_line(line, at + n + 1, origin, cue.script)) return e;
        ++n;
        if (end == std::string::npos) break;
        start = end + 1;
      }
      have_lines = true;
    } else if (key == "key") {
      if (auto e = text_of(v, origin, what, cue.key)) return e;
      // An empty text is refused here too; a cue without a key leaves the setting out.
      if (!bindable_key(cue.key))
        return toml_where(origin, v.source()) + ": " + what + ": \"" + cue.key +
               "\" is not a key a cue can be bound to (F1 to F12)";
    } else if (key == "on_error") {
      if (auto e = on_error_of(v, origin, what, cue.on_error)) return e;
    } else {
      return toml_where(origin, v.source()) + ": unknown setting " + what + " (lines, script, key, on_error)";
    }
  }
  // Asks only that lines or script was present: an empty list satisfies it.
  if (!have_lines) return toml_where(origin, node.source()) + ": cue \"" + name + "\" has no lines";
  return std::nullopt;
}

}  // namespace

// Gives the "file:line" prefix of the error texts, such as "show.toml:12".
std::string toml_where(const std::string& origin, const toml::source_region& src) {
  return origin + ":" + std::to_string(src.begin.line);
}

// Checks each fact with the scripted device's own rules before keeping it. out is replaced as a
// whole on success, not merged with what it held.
std::optional<std::string> read_facts_table(const toml::node& node, const std::string& origin, FactList& out) {
  auto* t = node.as_table();
  if (!t) return toml_where(origin, node.source()) + ": facts must be a table ([facts])";
  FactList facts;
  for (auto&& [k, v] : *t) {
    std::string key(k.str());
    // TOML keys with underscores, the device command's words with hyphens
    std::string fact = key == "battery_status" ? "battery-status" : key;
    if (fact != "battery" && fact != "battery-status" && fact != "network" && fact != "model" && fact != "id" &&
        fact != "os" && fact != "brightness")
      return toml_where(origin, v.source()) + ": unknown fact facts." + key +
             " (model, os, battery, battery_status, network, id, brightness)";
    std::string value;
    if (v.is_number()) {
      double d = *v.value<double>();
      // std::to_string writes six decimals, so battery = 80 is checked and stored as "80.000000",
      // while a quoted "80" stays as written.
      value = std::to_string(d);
    } else if (auto e = text_of(v, origin, "facts." + key, value)) {
      return e;
    }
    // An empty text from check means the value is accepted.
    std::string err = ScriptedDevice::check(fact, value);
    if (!err.empty()) return toml_where(origin, v.source()) + ": facts." + key + ": " + err;
    facts.emplace_back(fact, value);
  }
  out = std::move(facts);
  return std::nullopt;
}

std::optional<std::string> read_exhibition_table(const toml::node& node, const std::string& origin,
                                                 ExhibitionLoop& out) {
  auto* t = node.as_table();
  if (!t) return toml_where(origin, node.source()) + ": exhibition must be a table ([exhibition])";
  // Starts from the caller's values, so settings the table leaves out keep them.
  ExhibitionLoop ex = out;
  // The table's presence alone switches the loop on; enabled = false inside it switches it off
  // again.
  ex.enabled = true;
  for (auto&& [k, v] : *t) {
    std::string key(k.str());
    std::string what = "exhibition." + key;
    if (key == "enabled") {
      if (!v.is_boolean()) return toml_where(origin, v.source()) + ": " + what + " must be true or false";
      ex.enabled = *v.value<bool>();
    } else if (key == "script") {
      if (auto e = text_of(v, origin, what, ex.script)) return e;
      if (ex.script.empty()) return toml_where(origin, v.source()) + ": " + what + " must name a script file";
    } else if (key == "idle") {
      if (!v.is_number()) return toml_where(origin, v.source()) + ": " + what + " must be a number of seconds";
      double d = *v.value<double>();
      // Written as a negated range so that NaN, which TOML can express, fails as well. Both limits
      // are allowed.
      if (!(d >= 1 && d <= kMaxScriptSeconds))
        return toml_where(origin, v.source()) + ": " + what + " must lie within 1 and 86400 seconds";
      ex.idle_seconds = d;
    } else if (key == "take") {
      if (auto e = text_of(v, origin, what, ex.take)) return e;
      // An empty take is let through whatever the name check says of it.
      if (auto e = check_on_set_name(ex.take); e && !ex.take.empty())
        return toml_where(origin, v.source()) + ": " + what + ": " + *e;
    } else {
      return toml_where(origin, v.source()) + ": unknown setting " + what + " (enabled, script, idle, take)";
    }
  }
  out = std::move(ex);
  return std::nullopt;
}

// Tells whether a cue may use this key name. For F keys the digits are added up, "F12" giving 1 *
// 10 + 2 = 12, and must come to 1 to 12. The test on name[1] refuses a leading zero, so "F01"
// fails although its number is in range. Besides these, four named keys are accepted, with exact
// spelling and case.
bool bindable_key(const std::string& name) {
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      n = n * 10 + (name[i] - '0');
    }
    return n >= 1 && n <= 12 && name[1] != '0';
  }
  return name == "Pause" || name == "Insert" || name == "PrintScreen" || name == "ScrollLock";
}

// Names come from the keys of one TOML table, which cannot repeat, so the first match in a parsed
// sheet is the only one. The pointer is into cues and is good only while that vector is unchanged.
const Cue* CueSheet::find(const std::string& name) const {
  for (const Cue& c : cues)
    if (c.name == name) return &c;
  return nullptr;
}

// Cues without a key hold an empty one, so an empty key must match nothing; otherwise the
// duplicate check in parse_cue_sheet would refuse the second unbound cue.
const Cue* CueSheet::bound_to(const std::string& key) const {
  if (key.empty()) return nullptr;
  for (const Cue& c : cues)
    if (c.key == key) return &c;
  return nullptr;
}

std::optional<std::string> parse_cue_sheet(const std::string& text, const std::string& origin, CueSheet& out) {
  if (text.size() > kMaxCueSheetBytes)
    return origin + ": the cue sheet is larger than " + std::to_string(kMaxCueSheetBytes >> 10) + " KiB";
  toml::parse_result parsed = toml::parse(text, origin);
  if (!parsed) return toml_where(origin, parsed.error().source()) + ": " + std::string(parsed.error().description());
  toml::table doc = std::move(parsed).table();
  CueSheet s;
  s.origin = origin;
  // on_error is the default of every cue, wherever it stands in the file
  if (auto* n = doc.get("on_error"))
    if (auto e = on_error_of(*n, origin, "on_error", s.on_error)) return e;
  for (auto&& [k, node] : doc) {
    std::string key(k.str());
    std::optional<std::string> e;
    if (key == "prop") {
      e = text_of(node, origin, key, s.prop);
      if (!e && s.prop.size() > 64) e = toml_where(origin, node.source()) + ": prop must be at most 64 bytes";
    } else if (key == "key") {
      e = text_of(node, origin, key, s.key);
      // An empty key passes like one left out; only 1 to 7 bytes are refused.
      if (!e && !s.key.empty() && s.key.size() < 8)
        e = toml_where(origin, node.source()) + ": key must be at least 8 characters (or left out)";
    } else if (key == "on_error") {
      // read above
    } else if (key == "facts") {
      e = read_facts_table(node, origin, s.facts);
    } else if (key == "exhibition") {
      e = read_exhibition_table(node, origin, s.exhibition);
    } else if (key == "cues") {
      auto* t = node.as_table();
      if (!t) return toml_where(origin, node.source()) + ": cues must be a table ([cues.NAME])";
      for (auto&& [ck, cnode] : *t) {
        Cue cue;
        if (auto ce = read_cue(std::string(ck.str()), cnode, origin, cue, s.on_error)) return ce;
        // Looks among the cues read so far, before this one is added, so it cannot clash with
        // itself. If two cues ask for F5, the one read second is reported.
        if (const Cue* other = s.bound_to(cue.key))
          return toml_where(origin, cnode.source()) + ": cue \"" + cue.name + "\" takes the key " + cue.key +
                 " that cue \"" + other->name + "\" already has";
        s.cues.push_back(std::move(cue));
      }
    } else {
      e = toml_where(origin, node.source()) + ": unknown setting " + key +
          " (prop, key, on_error, facts, exhibition, cues)";
    }
    if (e) return e;
  }
  out = std::move(s);
  return std::nullopt;
}

std::optional<std::string> load_cue_sheet(const std::string& path, CueSheet& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + ": cannot read the cue sheet: " + std::strerror(errno);
  // Refuses folders, pipes and devices before opening: their stat size does not tell how much
  // there is to read, and opening a pipe could block.
  if (!S_ISREG(st.st_mode)) return path + ": is not a regular file";
  // Tested before the buffer is allocated, so a huge file costs no memory.
  if (st.st_size > static_cast<off_t>(kMaxCueSheetBytes))
    return path + ": the cue sheet is larger than " + std::to_string(kMaxCueSheetBytes >> 10) + " KiB";
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot read the cue sheet: " + std::strerror(errno);
  std::string text(static_cast<size_t>(st.st_size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cuts the buffer to the bytes really read, in case the file shrank after the stat; otherwise
  // zero bytes would trail the text.
  text.resize(static_cast<size_t>(in.gcount()));
  return parse_cue_sheet(text, path, out);
}

}  // namespace qz
