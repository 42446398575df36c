#include "engine/render/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qz {

namespace {

struct Item {
  char32_t cp;
  float size;
  uint32_t rgba;
  bool bold;
};

// One code point from UTF-8 at `i`; invalid or truncated sequences give U+FFFD for one byte.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<uint8_t>(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += size_t(len);
  return cp;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint32_t> parse_hex_colour(std::string_view v) {
  if (v.size() != 7 && v.size() != 9) return std::nullopt;
  if (v[0] != '#') return std::nullopt;
  uint32_t c = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    int d = hex_digit(v[i]);
    if (d < 0) return std::nullopt;
    c = (c << 4) | uint32_t(d);
  }
  if (v.size() == 7) c = (c << 8) | 0xFF;
  return c;
}

std::optional<float> parse_size(std::string_view v) {
  if (v.empty() || v.size() > 12) return std::nullopt;
  float value = 0, scale = 0;
  for (char c : v) {
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale > 0) {
        scale *= 0.1f;
        value += float(c - '0') * scale;
      } else {
        value = value * 10 + float(c - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  if (!(value > 0) || value > 1000) return std::nullopt;
  return value;
}

bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }

// Chinese closing punctuation never starts a line.
bool is_closing(char32_t c) {
  switch (c) {
    case U'，': case U'。': case U'！': case U'？': case U'、': case U'；': case U'：':
    case U'）': case U'」': case U'』': case U'】': case U'》': case U'〉': case U'”':
    case U'’': case U'．':
      return true;
    default:
      return false;
  }
}

// Opening punctuation never ends a line.
bool is_opening(char32_t c) {
  switch (c) {
    case U'（': case U'「': case U'『': case U'【': case U'《': case U'〈': case U'“': case U'‘':
      return true;
    default:
      return false;
  }
}

// Splits text into drawable items, applying rich tags. Line breaks stay as '\n' items.
std::vector<Item> parse(std::string_view s, float size, uint32_t base) {
  std::vector<Item> out;
  out.reserve(s.size());
  std::vector<uint32_t> colours{base};
  std::vector<float> sizes{size};
  int bold = 0;
  float base_alpha = static_cast<float>(rgba_a(base)) / 255.0f;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      size_t close = s.find('>', i + 1);
      size_t next_open = s.find('<', i + 1);
      if (close != std::string_view::npos && close - i <= 32 && (next_open > close)) {
        std::string_view tag = s.substr(i + 1, close - i - 1);
        bool known = true;
        if (tag == "b") {
          ++bold;
        } else if (tag == "/b") {
          bold = std::max(0, bold - 1);
        } else if (tag == "/color") {
          if (colours.size() > 1) colours.pop_back();
        } else if (tag == "/size") {
          if (sizes.size() > 1) sizes.pop_back();
        } else if (tag.substr(0, 6) == "color=") {
          auto c = parse_hex_colour(tag.substr(6));
          if (c) colours.push_back(rgba_fade(*c, base_alpha));
          known = c.has_value();
        } else if (tag.substr(0, 5) == "size=") {
          auto v = parse_size(tag.substr(5));
          if (v) sizes.push_back(*v);
          known = v.has_value();
        } else {
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    char32_t cp = next_code_point(s, i);
    if (cp == '\r' || (cp < 0x20 && cp != '\n' && cp != '\t')) continue;
    out.push_back(Item{cp, sizes.back(), colours.back(), bold > 0});
  }
  return out;
}

struct Line {
  size_t begin, end;  // items [begin, end), trailing blanks excluded
  float size_hint;    // size in effect, for an empty line
};

}  // namespace

TextLayoutResult layout_text(const Font& font, std::string_view utf8, float size, float box_w,
                             float box_h, bool wrap, HAlign halign, VAlign valign, uint32_t rgba,
                             float line_spacing) {
  TextLayoutResult result;
  if (!std::isfinite(size) || size <= 0 || utf8.empty()) return result;
  if (!std::isfinite(line_spacing)) line_spacing = 1.0f;
  line_spacing = std::clamp(line_spacing, 0.0f, 10.0f);
  if (!std::isfinite(box_w)) box_w = 0;
  if (!std::isfinite(box_h)) box_h = 0;
  bool wrapping = wrap && box_w > 0;

  std::vector<Item> items = parse(utf8, size, rgba);
  std::vector<float> adv(items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    adv[k] = items[k].cp == '\n' ? 0.0f : font.advance(items[k].cp, items[k].size);
  }
  auto kern = [&](size_t a, size_t b) {
    if (items[a].size != items[b].size) return 0.0f;
    return font.kerning(items[a].cp, items[b].cp, items[b].size);
  };
  auto can_break_before = [&](size_t k) {  // between items k-1 and k
    char32_t prev = items[k - 1].cp, next = items[k].cp;
    if (is_closing(next) || is_opening(prev)) return false;
    if (is_blank(prev)) return true;
    return is_cjk(prev) || is_cjk(next);
  };

  std::vector<Line> lines;
  auto push_line = [&](size_t b, size_t e, float hint) {
    while (e > b && is_blank(items[e - 1].cp)) --e;
    lines.push_back(Line{b, e, hint});
  };

  size_t para = 0;
  float hint = size;
  while (para <= items.size()) {
    size_t para_end = para;
    while (para_end < items.size() && items[para_end].cp != '\n') ++para_end;
    size_t line_start = para;
    float line_hint = para < para_end ? items[para].size : hint;
    if (wrapping) {
      size_t k = line_start;
      float x = 0;
      size_t last_break = line_start;
      while (k < para_end) {
        float a = adv[k] + (k > line_start ? kern(k - 1, k) : 0.0f);
        if (k > line_start && !is_blank(items[k].cp) && x + a > box_w + 1e-3f) {
          size_t b = last_break;
          if (b <= line_start) {
            // No break opportunity: break inside the word, but never put closing punctuation first.
            b = k;
            if (is_closing(items[k].cp) && k - 1 > line_start) b = k - 1;
          }
          push_line(line_start, b, line_hint);
          line_start = b;
          while (line_start < para_end && is_blank(items[line_start].cp)) ++line_start;
          line_hint = line_start < para_end ? items[line_start].size : line_hint;
          k = line_start;
          x = 0;
          last_break = line_start;
          continue;
        }
        x += a;
        if (k + 1 < para_end && can_break_before(k + 1)) last_break = k + 1;
        ++k;
      }
      push_line(line_start, para_end, line_hint);
    } else {
      push_line(para, para_end, line_hint);
    }
    if (para_end < items.size()) hint = items[para_end].size;
    para = para_end + 1;
  }

  // Place glyphs line by line.
  struct Placed {
    float width, ascent, height;
  };
  std::vector<Placed> metrics;
  metrics.reserve(lines.size());
  for (const Line& ln : lines) {
    float w = 0, asc = 0, lh = 0;
    for (size_t k = ln.begin; k < ln.end; ++k) {
      if (k > ln.begin) w += kern(k - 1, k);
      w += adv[k];
      asc = std::max(asc, font.ascent(items[k].size));
      lh = std::max(lh, font.line_height(items[k].size));
    }
    if (ln.begin == ln.end) {
      asc = font.ascent(ln.size_hint);
      lh = font.line_height(ln.size_hint);
    }
    metrics.push_back(Placed{w, asc, lh});
    result.width = std::max(result.width, w);
    result.height += lh * line_spacing;
  }
  result.lines = static_cast<int>(lines.size());

  float area_w = box_w > 0 ? box_w : result.width;
  float top = 0;
  if (box_h > 0 && valign == VAlign::Middle) top = (box_h - result.height) * 0.5f;
  if (box_h > 0 && valign == VAlign::Bottom) top = box_h - result.height;
  result.glyphs.reserve(items.size());
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& ln = lines[li];
    const Placed& m = metrics[li];
    float x = 0;
    if (halign == HAlign::Center) x = (area_w - m.width) * 0.5f;
    if (halign == HAlign::Right) x = area_w - m.width;
    float baseline = top + m.ascent;
    for (size_t k = ln.begin; k < ln.end; ++k) {
      if (k > ln.begin) x += kern(k - 1, k);
      const Item& it = items[k];
      if (!is_blank(it.cp)) result.glyphs.push_back(GlyphPlacement{it.cp, x, baseline, it.size, it.rgba, it.bold});
      x += adv[k];
    }
    top += m.height * line_spacing;
  }
  return result;
}

Vec2 measure_text(std::string_view utf8, float size, float max_w, float line_spacing) {
  TextLayoutResult r = layout_text(*default_font(), utf8, size, max_w, 0, max_w > 0, HAlign::Left,
                                   VAlign::Top, 0xFFFFFFFFu, line_spacing);
  return Vec2{r.width, r.height};
}

}  // namespace qz
