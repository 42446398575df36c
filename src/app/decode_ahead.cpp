#include "app/decode_ahead.hpp"

#include <algorithm>
#include <chrono>

#include "engine/core/scene.hpp"
#include "engine/render/texture.hpp"
#include "engine/space/mesh.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {

namespace {

bool waits(const Sprite& s) { return !s.pixels && !s.path.empty() && !s.decode_failed; }

// Enough for every screen's labels and a page of text, not a long history: the atlas keeps a few
// pages, and glyphs made ahead must not push out those on screen.
constexpr size_t kMaxGlyphs = 2000;
constexpr size_t kMaxTextLength = 1000;

}  // namespace

void DecodeAhead::scan(Scene& scene) {
  waiting_.clear();
  glyphs_.clear();
  scanned_ = &scene;
  Assets* assets = scene.services().assets;
  // hidden screens too: those are the ones a change opens
  std::vector<Object*> stack{&scene.root()};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (auto* img = o->get<Image>(); img && img->sprite && waits(*img->sprite))
      waiting_.push_back(img->sprite);
    if (auto* mesh = o->get<MeshRenderer>(); mesh && assets && !mesh->texture.empty())
      if (auto s = assets->sprite(mesh->texture); s && waits(*s)) waiting_.push_back(s);
    if (auto* text = o->get<Text>();
        text && text->text.size() <= kMaxTextLength && glyphs_.size() < kMaxGlyphs) {
      const int px = static_cast<int>(text->font_size + 0.5f);
      for (char32_t cp : utf8_decode(text->text))
        if (cp > U' ') glyphs_.emplace_back(cp, px);
    }
    for (const auto& ch : o->children()) stack.push_back(ch.get());
  }
  std::sort(glyphs_.begin(), glyphs_.end());
  glyphs_.erase(std::unique(glyphs_.begin(), glyphs_.end()), glyphs_.end());
  if (glyphs_.size() > kMaxGlyphs) glyphs_.resize(kMaxGlyphs);
}

void DecodeAhead::after_frame(Scene& scene, double frame_ms) {
  if (scanned_ != &scene) scan(scene);
  if (frame_ms > kRoomMs) return;
  while (!waiting_.empty()) {
    std::shared_ptr<Sprite> s = waiting_.back().lock();
    waiting_.pop_back();
    if (s && waits(*s)) {
      s->get_pixels();
      return;
    }
  }
  // glyphs for the rest of the room; none once the atlas is nearly full
  GlyphAtlas& atlas = default_glyph_atlas();
  if (atlas.page_count() >= atlas.max_pages() - 1) {
    glyphs_.clear();
    return;
  }
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::microseconds(static_cast<int>((kRoomMs - frame_ms) * 1000));
  while (!glyphs_.empty() && clock::now() < until) {
    atlas.glyph(glyphs_.back().first, glyphs_.back().second);
    glyphs_.pop_back();
  }
}

}  // namespace qz
