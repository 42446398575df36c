/*
 * Checks picture reading and writing through real files in a temporary directory. Most tests write
 * a generated two-colour picture, sometimes damage its bytes, and decode it again, expecting
 * either correct pixels or a null result. Further tests cover the pixel cap, scaling to a size
 * limit and write errors. The last two cover the decoder that keeps downscaled copies in a cache
 * directory, first through its synchronous call and then through queued jobs that are read after
 * wait_idle().
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <fstream>

#include "engine/platform/image.hpp"
#include "support/temp_dir.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory, plus helpers to build a known picture and to read
// or replace a file's raw bytes.
class ImageFiles : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return (dir / name).string(); }

  // Left half red, right half blue, fully opaque.
  static Pixels two_tone(int w, int h) {
    Pixels p;
    p.w = w;
    p.h = h;
    // Rows are packed without padding at four bytes a pixel, so pixel (x, y) starts at (y * w + x)
    // * 4. The cast makes the product size_t rather than int.
    p.rgba.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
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
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write_bytes(const std::string& path, const std::vector<char>& b) {
    // The temporary stream is closed when the statement ends, so the bytes are in the file before
    // a decode reads it.
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
  }

  test::TempDir tmp{"qz_image"};
  const fs::path& dir = tmp.path();
};

TEST_F(ImageFiles, PngRoundTripsExactly) {
  Pixels src = two_tone(8, 4);
  // Byte 3 is the alpha of the first pixel, whose red is 255. The exact comparison below would
  // also catch colours being multiplied by alpha on the way.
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
  // Samples row 8 at x = 4 and x = 28, well away from the colour change at x = 16, where lossy
  // compression may bleed. The loose thresholds allow for the same loss.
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
  // Half a file still starts with a valid signature, so the decoder has to notice the missing data
  // instead of returning a partly filled picture.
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
  // Control case: the undamaged source decodes, so the null for cut.jpg comes from the cut.
  EXPECT_NE(decode_image_file(file("whole.jpg")), nullptr);
  EXPECT_EQ(decode_image_file(""), nullptr);
  EXPECT_EQ(decode_image_memory(nullptr, 0), nullptr);
}

TEST_F(ImageFiles, HugeHeaderIsRefusedBeforeDecoding) {
  ASSERT_TRUE(write_png(file("small.png"), two_tone(4, 4)));
  auto png = bytes_of(file("small.png"));
  // IHDR width and height sit at bytes 16..23, big-endian: claim 12000 x 9000 (108 megapixels),
  // small enough for the decoder's own limits, too many for ours.
  auto put_be = [&](size_t off, uint32_t v) {
    // Writes the most significant byte first: 12000 is 0x2EE0 and becomes 00 00 2E E0.
    for (int i = 0; i < 4; ++i) png[off + size_t(i)] = char(v >> (24 - 8 * i));
  };
  put_be(16, 12000);
  put_be(20, 9000);
  write_bytes(file("huge.png"), png);
  EXPECT_EQ(decode_image_file(file("huge.png")), nullptr);
}

TEST_F(ImageFiles, LargePicturesAreScaledDownKeepingAspect) {
  ASSERT_TRUE(write_png(file("big.png"), two_tone(3000, 1500)));
  // The second argument limits the longer side, here the width: 3000 shrinks to 1000, and 1500
  // follows by the same factor to 500.
  auto got = decode_image_file(file("big.png"), 1000);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->w, 1000);
  EXPECT_EQ(got->h, 500);
  ASSERT_EQ(got->rgba.size(), 1000u * 500 * 4);
  // Both samples lie 400 pixels from the colour change at x = 500, so scaling averages equal
  // pixels there and the values stay exact.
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
  // A 4 x 4 picture needs 4 * 4 * 4 = 64 bytes. Given only 10, the writer must refuse rather than
  // read past the end of the buffer.
  p.rgba.resize(10);
  EXPECT_FALSE(write_png(file("x.png"), p));
  EXPECT_FALSE(write_png(file("y.png"), Pixels{}));
  EXPECT_FALSE(write_png((dir / "no" / "such" / "z.png").string(), two_tone(2, 2)));
}

TEST_F(ImageFiles, WritesToAFullDiskFail) {
  std::string why;
  // /dev/full is a Linux device that opens normally and then fails writes with "no space left".
  // The error therefore shows only if the writer checks its writes, not just the open.
  EXPECT_FALSE(write_png("/dev/full", two_tone(64, 64), &why));
  EXPECT_EQ(why, "cannot write /dev/full: No space left on device");
  EXPECT_FALSE(write_jpg("/dev/full", two_tone(64, 64), 90, &why));
  EXPECT_FALSE(write_file((dir / "gone" / "x").string(), "abc", 3, &why));
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

// A 10000 × 10000 PNG (a few hundred kilobytes) is refused from its header, before any pixel is
// decoded, as is any picture past the full-decode cap.
TEST_F(ImageFiles, PngOverThePixelCapIsRefusedFromItsHeader) {
  ASSERT_TRUE(write_png(file("small.png"), two_tone(4, 4)));
  auto png = bytes_of(file("small.png"));
  auto put_be = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[off + size_t(i)] = char(v >> (24 - 8 * i));
  };
  // The second size is 25,005,000 pixels, a narrow step over 25 million, so it holds the cap down
  // closely. The limit of 1024 passed below does not rescue a PNG.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{10000, 10000}, {5001, 5000}}) {
    put_be(16, w);
    put_be(20, h);
    write_bytes(file("huge.png"), png);
    EXPECT_EQ(decode_image_file(file("huge.png"), 1024), nullptr) << w << "x" << h;
  }
}

// A photo past the full-decode cap (26 megapixels here) still decodes, at the scale it is shown,
// when JPEGs decode scaled.
TEST_F(ImageFiles, BigJpegDecodesScaled) {
  if (!scaled_jpeg_decoding()) GTEST_SKIP() << "built without libjpeg-turbo: JPEGs decode at full size";
  ASSERT_TRUE(write_jpg(file("big.jpg"), two_tone(5200, 5000), 90));
  auto got = decode_image_file(file("big.jpg"), 1024);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->w, 1024);
  // 5000 * 1024 / 5200 is 984.6, which rounds to 985.
  EXPECT_EQ(got->h, 985);
  const uint8_t* left = &got->rgba[(500 * 1024 + 100) * 4];
  const uint8_t* right = &got->rgba[(500 * 1024 + 900) * 4];
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 60);
  EXPECT_GT(right[2], 200);
  EXPECT_EQ(decode_image_file(file("big.jpg"), -1), nullptr) << "at full size it is past the cap";
}

TEST_F(ImageFiles, DecoderKeepsADownscaledCopyKeyedBySizeAndTime) {
  const std::string src = file("photo.png");
  const std::string cache = file("cache");
  ASSERT_TRUE(write_png(src, two_tone(2000, 1000)));
  auto first = PictureDecoder::decode_now(src, 500, cache);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->w, 500);
  // Exactly one file is expected in the cache, and its path is kept so that the copy can be
  // damaged later.
  std::vector<fs::path> copies;
  for (const auto& e : fs::directory_iterator(cache)) copies.push_back(e.path());
  ASSERT_EQ(copies.size(), 1u);

  // same path, size and time: the copy is read, not the file (here made unreadable as a picture)
  struct stat st {};
  ASSERT_EQ(::stat(src.c_str(), &st), 0);
  auto bytes = bytes_of(src);
  // Overwriting in place with the same number of bytes keeps the file size, one part of the cache
  // key. Restoring the saved times below keeps the other part.
  std::fill(bytes.begin(), bytes.end(), 'x');
  write_bytes(src, bytes);
  timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  auto again = PictureDecoder::decode_now(src, 500, cache);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->rgba, first->rgba);

  // another time is another file: decoded afresh (and this one does not decode)
  timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), later, 0), 0);
  EXPECT_EQ(PictureDecoder::decode_now(src, 500, cache), nullptr);

  // a damaged copy is never used
  ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  // With the times restored the key matches again, but the source is still all 'x'. A null result
  // shows that the halved copy was rejected and that decoding the source failed as well.
  auto copy = bytes_of(copies[0].string());
  copy.resize(copy.size() / 2);
  write_bytes(copies[0].string(), copy);
  EXPECT_EQ(PictureDecoder::decode_now(src, 500, cache), nullptr);

  // a small picture is not worth a copy
  ASSERT_TRUE(write_png(file("small.png"), two_tone(40, 20)));
  // 40 x 20 already fits within 500, so nothing is scaled and even the cache directory is not
  // created.
  ASSERT_NE(PictureDecoder::decode_now(file("small.png"), 500, file("cache2")), nullptr);
  EXPECT_FALSE(fs::exists(file("cache2")));
}

TEST_F(ImageFiles, DecoderDecodesAwayAndDeliversEachJob) {
  ASSERT_TRUE(write_png(file("a.png"), two_tone(300, 100)));
  PictureDecoder decoder(file("cache"));
  auto a = decoder.decode(file("a.png"), 150);
  auto missing = decoder.decode(file("none.png"), 150);
  auto bad = decoder.decode(dir.string(), 150);
  // Results may be read only after the jobs have finished. A failed job also becomes ready, with
  // null pixels, so ready() says "finished" and pixels() says whether it worked.
  decoder.wait_idle();
  ASSERT_TRUE(a->ready());
  ASSERT_NE(a->pixels(), nullptr);
  EXPECT_EQ(a->pixels()->w, 150);
  EXPECT_EQ(a->path(), file("a.png"));
  ASSERT_TRUE(missing->ready());
  EXPECT_EQ(missing->pixels(), nullptr);
  EXPECT_EQ(bad->pixels(), nullptr);
  EXPECT_FALSE(fs::exists(file("none.png"))) << "a missing file is never created";
}

}  // namespace
}  // namespace qz
