/*
 * Turns UTF-8 text with inline tags into glyphs placed in a box. The text is parsed into items and
 * measured once at the asked size, cut into lines, then placed with one scale applied to every
 * position and size. Plain layout makes one pass at scale 1; fitted layout repeats the line
 * breaking at smaller scales, then shortens with "…" what still does not fit. The label and value
 * table runs the fitted layout once per cell. Lines are index ranges into the prepared items, so
 * the two must stay together. A box side of zero or less sets no limit on that side.
 */
#include "engine/render/text_layout.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace qz {

// The counter is atomic, so calls from several threads get different numbers; the first one handed
// out is 1.
uint64_t TextLayoutResult::next_serial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

namespace {

// One character with the style in force where it stood, so later steps need no knowledge of tags.
// Its size is the asked one, before any fitting scale.
struct Item {
  char32_t cp;
  float size;
  uint32_t rgba;
  bool bold;
};

// One code point from UTF-8 at `i`; invalid or truncated sequences give U+FFFD for one byte.
char32_t next_code_point(std::string_view s, size_t& i) {
  // The caller must make sure that i is below s.size(); each path out moves i forward by at least
  // one byte, which is what ends the loop in parse().
  auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte gives the length; 0 marks a stray continuation byte or a lead above 0xF7.
  int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The shift keeps just the payload bits of the lead byte. E4 B8 AD has length 3: 0x4, then
  // 0x138, then 0x4E2D.
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<uint8_t>(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest value allowed for each length, indexed by len, which rejects overlong forms: C0 80
  // decodes to 0, below 0x80, and so becomes U+FFFD, as does the 80 read after it.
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
  // Either "#" with six digits or "#" with eight, the last two being alpha.
  if (v.size() != 7 && v.size() != 9) return std::nullopt;
  if (v[0] != '#') return std::nullopt;
  uint32_t c = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    int d = hex_digit(v[i]);
    if (d < 0) return std::nullopt;
    c = (c << 4) | uint32_t(d);
  }
  // Alpha sits in the low byte and is opaque when not given: "#FF8000" becomes 0xFF8000FF.
  if (v.size() == 7) c = (c << 8) | 0xFF;
  return c;
}

std::optional<float> parse_size(std::string_view v) {
  if (v.empty() || v.size() > 12) return std::nullopt;
  // scale stays 0 until the point is met, then holds the weight of the last decimal read. "1.5"
  // gives 1, then 1 + 5 × 0.1. A second point falls through to the rejection below.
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
  // Refuses zero, which also covers a lone ".", so a size taken from a tag is above 0 and at most
  // 1000.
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
  // Stacks for nested tags. The bottom entry is the caller's style and is never popped, so surplus
  // closing tags do nothing and back() is valid throughout.
  std::vector<uint32_t> colours{base};
  std::vector<float> sizes{size};
  int bold = 0;
  // Colours from tags are faded by the base colour's alpha, so text drawn half transparent keeps
  // its tagged words in step.
  float base_alpha = static_cast<float>(rgba_a(base)) / 255.0f;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      size_t close = s.find('>', i + 1);
      size_t next_open = s.find('<', i + 1);
      // A tag must close within 32 characters of its "<" and before another "<" opens. When no
      // other "<" follows, next_open is npos, the largest value, and the test holds.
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
        // An unknown tag or a bad value, such as "<color=red>", is not swallowed: the "<" is read
        // below as an ordinary character and the rest follows as text.
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    char32_t cp = next_code_point(s, i);
    // Dropping '\r' makes "\r\n" count as one line break. Tabs stay, as blanks.
    if (cp == '\r' || (cp < 0x20 && cp != '\n' && cp != '\t')) continue;
    out.push_back(Item{cp, sizes.back(), colours.back(), bold > 0});
  }
  return out;
}

struct Line {
  size_t begin, end;  // items [begin, end), trailing blanks excluded
  float size_hint;    // size in effect, for an empty line
  bool ellipsis = false;  // "…" drawn after the items: the text goes on beyond the box
};

constexpr char32_t kEllipsis = U'\u2026';

// The text broken into items with their advances and kerning at the asked size (scale 1);
// fitting scales all of it, since every metric is linear in the size.
struct Prepared {
  std::vector<Item> items;
  std::vector<float> adv;   // advance of each item
  std::vector<float> kern;  // kerning between item k-1 and k (0 for k = 0)
};

// Measures each item once. A line break has no advance, and the arrays run parallel to items, so
// one index serves all three.
Prepared prepare(const Font& font, std::string_view utf8, float size, uint32_t rgba) {
  Prepared p;
  p.items = parse(utf8, size, rgba);
  const std::vector<Item>& items = p.items;
  p.adv.resize(items.size());
  p.kern.assign(items.size(), 0.0f);
  for (size_t k = 0; k < items.size(); ++k) {
    p.adv[k] = items[k].cp == '\n' ? 0.0f : font.advance(items[k].cp, items[k].size);
    // Kerning is asked for at a single size, so a pair whose sizes differ gets none.
    if (k > 0 && items[k - 1].size == items[k].size)
      p.kern[k] = font.kerning(items[k - 1].cp, items[k].cp, items[k].size);
  }
  return p;
}

// Lines of the text; wrap_w <= 0 breaks only at line breaks.
std::vector<Line> break_lines(const Prepared& p, float size, float wrap_w) {
  const std::vector<Item>& items = p.items;
  // The punctuation rules come first and win even over a blank. After them a break may follow a
  // blank or touch a CJK character on either side. There is no break before a blank, so blanks
  // stay at the end of the line they close.
  auto can_break_before = [&](size_t k) {  // between items k-1 and k
    char32_t prev = items[k - 1].cp, next = items[k].cp;
    if (is_closing(next) || is_opening(prev)) return false;
    if (is_blank(prev)) return true;
    return is_cjk(prev) || is_cjk(next);
  };
  std::vector<Line> lines;
  // Trailing blanks are cut here, so they count neither in the width nor in right or centred
  // alignment.
  auto push_line = [&](size_t b, size_t e, float hint) {
    while (e > b && is_blank(items[e - 1].cp)) --e;
    lines.push_back(Line{b, e, hint});
  };
  bool wrapping = wrap_w > 0;
  size_t para = 0;
  float hint = size;
  // The bound is inclusive so that text ending in a line break yields a last empty line: "a\n"
  // gives two lines, "a" gives one.
  while (para <= items.size()) {
    size_t para_end = para;
    while (para_end < items.size() && items[para_end].cp != '\n') ++para_end;
    size_t line_start = para;
    // An empty line takes the size of the line break before it, so a blank line inside large text
    // is as tall as that text.
    float line_hint = para < para_end ? items[para].size : hint;
    if (wrapping) {
      size_t k = line_start;
      float x = 0;
      size_t last_break = line_start;
      while (k < para_end) {
        // The first item of a line has no neighbour to kern with, so its kerning is left out here,
        // in measure_line() and in place().
        float a = p.adv[k] + (k > line_start ? p.kern[k] : 0.0f);
        // The first item is accepted however wide it is, which guarantees progress in a very
        // narrow box. Blanks may run past the edge, since push_line() trims them. Four CJK
        // characters of 10 in a width of 35: the fourth would reach 40, so the line ends after
        // three.
        if (k > line_start && !is_blank(items[k].cp) && x + a > wrap_w + 1e-3f) {
          size_t b = last_break;
          if (b <= line_start) {
            // No break opportunity: break inside the word, but never put closing punctuation first.
            b = k;
            // Moves the character before the punctuation down with it, unless that would leave the
            // line empty.
            if (is_closing(items[k].cp) && k - 1 > line_start) b = k - 1;
          }
          push_line(line_start, b, line_hint);
          line_start = b;
          while (line_start < para_end && is_blank(items[line_start].cp)) ++line_start;
          line_hint = line_start < para_end ? items[line_start].size : line_hint;
          // Items between the break and the overflow are measured again as part of the new line,
          // where the first one loses its kerning.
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
  return lines;
}

struct LineMetrics {
  float width, ascent, height, em;  // em: the largest size on the line (its ink height)
};

// The "…" takes the size of the last item left on the line. Cutting the line can therefore change
// it.
float ellipsis_size(const Prepared& p, const Line& ln) {
  return ln.end > ln.begin ? p.items[ln.end - 1].size : ln.size_hint;
}

// Measures at the asked size, without the fitting scale. An empty line gets its height from
// size_hint, and a "…" adds to the width only.
LineMetrics measure_line(const Font& font, const Prepared& p, const Line& ln) {
  float w = 0, asc = 0, lh = 0, em = 0;
  for (size_t k = ln.begin; k < ln.end; ++k) {
    if (k > ln.begin) w += p.kern[k];
    w += p.adv[k];
    float sz = p.items[k].size;
    asc = std::max(asc, font.ascent(sz));
    lh = std::max(lh, font.line_height(sz));
    em = std::max(em, sz);
  }
  if (ln.begin == ln.end) {
    asc = font.ascent(ln.size_hint);
    lh = font.line_height(ln.size_hint);
    em = ln.size_hint;
  }
  if (ln.ellipsis) w += font.advance(kEllipsis, ellipsis_size(p, ln));
  return LineMetrics{w, asc, lh, em};
}

// Height the lines' ink needs: every line's advance but the last, which needs its em only.
float ink_height(const std::vector<LineMetrics>& m, float spacing) {
  float h = 0;
  // Written as i + 1 < size because size() - 1 would wrap round when there are no lines. Two lines
  // of height 30 and em 20 at spacing 1 need 30 + 20 = 50, not 60.
  for (size_t i = 0; i + 1 < m.size(); ++i) h += m[i].height * spacing;
  if (!m.empty()) h += m.back().em;
  return h;
}

// Shortens the line until it and its "…" fit in `limit`.
void ellipsize(const Font& font, const Prepared& p, Line& ln, float limit) {
  float ell = font.advance(kEllipsis, ellipsis_size(p, ln));
  float w = 0;
  size_t keep = ln.begin;
  for (size_t k = ln.begin; k < ln.end; ++k) {
    float a = p.adv[k] + (k > ln.begin ? p.kern[k] : 0.0f);
    // Room for the "…" is reserved at each step. With advances of 10, a "…" of 10 and a limit of
    // 35, two items stay, since a third would need 40. If not even one fits, the line becomes a
    // lone "…".
    if (w + a + ell > limit + 1e-3f) break;
    w += a;
    keep = k + 1;
  }
  while (keep > ln.begin && is_blank(p.items[keep - 1].cp)) --keep;
  ln.end = keep;
  ln.ellipsis = true;
}

// The one place where scale is applied: metrics, kerning, advances and glyph sizes are all
// multiplied here, so the caller passes lines measured at the asked size together with the
// unscaled box.
TextLayoutResult place(const Font& font, const Prepared& p, const std::vector<Line>& lines,
                       float scale, float box_w, float box_h, HAlign halign, VAlign valign,
                       float line_spacing, uint32_t rgba) {
  TextLayoutResult result;
  std::vector<LineMetrics> metrics;
  metrics.reserve(lines.size());
  for (const Line& ln : lines) {
    LineMetrics m = measure_line(font, p, ln);
    m.width *= scale;
    m.ascent *= scale;
    m.height *= scale;
    m.em *= scale;
    metrics.push_back(m);
    result.width = std::max(result.width, m.width);
    result.height += m.height * line_spacing;
    result.truncated |= ln.ellipsis;
  }
  result.lines = static_cast<int>(lines.size());
  result.scale = scale;

  // Without a box width, lines are aligned against the widest of them.
  float area_w = box_w > 0 ? box_w : result.width;
  float top = 0;
  // top goes negative when the text is taller than the box: height 120 in a box of 100 starts at
  // -10 and overhangs both edges equally.
  if (box_h > 0 && valign == VAlign::Middle) top = (box_h - result.height) * 0.5f;
  if (box_h > 0 && valign == VAlign::Bottom) top = box_h - result.height;
  result.glyphs.reserve(p.items.size());
  const bool outlines = font.has_outlines();
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& ln = lines[li];
    const LineMetrics& m = metrics[li];
    float x = 0;
    if (halign == HAlign::Center) x = (area_w - m.width) * 0.5f;
    if (halign == HAlign::Right) x = area_w - m.width;
    float baseline = top + m.ascent;
    for (size_t k = ln.begin; k < ln.end; ++k) {
      if (k > ln.begin) x += p.kern[k] * scale;
      const Item& it = p.items[k];
      // a code point no face has is left out (it has no advance either): never a box
      if (!is_blank(it.cp) && (!outlines || font.has_glyph(it.cp)))
        result.glyphs.push_back(GlyphPlacement{it.cp, x, baseline, it.size * scale, it.rgba, it.bold});
      x += p.adv[k] * scale;
    }
    if (ln.ellipsis) {
      // The "…" continues the style of the last item kept; on a line cut to nothing it takes the
      // base colour and is not bold.
      const Item* last = ln.end > ln.begin ? &p.items[ln.end - 1] : nullptr;
      result.glyphs.push_back(GlyphPlacement{kEllipsis, x, baseline, ellipsis_size(p, ln) * scale,
                                             last ? last->rgba : rgba, last && last->bold});
    }
    top += m.height * line_spacing;
  }
  return result;
}

// Repairs the numbers in place. Just a bad size makes layout impossible; a box side that is not
// finite becomes 0, which means no limit. Spacing is tested before the clamp because a NaN would
// pass through it.
bool sane(float& size, float& box_w, float& box_h, float& line_spacing) {
  if (!std::isfinite(size) || size <= 0) return false;
  if (!std::isfinite(line_spacing)) line_spacing = 1.0f;
  line_spacing = std::clamp(line_spacing, 0.0f, 10.0f);
  if (!std::isfinite(box_w)) box_w = 0;
  if (!std::isfinite(box_h)) box_h = 0;
  return true;
}

}  // namespace

// Here the box serves for wrapping and alignment only: nothing is shrunk or shortened, so text may
// run past it.
TextLayoutResult layout_text(const Font& font, std::string_view utf8, float size, float box_w,
                             float box_h, bool wrap, HAlign halign, VAlign valign, uint32_t rgba,
                             float line_spacing) {
  if (utf8.empty() || !sane(size, box_w, box_h, line_spacing)) return {};
  Prepared p = prepare(font, utf8, size, rgba);
  std::vector<Line> lines = break_lines(p, size, wrap && box_w > 0 ? box_w : 0.0f);
  return place(font, p, lines, 1.0f, box_w, box_h, halign, valign, line_spacing, rgba);
}

// Never exceeds size, so the smallest scale derived from it in layout_fitted() is at most 1. A
// min_size of 30 with a size of 20 gives 20.
float TextStyle::readable_minimum() const {
  if (min_size > 0) return std::min(min_size, size);
  return std::min(size, std::max(kReadableMinimum, size * 0.6f));
}

TextLayoutResult layout_fitted(const Font& font, std::string_view utf8, const TextStyle& style,
                               float box_w, float box_h) {
  float size = style.size, spacing = style.line_spacing;
  if (utf8.empty() || !sane(size, box_w, box_h, spacing)) return {};
  Prepared p = prepare(font, utf8, size, style.rgba);
  bool wrapping = style.wrap && box_w > 0;
  if (!style.fit || (box_w <= 0 && box_h <= 0)) {
    std::vector<Line> lines = break_lines(p, size, wrapping ? box_w : 0.0f);
    return place(font, p, lines, 1.0f, box_w, box_h, style.halign, style.valign, spacing, style.rgba);
  }

  // Everything is measured at the asked size against the box divided by the scale.
  const float min_scale = style.readable_minimum() / size;
  const float eps = 0.5f;
  float scale = 1.0f;
  std::vector<Line> lines;
  std::vector<LineMetrics> metrics;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Enlarging the box instead of shrinking the text keeps the prepared advances valid: at scale
    // 0.5 a box of 100 is broken as if it were 200 wide.
    float bw = box_w / scale, bh = box_h / scale;
    lines = break_lines(p, size, wrapping ? bw : 0.0f);
    metrics.clear();
    float widest = 0;
    for (const Line& ln : lines) {
      metrics.push_back(measure_line(font, p, ln));
      widest = std::max(widest, metrics.back().width);
    }
    float ink = ink_height(metrics, spacing);
    bool wide = box_w > 0 && widest * scale > box_w + eps;
    bool tall = box_h > 0 && ink * scale > box_h + eps;
    // Stops once both sides fit within half a unit, or at the readable minimum, where the
    // shortening below takes over.
    if ((!wide && !tall) || scale <= min_scale) break;
    float next = scale * 0.97f;
    if (!wrapping) {
      // unwrapped widths and heights shrink in proportion: one step lands on the fit
      float r = 1.0f;
      // bw already contains the scale, so r is the further shrink needed: a widest line of 200 in
      // a box of 100 gives 0.5, and next is 0.4995, just under the fit.
      if (wide) r = std::min(r, bw / widest);
      if (tall) r = std::min(r, bh / ink);
      next = std::min(next, scale * r * 0.999f);
    } else if (tall) {
      // wrapped text reflows as it shrinks: the area ratio is a good next guess
      next = scale * std::clamp(std::sqrt(bh / ink), 0.8f, 0.97f);
    }
    scale = std::max(min_scale, next);
  }

  float bw = box_w / scale, bh = box_h / scale;
  if (box_w > 0)
    for (Line& ln : lines)
      if (measure_line(font, p, ln).width > bw + eps / scale) ellipsize(font, p, ln, bw);
  if (box_h > 0 && lines.size() > 1) {
    // drop the lines whose ink would cross the bottom edge; the last kept one says it goes on
    size_t keep = 1;
    float used = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      LineMetrics m = measure_line(font, p, lines[i]);
      // The candidate line needs its em only, as in ink_height(). With a height of 50, lines of 30
      // and em 20, the second ends at 30 + 20 = 50 and stays, the third would need 80 and goes.
      if (i > 0 && used + m.em > bh + eps / scale) break;
      keep = i + 1;
      used += m.height * spacing;
    }
    if (keep < lines.size()) {
      lines.resize(keep);
      // Without a box width the huge limit cuts nothing, so the "…" is simply appended.
      ellipsize(font, p, lines.back(), box_w > 0 ? bw : 1e30f);
    }
  }
  return place(font, p, lines, scale, box_w, box_h, style.halign, style.valign, spacing, style.rgba);
}

// Puts labels in a left column and the lines of values beside them, row by row. Each cell is
// fitted on its own, so a long value shrinks without touching its neighbours.
TextLayoutResult layout_pairs(const Font& font, const std::vector<std::string>& labels,
                              std::string_view values, const TextStyle& style, float label_w,
                              uint32_t label_rgba, float box_w, float box_h) {
  TextLayoutResult out;
  float size = style.size, spacing = style.line_spacing;
  if (!sane(size, box_w, box_h, spacing) || !std::isfinite(label_w)) return out;
  std::vector<std::string_view> lines;
  for (size_t b = 0;;) {
    size_t e = values.find('\n', b);
    lines.push_back(values.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  // The split yields one empty line for empty input, which would otherwise count as a row.
  if (values.empty()) lines.clear();
  size_t rows = std::max(labels.size(), lines.size());
  if (rows == 0) return out;
  // The rows share the box height equally; without one, each takes a line at the asked size.
  float row_h = box_h > 0 ? box_h / static_cast<float>(rows) : font.line_height(size) * spacing;
  label_w = std::clamp(label_w, 0.0f, box_w > 0 ? box_w : label_w);
  float value_x = label_w, value_w = box_w > 0 ? box_w - label_w : 0.0f;
  TextStyle cell = style;
  // A cell is kept from wrapping, so text too wide for it shrinks and is then shortened, centred
  // vertically in its row.
  cell.wrap = false;
  cell.valign = VAlign::Middle;
  cell.line_spacing = 1.0f;
  auto add = [&](const TextLayoutResult& r, float dx, float dy) {
    for (GlyphPlacement g : r.glyphs) {
      g.x += dx;
      g.y += dy;
      out.glyphs.push_back(g);
    }
    out.truncated |= r.truncated;
    // Reports the smallest scale among the cells, as rows may end up at different ones.
    out.scale = std::min(out.scale, r.scale);
  };
  for (size_t i = 0; i < rows; ++i) {
    float top = row_h * static_cast<float>(i);
    // An empty cell is skipped but its row keeps its place, so labels and values stay level.
    if (i < labels.size() && !labels[i].empty()) {
      TextStyle ls = cell;
      ls.halign = HAlign::Left;
      ls.rgba = label_rgba;
      add(layout_fitted(font, labels[i], ls, label_w, row_h), 0, top);
    }
    if (i < lines.size() && !lines[i].empty())
      add(layout_fitted(font, lines[i], cell, value_w, row_h), value_x, top);
  }
  out.lines = static_cast<int>(rows);
  out.width = box_w > 0 ? box_w : 0;
  out.height = row_h * static_cast<float>(rows);
  return out;
}

// Colour and alignment do not affect the size, so any values do for them. Wraps only when max_w is
// positive.
Vec2 measure_text(std::string_view utf8, float size, float max_w, float line_spacing) {
  TextLayoutResult r = layout_text(*default_font(), utf8, size, max_w, 0, max_w > 0, HAlign::Left,
                                   VAlign::Top, 0xFFFFFFFFu, line_spacing);
  return Vec2{r.width, r.height};
}

}  // namespace qz
