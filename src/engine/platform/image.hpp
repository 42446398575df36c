#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // RGBA8, rows top to bottom
};

// Pictures whose header claims more pixels than this are refused before decoding.
constexpr long long kMaxImagePixels = 100'000'000;

// Decodes PNG/JPEG. Returns nullptr for missing, unreadable, directory, truncated or undecodable
// input, never crashes. Pictures larger than max_dim on either side are scaled down keeping the
// aspect; max_dim <= 0 means no limit.
std::shared_ptr<Pixels> decode_image_file(const std::string& path, int max_dim = 2048);
std::shared_ptr<Pixels> decode_image_memory(const uint8_t* data, size_t size, int max_dim = 2048);
// Every write is checked through to the close: false, with the reason in `why`, when any byte did
// not reach the file (a full disk, /dev/full, a folder that is gone).
bool write_file(const std::string& path, const void* data, size_t size, std::string* why = nullptr);
bool write_png(const std::string& path, const Pixels&, std::string* why = nullptr);
// Rows of `stride` bytes, RGBA8.
bool write_png_rgba(const std::string& path, const uint8_t* rgba, int w, int h, int stride,
                    std::string* why = nullptr);
bool write_jpg(const std::string& path, const Pixels&, int quality = 90, std::string* why = nullptr);

}  // namespace qz
