/*
 * Makes audio clips by working out their play time from the WAV header, without decoding any
 * sound. load_clip() always returns a clip: when wav_length() gives a reason, it logs that and the
 * length stays 0.
 */
#include "engine/platform/audio.hpp"
#include "engine/core/log.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace qz {
namespace {

// Built byte by byte, so the result does not depend on the host's byte order or on alignment.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Length in seconds of a RIFF/WAVE file, or a reason it has none.
float wav_length(const std::string& path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "no such file";
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    why = "not a WAV file";
    return 0;
  }
  uint64_t file_size = uint64_t(st.st_size);
  uint64_t pos = 12;
  uint32_t rate = 0, block = 0;
  while (pos + 8 <= file_size) {
    unsigned char ch[8];
    if (!in.read(reinterpret_cast<char*>(ch), 8)) break;
    // Held in 64 bits so that pos + len cannot wrap, even with a size field of 0xFFFFFFFF.
    uint64_t len = le32(ch + 4);
    pos += 8;
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (len < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) {
        why = "bad format chunk";
        return 0;
      }
      rate = le32(fmt + 4);
      block = le16(fmt + 12);
      // Chunks are padded to an even size: a body at 20 with len 17 puts the next header at 38.
      // The seek is absolute, so the 16 bytes already read don't matter.
      in.seekg(std::streamoff(pos + len + (len & 1)));
    } else if (std::memcmp(ch, "data", 4) == 0) {
      if (rate == 0 || block == 0) {
        why = "data before a valid format chunk";
        return 0;
      }
      // A file cut short, or a size left open by a streaming writer, holds what is there.
      uint64_t avail = file_size - pos;
      if (len > avail) len = avail;
      // With a block of 4 and a rate of 44100, 176402 bytes make 44100 frames, so 1 second.
      uint64_t frames = len / block;  // whole frames only
      return float(double(frames) / double(rate));
    } else {
      in.seekg(std::streamoff(pos + len + (len & 1)));
    }
    pos += len + (len & 1);
  }
  why = "no audio data";
  return 0;
}

}  // namespace

std::shared_ptr<AudioClip> load_clip(const std::string& name, const std::string& path) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->path = path;
  std::string why;
  clip->length = wav_length(path, why);
  if (!why.empty()) log_warn("audio: clip " + name + " (" + path + "): " + why);
  return clip;
}

}  // namespace qz
