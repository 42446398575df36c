/*
 * Checks how load_clip measures sound files and how SilentAudio numbers its voices. The WAV tests
 * build a file's bytes in memory, write them to a temporary folder, then load them back by path.
 * The fixture owns that folder for one test. A clip comes back even for a bad or missing file,
 * with length zero, so the tests check the pointer before the length.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/platform/audio.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Least significant byte first, as WAV stores numbers: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
void put16(std::string& s, uint16_t v) {
  s.push_back(char(v));
  s.push_back(char(v >> 8));
}

// A PCM WAV as sox writes it, optionally with an extra chunk before the data.
std::string wav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames, bool list_chunk,
                uint32_t claimed_data = 0) {
  uint16_t block = uint16_t(channels * bits / 8);
  uint32_t data = frames * block;
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, 16);
  put16(body, 1);
  put16(body, channels);
  put32(body, rate);
  put32(body, rate * block);
  put16(body, block);
  put16(body, bits);
  if (list_chunk) {
    // The chunk size is 5 and leaves out the pad byte, so a reader that skips exactly 5 bytes
    // lands one short of "data".
    body += "LIST";
    put32(body, 5);
    body += "INFO!";
    body.push_back('\0');  // pad to even
  }
  body += "data";
  // claimed_data changes only the size written here, not the bytes that follow; 0 means the true
  // size.
  put32(body, claimed_data ? claimed_data : data);
  body.append(data, '\0');
  std::string out = "RIFF";
  put32(out, uint32_t(body.size()));
  return out + body;
}

class WavFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  // Must stay above dir, which is initialised from it.
  test::TempDir tmp{"qz_audio"};
  const fs::path& dir = tmp.path();
};

TEST_F(WavFiles, LengthFromHeader) {
  // Seconds are data bytes over bytes per second: stereo16 holds 96000 * 4 bytes at 48000 * 4 a
  // second, so 2.0.
  struct Case {
    const char* name;
    std::string content;
    float seconds;
  } cases[] = {
      {"mono16.wav", wav(44100, 1, 16, 44100 / 2, false), 0.5f},
      {"stereo16.wav", wav(48000, 2, 16, 96000, false), 2.0f},
      {"extra-chunk.wav", wav(8000, 1, 8, 2000, true), 0.25f},
      {"open-size.wav", wav(8000, 1, 16, 800, false, 0xFFFFFFFF), 0.1f},  // holds what is there
      {"empty-data.wav", wav(8000, 1, 16, 0, false), 0.0f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = load_clip("click", write(c.name, c.content));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, "click");
    EXPECT_NEAR(clip->length, c.seconds, 1e-4);
  }
}

TEST_F(WavFiles, BadFilesGiveZeroLength) {
  std::string good = wav(8000, 1, 16, 8000, false);
  // A data chunk with no format before it: there is no rate to divide by.
  std::string no_fmt = "RIFF" + std::string(4, '\0') + "WAVEdata" + std::string(4, '\x10') + std::string(16, '\0');
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"text.wav", "not audio at all"},
      {"empty.wav", ""},
      {"header-only.wav", good.substr(0, 20)},
      {"no-fmt.wav", no_fmt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = load_clip("x", write(c.name, c.content));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->length, 0.0f);
  }
  auto missing = load_clip("gone", (dir / "missing.wav").string());
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->length, 0.0f);
  EXPECT_EQ(missing->path, (dir / "missing.wav").string());
  fs::create_directory(dir / "folder.wav");
  EXPECT_EQ(load_clip("dir", (dir / "folder.wav").string())->length, 0.0f);
}

TEST(SilentAudio, HandsOutDistinctVoices) {
  SilentAudio audio;
  AudioClip clip{"c", "/nowhere.wav", 1};
  int a = audio.play(clip, 1, false);
  int b = audio.play(clip, 0.5f, true);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  audio.stop(a);
  audio.set_volume(b, 0);
  audio.set_loop(b, false);
  EXPECT_EQ(audio.voices_started(), 2);
}

}  // namespace
}  // namespace qz
