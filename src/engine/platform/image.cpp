#include "engine/platform/image.hpp"

#include "engine/core/log.hpp"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
  log_warn(std::string("image: ") + why + " (" + std::to_string(w) + " x " + std::to_string(h) + ")");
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
    log_warn("image: JPEG data is cut off");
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

bool write_file(const std::string& path, const void* data, size_t size, std::string* why) {
  auto failed = [&](const char* what, int err) {
    if (why) *why = std::string(what) + " " + path + ": " + std::strerror(err);
    return false;
  };
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed("cannot open", errno);
  const char* c = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, c, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return failed("cannot write", err);
    }
    c += n;
    size -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return failed("cannot write", errno);
  return true;
}

namespace {
void append_bytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  auto* b = static_cast<uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}
}  // namespace

bool write_png_rgba(const std::string& path, const uint8_t* rgba, int w, int h, int stride, std::string* why) {
  if (!rgba || w <= 0 || h <= 0 || stride < w * 4) {
    if (why) *why = "no picture to write";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!stbi_write_png_to_func(append_bytes, &bytes, w, h, 4, rgba, stride) || bytes.empty()) {
    if (why) *why = "cannot encode the picture";
    return false;
  }
  return write_file(path, bytes.data(), bytes.size(), why);
}

bool write_png(const std::string& path, const Pixels& p, std::string* why) {
  if (!valid(p)) {
    if (why) *why = "no picture to write";
    return false;
  }
  return write_png_rgba(path, p.rgba.data(), p.w, p.h, p.w * 4, why);
}

bool write_jpg(const std::string& path, const Pixels& p, int quality, std::string* why) {
  if (!valid(p)) {
    if (why) *why = "no picture to write";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!stbi_write_jpg_to_func(append_bytes, &bytes, p.w, p.h, 4, p.rgba.data(), std::clamp(quality, 1, 100)) ||
      bytes.empty()) {
    if (why) *why = "cannot encode the picture";
    return false;
  }
  return write_file(path, bytes.data(), bytes.size(), why);
}

}  // namespace qz
