#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Small SHA-256, used to turn machine identifiers into an opaque device id.
std::array<uint8_t, 32> sha256(std::string_view data);
std::string sha256_hex(std::string_view data);

}  // namespace qz
