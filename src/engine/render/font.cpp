/*
 * Loads TrueType and OpenType faces through stb_truetype and answers glyph, metric and bitmap
 * queries for text. Raw bytes, mapped from disk or shared from memory, have their table
 * directories checked before stb_truetype parses them, and a font keeps those bytes alive because
 * the parsed info points into them. A query about a code point goes to the face itself first, then
 * to a lazily opened chain of fallback faces, and the face that has the glyph does the measuring
 * or drawing. Glyph lookups are cached behind mutexes, so const queries still write shared state.
 * The process-wide default font sits behind its own lock.
 */
#include <atomic>
#include "engine/render/font.hpp"
#include "engine/core/log.hpp"

#include <fcntl.h>
#include <stb_truetype.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qz {

namespace {

const char* const kSystemFonts[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
};
constexpr const char* kPreferredFace = "Noto Sans CJK SC";

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// stb_truetype trusts its input; check the table directory of one face lies inside the file.
bool face_directory_ok(const uint8_t* data, size_t size, size_t off) {
  if (off + 12 > size) return false;
  uint32_t tag = be32(data + off);
  if (tag != 0x00010000u && tag != 0x4F54544Fu /*OTTO*/ && tag != 0x74727565u /*true*/) return false;
  size_t n = be16(data + off + 4);
  if (n == 0 || off + 12 + n * 16 > size) return false;
  bool has_cmap = false, has_head = false, has_hhea = false, has_hmtx = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* rec = data + off + 12 + i * 16;
    // Offset and length are 32-bit in the file; adding them in 64 bits keeps a huge pair from
    // wrapping round to a small sum that would pass the check.
    uint64_t t_off = be32(rec + 8), t_len = be32(rec + 12);
    if (t_off + t_len > size) return false;
    uint32_t t = be32(rec);
    has_cmap |= t == 0x636D6170u;
    has_head |= t == 0x68656164u;
    has_hhea |= t == 0x68686561u;
    has_hmtx |= t == 0x686D7478u;
  }
  // All four tables are required: a face without a character map, header or horizontal metrics is
  // refused before stb_truetype sees it.
  return has_cmap && has_head && has_hhea && has_hmtx;
}

// The Microsoft name record is big-endian UTF-16. Each unit below 128 becomes one char and any
// other unit a '?', so the result is plain ASCII fit for comparing with kPreferredFace. An odd
// last byte is ignored, and a missing record gives an empty string.
std::string family_name(const stbtt_fontinfo& fi) {
  int len = 0;
  const char* s = stbtt_GetFontNameString(&fi, &len, STBTT_PLATFORM_ID_MICROSOFT,
                                          STBTT_MS_EID_UNICODE_BMP, STBTT_MS_LANG_ENGLISH, 1);
  std::string out;
  if (!s) return out;
  for (int i = 0; i + 1 < len; i += 2) {
    unsigned c = (unsigned(uint8_t(s[i])) << 8) | uint8_t(s[i + 1]);
    out.push_back(c < 128 ? char(c) : '?');
  }
  return out;
}

// Guards g_default and g_retired. Replaced fonts move to g_retired, which keeps raw pointers
// handed out by default_font() valid.
std::mutex g_default_mutex;
std::unique_ptr<Font> g_default;
std::vector<std::unique_ptr<Font>> g_retired;
std::atomic<uint64_t> g_generation{1};  // read by every text every frame: no lock

}  // namespace

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||   // radicals, CJK punctuation, kana, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||   // hangul
         (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||   // compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);   // extension planes
}

// Parsed face plus its caches. The mutex guards both maps; glyphs also remembers index 0 for code
// points the face lacks, and advances holds unscaled font units, so one entry serves all sizes.
struct Font::Impl {
  stbtt_fontinfo info{};
  float scale_unit = 0.001f;  // em per font unit
  mutable std::mutex mutex;
  mutable std::unordered_map<char32_t, int> glyphs;
  mutable std::unordered_map<char32_t, int> advances;
};

Font::~Font() {
  // map_ is set just for fonts from open_file; fonts from memory release their bytes through
  // bytes_ instead.
  if (map_) munmap(map_, map_size_);
}

std::unique_ptr<Font> Font::metrics_only() {
  // info_ and impl_ stay null here, which is why the public queries test info_ before touching
  // impl_. The default ascent and descent apply: at 10 px the line height is (1.16 + 0.288) * 10 =
  // 14.48.
  auto f = std::unique_ptr<Font>(new Font());
  f->face_name_ = "(metrics only)";
  return f;
}

std::unique_ptr<Font> Font::open_file(const std::string& path, std::string& error) {
  // a FIFO named as the font must not hold the start waiting for a writer: looked at first
  // (where O_NONBLOCK is not honoured), and opened without waiting
  struct stat before {};
  // A failing stat is not reported here; the open below then gives the error.
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    error = S_ISDIR(before.st_mode) ? "a folder, not a font file" : "not a regular file";
    return nullptr;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open";
    return nullptr;
  }
  struct stat st {};
  // Checked again on the descriptor, since the path may have come to name something else between
  // stat and open.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = S_ISDIR(st.st_mode) ? "a folder, not a font file" : "not a regular file";
    return nullptr;
  }
  // Also catches a failed fstat. The 12-byte minimum matters because from_bytes reads the first 12
  // bytes of a collection header without a size check of its own.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12) {
    ::close(fd);
    error = "not a font file";
    return nullptr;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    error = "cannot map";
    return nullptr;
  }
  auto font = from_bytes(static_cast<const uint8_t*>(map), size, error);
  // The font does not own the mapping until map_ is set below, so a failed parse must unmap it
  // here; the destructor of the half-built font leaves it alone.
  if (!font) {
    munmap(map, size);
    return nullptr;
  }
  font->map_ = map;
  font->map_size_ = size;
  font->path_ = path;
  return font;
}

std::unique_ptr<Font> Font::from_memory(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                        const std::string& name, std::string& error) {
  if (!bytes || bytes->size() < 12) {
    error = "not a font file";
    return nullptr;
  }
  auto font = from_bytes(bytes->data(), bytes->size(), error);
  if (!font) return nullptr;
  // Moving the shared_ptr does not move the vector's storage, so the pointers stb_truetype took
  // into it stay good for as long as the font holds bytes_.
  font->bytes_ = std::move(bytes);
  font->path_ = name;
  return font;
}

std::unique_ptr<Font> Font::from_bytes(const uint8_t* data, size_t size, std::string& error) {
  auto font = std::unique_ptr<Font>(new Font());

  // Collect candidate face offsets (a collection lists several).
  std::vector<size_t> offsets;
  if (be32(data) == 0x74746366u /*ttcf*/) {
    size_t n = be32(data + 8);
    // The offset table must fit: three faces need 12 + 3 * 4 = 24 bytes. The cap of 1024 bounds
    // the work a bogus count could cause.
    if (n == 0 || n > 1024 || 12 + n * 4 > size) {
      error = "broken font collection";
      return nullptr;
    }
    for (size_t i = 0; i < n; ++i) offsets.push_back(be32(data + 12 + i * 4));
  } else {
    offsets.push_back(0);
  }
  // One bad face refuses the whole collection, so the loop below can hand any offset to
  // stb_truetype.
  for (size_t off : offsets) {
    if (!face_directory_ok(data, size, off)) {
      error = "not a usable font file";
      return nullptr;
    }
  }

  auto impl = std::make_unique<Impl>();
  int chosen = -1;
  std::string chosen_name;
  if (offsets.size() > 1) {
    // Prefer the Simplified Chinese face of a collection, else the first.
    int any_sc = -1;
    // An exact match on the preferred name ends the search. Otherwise the first name ending in "
    // SC" wins, such as "Noto Serif CJK SC", and failing that face 0. Faces that do not initialise
    // are passed over.
    for (size_t i = 0; i < offsets.size(); ++i) {
      stbtt_fontinfo fi{};
      if (!stbtt_InitFont(&fi, data, static_cast<int>(offsets[i]))) continue;
      std::string name = family_name(fi);
      if (name == kPreferredFace) {
        chosen = static_cast<int>(i);
        chosen_name = name;
        break;
      }
      if (any_sc < 0 && name.size() > 3 && name.compare(name.size() - 3, 3, " SC") == 0) {
        any_sc = static_cast<int>(i);
      }
    }
    if (chosen < 0) chosen = any_sc >= 0 ? any_sc : 0;
  } else {
    chosen = 0;
  }
  if (!stbtt_InitFont(&impl->info, data, static_cast<int>(offsets[size_t(chosen)]))) {
    error = "font face cannot be read";
    return nullptr;
  }
  font->face_name_ = chosen_name.empty() ? family_name(impl->info) : chosen_name;

  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl->info, &asc, &desc, &gap);
  // The scale for a 1-pixel em is one over the units per em, so 1000 units give 0.001. Metrics
  // stored with it are in em and need just a multiplication by the pixel size.
  float scale = stbtt_ScaleForMappingEmToPixels(&impl->info, 1.0f);
  // Written as !(scale > 0) so that NaN fails too; a zero units-per-em would show up as infinity.
  if (!(scale > 0.0f) || !std::isfinite(scale) || asc - desc <= 0) {
    error = "font has no usable metrics";
    return nullptr;
  }
  impl->scale_unit = scale;
  font->units_per_em_ = 1.0f / scale;
  font->ascent_ = static_cast<float>(asc) * scale;
  // The file's descent is negative below the baseline and is stored positive: -120 units at 0.001
  // become 0.12 em.
  font->descent_ = static_cast<float>(-desc) * scale;
  font->gap_ = static_cast<float>(std::max(gap, 0)) * scale;
  // The info lives inside the heap-allocated Impl, so this pointer survives the move of impl on
  // the next line. A non-null info_ is what marks a font with outlines.
  font->info_ = &impl->info;
  font->impl_ = std::move(impl);
  return font;
}

std::unique_ptr<Font> Font::open_chain(const std::string& first, std::string& error) {
  std::unique_ptr<Font> head;
  if (!first.empty()) {
    std::string e;
    head = open_file(first, e);
    if (!head) {
      error = first + ": " + e;
      return nullptr;
    }
  } else {
    for (const char* candidate : kSystemFonts) {
      std::string e;
      if ((head = open_file(candidate, e))) break;
    }
    if (!head) {
      std::fprintf(stderr, "font: no CJK font found (install fonts-noto-cjk); text is measured but not drawn\n");
      return metrics_only();
    }
  }
  // The head's own path is left out of the fallbacks, so its file is not opened a second time to
  // search for glyphs it has already been found to lack.
  head->set_fallbacks(system_fallback_faces(head->path()));
  return head;
}

// The faces after the first: opened in order as code points go missing, each at most once.
struct Font::Chain {
  std::unique_ptr<FontSource> source;
  std::vector<std::unique_ptr<Font>> faces;  // faces[i] is source face i, null if unreadable
  std::unordered_map<char32_t, int> face_of;  // -1: no face has it; else index into faces
  std::mutex mutex;
};

void Font::set_fallbacks(std::unique_ptr<FontSource> source) {
  // Destroys the earlier chain with its opened faces, so pointers face_for returned into that
  // chain end here. No lock is taken.
  chain_.reset();
  if (!source) return;
  chain_ = std::make_unique<Chain>();
  chain_->source = std::move(source);
}

const Font* Font::face_for(char32_t cp) const {
  if (!info_) return nullptr;
  if (own_glyph(cp)) return this;
  if (!chain_) return nullptr;
  // The unique_ptr does not pass constness on, so this const method can open faces and fill the
  // cache. Faces are held by pointer, so growing the vector leaves returned Font pointers valid.
  Chain& c = *chain_;
  std::lock_guard<std::mutex> lock(c.mutex);
  if (auto it = c.face_of.find(cp); it != c.face_of.end())
    return it->second < 0 ? nullptr : c.faces[size_t(it->second)].get();
  int found = -1;
  // Tries the faces already open, then opens one more at a time. With faces 0 and 1 open and both
  // lacking cp, i reaches 2 and face 2 is opened; if it has the glyph, 2 is cached for cp. When
  // the source runs out, -1 is cached and the search is not repeated.
  for (size_t i = 0; found < 0; ++i) {
    if (i == c.faces.size()) {
      if (i >= c.source->count()) break;
      // A null from an unreadable face is stored too, which keeps indices in step with the source
      // and avoids trying that file again.
      c.faces.push_back(c.source->open(i));
    }
    if (c.faces[i] && c.faces[i]->own_glyph(cp)) found = static_cast<int>(i);
  }
  c.face_of.emplace(cp, found);
  return found < 0 ? nullptr : c.faces[size_t(found)].get();
}

float Font::ascent(float px) const { return ascent_ * px; }
float Font::descent(float px) const { return descent_ * px; }
float Font::line_height(float px) const { return (ascent_ + descent_ + gap_) * px; }

// Returns 0 when the face has no glyph for cp, which own_glyph relies on. Needs a non-null impl_.
int Font::glyph_index(char32_t cp) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->glyphs.find(cp);
  if (it != impl_->glyphs.end()) return it->second;
  int g = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
  impl_->glyphs.emplace(cp, g);
  return g;
}

int Font::advance_units(char32_t cp) const {
  // Must come before the lock: glyph_index takes the same mutex, and std::mutex cannot be locked
  // twice by one thread.
  int g = glyph_index(cp);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->advances.find(cp);
  if (it != impl_->advances.end()) return it->second;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, g, &adv, &lsb);
  impl_->advances.emplace(cp, adv);
  return adv;
}

float Font::own_advance(char32_t cp, float px) const {
  // For example, 500 units at 0.001 em per unit and 20 px give an advance of 10 px.
  return static_cast<float>(advance_units(cp)) * impl_->scale_unit * px;
}

float Font::advance(char32_t cp, float px) const {
  // Without outlines, widths are estimates: at 20 px a CJK character takes 20, a tab 44 and
  // anything else 11.
  if (!info_) {
    if (cp == '\t') return 4 * 0.55f * px;
    return (is_cjk(cp) ? 1.0f : 0.55f) * px;
  }
  // Tabs are four spaces of the first face, without asking the chain, so their width does not
  // depend on fallbacks.
  if (cp == '\t') return 4.0f * own_advance(' ', px);
  const Font* f = face_for(cp);
  return f ? f->own_advance(cp, px) : 0.0f;  // no face has it: skipped
}

float Font::kerning(char32_t a, char32_t b, float px) const {
  // Only proportional scripts kern; CJK glyphs sit on a fixed em grid, and the font's vertical
  // kerning pairs would be misread as horizontal ones.
  if (!info_ || is_cjk(a) || is_cjk(b) || a < 0x21 || b < 0x21) return 0.0f;
  const Font* f = face_for(a);
  // Comparing pointers is enough, because face_for returns the same object for all code points one
  // face supplies.
  if (!f || f != face_for(b)) return 0.0f;  // pairs kern within one face only
  int k = stbtt_GetGlyphKernAdvance(&f->impl_->info, f->glyph_index(a), f->glyph_index(b));
  return static_cast<float>(k) * f->impl_->scale_unit * px;
}

bool Font::has_glyph(char32_t cp) const { return face_for(cp) != nullptr; }

GlyphBitmap Font::rasterise(char32_t cp, int px) const {
  const Font* f = face_for(cp);
  return f ? f->own_rasterise(cp, px) : GlyphBitmap{};
}

GlyphBitmap Font::own_rasterise(char32_t cp, int px) const {
  GlyphBitmap out;
  if (!info_ || px <= 0) return out;
  int g = glyph_index(cp);
  float scale = impl_->scale_unit * static_cast<float>(px);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&impl_->info, g, scale, scale, &x0, &y0, &x1, &y1);
  int w = x1 - x0, h = y1 - y0;
  // Blanks such as the space have an empty box and yield an empty bitmap, with pixels left null.
  if (w <= 0 || h <= 0) return out;
  out.w = w;
  out.h = h;
  out.x_off = x0;
  out.y_off = y0;
  out.pixels = std::make_unique<uint8_t[]>(size_t(w) * size_t(h));
  // The stride equals the width, so rows are packed without padding, matching the w * h allocation
  // above.
  stbtt_MakeGlyphBitmap(&impl_->info, out.pixels.get(), w, h, w, scale, scale, g);
  return out;
}

namespace {

// Folders of Debian's font packages this chain draws from.
const char* const kFallbackDirs[] = {
    "/usr/share/fonts/truetype/noto",
    "/usr/share/fonts/opentype/noto",
    "/usr/share/fonts/truetype/ancient-scripts",
};

// Most text needs these: Latin, Greek and Cyrillic; Arabic and Hebrew (drawn letter by letter:
// no shaping); symbols and arrows; mathematics; emoji in outlines.
const char* const kFirstFallbacks[] = {
    "NotoSans-Regular.ttf",        "NotoSansArabic-Regular.ttf",   "NotoSansHebrew-Regular.ttf",
    "NotoSansSymbols-Regular.ttf", "NotoSansSymbols2-Regular.ttf", "NotoSansMath-Regular.ttf",
    "Symbola_hint.ttf",            "Symbola.ttf",
};

bool regular_face(const std::string& name) {
  auto ends = [&](const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
  };
  // colour-bitmap emoji have no outlines stb_truetype can draw
  if (name.find("ColorEmoji") != std::string::npos) return false;
  return ends("-Regular.ttf") || ends("-Regular.otf") || ends("-Regular.ttc");
}

// Position in kFirstFallbacks, or the array's size for a name that is not listed; list() uses it
// both to pick the early faces and to sort them.
size_t first_rank(const std::string& name) {
  for (size_t i = 0; i < std::size(kFirstFallbacks); ++i)
    if (name == kFirstFallbacks[i]) return i;
  return std::size(kFirstFallbacks);
}

class SystemFallbacks : public FontSource {
 public:
  explicit SystemFallbacks(std::string except) : except_(std::move(except)) {}
  size_t count() const override {
    list();
    return paths_.size();
  }
  std::unique_ptr<Font> open(size_t i) override {
    list();
    if (i >= paths_.size()) return nullptr;
    std::string error;
    return Font::open_file(paths_[i], error);
  }

 private:
  // Listed on first need: a text in the first face alone never reads the folders.
  void list() const {
    // The flag and the paths have no lock of their own; face_for calls the source while holding
    // the chain's mutex.
    if (listed_) return;
    listed_ = true;
    namespace fs = std::filesystem;
    struct Entry {
      std::string name, path;
    };
    std::vector<Entry> first, rest;
    for (const char* dir : kFallbackDirs) {
      // A missing or unreadable folder sets ec and contributes nothing, instead of throwing.
      std::error_code ec;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        Entry e{it->path().filename().string(), it->path().string()};
        if (e.path == except_) continue;
        // The ranked list is asked first, because names such as "Symbola.ttf" would fail
        // regular_face.
        if (first_rank(e.name) < std::size(kFirstFallbacks))
          first.push_back(std::move(e));
        else if (regular_face(e.name))
          rest.push_back(std::move(e));
      }
    }
    std::sort(first.begin(), first.end(),
              [](const Entry& a, const Entry& b) { return first_rank(a.name) < first_rank(b.name); });
    // sans faces before serif ones, then by name, so the order is the same on every machine
    std::sort(rest.begin(), rest.end(), [](const Entry& a, const Entry& b) {
      bool sa = a.name.rfind("NotoSans", 0) == 0, sb = b.name.rfind("NotoSans", 0) == 0;
      // Puts "NotoSansThai-Regular.ttf" ahead of "NotoMusic-Regular.ttf", although plain name
      // order would reverse them.
      if (sa != sb) return sa;
      return a.name < b.name;
    });
    for (auto* list : {&first, &rest})
      for (Entry& e : *list) paths_.push_back(std::move(e.path));
  }

  std::string except_;
  mutable bool listed_ = false;
  mutable std::vector<std::string> paths_;
};

}  // namespace

std::unique_ptr<FontSource> system_fallback_faces(const std::string& except) {
  return std::make_unique<SystemFallbacks>(except);
}

Font* default_font() {
  std::lock_guard<std::mutex> lock(g_default_mutex);
  // Also runs after set_default_font(nullptr). This lazy opening leaves the generation as it is;
  // the replacement already raised it.
  if (!g_default) {
    std::string error;
    g_default = Font::open_chain("", error);  // never null for the system default
  }
  return g_default.get();
}

void set_default_font(std::unique_ptr<Font> font) {
  std::lock_guard<std::mutex> lock(g_default_mutex);
  if (g_default) g_retired.push_back(std::move(g_default));
  g_default = std::move(font);
  // Raised after the swap and under the lock, so a reader that sees the new number and then calls
  // default_font() does not get the replaced font.
  ++g_generation;
}

uint64_t default_font_generation() { return g_generation.load(std::memory_order_acquire); }

}  // namespace qz
