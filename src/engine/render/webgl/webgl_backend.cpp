#include "engine/render/webgl/webgl_backend.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qz {

namespace {

constexpr uint64_t kEvictAfterFrames = 600;
// The u the buffer holds for a vertex of a solid-colour command: the shader then takes no texel,
// so a solid command draws in one call with the textured ones beside it, whatever is bound.
constexpr float kSolidU = -8.0f;

const char* const kVertex = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_rgba;
uniform vec4 u_map;  // canvas units to clip space: xy scale, zw offset
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_rgba.wzyx;  // 0xRRGGBBAA is stored little-endian: A, B, G, R
  gl_Position = vec4(a_pos * u_map.xy + u_map.zw, 0.0, 1.0);
}
)";

// the same two for WebGL 1
const char* const kVertex1 = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_rgba;
uniform vec4 u_map;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_rgba.wzyx;
  gl_Position = vec4(a_pos * u_map.xy + u_map.zw, 0.0, 1.0);
}
)";

const char* const kFragment1 = R"(
precision mediump float;
uniform sampler2D u_tex;
uniform float u_alpha_only;  // 1: the texture holds coverage in its luminance
varying vec2 v_uv;
varying vec4 v_color;
void main() {
  vec4 t = texture2D(u_tex, v_uv);
  t = mix(t, vec4(1.0, 1.0, 1.0, t.r), u_alpha_only);
  t = v_uv.x < -4.0 ? vec4(1.0) : t;
  gl_FragColor = t * v_color;
}
)";

const char* const kFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
uniform float u_alpha_only;  // 1: the texture holds coverage in its red channel
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
  vec4 t = texture(u_tex, v_uv);
  t = mix(t, vec4(1.0, 1.0, 1.0, t.r), u_alpha_only);
  t = v_uv.x < -4.0 ? vec4(1.0) : t;  // a solid colour (kSolidU)
  o_color = t * v_color;
}
)";

GLuint compile(GLenum kind, const char* src) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

constexpr GLenum kCompletionStatus = 0x91B1;  // COMPLETION_STATUS_KHR

}  // namespace

WebGlBackend::WebGlBackend(bool parallel_compile, int version)
    : parallel_(parallel_compile), version_(version == 1 ? 1 : 2) {
  // no status is asked for here: asking waits for the compiler, which can run meanwhile
  bool v1 = version_ == 1;
  vs_ = compile(GL_VERTEX_SHADER, v1 ? kVertex1 : kVertex);
  fs_ = compile(GL_FRAGMENT_SHADER, v1 ? kFragment1 : kFragment);
  program_ = glCreateProgram();
  glAttachShader(program_, vs_);
  glAttachShader(program_, fs_);
  // WebGL 1 has no layout qualifiers: the attributes get the same slots here
  glBindAttribLocation(program_, 0, "a_pos");
  glBindAttribLocation(program_, 1, "a_uv");
  glBindAttribLocation(program_, 2, "a_rgba");
  glLinkProgram(program_);
}

bool WebGlBackend::ready() {
  if (checked_) return true;
  if (!program_) return checked_ = true;
  if (parallel_) {
    GLint done = 0;
    glGetProgramiv(program_, kCompletionStatus, &done);
    if (!done) return false;
  }
  checked_ = true;
  finish_program();
  return true;
}

void WebGlBackend::finish_program() {
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    GLint vs_ok = 0;
    glGetShaderiv(vs_, GL_COMPILE_STATUS, &vs_ok);
    if (!vs_ok)
      glGetShaderInfoLog(vs_, sizeof log, nullptr, log);
    else
      glGetShaderInfoLog(fs_, sizeof log, nullptr, log);
    std::fprintf(stderr, "render: the shaders do not build: %s\n", log);
  }
  glDeleteShader(vs_);
  glDeleteShader(fs_);
  vs_ = fs_ = 0;
  if (!ok) {
    glDeleteProgram(program_);
    program_ = 0;
    return;
  }
  linked_ = true;
  u_map_ = glGetUniformLocation(program_, "u_map");
  u_tex_ = glGetUniformLocation(program_, "u_tex");
  u_alpha_ = glGetUniformLocation(program_, "u_alpha_only");

  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  if (version_ == 2) {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    bind_vertex_layout();
    glBindVertexArray(0);
  }

  // solid colour draws sample one white texel, so one shader serves every command
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, version_ == 2 ? GL_RGBA8 : GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void WebGlBackend::bind_vertex_layout() {
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  static_assert(sizeof(Vertex) == 20, "the vertex layout below assumes a packed Vertex");
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
}

WebGlBackend::~WebGlBackend() {
  for (auto& [id, c] : cache_) glDeleteTextures(1, &c.tex);
  if (white_) glDeleteTextures(1, &white_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

// Sends only the bytes that differ from what the buffer holds (kept in `kept`), into the
// buffer's store while it is big enough; a grown list gets a new store, a little larger.
bool WebGlBackend::send_changed(unsigned target, std::vector<uint8_t>& kept, size_t& capacity, const void* data,
                                size_t bytes) {
  const auto* now = static_cast<const uint8_t*>(data);
  if (bytes > capacity || capacity == 0) {
    capacity = std::max(bytes + bytes / 4, size_t(4096));
    glBufferData(target, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
    if (bytes) glBufferSubData(target, 0, GLsizeiptr(bytes), now);
    kept.assign(now, now + bytes);
    return true;
  }
  // the first and the last byte that changed, by words (both lists are of 4-byte words)
  size_t common = std::min(bytes, kept.size()) / 4;
  const auto* a = reinterpret_cast<const uint32_t*>(now);
  const auto* b = reinterpret_cast<const uint32_t*>(kept.data());
  size_t lo = 0;
  while (lo < common && a[lo] == b[lo]) ++lo;
  size_t hi = bytes / 4;  // one past the last changed word
  if (bytes / 4 == kept.size() / 4)
    while (hi > lo && a[hi - 1] == b[hi - 1]) --hi;
  const bool changed = hi > lo || bytes != kept.size();
  if (hi > lo) glBufferSubData(target, GLintptr(lo * 4), GLsizeiptr((hi - lo) * 4), now + lo * 4);
  kept.resize(bytes);
  if (hi > lo) std::memcpy(kept.data() + lo * 4, now + lo * 4, (hi - lo) * 4);
  return changed;
}

namespace {

// Where one command's vertices lie (and, with `spread`, which vertices it uses), from boxes reset
// by the caller.
template <class K>
void reach_of(K& k, const std::vector<Vertex>& verts, const std::vector<uint32_t>& idx, bool spread) {
  const uint32_t* ix = idx.data() + k.first;
  for (uint32_t i = 0; i < k.count; ++i) {
    if (ix[i] >= verts.size()) continue;
    if (spread) k.vmin = std::min(k.vmin, ix[i]), k.vmax = std::max(k.vmax, ix[i]);
    const Vertex& v = verts[ix[i]];
    k.lo[0] = std::min(k.lo[0], v.x), k.hi[0] = std::max(k.hi[0], v.x);
    k.lo[1] = std::min(k.lo[1], v.y), k.hi[1] = std::max(k.hi[1], v.y);
  }
}

// Changed vertices this close together are looked at again as one range, and sent as one range
// this close (a call costs about what some kilobytes more to copy do).
constexpr uint32_t kNearVertices = 16, kSendGapVertices = 4096;

}  // namespace

void WebGlBackend::restage(const DrawList& list) {
  const auto& verts = list.vertices();
  const auto& idx = list.indices();
  solid_.assign(verts.size(), 0);
  kept_cmds_.clear();
  for (const DrawCmd& cmd : list.commands()) {
    kept_cmds_.push_back(Kept{cmd.first_index, cmd.index_count, cmd.texture == nullptr, 0, 0, {}, {}});
    if (cmd.texture || cmd.index_count == 0 || size_t(cmd.first_index) + cmd.index_count > idx.size()) continue;
    const uint32_t* ix = idx.data() + cmd.first_index;
    for (uint32_t i = 0; i < cmd.index_count; ++i)
      if (ix[i] < verts.size()) solid_[ix[i]] = 1;
  }
  // the vertices as the buffer holds them (solid ones' u marked), into the copy of what it holds
  // in one pass, and from there the part that changed
  const size_t bytes = verts.size() * sizeof(Vertex), held = vbo_data_.size();
  vbo_data_.resize(bytes);
  auto* sent = vbo_data_.data();
  size_t lo = verts.size(), hi = 0;
  for (size_t i = 0; i < verts.size(); ++i) {
    Vertex v = verts[i];
    if (solid_[i]) v.u = kSolidU;
    if ((i + 1) * sizeof(Vertex) <= held) {
      Vertex was;
      std::memcpy(&was, sent + i * sizeof(Vertex), sizeof was);
      if (same_vertex(v, was)) continue;
    }
    std::memcpy(sent + i * sizeof(Vertex), &v, sizeof v);
    lo = std::min(lo, i), hi = i + 1;
  }
  if (bytes > vbo_capacity_ || vbo_capacity_ == 0) {
    vbo_capacity_ = std::max(bytes + bytes / 4, size_t(4096));
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_capacity_), nullptr, GL_DYNAMIC_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), sent);
  } else if (hi > lo) {
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(lo * sizeof(Vertex)), GLsizeiptr((hi - lo) * sizeof(Vertex)),
                    sent + lo * sizeof(Vertex));
  }
  kept_valid_ = true;
  reach_valid_ = false;  // found once a region is drawn (a whole frame needs none)
}

void WebGlBackend::find_reach(const DrawList& list) {
  const auto& verts = list.vertices();
  const auto& idx = list.indices();
  for (Kept& k : kept_cmds_) {
    k.vmin = UINT32_MAX, k.vmax = 0;
    k.lo[0] = k.lo[1] = 1e30f, k.hi[0] = k.hi[1] = -1e30f;
    if (k.count == 0 || size_t(k.first) + k.count > idx.size()) continue;
    reach_of(k, verts, idx, true);
  }
  reach_valid_ = true;
}

void WebGlBackend::send_vertices(const DrawList& list, bool indices_changed) {
  const auto& verts = list.vertices();
  const auto& cmds = list.commands();
  changed_.clear();
  bool same = kept_valid_ && !indices_changed && verts.size() == solid_.size() && cmds.size() == kept_cmds_.size() &&
              vbo_data_.size() == verts.size() * sizeof(Vertex);
  for (size_t c = 0; c < cmds.size() && same; ++c)
    same = cmds[c].first_index == kept_cmds_[c].first && cmds[c].index_count == kept_cmds_[c].count &&
           (cmds[c].texture == nullptr) == kept_cmds_[c].solid;
  if (!same) return restage(list);
  // the vertices that changed, as ranges, against what the buffer holds (a solid one's u is not
  // sent); each goes to the buffer as it is sent
  const uint32_t n = uint32_t(verts.size());
  auto* sent = reinterpret_cast<uint8_t*>(vbo_data_.data());
  for (uint32_t i = 0; i < n; ++i) {
    Vertex v = verts[i];
    if (solid_[i]) v.u = kSolidU;
    Vertex was;
    std::memcpy(&was, sent + size_t(i) * sizeof(Vertex), sizeof was);
    if (same_vertex(v, was)) continue;
    std::memcpy(sent + size_t(i) * sizeof(Vertex), &v, sizeof v);
    if (!changed_.empty() && i <= changed_.back() + kNearVertices)
      changed_.back() = i + 1;
    else
      changed_.push_back(i), changed_.push_back(i + 1);
  }
  if (changed_.empty()) return;
  // where the changed commands reach now (once known)
  const auto& idx = list.indices();
  for (Kept& k : reach_valid_ ? kept_cmds_ : no_cmds_) {
    if (k.vmin > k.vmax) continue;
    // the first range that ends past the command's first vertex: does it start by its last?
    size_t lo = 0, hi = changed_.size() / 2;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (changed_[2 * mid + 1] > k.vmin)
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo == changed_.size() / 2 || changed_[2 * lo] > k.vmax) continue;
    k.lo[0] = k.lo[1] = 1e30f, k.hi[0] = k.hi[1] = -1e30f;
    reach_of(k, verts, idx, false);
  }
  // sent as few ranges, near ones together
  for (size_t r = 0; r < changed_.size();) {
    uint32_t from = changed_[r], to = changed_[r + 1];
    for (r += 2; r < changed_.size() && changed_[r] <= to + kSendGapVertices; r += 2) to = changed_[r + 1];
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(size_t(from) * sizeof(Vertex)), GLsizeiptr(size_t(to - from) * sizeof(Vertex)),
                    sent + size_t(from) * sizeof(Vertex));
  }
}

void WebGlBackend::scissor(int x0, int y0, int x1, int y1) {
  if (x0 == scissor_[0] && y0 == scissor_[1] && x1 == scissor_[2] && y1 == scissor_[3]) return;
  glScissor(x0, y0, x1 - x0, y1 - y0);
  scissor_[0] = x0, scissor_[1] = y0, scissor_[2] = x1, scissor_[3] = y1;
}

unsigned WebGlBackend::upload(const Texture& t) {
  size_t bpp = static_cast<size_t>(t.bytes_per_pixel());
  if (t.w <= 0 || t.h <= 0 || t.rgba.size() < size_t(t.w) * size_t(t.h) * bpp) return 0;
  Cached& c = cache_[t.id];
  c.last_used = frame_;
  bool alpha = t.format == PixelFormat::Alpha8;
  bool v1 = version_ == 1;
  GLenum format = alpha ? (v1 ? GL_LUMINANCE : GL_RED) : GL_RGBA;
  GLenum internal = v1 ? format : alpha ? GL_R8 : GL_RGBA8;
  if (!c.tex || c.w != t.w || c.h != t.h) {
    if (c.tex) glDeleteTextures(1, &c.tex);
    c = Cached{};
    c.last_used = frame_;
    glGenTextures(1, &c.tex);
    glBindTexture(GL_TEXTURE_2D, c.tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, t.w, t.h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    bound_ = c.tex;
    c.w = t.w;
    c.h = t.h;
  }
  if (c.version == t.version) return c.tex;
  glBindTexture(GL_TEXTURE_2D, c.tex);
  bound_ = c.tex;

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!v1) glPixelStorei(GL_UNPACK_ROW_LENGTH, t.w);
  auto send = [&](int x, int y, int w, int h) {
    if (!t.clip_region(x, y, w, h)) return;
    const uint8_t* src = &t.rgba[(size_t(y) * size_t(t.w) + size_t(x)) * bpp];
    if (v1 && w != t.w) {
      size_t row = size_t(w) * bpp;
      rows_.resize(row * size_t(h));
      for (int r = 0; r < h; ++r) std::memcpy(&rows_[row * size_t(r)], src + size_t(r) * size_t(t.w) * bpp, row);
      src = rows_.data();
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, src);
  };
  bool partial = c.version != 0 && !t.updates.empty() && t.updates.front().version <= c.version + 1 &&
                 t.updates.back().version == t.version;
  if (partial) {
    for (const TextureUpdate& u : t.updates)
      if (u.version > c.version) send(u.x, u.y, u.w, u.h);
  } else {
    send(0, 0, t.w, t.h);
  }
  if (!v1) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  c.version = t.version;
  return c.tex;
}

void WebGlBackend::draw_regions(const DrawList& list, int out_w, int out_h, const ChangedRegions& regions) {
  // drawn by draw(), which the first frame runs, over the box around them
  apart_ = &regions;
  const Rect box = regions.bounds();
  draw(list, out_w, out_h, &box);
  apart_ = nullptr;
}

void WebGlBackend::draw(const DrawList& list, int out_w, int out_h, const Rect* region) {
  const float canvas_w = list.canvas().x, canvas_h = list.canvas().y;
  ++frame_;
  // letterbox: the canvas keeps its aspect, centred, in device pixels
  float scale = canvas_w > 0 && canvas_h > 0 ? std::min(float(out_w) / canvas_w, float(out_h) / canvas_h) : 0.0f;
  float ox = (float(out_w) - canvas_w * scale) * 0.5f, oy = (float(out_h) - canvas_h * scale) * 0.5f;
  int cx0 = int(std::lround(ox)), cy0 = int(std::lround(oy));
  int cx1 = int(std::lround(ox + canvas_w * scale)), cy1 = int(std::lround(oy + canvas_h * scale));
  // a region only over the picture of the same buffer and canvas that the buffer still holds
  bool part = region && preserved_ && drawn_whole_ && out_w == kept_w_ && out_h == kept_h_ &&
              canvas_w == kept_canvas_[0] && canvas_h == kept_canvas_[1];
  // the region's pixels, outwards, inside the canvas (the bars stay as the whole draw left them)
  int rx0 = cx0, ry0 = cy0, rx1 = cx1, ry1 = cy1;
  if (part) {
    rx0 = std::max(cx0, int(std::floor(ox + region->x * scale)));
    rx1 = std::min(cx1, int(std::ceil(ox + region->right() * scale)));
    ry0 = std::max(cy0, int(std::floor(oy + region->y * scale)));
    ry1 = std::min(cy1, int(std::ceil(oy + region->top() * scale)));
    if (region->empty() || rx1 <= rx0 || ry1 <= ry0) return;  // nothing on screen changes
  }
  // the boxes drawn: the region's few boxes apart where they were given (each cleared and drawn
  // by itself, so an overlap comes out as once), else the one box (or the whole canvas)
  int boxes[ChangedRegions::kMax][4];
  int box_count = 0;
  if (part && apart_ && apart_->count > 1) {
    for (int i = 0; i < apart_->count && i < ChangedRegions::kMax; ++i) {
      const Rect& b = apart_->boxes[i];
      int x0 = std::max(rx0, int(std::floor(ox + b.x * scale))), x1 = std::min(rx1, int(std::ceil(ox + b.right() * scale)));
      int y0 = std::max(ry0, int(std::floor(oy + b.y * scale))), y1 = std::min(ry1, int(std::ceil(oy + b.top() * scale)));
      if (b.empty() || x1 <= x0 || y1 <= y0) continue;
      boxes[box_count][0] = x0, boxes[box_count][1] = y0, boxes[box_count][2] = x1, boxes[box_count][3] = y1;
      ++box_count;
    }
    if (box_count == 0) return;
  } else {
    boxes[0][0] = rx0, boxes[0][1] = ry0, boxes[0][2] = rx1, boxes[0][3] = ry1;
    box_count = 1;
  }
  if (!state_set_) {
    // the scissor test stays on: a whole clear is one box the size of the buffer
    glClearColor(0, 0, 0, 1);
    glEnable(GL_SCISSOR_TEST);
  }
  if (viewport_[0] != out_w || viewport_[1] != out_h) {
    glViewport(0, 0, std::max(out_w, 0), std::max(out_h, 0));
    viewport_[0] = out_w, viewport_[1] = out_h;
  }
  drawn_whole_ = false;
  if (!ready() || !ok() || out_w <= 0 || out_h <= 0 || canvas_w <= 0 || canvas_h <= 0) {
    scissor(0, 0, std::max(out_w, 0), std::max(out_h, 0));
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // canvas (y up) -> pixel (y up, GL) -> clip space
  float sx = 2.0f * scale / float(out_w), sy = 2.0f * scale / float(out_h);
  float tx = 2.0f * ox / float(out_w) - 1.0f, ty = 2.0f * oy / float(out_h) - 1.0f;

  if (!state_set_) {
    state_set_ = true;
    glUseProgram(program_);
    glUniform1i(u_tex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // the buffers stay bound (in the vertex array, or as the context's own without one)
    if (vao_)
      glBindVertexArray(vao_);
    else
      bind_vertex_layout();
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  }
  if (map_[0] != sx || map_[1] != sy || map_[2] != tx || map_[3] != ty) {
    glUniform4f(u_map_, sx, sy, tx, ty);
    map_[0] = sx, map_[1] = sy, map_[2] = tx, map_[3] = ty;
  }
  // a unit is never left without a texture, even under solid colours only
  if (!bound_) {
    glBindTexture(GL_TEXTURE_2D, white_);
    bound_ = white_;
  }
  const auto& idx = list.indices();

  // the vertices (their solid marks and reach) and indices as the buffers hold them
  const bool indices_changed =
      send_changed(GL_ELEMENT_ARRAY_BUFFER, ibo_data_, ibo_capacity_, idx.data(), idx.size() * sizeof(uint32_t));
  send_vertices(list, indices_changed);

  // The commands as draw calls: a run of commands with the same scissor box, following indices
  // and at most one texture (solid ones take none) is one call. Pictures are uploaded here, so
  // that drawing binds each run's texture once.
  runs_.clear();
  const auto& cmds = list.commands();
  if (part && !reach_valid_) find_reach(list);
  for (size_t c = 0; c < cmds.size(); ++c) {
    const DrawCmd& cmd = cmds[c];
    if (cmd.index_count == 0 || size_t(cmd.first_index) + cmd.index_count > idx.size()) continue;
    int x0 = rx0, y0 = ry0, x1 = rx1, y1 = ry1;
    if (cmd.has_clip) {
      x0 = std::max(x0, int(std::floor(ox + cmd.clip.x * scale)));
      x1 = std::min(x1, int(std::ceil(ox + cmd.clip.right() * scale)));
      y0 = std::max(y0, int(std::floor(oy + cmd.clip.y * scale)));
      y1 = std::min(y1, int(std::ceil(oy + cmd.clip.top() * scale)));
      if (x1 <= x0 || y1 <= y0) continue;
    }
    unsigned tex = 0;
    bool alpha = false;
    if (cmd.texture) {
      tex = upload(*cmd.texture);
      if (!tex) continue;
      alpha = cmd.texture->format == PixelFormat::Alpha8;
    }
    const Kept& k = kept_cmds_[c];
    Run* last = runs_.empty() ? nullptr : &runs_.back();
    if (last && last->box[0] == x0 && last->box[1] == y0 && last->box[2] == x1 && last->box[3] == y1 &&
        last->first + last->count == cmd.first_index && (!tex || !last->tex || tex == last->tex)) {
      last->count += cmd.index_count;
      if (tex) {
        last->tex = tex;
        last->alpha = alpha;
      }
      last->reach[0] = std::min(last->reach[0], k.lo[0]), last->reach[1] = std::min(last->reach[1], k.lo[1]);
      last->reach[2] = std::max(last->reach[2], k.hi[0]), last->reach[3] = std::max(last->reach[3], k.hi[1]);
    } else {
      runs_.push_back(Run{{x0, y0, x1, y1}, tex, alpha, cmd.first_index, cmd.index_count, {k.lo[0], k.lo[1], k.hi[0], k.hi[1]}});
    }
  }
  if (part) {
    // a run wholly outside the region is not sent at all: the rasteriser would still set up
    // every one of its triangles only to scissor them away
    size_t kept = 0;
    for (const Run& r : runs_) {
      Run& k = runs_[kept];
      k = r;
      k.reach[0] = ox + r.reach[0] * scale - 1, k.reach[1] = oy + r.reach[1] * scale - 1;
      k.reach[2] = ox + r.reach[2] * scale + 1, k.reach[3] = oy + r.reach[3] * scale + 1;
      if (k.reach[2] >= float(rx0) && k.reach[0] <= float(rx1) && k.reach[3] >= float(ry0) && k.reach[1] <= float(ry1))
        ++kept;
    }
    runs_.resize(kept);
  }

  // each box cleared and drawn by itself, so that where two meet the pixels come out as once
  unsigned bound = bound_;
  for (int b = 0; b < box_count; ++b) {
    if (part)
      scissor(boxes[b][0], boxes[b][1], boxes[b][2], boxes[b][3]);
    else
      scissor(0, 0, out_w, out_h);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Run& r : runs_) {
      int box[4] = {r.box[0], r.box[1], r.box[2], r.box[3]};
      if (box_count > 1) {
        // this box's part of the run, and only a run that reaches into it
        const int* in = boxes[b];
        if (r.reach[2] < float(in[0]) || r.reach[0] > float(in[2]) || r.reach[3] < float(in[1]) || r.reach[1] > float(in[3]))
          continue;
        box[0] = std::max(box[0], in[0]), box[1] = std::max(box[1], in[1]);
        box[2] = std::min(box[2], in[2]), box[3] = std::min(box[3], in[3]);
        if (box[2] <= box[0] || box[3] <= box[1]) continue;
      }
      scissor(box[0], box[1], box[2], box[3]);
      if (r.tex) {
        if (r.tex != bound) {
          glBindTexture(GL_TEXTURE_2D, r.tex);
          bound = r.tex;
        }
        float want = r.alpha ? 1.0f : 0.0f;
        if (want != alpha_only_) {
          glUniform1f(u_alpha_, want);
          alpha_only_ = want;
        }
      }
      glDrawElements(GL_TRIANGLES, GLsizei(r.count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(uintptr_t(r.first) * sizeof(uint32_t)));
    }
  }
  bound_ = bound;
  if (box_count > 1) ++region_boxes_apart_;
  drawn_whole_ = true;
  world_shown_ = list.world_end() > 0;
  if (part) ++regions_drawn_;
  kept_w_ = out_w;
  kept_h_ = out_h;
  kept_canvas_[0] = canvas_w;
  kept_canvas_[1] = canvas_h;

  for (auto it = cache_.begin(); it != cache_.end();) {
    if (frame_ - it->second.last_used > kEvictAfterFrames) {
      if (it->second.tex == bound_) bound_ = 0;  // deleting it unbinds it
      glDeleteTextures(1, &it->second.tex);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace qz
