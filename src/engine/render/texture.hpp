#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/font.hpp"

namespace qz {

enum class PixelFormat : uint8_t { RGBA8, Alpha8 };

// A changed region of a texture, so backends can upload only what changed.
struct TextureUpdate {
  uint64_t version;
  int x, y, w, h;
};

// CPU-side pixels; backends upload lazily and again whenever `version` changes.
struct Texture {
  int id;  // unique per texture in the process; copies get a new one
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // 4 bytes per pixel (RGBA8) or 1 coverage byte (Alpha8)
  uint64_t version = 1;
  PixelFormat format = PixelFormat::RGBA8;
  std::deque<TextureUpdate> updates;  // recent partial changes, oldest first

  Texture();
  Texture(int width, int height, PixelFormat fmt = PixelFormat::RGBA8);
  Texture(const Texture& o);
  Texture& operator=(const Texture& o);
  Texture(Texture&& o) noexcept;
  Texture& operator=(Texture&& o) noexcept;
  ~Texture();

  int bytes_per_pixel() const { return format == PixelFormat::RGBA8 ? 4 : 1; }
  // Cuts a region to the texture; false when nothing of it is left (what a backend uploads).
  bool clip_region(int& x, int& y, int& rw, int& rh) const {
    x = x < 0 ? 0 : (x > w ? w : x);
    y = y < 0 ? 0 : (y > h ? h : y);
    rw = rw < w - x ? rw : w - x;
    rh = rh < h - y ? rh : h - y;
    return rw > 0 && rh > 0;
  }
  // Whole texture replaced (new version, no partial history).
  void touch();
  // A region was written: new version, remembered for partial upload.
  void touch(int x, int y, int w, int h);
};

// Moves on whenever any texture is made, moved, freed or changes its pixels: a draw list kept
// from an earlier frame names textures by address and version.
uint64_t texture_changes();

struct GlyphInfo {
  int page = -1;       // -1: nothing to draw (blank, or no outlines)
  int x = 0, y = 0;    // top-left in the page, pixels
  int w = 0, h = 0;    // bitmap size, pixels
  int x_off = 0, y_off = 0;  // pen on the baseline to bitmap top-left, y down
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int px = 0;          // em size it was rasterised at
};

// Alpha pages filled on demand with glyphs keyed by (code point, integer pixel size), at most
// max_pages of them: when all are full, the page used longest ago is emptied and filled anew,
// so a text in many sizes or scripts never grows the atlas without bound.
class GlyphAtlas {
 public:
  static constexpr int kMaxPixelSize = 256;  // larger text scales the 256 px bitmap up

  // small pages: each is uploaded whole once; 8 pages of 1024² are 8 MB of coverage
  explicit GlyphAtlas(const Font& font, int page_size = 1024, int max_pages = 8);
  // Rasterises on first use. The reference stays valid until a later call empties its page.
  const GlyphInfo& glyph(char32_t cp, int px);
  Texture& page(int i);
  const Texture& page(int i) const;
  int page_count() const { return static_cast<int>(pages_.size()); }
  int page_size() const { return page_size_; }
  int max_pages() const { return max_pages_; }
  const Font& font() const { return font_; }
  size_t glyph_count() const { return glyphs_.size(); }
  size_t pages_emptied() const { return emptied_; }
  // Marks a page used now, for a drawer that kept its glyphs' places instead of asking glyph().
  // Those places hold while pages_emptied() stays the same.
  void touch_page(int i) {
    if (i >= 0 && i < page_count()) pages_[size_t(i)].last_use = ++tick_;
  }

 private:
  struct Page {
    std::unique_ptr<Texture> tex;
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;
    uint64_t last_use = 0;
  };
  bool place(Page& p, int w, int h, int& x, int& y);
  int page_for(int w, int h, int& x, int& y);  // a page with room, emptying one when all are full

  const Font& font_;
  int page_size_;
  int max_pages_;
  int current_ = -1;  // the page being filled
  uint64_t tick_ = 0;
  size_t emptied_ = 0;
  std::vector<Page> pages_;
  std::unordered_map<uint64_t, std::unique_ptr<GlyphInfo>> glyphs_;
};

struct Pixels;  // a decoded picture (engine/platform/image.hpp)

// One texture per decoded picture, made on first use and kept while something still holds the
// picture (an image's sprite, a mesh's picture); those nobody holds go when the next is made.
// The UI and the 3D world draw through the same one.
class TextureCache {
 public:
  // Null for no picture or an empty one.
  const Texture* get(const std::shared_ptr<Pixels>& pixels);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<Pixels> owner;
    std::unique_ptr<Texture> texture;
  };
  std::unordered_map<const Pixels*, Entry> entries_;
};

// The cache the frame builder draws pictures through.
TextureCache& picture_textures();

// The atlas for default_font(); rebuilt when the default font is replaced (old ones stay alive).
GlyphAtlas& default_glyph_atlas();

}  // namespace qz
