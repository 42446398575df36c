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
bool write_png(const std::string& path, const Pixels&);
bool write_jpg(const std::string& path, const Pixels&, int quality = 90);

}  // namespace qz
