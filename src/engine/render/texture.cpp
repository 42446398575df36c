/*
 * Keeps CPU-side pixel textures with version numbers, packs rasterised glyphs into alpha pages,
 * and turns decoded pictures into textures. A glyph request looks in the map first; on a miss it
 * rasterises, finds room on a page, copies the coverage in and marks that region changed. Every
 * pixel change has to end in a touch call, since backends compare versions to decide what to
 * upload. One process-wide counter also moves whenever a texture is made, moved, changed or
 * destroyed.
 */
#include "engine/render/texture.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/platform/image.hpp"

namespace qz {

namespace {
std::atomic<int> g_next_texture_id{1};
std::atomic<uint64_t> g_texture_changes{0};
// Relaxed order suffices for a bare count: it tells a reader that something changed but does not
// make pixel writes visible to another thread.
void texture_changed() { g_texture_changes.fetch_add(1, std::memory_order_relaxed); }
constexpr size_t kUpdateHistory = 256;
constexpr int kPad = 1;
constexpr size_t kMaxEntries = 1 << 16;  // empty border so linear filtering never bleeds a neighbour in
}  // namespace

uint64_t texture_changes() { return g_texture_changes.load(std::memory_order_relaxed); }

Texture::Texture() : id(g_next_texture_id++) { texture_changed(); }

// The id, version and history move along, so what a backend uploaded under this id still matches;
// the counter moves because the address is new.
Texture::Texture(Texture&& o) noexcept
    : id(o.id), w(o.w), h(o.h), rgba(std::move(o.rgba)), version(o.version), format(o.format),
      updates(std::move(o.updates)) {
  texture_changed();
}

Texture& Texture::operator=(Texture&& o) noexcept {
  id = o.id;
  w = o.w;
  h = o.h;
  rgba = std::move(o.rgba);
  version = o.version;
  format = o.format;
  updates = std::move(o.updates);
  texture_changed();
  return *this;
}

Texture::~Texture() { texture_changed(); }

Texture::Texture(int width, int height, PixelFormat fmt)
    : id(g_next_texture_id++), w(std::max(width, 0)), h(std::max(height, 0)), format(fmt) {
  texture_changed();
  // The sizes are widened before multiplying, so the product is not computed in int. New pixels
  // start as zero.
  rgba.assign(size_t(w) * size_t(h) * size_t(bytes_per_pixel()), 0);
}

// A new id with an empty history: a backend has nothing stored for it and uploads the whole
// texture.
Texture::Texture(const Texture& o)
    : id(g_next_texture_id++), w(o.w), h(o.h), rgba(o.rgba), version(1), format(o.format) {
  texture_changed();
}

// Keeps its own id, so the full touch is what tells a backend that the pixels under that id were
// replaced.
Texture& Texture::operator=(const Texture& o) {
  if (this == &o) return *this;
  w = o.w;
  h = o.h;
  rgba = o.rgba;
  format = o.format;
  touch();
  return *this;
}

void Texture::touch() {
  ++version;
  texture_changed();
  updates.clear();
}

void Texture::touch(int x, int y, int rw, int rh) {
  ++version;
  texture_changed();
  // Dropping the oldest entries is harmless: a backend whose version lies before the remaining
  // history uploads the whole texture instead.
  updates.push_back(TextureUpdate{version, x, y, rw, rh});
  while (updates.size() > kUpdateHistory) updates.pop_front();
}

GlyphAtlas::GlyphAtlas(const Font& font, int page_size, int max_pages)
    : font_(font), page_size_(std::clamp(page_size, 16, 8192)), max_pages_(std::max(max_pages, 1)) {}

Texture& GlyphAtlas::page(int i) { return *pages_.at(size_t(i)).tex; }
const Texture& GlyphAtlas::page(int i) const { return *pages_.at(size_t(i)).tex; }

bool GlyphAtlas::place(Page& p, int w, int h, int& x, int& y) {
  // Shelf packing: fill a row left to right, open a new row below when it is full.
  if (p.shelf_x + w > page_size_) {
    // With 1024 px pages, a 30 px cell at shelf_x 1000 would end at 1030, so it starts a new row
    // below the tallest cell of this one.
    p.shelf_y += p.shelf_h;
    p.shelf_x = 0;
    p.shelf_h = 0;
  }
  if (p.shelf_y + h > page_size_ || w > page_size_) return false;
  x = p.shelf_x;
  y = p.shelf_y;
  p.shelf_x += w;
  p.shelf_h = std::max(p.shelf_h, h);
  return true;
}

// Only the current page is tried; room left on earlier pages stays unused until they are emptied.
int GlyphAtlas::page_for(int w, int h, int& x, int& y) {
  if (current_ >= 0 && place(pages_[size_t(current_)], w, h, x, y)) return current_;
  if (static_cast<int>(pages_.size()) < max_pages_) {
    Page fresh;
    fresh.tex = std::make_unique<Texture>(page_size_, page_size_, PixelFormat::Alpha8);
    pages_.push_back(std::move(fresh));
    current_ = static_cast<int>(pages_.size()) - 1;
  } else {
    // all full: empty the page used longest ago and forget the glyphs it held
    size_t lru = 0;
    for (size_t i = 1; i < pages_.size(); ++i)
      if (pages_[i].last_use < pages_[lru].last_use) lru = i;
    Page& p = pages_[lru];
    // Glyph copies write only the bitmap, not its border, so old coverage must be cleared or it
    // would show around new glyphs.
    std::fill(p.tex->rgba.begin(), p.tex->rgba.end(), uint8_t{0});
    p.tex->touch();
    p.shelf_x = p.shelf_y = p.shelf_h = 0;
    for (auto it = glyphs_.begin(); it != glyphs_.end();)
      it = it->second->page == static_cast<int>(lru) ? glyphs_.erase(it) : std::next(it);
    ++emptied_;
    current_ = static_cast<int>(lru);
  }
  // Cannot fail here: the page is empty and glyph() has checked that the cell fits a page.
  place(pages_[size_t(current_)], w, h, x, y);
  return current_;
}

const GlyphInfo& GlyphAtlas::glyph(char32_t cp, int px) {
  px = std::clamp(px, 1, kMaxPixelSize);
  ++tick_;
  // The size is at most 256, so it stays within the low 16 bits: code point 0x41 at 32 px gives
  // 0x410020.
  uint64_t key = (uint64_t(cp) << 16) | uint64_t(px);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) {
    if (it->second->page >= 0) pages_[size_t(it->second->page)].last_use = tick_;
    return *it->second;
  }

  auto info = std::make_unique<GlyphInfo>();
  info->px = px;
  GlyphBitmap bm = font_.rasterise(cp, px);
  int cell_w = bm.w + 2 * kPad, cell_h = bm.h + 2 * kPad;
  // A cell larger than a page keeps page -1 and is remembered like a blank.
  if (bm.pixels && cell_w <= page_size_ && cell_h <= page_size_) {
    int x = 0, y = 0;
    int pi = page_for(cell_w, cell_h, x, y);
    Page& page = pages_[size_t(pi)];
    page.last_use = tick_;
    Texture& tex = *page.tex;
    for (int row = 0; row < bm.h; ++row) {
      std::memcpy(&tex.rgba[size_t(y + kPad + row) * size_t(page_size_) + size_t(x + kPad)],
                  bm.pixels.get() + size_t(row) * size_t(bm.w), size_t(bm.w));
    }
    // Reports the whole cell, border included, so the uploaded copy has the empty border too.
    tex.touch(x, y, cell_w, cell_h);
    info->page = pi;
    info->x = x + kPad;
    info->y = y + kPad;
    info->w = bm.w;
    info->h = bm.h;
    info->x_off = bm.x_off;
    info->y_off = bm.y_off;
    float inv = 1.0f / static_cast<float>(page_size_);
    info->u0 = static_cast<float>(info->x) * inv;
    info->v0 = static_cast<float>(info->y) * inv;
    info->u1 = static_cast<float>(info->x + bm.w) * inv;
    info->v1 = static_cast<float>(info->y + bm.h) * inv;
  }
  if (info->page < 0 && glyphs_.size() >= kMaxEntries) {
    // blanks and code points no face has take no page room: keep their number bounded too
    for (auto e = glyphs_.begin(); e != glyphs_.end();) e = e->second->page < 0 ? glyphs_.erase(e) : std::next(e);
  }
  // The map holds pointers, so a rehash does not move the GlyphInfo a caller refers to.
  return *glyphs_.emplace(key, std::move(info)).first->second;
}

const Texture* TextureCache::get(const std::shared_ptr<Pixels>& pixels) {
  if (!pixels || pixels->w <= 0 || pixels->h <= 0) return nullptr;
  const Pixels* key = pixels.get();
  auto it = entries_.find(key);
  // a picture freed and another made at its address is a new picture
  if (it != entries_.end() && it->second.owner.lock() == pixels) return it->second.texture.get();
  auto tex = std::make_unique<Texture>(pixels->w, pixels->h, PixelFormat::RGBA8);
  tex->rgba = pixels->rgba;
  tex->touch();
  const Texture* made = tex.get();
  // Replaces a stale entry at a reused address, freeing its texture. The sweep below spares the
  // new entry, since the caller still holds the picture.
  entries_[key] = Entry{pixels, std::move(tex)};
  for (auto e = entries_.begin(); e != entries_.end();)
    e = e->second.owner.expired() ? entries_.erase(e) : std::next(e);
  return made;
}

TextureCache& picture_textures() {
  static TextureCache cache;
  return cache;
}

GlyphAtlas& default_glyph_atlas() {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<GlyphAtlas>> atlases;  // older ones kept: draw lists may point at their pages
  static uint64_t generation = 0;
  Font* font = default_font();
  uint64_t gen = default_font_generation();
  std::lock_guard<std::mutex> lock(mutex);
  // Each atlas refers to its font, so a new generation or another font address calls for a new
  // atlas.
  if (atlases.empty() || gen != generation || &atlases.back()->font() != font) {
    atlases.push_back(std::make_unique<GlyphAtlas>(*font));
    generation = gen;
  }
  return *atlases.back();
}

}  // namespace qz
