#include "engine/platform/image.hpp"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>

namespace qz {
namespace {

// Picked photos are a few MiB; anything beyond this is not a picture we would show.
constexpr long long kMaxFileBytes = 256ll << 20;

// stb fills a cut-off JPEG with grey instead of failing; a whole file has its end marker
// after the first scan header.
bool jpeg_complete(const uint8_t* d, size_t n) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return true;  // not a JPEG
  size_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return false;
    uint8_t marker = d[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xDA) break;  // start of scan
    size_t len = size_t(d[i + 2]) << 8 | d[i + 3];
    if (len < 2) return false;
    i += 2 + len;
  }
  if (i + 4 > n) return false;
  for (size_t j = n - 1; j > i + 1; --j) {
    if (d[j - 1] == 0xFF && d[j] == 0xD9) return true;
  }
  return false;
}

void log_refused(const char* why, int w, int h) {
  std::fprintf(stderr, "image: %s (%d x %d)\n", why, w, h);
}

}  // namespace

std::shared_ptr<Pixels> decode_image_memory(const uint8_t* data, size_t size, int max_dim) {
  if (!data || size == 0 || size > size_t(INT_MAX)) return nullptr;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, int(size), &w, &h, &comp) || w <= 0 || h <= 0) return nullptr;
  if (static_cast<long long>(w) * h > kMaxImagePixels) {
    log_refused("picture too large to decode", w, h);
    return nullptr;
  }
  if (!jpeg_complete(data, size)) {
    std::fprintf(stderr, "image: JPEG data is cut off\n");
    return nullptr;
  }
  stbi_uc* raw = stbi_load_from_memory(data, int(size), &w, &h, &comp, 4);
  if (!raw) return nullptr;
  auto out = std::make_shared<Pixels>();
  if (max_dim > 0 && (w > max_dim || h > max_dim)) {
    double scale = double(max_dim) / double(std::max(w, h));
    int nw = std::clamp(int(w * scale + 0.5), 1, max_dim);
    int nh = std::clamp(int(h * scale + 0.5), 1, max_dim);
    out->w = nw;
    out->h = nh;
    out->rgba.resize(size_t(nw) * nh * 4);
    int ok = stbir_resize_uint8_srgb(raw, w, h, 0, out->rgba.data(), nw, nh, 0, 4, 3, 0);
    stbi_image_free(raw);
    if (!ok) return nullptr;
    return out;
  }
  out->w = w;
  out->h = h;
  out->rgba.assign(raw, raw + size_t(w) * h * 4);
  stbi_image_free(raw);
  return out;
}

std::shared_ptr<Pixels> decode_image_file(const std::string& path, int max_dim) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (st.st_size <= 0 || st.st_size > kMaxFileBytes) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes(size_t(st.st_size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  return decode_image_memory(bytes.data(), bytes.size(), max_dim);
}

namespace {
bool valid(const Pixels& p) {
  return p.w > 0 && p.h > 0 && p.rgba.size() == size_t(p.w) * size_t(p.h) * 4;
}
}  // namespace

bool write_png(const std::string& path, const Pixels& p) {
  if (!valid(p)) return false;
  return stbi_write_png(path.c_str(), p.w, p.h, 4, p.rgba.data(), p.w * 4) != 0;
}

bool write_jpg(const std::string& path, const Pixels& p, int quality) {
  if (!valid(p)) return false;
  return stbi_write_jpg(path.c_str(), p.w, p.h, 4, p.rgba.data(), std::clamp(quality, 1, 100)) != 0;
}

}  // namespace qz
