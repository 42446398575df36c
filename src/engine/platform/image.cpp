/*
 * Decodes pictures into RGBA pixels that fit a given size, writes RGBA as PNG or JPEG, and runs
 * decodes in the background. A background decode first looks for a downscaled copy in the cache
 * directory, then reads the file, checks its size limits, decodes with libjpeg-turbo when built in
 * or else stb, and shrinks the result with fit(). PictureDecoder feeds one worker thread from a
 * queue, and each Job shares a State through which its holder learns the result. With
 * QZ_PICTURES_INLINE there is no thread and decode() returns a finished job. A failed decode
 * yields null pixels.
 */
#include "engine/platform/image.hpp"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef QZ_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif
#ifndef QZ_PICTURES_INLINE
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

#include "engine/core/log.hpp"

namespace qz {
namespace {

// Picked photos are a few MiB; anything beyond this is not a picture we would show.
constexpr long long kMaxFileBytes = 256ll << 20;

// stb fills a cut-off JPEG with grey instead of failing; a whole file has its end marker
// after the first scan header.
bool jpeg_complete(const uint8_t* d, size_t n) {
  // Other formats pass here and are left to the decoder's own checks.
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
    // The big-endian length counts its own two bytes but not the marker: FF E0 00 10 gives 16, so
    // the walk moves on by 18. A length below 2 could not even cover itself.
    size_t len = size_t(d[i + 2]) << 8 | d[i + 3];
    if (len < 2) return false;
    i += 2 + len;
  }
  if (i + 4 > n) return false;
  // Searching from the end finds the marker of a whole file at once and tolerates extra bytes
  // after it. Stopping at the scan header keeps the end marker of a thumbnail embedded in an
  // earlier segment from counting.
  for (size_t j = n - 1; j > i + 1; --j) {
    if (d[j - 1] == 0xFF && d[j] == 0xD9) return true;
  }
  return false;
}

void log_refused(const char* why, int w, int h) {
  log_warn(std::string("image: ") + why + " (" + std::to_string(w) + " x " + std::to_string(h) + ")");
}

}  // namespace

namespace {

// Shrinks to fit max_dim (keeping the aspect) in sRGB; `src` is w×h RGBA.
std::shared_ptr<Pixels> fit(const uint8_t* src, int w, int h, int max_dim) {
  auto out = std::make_shared<Pixels>();
  // A max_dim of 0 or less means no limit, and smaller pictures are copied without enlarging.
  if (max_dim > 0 && (w > max_dim || h > max_dim)) {
    // For 4000 x 3000 and max_dim 1000 the scale is 0.25, giving 1000 x 750. The clamp keeps a
    // very thin picture at least one pixel wide: 10000 x 1 at max_dim 100 would otherwise round to
    // a height of 0.
    double scale = double(max_dim) / double(std::max(w, h));
    int nw = std::clamp(int(w * scale + 0.5), 1, max_dim);
    int nh = std::clamp(int(h * scale + 0.5), 1, max_dim);
    out->w = nw;
    out->h = nh;
    out->rgba.resize(size_t(nw) * size_t(nh) * 4);
    // Four channels with alpha at index 3, so colours are weighted by alpha and transparent pixels
    // do not bleed into the edges.
    if (!stbir_resize_uint8_srgb(src, w, h, 0, out->rgba.data(), nw, nh, 0, 4, 3, 0)) return nullptr;
    return out;
  }
  out->w = w;
  out->h = h;
  out->rgba.assign(src, src + size_t(w) * size_t(h) * 4);
  return out;
}

#ifdef QZ_HAVE_TURBOJPEG
// Decodes at the smallest of libjpeg-turbo's scales that still covers max_dim, so a 48-megapixel
// photo never exists at full size in memory. nullopt: not a JPEG it can read (stb tries then).
std::optional<std::shared_ptr<Pixels>> decode_jpeg_scaled(const uint8_t* data, size_t size, int max_dim) {
  // Two kinds of failure leave this function: nullopt lets the caller try stb, while an engaged
  // optional holding a null pointer is a final refusal.
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  tjhandle tj = tjInitDecompress();
  if (!tj) return std::nullopt;
  // Frees the handle on each of the returns below.
  struct Close {
    tjhandle h;
    ~Close() { tjDestroy(h); }
  } close{tj};
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsamp, &colorspace) != 0 ||
      w <= 0 || h <= 0)
    return std::nullopt;
  // This limit is on the picture as stored; the decoded size has its own limit further down.
  if (static_cast<long long>(w) * h > kMaxSourcePixels) {
    log_refused("picture too large to decode", w, h);
    return std::shared_ptr<Pixels>();
  }
  int n = 0;
  tjscalingfactor* factors = tjGetScalingFactors(&n);
  int sw = w, sh = h;
  if (factors && max_dim > 0) {
    // the smallest scaled size whose longer side is still at least max_dim
    for (int i = 0; i < n; ++i) {
      const tjscalingfactor f = factors[i];
      if (f.num > f.denom || (f.num != 1 && f.denom != 1)) continue;  // 1/1, 1/2, 1/4, 1/8 only
      int cw = TJSCALED(w, f), ch = TJSCALED(h, f);
      // For 8000 x 6000 and max_dim 1600, 1/8 gives 1000 and is too small, so 1/4 wins with 2000 x
      // 1500 and fit() does the rest down to 1600 x 1200. The inner min keeps a picture already
      // below max_dim at full size. The 1ll factors make the area products 64-bit.
      if (std::max(cw, ch) >= std::min(max_dim, std::max(w, h)) && cw * 1ll * ch < sw * 1ll * sh) {
        sw = cw;
        sh = ch;
      }
    }
  }
  if (static_cast<long long>(sw) * sh > kMaxImagePixels) {
    log_refused("picture too large to decode", w, h);
    return std::shared_ptr<Pixels>();
  }
  std::vector<uint8_t> rgba(size_t(sw) * size_t(sh) * 4);
  if (tjDecompress2(tj, data, static_cast<unsigned long>(size), rgba.data(), sw, 0, sh, TJPF_RGBA,
                    TJFLAG_FASTDCT) != 0) {
    // a warning (damaged but readable data) still gives a picture; an error gives none
    if (tjGetErrorCode(tj) != TJERR_WARNING) return std::shared_ptr<Pixels>();
  }
  return fit(rgba.data(), sw, sh, max_dim);
}
#endif

}  // namespace

bool scaled_jpeg_decoding() {
#ifdef QZ_HAVE_TURBOJPEG
  return true;
#else
  return false;
#endif
}

std::shared_ptr<Pixels> decode_image_memory(const uint8_t* data, size_t size, int max_dim) {
  // stb takes the length as an int.
  if (!data || size == 0 || size > size_t(INT_MAX)) return nullptr;
  if (!jpeg_complete(data, size)) {
    log_warn("image: JPEG data is cut off");
    return nullptr;
  }
#ifdef QZ_HAVE_TURBOJPEG
  // The test is on the optional, not on the pointer inside, so a refused JPEG returns null here
  // and is not tried again with stb.
  if (auto px = decode_jpeg_scaled(data, size, max_dim)) return *px;
#endif
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, int(size), &w, &h, &comp) || w <= 0 || h <= 0) return nullptr;
  // stb decodes at full size, so the limit is checked from the header before it allocates the
  // pixels.
  if (static_cast<long long>(w) * h > kMaxImagePixels) {
    log_refused("picture too large to decode", w, h);
    return nullptr;
  }
  // The final 4 asks for RGBA whatever the file holds; `comp` still reports the file's own channel
  // count.
  stbi_uc* raw = stbi_load_from_memory(data, int(size), &w, &h, &comp, 4);
  if (!raw) return nullptr;
  auto out = fit(raw, w, h, max_dim);
  stbi_image_free(raw);
  return out;
}

std::shared_ptr<Pixels> decode_image_file(const std::string& path, int max_dim) {
  struct stat st {};
  // The regular-file test keeps directories, pipes and devices out, where the size would mean
  // nothing or a read could block.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (st.st_size <= 0 || st.st_size > kMaxFileBytes) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes(size_t(st.st_size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // If the file shrank after stat(), only the bytes really read are decoded.
  bytes.resize(size_t(in.gcount()));
  return decode_image_memory(bytes.data(), bytes.size(), max_dim);
}

namespace {
// The encoders read w * h * 4 bytes without knowing the vector's length, so the buffer has to
// match exactly.
bool valid(const Pixels& p) {
  return p.w > 0 && p.h > 0 && p.rgba.size() == size_t(p.w) * size_t(p.h) * 4;
}
}  // namespace

bool write_file(const std::string& path, const void* data, size_t size, std::string* why) {
  // Takes errno as a value, because building the message may change it.
  auto failed = [&](const char* what, int err) {
    if (why) *why = std::string(what) + " " + path + ": " + std::strerror(err);
    return false;
  };
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed("cannot open", errno);
  const char* c = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, c, size);
    // A signal before any byte was written is no failure, and a short write just continues with
    // the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close(), which may overwrite errno. A write of 0 bytes sets no errno, so EIO
      // stands in for it.
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return failed("cannot write", err);
    }
    c += n;
    size -= static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result decides too.
  if (::close(fd) != 0) return failed("cannot write", errno);
  return true;
}

namespace {
// stb may call this several times for one picture, so each piece is added at the end.
void append_bytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  auto* b = static_cast<uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}
}  // namespace

bool write_png_rgba(const std::string& path, const uint8_t* rgba, int w, int h, int stride, std::string* why) {
  // `stride` is the distance in bytes between row starts; it may exceed w * 4 when rows are
  // padded.
  if (!rgba || w <= 0 || h <= 0 || stride < w * 4) {
    if (why) *why = "no picture to write";
    return false;
  }
  std::vector<uint8_t> bytes;
  // Encoding goes to memory first, so an encoder failure leaves an existing file at `path`
  // untouched.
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
  // JPEG has no alpha, so stb ignores the fourth channel; transparent pixels keep their stored
  // colour.
  if (!stbi_write_jpg_to_func(append_bytes, &bytes, p.w, p.h, 4, p.rgba.data(), std::clamp(quality, 1, 100)) ||
      bytes.empty()) {
    if (why) *why = "cannot encode the picture";
    return false;
  }
  return write_file(path, bytes.data(), bytes.size(), why);
}

// ---- PictureDecoder ----

namespace {

// The header of a cached copy. Changing these bytes makes read_cached() reject older copies, which
// are then decoded afresh, so change them along with the layout.
constexpr char kCacheMagic[8] = {'Q', 'Z', 'P', 'X', '0', '0', '0', '1'};
constexpr size_t kCacheKeep = 16;  // downscaled copies kept; older ones are removed

uint64_t fnv1a(std::string_view s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The name depends on path, size, modification time and max_dim, so an edited photo or another
// target size gets its own copy. The zero bytes keep fields apart: size 12 with time 3 must not
// read like size 1 with time 23.
std::string cache_name(const std::string& path, const struct stat& st, int max_dim) {
  std::string key = path;
  key += '\0';
  key += std::to_string(static_cast<long long>(st.st_size));
  key += '\0';
  key += std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." + std::to_string(st.st_mtim.tv_nsec);
  key += '\0';
  key += std::to_string(max_dim);
  // Sixteen hex digits and the terminating zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
  return std::string(hex) + ".px";
}

// Layout: 8 magic bytes, width and height as 32-bit numbers in the machine's byte order, then the
// RGBA rows. Anything that does not fit gives null, and the caller decodes the original instead.
std::shared_ptr<Pixels> read_cached(const std::string& file, int max_dim) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  char magic[8];
  uint32_t wh[2] = {0, 0};
  if (!in.read(magic, 8) || std::memcmp(magic, kCacheMagic, 8) != 0) return nullptr;
  if (!in.read(reinterpret_cast<char*>(wh), sizeof wh)) return nullptr;
  if (wh[0] == 0 || wh[1] == 0 || wh[0] > 65535 || wh[1] > 65535) return nullptr;
  // Names are hashes and could collide, so the size is checked again before the pixels are used.
  if (max_dim > 0 && (wh[0] > uint32_t(max_dim) || wh[1] > uint32_t(max_dim))) return nullptr;
  auto px = std::make_shared<Pixels>();
  px->w = int(wh[0]);
  px->h = int(wh[1]);
  px->rgba.resize(size_t(px->w) * size_t(px->h) * 4);
  if (!in.read(reinterpret_cast<char*>(px->rgba.data()), std::streamsize(px->rgba.size()))) return nullptr;
  if (in.peek() != std::char_traits<char>::eof()) return nullptr;  // longer than it says
  return px;
}

// Failing to keep a copy costs only a later decode, so it is logged and not reported to the
// caller.
void write_cached(const std::string& dir, const std::string& name, const Pixels& px) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string bytes(kCacheMagic, 8);
  uint32_t wh[2] = {uint32_t(px.w), uint32_t(px.h)};
  bytes.append(reinterpret_cast<const char*>(wh), sizeof wh);
  bytes.append(reinterpret_cast<const char*>(px.rgba.data()), px.rgba.size());
  const std::string final_path = dir + "/" + name;
  // The pid keeps two processes from sharing a temporary file. Its extension is not ".px", so the
  // pruning below does not count it.
  const std::string tmp = final_path + ".tmp" + std::to_string(::getpid());
  std::string why;
  // written whole, then renamed: a reader never sees half a copy
  if (!write_file(tmp, bytes.data(), bytes.size(), &why) || std::rename(tmp.c_str(), final_path.c_str()) != 0) {
    // `why` is still empty when the write succeeded, which means it was the rename that failed.
    if (why.empty()) why = std::string("cannot rename ") + tmp + ": " + std::strerror(errno);
    log_warn("image: the downscaled copy was not kept (" + why + ")");
    ::unlink(tmp.c_str());
    return;
  }
  // keep the newest few
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".px") files.emplace_back(e.last_write_time(ec), e.path());
  if (files.size() <= kCacheKeep) return;
  std::sort(files.begin(), files.end());
  // Oldest first: with 18 copies, indexes 0 and 1 go and 16 stay. Age is the time a copy was
  // written; reading it does not renew it.
  for (size_t i = 0; i + kCacheKeep < files.size(); ++i) std::filesystem::remove(files[i].second, ec);
}

}  // namespace

// Shared by the job's holder and the worker; `m` guards both `done` and `pixels`.
struct PictureDecoder::Job::State {
#ifndef QZ_PICTURES_INLINE
  mutable std::mutex m;
  std::condition_variable cv;
#endif
  bool done = false;
  std::shared_ptr<Pixels> pixels;
};

bool PictureDecoder::Job::ready() const {
#ifndef QZ_PICTURES_INLINE
  std::lock_guard lock(state_->m);
#endif
  return state_->done;
}

// In the inline build decode() has already finished the job, so there is nothing to wait for.
void PictureDecoder::Job::wait() {
#ifndef QZ_PICTURES_INLINE
  std::unique_lock lock(state_->m);
  state_->cv.wait(lock, [this] { return state_->done; });
#endif
}

// Null both before the job is done and after a failed decode; ready() tells the two apart.
std::shared_ptr<Pixels> PictureDecoder::Job::pixels() const {
#ifndef QZ_PICTURES_INLINE
  std::lock_guard lock(state_->m);
#endif
  return state_->pixels;
}

// Touches no decoder members, so it can run on the worker thread. Failures are not cached, and a
// missing or damaged copy falls through to a normal decode.
std::shared_ptr<Pixels> PictureDecoder::decode_now(const std::string& path, int max_dim, const std::string& cache_dir) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::string name;
  if (!cache_dir.empty()) {
    name = cache_name(path, st, max_dim);
    if (auto px = read_cached(cache_dir + "/" + name, max_dim)) return px;
  }
  auto px = decode_image_file(path, max_dim);
  if (!px) return nullptr;
  // worth keeping only when the source was larger than its copy
  int sw = 0, sh = 0, comp = 0;
  if (!name.empty() && stbi_info(path.c_str(), &sw, &sh, &comp) && (sw > px->w || sh > px->h))
    write_cached(cache_dir, name, *px);
  return px;
}

#ifdef QZ_PICTURES_INLINE

struct PictureDecoder::Worker {};

PictureDecoder::PictureDecoder(std::string cache_dir) : cache_dir_(std::move(cache_dir)) {}
PictureDecoder::~PictureDecoder() = default;

// The whole decode happens inside this call, so the caller pays its full time.
std::shared_ptr<PictureDecoder::Job> PictureDecoder::decode(std::string path, int max_dim) {
  auto job = std::make_shared<Job>();
  job->path_ = std::move(path);
  job->max_dim_ = max_dim;
  job->state_ = std::make_shared<Job::State>();
  job->state_->pixels = decode_now(job->path_, max_dim, cache_dir_);
  job->state_->done = true;
  return job;
}

void PictureDecoder::wait_idle() {}
void PictureDecoder::hold(bool) {}

#else

// `m` guards all fields below except the thread itself. `cv` wakes the worker, `idle` wakes
// wait_idle().
struct PictureDecoder::Worker {
  std::mutex m;
  std::condition_variable cv, idle;
  std::deque<std::shared_ptr<Job>> queue;
  size_t running = 0;
  bool stop = false;
  bool held = false;
  std::thread thread;
};

PictureDecoder::PictureDecoder(std::string cache_dir)
    : cache_dir_(std::move(cache_dir)), worker_(std::make_unique<Worker>()) {
  Worker* w = worker_.get();
  std::string dir = cache_dir_;
  // The thread uses the Worker through a plain pointer, which stays valid because the destructor
  // joins before worker_ is released.
  w->thread = std::thread([w, dir] {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(w->m);
        // `stop` is tested apart from `held`, so a held decoder can still shut down.
        w->cv.wait(lock, [w] { return w->stop || (!w->held && !w->queue.empty()); });
        if (w->queue.empty()) return;  // stopping with nothing left
        job = std::move(w->queue.front());
        w->queue.pop_front();
        // Raised under the same lock as the pop; otherwise wait_idle() could see an empty queue
        // and no running job while this one is about to start.
        ++w->running;
      }
      // No lock is held during the decode, so decode(), hold() and ready() do not wait for it.
      auto px = decode_now(job->path_, job->max_dim_, dir);
      {
        std::lock_guard lock(job->state_->m);
        // Pixels and `done` change under one lock, so whoever sees the job ready also sees its
        // result.
        job->state_->pixels = std::move(px);
        job->state_->done = true;
      }
      job->state_->cv.notify_all();
      {
        std::lock_guard lock(w->m);
        --w->running;
      }
      w->idle.notify_all();
    }
  });
}

// A decode already under way is finished first, so destruction can take as long as one picture.
PictureDecoder::~PictureDecoder() {
  {
    std::lock_guard lock(worker_->m);
    worker_->stop = true;
    // jobs nobody has started are dropped: their holders are going away with the scene
    for (auto& job : worker_->queue) {
      // Takes the job's lock inside the worker's. The worker thread never holds both at once, so
      // the two cannot deadlock. The dropped job's pixels stay null.
      std::lock_guard jl(job->state_->m);
      job->state_->done = true;
    }
    worker_->queue.clear();
  }
  worker_->cv.notify_all();
  if (worker_->thread.joinable()) worker_->thread.join();
}

// Returns at once; jobs run one at a time in the order they were asked for.
std::shared_ptr<PictureDecoder::Job> PictureDecoder::decode(std::string path, int max_dim) {
  auto job = std::make_shared<Job>();
  job->path_ = std::move(path);
  job->max_dim_ = max_dim;
  job->state_ = std::make_shared<Job::State>();
  {
    std::lock_guard lock(worker_->m);
    worker_->queue.push_back(job);
  }
  worker_->cv.notify_one();
  return job;
}

// Holding stops new jobs from starting but does not interrupt the one being decoded.
void PictureDecoder::hold(bool held) {
  {
    std::lock_guard lock(worker_->m);
    worker_->held = held;
  }
  worker_->cv.notify_all();
}

// While the decoder is held with jobs queued, this blocks until another thread calls hold(false).
void PictureDecoder::wait_idle() {
  std::unique_lock lock(worker_->m);
  worker_->idle.wait(lock, [this] { return worker_->queue.empty() && worker_->running == 0; });
}

#endif

}  // namespace qz
