/*
 * Round-trips generated pictures through PNG and JPEG files and checks that damaged, oversized or
 * inconsistent input is refused with null or false. The fixture makes a fresh directory for each
 * test and removes it afterwards. Tests write a picture whose left and right halves have known
 * colours, optionally alter the file's bytes, then decode it and inspect size and sample pixels.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/image.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array, and dir can
    // be set only after the call. A fatal failure here makes gtest skip the test body.
    char tmpl[] = "/tmp/qz_image_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& name) const { return (dir / name).string(); }

  // Left half red, right half blue, fully opaque.
  static Pixels two_tone(int w, int h) {
    Pixels p;
    p.w = w;
    p.h = h;
    p.rgba.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Rows follow one another without padding: at width 8, pixel (2, 1) starts at byte (1 * 8
        // + 2) * 4 = 40.
        uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
        bool left = x < w / 2;
        px[0] = left ? 255 : 0;
        px[1] = 0;
        px[2] = left ? 0 : 255;
        px[3] = 255;
      }
    }
    return p;
  }
  static std::vector<char> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the stream. A file that cannot be opened gives an empty vector, not an
    // error.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write_bytes(const std::string& path, const std::vector<char>& b) {
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
  }

  fs::path dir;
};

TEST_F(ImageFiles, PngRoundTripsExactly) {
  Pixels src = two_tone(8, 4);
  src.rgba[3] = 128;  // alpha survives
  ASSERT_TRUE(write_png(file("a.png"), src));
  auto got = decode_image_file(file("a.png"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->w, 8);
  EXPECT_EQ(got->h, 4);
  EXPECT_EQ(got->rgba, src.rgba);
}

TEST_F(ImageFiles, JpegDecodesCloseToTheSource) {
  ASSERT_TRUE(write_jpg(file("a.jpg"), two_tone(32, 16), 95));
  auto got = decode_image_file(file("a.jpg"));
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->w, 32);
  ASSERT_EQ(got->h, 16);
  // Row 8 is the middle of the picture, and x = 4 and x = 28 sit on either side of the seam at x =
  // 16, far enough away for JPEG blur not to matter.
  const uint8_t* left = &got->rgba[(8 * 32 + 4) * 4];
  const uint8_t* right = &got->rgba[(8 * 32 + 28) * 4];
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 60);
  EXPECT_GT(right[2], 200);
  EXPECT_LT(right[0], 60);
  EXPECT_EQ(left[3], 255);
}

TEST_F(ImageFiles, BadFilesGiveNothing) {
  ASSERT_TRUE(write_jpg(file("whole.jpg"), two_tone(64, 64), 90));
  auto jpg = bytes_of(file("whole.jpg"));
  // The cut keeps the start of the file, so checking the signature alone would accept it; the
  // missing tail has to be detected.
  write_bytes(file("cut.jpg"), std::vector<char>(jpg.begin(), jpg.begin() + long(jpg.size() / 2)));
  ASSERT_TRUE(write_png(file("whole.png"), two_tone(64, 64)));
  auto png = bytes_of(file("whole.png"));
  write_bytes(file("cut.png"), std::vector<char>(png.begin(), png.begin() + long(png.size() / 2)));
  write_bytes(file("empty.png"), {});
  write_bytes(file("text.png"), {'h', 'e', 'l', 'l', 'o'});
  fs::create_directory(dir / "folder.png");

  for (const char* name : {"cut.jpg", "cut.png", "empty.png", "text.png", "folder.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decode_image_file(file(name)), nullptr);
  }
  EXPECT_NE(decode_image_file(file("whole.jpg")), nullptr);
  EXPECT_EQ(decode_image_file(""), nullptr);
  // Null data of length zero must give null without being read.
  EXPECT_EQ(decode_image_memory(nullptr, 0), nullptr);
}

TEST_F(ImageFiles, HugeHeaderIsRefusedBeforeDecoding) {
  ASSERT_TRUE(write_png(file("small.png"), two_tone(4, 4)));
  auto png = bytes_of(file("small.png"));
  // IHDR width and height sit at bytes 16..23, big-endian: claim 12000 x 9000 (108 megapixels),
  // small enough for the decoder's own limits, too many for ours.
  auto put_be = [&](size_t off, uint32_t v) {
    // Stores v in network byte order, from shift 24 down to shift 0: 9000 is 0x2328 and becomes 00
    // 00 23 28.
    for (int i = 0; i < 4; ++i) png[off + size_t(i)] = char(v >> (24 - 8 * i));
  };
  put_be(16, 12000);
  put_be(20, 9000);
  write_bytes(file("huge.png"), png);
  EXPECT_EQ(decode_image_file(file("huge.png")), nullptr);
}

TEST_F(ImageFiles, LargePicturesAreScaledDownKeepingAspect) {
  ASSERT_TRUE(write_png(file("big.png"), two_tone(3000, 1500)));
  // Width is the longer side and meets the limit of 1000 exactly, while the height scales with it:
  // 1500 * 1000 / 3000 = 500.
  auto got = decode_image_file(file("big.png"), 1000);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->w, 1000);
  EXPECT_EQ(got->h, 500);
  ASSERT_EQ(got->rgba.size(), 1000u * 500 * 4);
  // x = 100 and x = 900 are far from the seam at x = 500, so the scaled values must equal the
  // source colours exactly.
  const uint8_t* left = &got->rgba[(250 * 1000 + 100) * 4];
  const uint8_t* right = &got->rgba[(250 * 1000 + 900) * 4];
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[2], 0);
  EXPECT_EQ(right[2], 255);
  EXPECT_EQ(left[3], 255);

  auto tall = decode_image_file(file("big.png"), 2048);  // 3000 wide: still limited
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->w, 2048);
  EXPECT_EQ(tall->h, 1024);
  auto whole = decode_image_file(file("big.png"), -1);  // no limit of its own
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->w, 3000);
}

TEST_F(ImageFiles, WritePngRefusesInconsistentPixels) {
  Pixels p;
  p.w = 4;
  p.h = 4;
  p.rgba.resize(10);
  EXPECT_FALSE(write_png(file("x.png"), p));
  // An empty picture is refused too, so no file without pixels counts as a successful write.
  EXPECT_FALSE(write_png(file("y.png"), Pixels{}));
  EXPECT_FALSE(write_png((dir / "no" / "such" / "z.png").string(), two_tone(2, 2)));
}

}  // namespace
}  // namespace qz
