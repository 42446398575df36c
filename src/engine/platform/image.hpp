#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A browser build without threads decodes pictures inline.
#if defined(QZ_NO_THREADS) || (defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__))
#define QZ_PICTURES_INLINE 1
#endif

namespace qz {

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // RGBA8, rows top to bottom
};

// A picture is decoded at full size only up to this many pixels (100 MB of RGBA); past it, it is
// refused before decoding. JPEGs are decoded scaled (1/2, 1/4, 1/8 where libjpeg-turbo is there),
// so a larger photo passes when its scaled copy is within the cap.
constexpr long long kMaxImagePixels = 25'000'000;
// Whatever the scaling, no header may claim more than this.
constexpr long long kMaxSourcePixels = 400'000'000;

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

// True when JPEGs decode through libjpeg-turbo's scaled decoding (else stb at full size).
bool scaled_jpeg_decoding();

// Decodes picked photos away from the frame loop. Natively one worker thread decodes; built with
// QZ_NO_THREADS, or for a browser without threads, the same calls decode inline. Results are kept downscaled in
// `cache_dir` (empty: no cache), keyed by the source's path, size, modification time and the size
// asked for, so a big photo is decoded once, not at every start.
class PictureDecoder {
 public:
  class Job {
   public:
    bool ready() const;
    void wait();
    // After ready(): the pixels, or null with error() saying why.
    std::shared_ptr<Pixels> pixels() const;
    const std::string& path() const { return path_; }

   private:
    friend class PictureDecoder;
    std::string path_;
    int max_dim_ = 0;
    struct State;
    std::shared_ptr<State> state_;
  };

  explicit PictureDecoder(std::string cache_dir = {});
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  std::shared_ptr<Job> decode(std::string path, int max_dim);
  // Waits until every job so far has finished (tests, benchmarks, shutdown).
  void wait_idle();
  // Tests: while held, queued jobs wait to be started (wait_idle would wait for ever).
  void hold(bool held);
  const std::string& cache_dir() const { return cache_dir_; }

  // The decode itself, cache included; what the worker runs.
  static std::shared_ptr<Pixels> decode_now(const std::string& path, int max_dim, const std::string& cache_dir);

 private:
  struct Worker;
  std::string cache_dir_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace qz
