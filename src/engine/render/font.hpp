#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// Rasterised glyph bitmap (one byte of coverage per pixel, row-major).
struct GlyphBitmap {
  int w = 0, h = 0;
  int x_off = 0, y_off = 0;  // from the pen on the baseline to the bitmap's top-left, y down
  std::unique_ptr<uint8_t[]> pixels;
};

// A font face mapped from disk. When no usable file exists the font still answers metrics
// (approximate) so layout never fails, but it has no outlines and rasterises nothing.
class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // "" opens the system default (Noto Sans CJK SC). Never returns null: a missing or unusable
  // file falls back to the system default, then to metrics only, with one line on stderr.
  static std::unique_ptr<Font> open(const std::string& path);
  // Metrics-only font, for tests and for running without any font installed.
  static std::unique_ptr<Font> metrics_only();

  // All metrics are in pixels for a font size of `px` (the em size).
  float ascent(float px) const;       // above the baseline, positive
  float descent(float px) const;      // below the baseline, positive
  float line_height(float px) const;  // ascent + descent + line gap
  float advance(char32_t cp, float px) const;
  float kerning(char32_t a, char32_t b, float px) const;
  bool has_glyph(char32_t cp) const;

  bool has_outlines() const { return info_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& face_name() const { return face_name_; }

  // Coverage bitmap for a code point at an integer em size; empty for blanks or without outlines.
  GlyphBitmap rasterise(char32_t cp, int px) const;

 private:
  Font() = default;
  struct Impl;
  static std::unique_ptr<Font> try_open(const std::string& path, std::string& error);
  int glyph_index(char32_t cp) const;
  int advance_units(char32_t cp) const;

  std::string path_;
  std::string face_name_;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::unique_ptr<Impl> impl_;
  void* info_ = nullptr;  // stbtt_fontinfo, owned by impl_
  float units_per_em_ = 1000.0f;
  float ascent_ = 1.16f, descent_ = 0.288f, gap_ = 0.0f;  // in em
};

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
