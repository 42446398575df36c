#include "engine/render/sdl/sdl_backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
}

SdlBackend::~SdlBackend() {
  for (auto& [id, c] : cache_) {
    if (c.tex) SDL_DestroyTexture(c.tex);
  }
}

SdlBackend::Viewport SdlBackend::viewport_for(int out_w, int out_h) {
  Viewport vp;
  if (out_w <= 0 || out_h <= 0) return vp;
  vp.scale = std::min(static_cast<float>(out_w) / kCanvasWidth, static_cast<float>(out_h) / kCanvasHeight);
  vp.x = (static_cast<float>(out_w) - kCanvasWidth * vp.scale) * 0.5f;
  vp.y = (static_cast<float>(out_h) - kCanvasHeight * vp.scale) * 0.5f;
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
    c.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.w, t.h);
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
    x = std::clamp(x, 0, t.w);
    y = std::clamp(y, 0, t.h);
    w = std::min(w, t.w - x);
    h = std::min(h, t.h - y);
    if (w <= 0 || h <= 0) return;
    SDL_Rect r{x, y, w, h};
    if (t.format == PixelFormat::RGBA8) {
      SDL_UpdateTexture(c.tex, &r, &t.rgba[(size_t(y) * size_t(t.w) + size_t(x)) * 4], t.w * 4);
      return;
    }
    // Coverage becomes white with that alpha, so vertex colour tints it.
    scratch_.resize(size_t(w) * size_t(h) * 4);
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

void SdlBackend::draw(const DrawList& list, int out_w, int out_h, const Rect* region) {
  ++frame_;
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (!region) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (out_w <= 0 || out_h <= 0) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  Viewport vp = viewport_for(out_w, out_h);
  auto px_x = [&](float cx) { return vp.x + cx * vp.scale; };
  auto px_y = [&](float cy) { return vp.y + (kCanvasHeight - cy) * vp.scale; };
  SDL_Rect canvas{static_cast<int>(std::lround(vp.x)), static_cast<int>(std::lround(vp.y)),
                  static_cast<int>(std::lround(kCanvasWidth * vp.scale)),
                  static_cast<int>(std::lround(kCanvasHeight * vp.scale))};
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

  for (const DrawCmd& cmd : list.commands()) {
    if (cmd.index_count == 0 || size_t(cmd.first_index) + cmd.index_count > indices_.size()) continue;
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
    SDL_RenderGeometry(renderer_, tex, verts_.data(), static_cast<int>(verts_.size()),
                       indices_.data() + cmd.first_index, static_cast<int>(cmd.index_count));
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

bool render_to_png(const DrawList& list, int w, int h, const std::string& path, std::string* why) {
  auto failed = [&](std::string reason) {
    log_error("shot: " + reason);
    if (why) *why = std::move(reason);
    return false;
  };
  if (w <= 0 || h <= 0 || w > kMaxPngSide || h > kMaxPngSide)
    return failed("unusable picture size " + std::to_string(w) + "x" + std::to_string(h));
  if (path.empty()) return failed("no file name");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface)
    return failed("cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " picture: " + SDL_GetError());
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    return failed(std::string("no software renderer: ") + SDL_GetError());
  }
  {
    SdlBackend backend(renderer);
    backend.draw(list, w, h);
    SDL_RenderFlush(renderer);
  }
  SDL_DestroyRenderer(renderer);
  std::string reason = "cannot read the drawn picture";
  bool ok = false;
  if (SDL_LockSurface(surface) == 0) {
    ok = write_png_rgba(path, static_cast<const uint8_t*>(surface->pixels), w, h, surface->pitch, &reason);
    SDL_UnlockSurface(surface);
  }
  SDL_FreeSurface(surface);
  return ok ? true : failed(reason);
}

}  // namespace qz

// What libqz_window.so offers for pictures of the scene (the headless face's shots).
extern "C" bool qz_render_png(const qz::DrawList& list, int w, int h, const std::string& path, std::string* why) {
  return qz::render_to_png(list, w, h, path, why);
}
