#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

// Rasterised glyph bitmap (one byte of coverage per pixel, row-major).
struct GlyphBitmap {
  int w = 0, h = 0;
  int x_off = 0, y_off = 0;  // from the pen on the baseline to the bitmap's top-left, y down
  std::unique_ptr<uint8_t[]> pixels;
};

class FontSource;

// A font face mapped from disk or held in memory, and the head of a fallback chain: a code
// point the face lacks is taken from the first face of its chain that has it, and one that no
// face has is skipped (no advance, nothing drawn), never drawn as a box. Metrics (ascent, line
// height) are the first face's. When no usable file exists the font still answers metrics
// (approximate) so layout never fails, but it has no outlines and rasterises nothing.
class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The terminal's chain: `first` (a font file; "" for the system's Noto Sans CJK SC), then
  // the system's fallback faces. Null with `error` set when `first` is named and will not load;
  // without a CJK face on the system, a metrics-only font with a line on stderr.
  static std::unique_ptr<Font> open_chain(const std::string& first, std::string& error);
  // One face from a file (a collection's Simplified Chinese face, else its first), no chain.
  static std::unique_ptr<Font> open_file(const std::string& path, std::string& error);
  // One face from bytes in memory (the page's font subsets), no chain.
  static std::unique_ptr<Font> from_memory(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                           const std::string& name, std::string& error);
  // Metrics-only font, for tests and for running without any font installed.
  static std::unique_ptr<Font> metrics_only();

  // The faces tried after this one, opened as they are first needed.
  void set_fallbacks(std::unique_ptr<FontSource> source);

  // All metrics are in pixels for a font size of `px` (the em size).
  float ascent(float px) const;       // above the baseline, positive
  float descent(float px) const;      // below the baseline, positive
  float line_height(float px) const;  // ascent + descent + line gap
  float advance(char32_t cp, float px) const;
  float kerning(char32_t a, char32_t b, float px) const;
  bool has_glyph(char32_t cp) const;  // this face or one of its chain
  // The face that draws cp (this one or a fallback), or null when none has it.
  const Font* face_for(char32_t cp) const;

  bool has_outlines() const { return info_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& face_name() const { return face_name_; }

  // Coverage bitmap for a code point at an integer em size; empty for blanks, for code points
  // no face has, or without outlines.
  GlyphBitmap rasterise(char32_t cp, int px) const;

 private:
  Font() = default;
  struct Impl;
  static std::unique_ptr<Font> from_bytes(const uint8_t* data, size_t size, std::string& error);
  int glyph_index(char32_t cp) const;
  int advance_units(char32_t cp) const;
  bool own_glyph(char32_t cp) const { return info_ && glyph_index(cp) != 0; }
  float own_advance(char32_t cp, float px) const;
  GlyphBitmap own_rasterise(char32_t cp, int px) const;

  std::string path_;
  std::string face_name_;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;  // when read from memory
  std::unique_ptr<Impl> impl_;
  void* info_ = nullptr;  // stbtt_fontinfo, owned by impl_
  float units_per_em_ = 1000.0f;
  float ascent_ = 1.16f, descent_ = 0.288f, gap_ = 0.0f;  // in em
  struct Chain;
  std::unique_ptr<Chain> chain_;
};

// Where the faces after the first come from, in the order they are tried: the system's font
// folders natively, the subsets the page ships in the browser.
class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual size_t count() const = 0;
  // Opens face i; null when it cannot be read (it is then passed over).
  virtual std::unique_ptr<Font> open(size_t i) = 0;
};

// Debian's Noto faces (fonts-noto-core, fonts-noto-extra) and Symbola (fonts-symbola, the
// emoji in outlines stb_truetype can draw): first the ones most text needs, then every other
// regular face, each opened only when a code point is missing from all faces before it.
// `except` (the first face's file) is left out.
std::unique_ptr<FontSource> system_fallback_faces(const std::string& except = "");

// Process-wide default font; opened lazily from the system default (or set_default_font).
Font* default_font();
// Replaces the default font. The previous one stays alive so pointers into it stay valid;
// null reopens the system default on next use.
void set_default_font(std::unique_ptr<Font> font);
// Changes each time the default font is replaced, so caches keyed on it can refresh.
uint64_t default_font_generation();

// True for ideographs, kana, hangul, CJK punctuation and full-width forms.
bool is_cjk(char32_t cp);

}  // namespace qz
