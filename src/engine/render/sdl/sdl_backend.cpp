#include "engine/render/sdl/sdl_backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/platform/image.hpp"

namespace qz {

namespace {
constexpr uint64_t kEvictAfterFrames = 600;  // textures not drawn for this long are released
constexpr int kMaxPngSide = 16384;
}  // namespace

SdlBackend::SdlBackend(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info;
  keeps_picture_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  if (const char* d = SDL_getenv("QZ_RASTER_DIRECT"); d && std::strcmp(d, "0") == 0) direct_ok_ = false;
}

SdlBackend::~SdlBackend() {
  for (auto& [id, c] : cache_) {
    if (c.tex) SDL_DestroyTexture(c.tex);
  }
  if (world_tex_) SDL_DestroyTexture(world_tex_);
}

void SdlBackend::set_world_raster(bool on) {
  if (on && keeps_picture_ && !world_) world_ = std::make_unique<WorldRaster>();
  if (!on) world_.reset();
  whole_ = false;
  world_fresh_ = false;
}

void SdlBackend::set_list_raster(bool on) {
  set_world_raster(on);
  whole_ = on && world_;
  picture_.clear();  // the next draw is whole
  shown_surface_ = nullptr;
  world_kept_ = false;
}

// A streaming picture of the output's size and layout; false when none can be made.
bool SdlBackend::picture_for(int out_w, int out_h) {
  if (!world_tex_ || world_w_ != out_w || world_h_ != out_h) {
    if (world_tex_) SDL_DestroyTexture(world_tex_);
    // the window's own layout, so that the copy is a plain one (0xAARRGGBB fits either)
    Uint32 format = SDL_PIXELFORMAT_RGB888;
    if (SDL_Window* win = SDL_RenderGetWindow(renderer_))
      if (SDL_GetWindowPixelFormat(win) == SDL_PIXELFORMAT_ARGB8888) format = SDL_PIXELFORMAT_ARGB8888;
    world_tex_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, out_w, out_h);
    world_w_ = out_w;
    world_h_ = out_h;
    world_fresh_ = false;
    if (!world_tex_) {
      log_warn(std::string("render: no picture for the 3D world, SDL draws it: ") + SDL_GetError());
      world_.reset();
      return false;
    }
    SDL_SetTextureBlendMode(world_tex_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(world_tex_, SDL_ScaleModeNearest);
  }
  return true;
}

// The surface the software renderer draws into, when the spans can draw straight into it: the
// window's own (or the one given to draw_into), of the output's size, 32-bit 0x..RRGGBB pixels.
SDL_Surface* SdlBackend::direct_target(int out_w, int out_h) {
  if (!direct_ok_) return nullptr;
  SDL_Surface* s = direct_;
  if (!s)
    if (SDL_Window* win = SDL_RenderGetWindow(renderer_)) s = SDL_GetWindowSurface(win);
  if (!s || s->w != out_w || s->h != out_h || SDL_MUSTLOCK(s) || !s->format ||
      s->format->BytesPerPixel != 4 || s->format->Rmask != 0x00FF0000u || s->format->Gmask != 0x0000FF00u ||
      s->format->Bmask != 0x000000FFu || s->pitch % 4 != 0)
    return nullptr;
  return s;
}

// The whole list drawn by the span rasteriser within the boxes (else all of it): straight into the
// window's pixels where it can (present() then sends only those boxes to the display), else into
// picture_ and those parts copied to the output through a texture; false when it cannot be (then
// SDL draws it).
bool SdlBackend::draw_whole(const DrawList& list, int out_w, int out_h, const Viewport& vp,
                            const SDL_Rect* boxes, int count) {
  SDL_Surface* surface = direct_target(out_w, out_h);
  if (!surface && !picture_for(out_w, out_h)) return false;
  uint32_t* pixels = nullptr;
  int pitch = out_w;
  if (surface) {
    SDL_RenderFlush(renderer_);  // nothing of SDL's own drawing left to land over ours
    pixels = static_cast<uint32_t*>(surface->pixels);
    pitch = surface->pitch / 4;
    // a new surface (the window was resized or made again) holds nothing of ours yet
    if (surface != shown_surface_ || pixels != shown_pixels_) {
      shown_surface_ = surface;
      shown_pixels_ = pixels;
      boxes = nullptr;
      world_kept_ = false;
    }
    picture_.clear();
    picture_.shrink_to_fit();
  } else {
    shown_surface_ = nullptr;
    const size_t n = size_t(out_w) * size_t(out_h);
    if (picture_.size() != n) {
      picture_.assign(n, 0xFF000000u);
      boxes = nullptr;  // nothing kept yet
      world_kept_ = false;
    }
    pixels = picture_.data();
  }
  const SDL_Rect all_px{0, 0, out_w, out_h};
  if (!boxes) {
    boxes = &all_px;
    count = 1;
  }
  const size_t n = size_t(pitch) * size_t(out_h);
  WorldRaster::Target t{pixels, pitch, out_w, out_h, vp.scale, vp.x, vp.y};
  const uint32_t all = static_cast<uint32_t>(list.indices().size()), world = std::min(list.world_end(), all);
  // A still world is drawn once whole into a picture of its own and copied under the UI after;
  // a moving one only within the boxes, with the UI.
  bool still = world > 0 && world_->same_as_last(list, world, t);
  if (still && (!world_kept_ || world_picture_.size() != n)) {
    world_picture_.resize(n);
    WorldRaster::Target w = t;
    w.pixels = world_picture_.data();
    world_->draw(list, world, w);
    world_kept_ = true;
  }
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& box = boxes[i];
    const WorldRaster::Box b{box.x, box.y, box.x + box.w, box.y + box.h};
    if (still)
      world_->draw_over(list, world, all, world_picture_.data(), t, &b);
    else
      world_->draw_over(list, 0, all, nullptr, t, &b);
  }
  if (!still) {
    world_kept_ = false;
    if (world > 0) {
      world_->remember(list, world, t);
    } else {
      world_picture_.clear();
      world_picture_.shrink_to_fit();
    }
  }
  if (surface) {
    for (int i = 0; i < count && pending_count_ < kMaxPending; ++i) pending_[pending_count_++] = boxes[i];
    if (count > 0 && pending_count_ == kMaxPending) pending_[0] = all_px, pending_count_ = 1;
    return true;
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& box = boxes[i];
    SDL_UpdateTexture(world_tex_, &box, picture_.data() + size_t(box.y) * size_t(out_w) + size_t(box.x),
                      out_w * 4);
    SDL_RenderCopy(renderer_, world_tex_, &box, &box);
  }
  return true;
}

void SdlBackend::present() {
  if (pending_count_ > 0) {
    // only what the spans drew goes to the display
    if (SDL_Window* win = SDL_RenderGetWindow(renderer_); win && !direct_)
      if (SDL_UpdateWindowSurfaceRects(win, pending_, pending_count_) != 0) SDL_RenderPresent(renderer_);
    pending_count_ = 0;
    return;
  }
  SDL_RenderPresent(renderer_);
}

bool SdlBackend::region_pixels(const Rect& region, const Vec2& size, const Viewport& vp, SDL_Rect& out) {
  SDL_Rect canvas{static_cast<int>(std::lround(vp.x)), static_cast<int>(std::lround(vp.y)),
                  static_cast<int>(std::lround(size.x * vp.scale)),
                  static_cast<int>(std::lround(size.y * vp.scale))};
  int x0 = static_cast<int>(std::floor(vp.x + region.x * vp.scale)) - 1;
  int x1 = static_cast<int>(std::ceil(vp.x + region.right() * vp.scale)) + 1;
  int y0 = static_cast<int>(std::floor(vp.y + (size.y - region.top()) * vp.scale)) - 1;
  int y1 = static_cast<int>(std::ceil(vp.y + (size.y - region.y) * vp.scale)) + 1;
  SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
  return SDL_IntersectRect(&r, &canvas, &out) == SDL_TRUE;
}

void SdlBackend::draw_regions(const DrawList& list, int out_w, int out_h, const ChangedRegions& regions) {
  if (!(whole_ && world_ && keeps_picture_ && out_w > 0 && out_h > 0))
    return Backend::draw_regions(list, out_w, out_h, regions);
  ++frame_;
  SDL_RenderSetClipRect(renderer_, nullptr);
  const Viewport vp = viewport_for(out_w, out_h, list.canvas());
  SDL_Rect boxes[ChangedRegions::kMax];
  int count = 0;
  for (int i = 0; i < regions.count && i < ChangedRegions::kMax; ++i)
    if (region_pixels(regions.boxes[i], list.canvas(), vp, boxes[count])) ++count;
  if (count == 0) return;
  if (draw_whole(list, out_w, out_h, vp, boxes, count)) return;
  whole_ = false;
  log_warn("render: the span rasteriser cannot draw here; SDL draws the frames");
  draw(list, out_w, out_h, nullptr);
}

// The world's part of the list into its own picture (again only when it changed), copied into
// `bounds`; false when it cannot be (then SDL draws it).
bool SdlBackend::draw_world(const DrawList& list, int out_w, int out_h, const Viewport& vp,
                            const SDL_Rect& bounds) {
  if (!picture_for(out_w, out_h)) return false;
  WorldRaster::Target t{nullptr, 0, out_w, out_h, vp.scale, vp.x, vp.y};
  // a new texture holds nothing yet: the check below is only good after a draw into this one
  if (!world_fresh_ || !world_->same_as_last(list, list.world_end(), t)) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(world_tex_, nullptr, &pixels, &pitch) != 0) return false;
    t.pixels = static_cast<uint32_t*>(pixels);
    t.pitch = pitch / 4;
    // whole: a region leaves out what an opaque plate hides, which must be right when it goes
    world_->draw(list, list.world_end(), t);
    SDL_UnlockTexture(world_tex_);
    world_fresh_ = true;
  }
  SDL_RenderSetClipRect(renderer_, &bounds);
  SDL_RenderCopy(renderer_, world_tex_, &bounds, &bounds);
  return true;
}

SdlBackend::Viewport SdlBackend::viewport_for(int out_w, int out_h, Vec2 canvas) {
  Viewport vp;
  if (out_w <= 0 || out_h <= 0) return vp;
  vp.scale = std::min(static_cast<float>(out_w) / canvas.x, static_cast<float>(out_h) / canvas.y);
  vp.x = (static_cast<float>(out_w) - canvas.x * vp.scale) * 0.5f;
  vp.y = (static_cast<float>(out_h) - canvas.y * vp.scale) * 0.5f;
  return vp;
}

SDL_Texture* SdlBackend::upload(const Texture& t) {
  size_t bpp = static_cast<size_t>(t.bytes_per_pixel());
  if (t.w <= 0 || t.h <= 0 || t.rgba.size() < size_t(t.w) * size_t(t.h) * bpp) return nullptr;
  Cached& c = cache_[t.id];
  c.last_used = frame_;
  if (!c.tex || c.w != t.w || c.h != t.h) {
    if (c.tex) SDL_DestroyTexture(c.tex);
    c = Cached{};
    c.last_used = frame_;
    // the layout of window surfaces: SDL's software renderer then blends with its fast paths
    c.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.w, t.h);
    if (!c.tex) {
      log_warn("render: cannot create a " + std::to_string(t.w) + "x" + std::to_string(t.h) +
               " texture: " + SDL_GetError());
      cache_.erase(t.id);
      return nullptr;
    }
    c.w = t.w;
    c.h = t.h;
    SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(c.tex, SDL_ScaleModeLinear);
  }
  if (c.version == t.version) return c.tex;

  auto send = [&](int x, int y, int w, int h) {
    if (!t.clip_region(x, y, w, h)) return;
    SDL_Rect r{x, y, w, h};
    scratch_.resize(size_t(w) * size_t(h) * 4);
    if (t.format == PixelFormat::RGBA8) {
      // bytes B, G, R, A in memory
      for (int row = 0; row < h; ++row) {
        const uint8_t* src = &t.rgba[(size_t(y + row) * size_t(t.w) + size_t(x)) * 4];
        uint8_t* dst = &scratch_[size_t(row) * size_t(w) * 4];
        for (int col = 0; col < w; ++col) {
          dst[col * 4 + 0] = src[col * 4 + 2];
          dst[col * 4 + 1] = src[col * 4 + 1];
          dst[col * 4 + 2] = src[col * 4 + 0];
          dst[col * 4 + 3] = src[col * 4 + 3];
        }
      }
      SDL_UpdateTexture(c.tex, &r, scratch_.data(), w * 4);
      return;
    }
    // Coverage becomes white with that alpha, so vertex colour tints it.
    for (int row = 0; row < h; ++row) {
      const uint8_t* src = &t.rgba[size_t(y + row) * size_t(t.w) + size_t(x)];
      uint8_t* dst = &scratch_[size_t(row) * size_t(w) * 4];
      for (int col = 0; col < w; ++col) {
        dst[col * 4 + 0] = 255;
        dst[col * 4 + 1] = 255;
        dst[col * 4 + 2] = 255;
        dst[col * 4 + 3] = src[col];
      }
    }
    SDL_UpdateTexture(c.tex, &r, scratch_.data(), w * 4);
  };

  bool partial = c.version != 0 && !t.updates.empty() && t.updates.front().version <= c.version + 1 &&
                 t.updates.back().version == t.version;
  if (partial) {
    for (const TextureUpdate& u : t.updates) {
      if (u.version > c.version) send(u.x, u.y, u.w, u.h);
    }
  } else {
    send(0, 0, t.w, t.h);
  }
  c.version = t.version;
  return c.tex;
}

namespace {

// A quad as DrawList writes it (corners in order, indices b, b+1, b+2, b, b+2, b+3) that is an
// axis-aligned rectangle of one colour, its picture upright: its pixel rect and picture rect.
bool upright_rect(const SDL_Vertex* v, const int* ix, size_t nverts, SDL_FRect& dst, SDL_FRect& uv) {
  int b = ix[0];
  if (b < 0 || size_t(b) + 4 > nverts || ix[1] != b + 1 || ix[2] != b + 2 || ix[3] != b || ix[4] != b + 2 ||
      ix[5] != b + 3)
    return false;
  const SDL_Vertex* q = v + b;
  float x0 = q[0].position.x, x1 = x0, y0 = q[0].position.y, y1 = y0;
  float u0 = q[0].tex_coord.x, u1 = u0, v0 = q[0].tex_coord.y, v1 = v0;
  for (int i = 1; i < 4; ++i) {
    const SDL_Color &a = q[i].color, &c = q[0].color;
    if (a.r != c.r || a.g != c.g || a.b != c.b || a.a != c.a) return false;
    x0 = std::min(x0, q[i].position.x), x1 = std::max(x1, q[i].position.x);
    y0 = std::min(y0, q[i].position.y), y1 = std::max(y1, q[i].position.y);
    u0 = std::min(u0, q[i].tex_coord.x), u1 = std::max(u1, q[i].tex_coord.x);
    v0 = std::min(v0, q[i].tex_coord.y), v1 = std::max(v1, q[i].tex_coord.y);
  }
  for (int i = 0; i < 4; ++i) {
    const SDL_FPoint &p = q[i].position, &t = q[i].tex_coord;
    bool left = p.x == x0, top = p.y == y0;
    if ((!left && p.x != x1) || (!top && p.y != y1)) return false;  // not a corner: turned
    if ((left ? t.x != u0 : t.x != u1) || (top ? t.y != v0 : t.y != v1)) return false;  // mirrored
  }
  dst = SDL_FRect{x0, y0, x1 - x0, y1 - y0};
  uv = SDL_FRect{u0, v0, u1 - u0, v1 - v0};
  return dst.w > 0 && dst.h > 0;
}

}  // namespace

// SDL's software renderer rasterises every triangle pixel by pixel; the upright rectangles that
// make most of a frame (plates, lines, glyphs) go through its rectangle fills and blits instead.
void SdlBackend::draw_software(SDL_Texture* tex, const Texture* texture, uint32_t first, uint32_t count) {
  const int* ix = indices_.data() + first;
  size_t run = 0;  // triangles waiting, drawn as geometry
  auto flush = [&](size_t upto) {
    if (upto > run)
      SDL_RenderGeometry(renderer_, tex, verts_.data(), static_cast<int>(verts_.size()), ix + run,
                         static_cast<int>(upto - run));
  };
  for (size_t i = 0; i + 6 <= count; i += 6) {
    SDL_FRect dst, uv;
    if (!upright_rect(verts_.data(), ix + i, verts_.size(), dst, uv)) continue;
    flush(i);
    run = i + 6;
    // the pixels whose centres lie inside, as the triangle rasteriser takes them
    int px0 = static_cast<int>(std::ceil(dst.x - 0.5f)),
        px1 = static_cast<int>(std::ceil(dst.x + dst.w - 0.5f));
    int py0 = static_cast<int>(std::ceil(dst.y - 0.5f)),
        py1 = static_cast<int>(std::ceil(dst.y + dst.h - 0.5f));
    if (px1 <= px0 || py1 <= py0) continue;
    const SDL_Rect pixels{px0, py0, px1 - px0, py1 - py0};
    const SDL_Color& c = verts_[size_t(ix[i])].color;
    if (!tex) {
      // an opaque fill needs no blending: a plain fill is several times faster
      SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRect(renderer_, &pixels);
      continue;
    }
    SDL_Rect src{static_cast<int>(std::lround(uv.x * float(texture->w))),
                 static_cast<int>(std::lround(uv.y * float(texture->h))),
                 static_cast<int>(std::lround(uv.w * float(texture->w))),
                 static_cast<int>(std::lround(uv.h * float(texture->h)))};
    if (src.w <= 0 || src.h <= 0) continue;
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_RenderCopy(renderer_, tex, &src, &pixels);
  }
  flush(count);
}

void SdlBackend::draw(const DrawList& list, int out_w, int out_h, const Rect* region) {
  ++frame_;
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (whole_ && world_ && keeps_picture_ && out_w > 0 && out_h > 0) {
    Viewport vp = viewport_for(out_w, out_h, list.canvas());
    SDL_Rect bounds{0, 0, out_w, out_h};
    if (region && !region_pixels(*region, list.canvas(), vp, bounds)) return;
    if (draw_whole(list, out_w, out_h, vp, region ? &bounds : nullptr, 1)) return;
    whole_ = false;
    log_warn("render: the span rasteriser cannot draw here; SDL draws the frames");
    region = nullptr;
  }
  if (!region) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (out_w <= 0 || out_h <= 0) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  const Vec2 size = list.canvas();
  Viewport vp = viewport_for(out_w, out_h, size);
  auto px_x = [&](float cx) { return vp.x + cx * vp.scale; };
  auto px_y = [&](float cy) { return vp.y + (size.y - cy) * vp.scale; };
  SDL_Rect canvas{static_cast<int>(std::lround(vp.x)), static_cast<int>(std::lround(vp.y)),
                  static_cast<int>(std::lround(size.x * vp.scale)),
                  static_cast<int>(std::lround(size.y * vp.scale))};
  // canvas rect to whole pixels around it
  auto to_pixels = [&](const Rect& r, int margin) {
    int x0 = static_cast<int>(std::floor(px_x(r.x))) - margin;
    int x1 = static_cast<int>(std::ceil(px_x(r.right()))) + margin;
    int y0 = static_cast<int>(std::floor(px_y(r.top()))) - margin;
    int y1 = static_cast<int>(std::ceil(px_y(r.y))) + margin;
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
  };
  SDL_Rect bounds = canvas;
  if (region) {
    SDL_Rect r = to_pixels(*region, 1);
    if (!SDL_IntersectRect(&r, &canvas, &bounds)) return;
  }

  const auto& src = list.vertices();
  verts_.resize(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    const Vertex& v = src[i];
    verts_[i].position = SDL_FPoint{px_x(v.x), px_y(v.y)};
    verts_[i].color = SDL_Color{rgba_r(v.rgba), rgba_g(v.rgba), rgba_b(v.rgba), rgba_a(v.rgba)};
    verts_[i].tex_coord = SDL_FPoint{v.u, v.v};
  }
  const auto& idx = list.indices();
  indices_.resize(idx.size());
  for (size_t i = 0; i < idx.size(); ++i) indices_[i] = static_cast<int>(idx[i]);

  uint32_t skip = 0;  // indices the world's own picture drew
  if (world_ && keeps_picture_ && list.world_end() > 0 && draw_world(list, out_w, out_h, vp, bounds))
    skip = list.world_end();

  for (const DrawCmd& cmd : list.commands()) {
    if (cmd.index_count == 0 || size_t(cmd.first_index) + cmd.index_count > indices_.size()) continue;
    if (cmd.first_index + cmd.index_count <= skip) continue;
    const uint32_t first = std::max(cmd.first_index, skip);
    const uint32_t count = cmd.first_index + cmd.index_count - first;
    SDL_Rect clip = bounds;
    if (cmd.has_clip) {
      SDL_Rect r = to_pixels(cmd.clip, 0);
      if (!SDL_IntersectRect(&r, &bounds, &clip)) continue;
    }
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_Texture* tex = nullptr;
    if (cmd.texture) {
      tex = upload(*cmd.texture);
      if (!tex) continue;
    }
    if (keeps_picture_) {
      draw_software(tex, cmd.texture, first, count);
    } else {
      SDL_RenderGeometry(renderer_, tex, verts_.data(), static_cast<int>(verts_.size()),
                         indices_.data() + first, static_cast<int>(count));
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);

  for (auto it = cache_.begin(); it != cache_.end();) {
    if (frame_ - it->second.last_used > kEvictAfterFrames) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

SdlPicture::SdlPicture(int w, int h) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface_) {
    error_ = "cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " picture: " + SDL_GetError();
    return;
  }
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    error_ = std::string("no software renderer: ") + SDL_GetError();
    return;
  }
  backend_ = std::make_unique<SdlBackend>(renderer_);
}

SdlPicture::~SdlPicture() {
  backend_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void SdlPicture::draw(const DrawList& list, int out_w, int out_h, const Rect* region) {
  if (!backend_) return;
  backend_->draw(list, out_w, out_h, region);
  SDL_RenderFlush(renderer_);
}

std::vector<uint8_t> SdlPicture::picture() const {
  std::vector<uint8_t> out;
  if (!surface_ || SDL_LockSurface(surface_) != 0) return out;
  const size_t row = size_t(surface_->w) * 4;
  out.resize(row * size_t(surface_->h));
  for (int y = 0; y < surface_->h; ++y)
    std::memcpy(&out[size_t(y) * row],
                static_cast<const uint8_t*>(surface_->pixels) + size_t(y) * size_t(surface_->pitch), row);
  SDL_UnlockSurface(surface_);
  return out;
}

bool render_to_png(const DrawList& list, int w, int h, const std::string& path, std::string* why) {
  auto failed = [&](std::string reason) {
    log_error("shot: " + reason);
    if (why) *why = std::move(reason);
    return false;
  };
  if (w <= 0 || h <= 0 || w > kMaxPngSide || h > kMaxPngSide)
    return failed("unusable picture size " + std::to_string(w) + "x" + std::to_string(h));
  if (path.empty()) return failed("no file name");
  SdlPicture picture(w, h);
  if (!picture.ok()) return failed(picture.error());
  picture.draw(list, w, h);
  std::vector<uint8_t> px = picture.picture();
  std::string reason = "cannot read the drawn picture";
  if (px.empty() || !write_png_rgba(path, px.data(), w, h, w * 4, &reason)) return failed(reason);
  return true;
}

}  // namespace qz

// What libqz_window.so offers for pictures of the scene (the headless face's shots).
extern "C" bool qz_render_png(const qz::DrawList& list, int w, int h, const std::string& path,
                              std::string* why) {
  return qz::render_to_png(list, w, h, path, why);
}

// The same pictures in memory, drawn through the presenter (app/shot.cpp); null with the reason.
extern "C" qz::PictureBackend* qz_picture_backend(int w, int h, std::string* why) {
  auto picture = std::make_unique<qz::SdlPicture>(w, h);
  if (!picture->ok()) {
    if (why) *why = picture->error();
    return nullptr;
  }
  return picture.release();
}
