/*
 * Lets the user tap a start and an end on a 3D map, draws the route with its distance and time,
 * and moves a marker along it. It also pans and zooms the camera and plays a voice clip. on_frame
 * drives it all: it detects taps for Pick, advances the marker, applies pan and zoom, then pulls
 * the view back inside the map and stores it. The main camera is shared with other views, so the
 * stored position and field of view are what take_camera restores on the next showing.
 */
#include "devices/navigation_map.hpp"

#include <algorithm>
#include <cmath>

#include "engine/space/collider.hpp"
#include "engine/text/format.hpp"

namespace qz {

namespace {

Text* text_at(Object& base, const char* path) {
  Object* o = base.find(path);
  return o ? o->get<Text>() : nullptr;
}

// Prefers the image the button is set to tint and falls back to one on the button's own object.
// May return null, so callers check.
Image* image_of(Button* b) {
  if (!b) return nullptr;
  if (auto* img = dynamic_cast<Image*>(b->target)) return img;
  return b->object().get<Image>();
}

// A press no longer than this is a tap (a hair of float noise allowed on the frame sum).
constexpr float kTapSeconds = 0.2f;
constexpr float kTapSlack = 1e-4f;

const Color kModeOn{0.16f, 0.83f, 1.0f, 1.0f};
const Color kModeOff{0.3f, 0.4f, 0.5f, 1.0f};

}  // namespace

// Takes a straight-line distance in world units, turns it into kilometres, and divides by a
// constant speed for the hours. Both are shown with two decimals.
std::string route_text(float map_distance) {
  float d = map_distance * NavigationMap::kKmPerUnit;
  return "距离 : " + format_pattern(d, ".00") + "Km\n预计用时 : " +
         format_pattern(d / NavigationMap::kKmPerHour, ".00") + "h";
}

NavigationMap::NavigationMap() {
  field("_lineRenderer", _lineRenderer);
  field("currentPos", currentPos);
  field("startPos", startPos);
  field("endPos", endPos);
  field("startPosObj", startPosObj);
  field("stopPosObj", stopPosObj);
  field("text_pos", text_pos);
  field("text_dis", text_dis);
  field("text_btnTarget", text_btnTarget);
  field("text_btn_End", text_btn_End);
  field("btn_start", btn_start);
  field("btn_end", btn_end);
  field("btn_audioCon", btn_audioCon);
  field("mapMat", mapMat);
  field("mainCam", mainCam);
  field("_audioSource", sound_source);
  field("camTran", camTran);
  field("voiceHint", voiceHint);
  scalar("choseMode", pick_target);
  scalar("isMove", isMove);
  scalar("camMoveSpeed", camMoveSpeed);
  scalar("pressedTimer", pressedTimer);
  // Computed on demand, with a fallback because mainCam is null until on_first_frame.
  scalar("fov", [this] { return format_fixed(mainCam ? mainCam->fov : 0.0f, 3); });
}

void NavigationMap::on_create() {
  Object& me = object();
  text_dis = text_at(me, "mapBG/targetDis");
  text_pos = text_at(me, "mapBG/targetpos");
  if (Object* e = me.find("endPos")) btn_end = e->get_in_children<Button>();
  if (Object* s = me.find("startPos")) btn_start = s->get_in_children<Button>();
  if (btn_start) text_btnTarget = btn_start->object().get_in_children<Text>();
  if (btn_end) text_btn_End = btn_end->object().get_in_children<Text>();
  if (_lineRenderer)
    if (Object* m = _lineRenderer->object().find("chinaMap")) mapMat = m->get<MeshRenderer>();
  // The map starts fully transparent; on_show fades it in.
  if (mapMat) mapMat->color.a = 0.0f;
  for (Text* t : {text_btnTarget, text_btn_End, text_pos})
    if (t) t->text = "未选择";
  if (text_dis) text_dis->text = "距离：\n用时：";
  // Sets no new mode, but colours the two pick buttons for the current one.
  Change(pick_target);
}

// Restores the view this map last had, or the home position on the first showing. Works from the
// stored values because the camera itself is still where another view left it.
void NavigationMap::take_camera() {
  Camera* cam = scene().main_camera();
  if (!cam) return;
  if (!have_view_) {
    view_pos_ = homeCamPos;
    view_fov_ = kMaxFov;
    have_view_ = true;
  }
  // the screen may have changed shape while other views had the camera
  view_fov_ = std::min(view_fov_, widest_fov_at(view_pos_.z));
  // Otherwise a tween started by another view would pull the camera away again.
  scene().tweens().kill(&cam->object(), Channel::Position);
  scene().tweens().kill(cam, Channel::Fov);
  cam->object().set_rotation(Quat(1, 0, 0, 0));
  cam->object().set_position(view_pos_);
  cam->fov = view_fov_;
}

void NavigationMap::on_show() {
  if (mapMat) tween_material_alpha(*mapMat, 1.0f, 1.0f);
  take_camera();
  // Begins with the pointer's present state, so a hold remembered from the last showing isn't
  // taken for a release and a tap.
  was_held_ = scene().pointer_held();
}

void NavigationMap::on_hide() {
  if (mapMat) tween_material_alpha(*mapMat, 0.0f, 0.0f);
  if (resetting_) {
    // a reset cut short by leaving: the view it was heading for
    view_pos_ = camPos;
    view_fov_ = widest_fov_at(camPos.z);
    resetting_ = false;
    // These tweens would otherwise go on moving the camera after another view has taken it.
    if (camTran) scene().tweens().kill(camTran, Channel::Position);
    if (mainCam) scene().tweens().kill(mainCam, Channel::Fov);
  }
}

// mainCam and camTran are null until this has run, which is why the camera code checks them each
// time.
void NavigationMap::on_first_frame() {
  mainCam = scene().main_camera();
  camTran = mainCam ? &mainCam->object() : nullptr;
  sound_source = object().get<AudioSource>();
  if (Object* b = object().find("btn_audio")) btn_audioCon = b->get<Button>();
  // The camera's position at this moment becomes the one CamReset returns to.
  if (camTran) camPos = camTran->position();
  if (Object* r = object().find("camReset"))
    if (auto* b = r->get<Button>()) b->add_listener([this] { CamReset(); });
  if (btn_audioCon) btn_audioCon->add_listener([this] { AudioToggle(); });
}

// Zero means the next tap sets the start; any other value means the end.
void NavigationMap::Change(int _type) {
  pick_target = _type;
  // which of the two pick buttons the next tap fills
  if (Image* s = image_of(btn_start)) s->frame_color = pick_target == 0 ? kModeOn : kModeOff;
  if (Image* e = image_of(btn_end)) e->frame_color = pick_target != 0 ? kModeOn : kModeOff;
}

void NavigationMap::type_text(Text* t, const std::string& s) {
  if (!t) return;
  // Cleared first so that the new name types out from nothing over two seconds.
  t->text.clear();
  tween_text(*t, s, 2.0f);
}

// The order matters: the press time is added before Pick reads it and cleared after, the limits
// are applied after pan and zoom, and the view is stored last, once it is final.
void NavigationMap::on_frame(float dt) {
  bool held = scene().pointer_held();
  if (held) pressedTimer += dt;
  // a press and its release that fell in one frame leave an ended touch and no held frame
  bool ended = false;
  // Only the first finger counts, known by its id 0 or its place at the front; lifting a second
  // one is not a tap.
  for (const Touch& t : scene().touches())
    if (t.phase == Touch::Phase::Ended && (t.id == 0 || &t == &scene().touches().front())) ended = true;
  bool released = (was_held_ || ended) && !held;
  // No new pick is taken while the marker is travelling.
  if (released && !isMove) Pick();
  if (isMove && currentPos && endPos) {
    // The marker heads for the end, with the same 0.1 offset on Z that Pick gives the markers.
    // Point 1 of the line follows it, so the line grows out from the start.
    tween_position(*currentPos, endPos->position() + Vec3(0, 0, -0.1f), 1.0f);
    if (_lineRenderer) _lineRenderer->set_position(1, currentPos->position());
  }
  if (released) pressedTimer = 0;
  PanStep(scene().motion_dt());
  ZoomStep(scene().motion_dt());
  KeepInsideMap();
  was_held_ = held;
  ShowVoice(sound_source && sound_source->is_playing());
  // A view halfway through a reset is not worth keeping; on_hide stores the reset's target
  // instead.
  if (camTran && mainCam && !resetting_) {
    view_pos_ = camTran->position();
    view_fov_ = mainCam->fov;
    have_view_ = true;
  }
}

void NavigationMap::Pick() {
  // Longer presses are drags, and taps over the interface belong to its widgets.
  if (pressedTimer > kTapSeconds + kTapSlack || scene().pointer_over_ui()) return;
  auto ray = canvas_ray(scene(), scene().screen_to_canvas(scene().pointer_position()));
  std::optional<RayHit> hit;
  if (ray) hit = raycast(scene(), *ray);
  if (hit) {
    Object* o = hit->object;
    if (hit->tag == "map") {
      Vec3 at = o->position() + Vec3(0, 0, -0.1f);
      if (pick_target == 0) {
        startPos = o;
        if (_lineRenderer) _lineRenderer->set_position(0, at);
        if (startPosObj) {
          startPosObj->set_position(at);
          startPosObj->set_active(true);
        }
        type_text(text_btnTarget, o->name + "地下城");
      } else {
        endPos = o;
        // A new end sends the marker back to the start. Without a start yet, the block further
        // down places it later.
        if (startPos && currentPos) {
          currentPos->set_position(startPos->position());
          currentPos->set_active(true);
        }
        if (stopPosObj) {
          stopPosObj->set_position(at);
          stopPosObj->set_active(true);
        }
        type_text(text_pos, o->name + "地下城");
        type_text(text_btn_End, o->name + "地下城");
      }
    }
    // The line needs both ends, so it stays off until the second one is chosen.
    if (_lineRenderer) _lineRenderer->set_enabled(startPos && endPos);
  }
  if (startPos && endPos) {
    float d = glm::distance(endPos->position(), startPos->position());
    if (text_dis) text_dis->text = route_text(d);
    // a marker never placed yet (end picked first) sets out from the start
    if (currentPos && !currentPos->active_self()) {
      currentPos->set_position(startPos->position());
      currentPos->set_active(true);
    }
    isMove = true;
    // on_frame calls Pick only while isMove is false, so one of these timers runs at a time.
    start(StopMapMove());
  }
}

Routine NavigationMap::StopMapMove() {
  co_await wait_seconds(4.5f);
  isMove = false;
}

void NavigationMap::PanStep(float dt) {
  const auto& touches = scene().touches();
  if (touches.empty() || touches.front().phase != Touch::Phase::Moved || !camTran || !mainCam) return;
  // The wider the view, the faster the pan: a field of view of 50 gives a speed of 1, and 25 gives
  // 0.5.
  camMoveSpeed = mainCam->fov / 100.0f * 2.0f;
  Vec2 d = touches.front().delta;
  // Negated so that the map follows the finger instead of running away from it.
  Vec3 step(-d.x * camMoveSpeed * dt, -d.y * camMoveSpeed * dt, 0.0f);
  Vec3 p = camTran->position() + camTran->rotation() * step;
  p.x = std::clamp(p.x, -2.2f, 6.3f);
  p.y = std::clamp(p.y, -4.36f, 4.3f);
  camTran->set_position(p);
}

void NavigationMap::ZoomStep(float dt) {
  // a desktop mouse has no second finger: its wheel zooms within the same limits
  if (float w = scene().wheel(); w != 0.0f && mainCam && !resetting_ && !scene().pointer_over_ui()) {
    // Each wheel unit changes the field of view by 3 degrees, with positive values zooming in: 40
    // becomes 37.
    mainCam->fov = std::clamp(mainCam->fov - w * 3.0f, kMinFov, widest_fov());
    return;
  }
  const auto& touches = scene().touches();
  if (!scene().pointer_held() || touches.size() != 2 || !mainCam) return;
  // The finger positions when the second one lands are the reference for the whole pinch.
  if (touches[1].phase == Touch::Phase::Began) {
    oldTouch1 = touches[0];
    oldTouch2 = touches[1];
    return;
  }
  float d0 = glm::distance(oldTouch1.position, oldTouch2.position);
  float d1 = glm::distance(touches[0].position, touches[1].position);
  // The reference isn't moved along, so the extra spread acts as a zoom speed. Fingers 100 further
  // apart than at the start, with dt 0.02, narrow the view by 0.6 degrees in that frame.
  float fov = mainCam->fov + (d1 - d0) * dt * -0.3f;
  mainCam->fov = std::clamp(fov, kMinFov, widest_fov());
}

// Uses the home height while no camera has been taken up yet.
float NavigationMap::widest_fov() const { return widest_fov_at(camTran ? camTran->position().z : homeCamPos.z); }

// Finds the largest field of view that shows nothing beyond the map. For a map 8 wide and 6 high
// on a 16:9 canvas, half the height is min(3, 4 / 1.78) = 2.25; from a distance of 5 that gives 2
// * atan(0.45), about 48.5 degrees. Without a valid map rectangle the answer is kMaxFov.
float NavigationMap::widest_fov_at(float camera_z) const {
  if (!(mapMax.x > mapMin.x && mapMax.y > mapMin.y)) return kMaxFov;
  float dist = std::fabs(mapZ - camera_z);
  Vec2 canvas = scene().canvas_size();
  if (dist <= 0.0f || canvas.y <= 0.0f) return kMaxFov;
  float aspect = canvas.x / canvas.y;
  // half the view's height that fits the map both ways
  float half = std::min((mapMax.y - mapMin.y) * 0.5f, (mapMax.x - mapMin.x) * 0.5f / aspect);
  float fov = 2.0f * glm::degrees(std::atan(half / dist));
  return std::clamp(fov, kMinFov, kMaxFov);
}

// The view stays on the map: the camera keeps to the fixed pan bounds and, at the present zoom, as
// far from the map's edges as half the view is wide and high.
void NavigationMap::KeepInsideMap() {
  // The reset tween must run undisturbed, so no limits apply during it.
  if (!camTran || !mainCam || resetting_) return;
  // a window widened while zoomed out would show the edges
  if (float widest = widest_fov(); mainCam->fov > widest) mainCam->fov = widest;
  Vec3 p = camTran->position();
  float lo_x = -2.2f, hi_x = 6.3f, lo_y = -4.36f, hi_y = 4.3f;
  if (mapMax.x > mapMin.x && mapMax.y > mapMin.y) {
    // Half the view's height at the map's distance, worked out after the field of view was limited
    // above. If half the width comes to 4 on a map from -5 to 5, the camera's x may go from -1 to
    // 1.
    float hh = std::tan(glm::radians(mainCam->fov * 0.5f)) * std::fabs(mapZ - p.z);
    float hw = hh * (scene().canvas_size().x / scene().canvas_size().y);
    lo_x = std::max(lo_x, mapMin.x + hw);
    hi_x = std::min(hi_x, mapMax.x - hw);
    lo_y = std::max(lo_y, mapMin.y + hh);
    hi_y = std::min(hi_y, mapMax.y - hh);
  }
  // a view wider than the map (never at the zoom limits) sits in the middle
  p.x = lo_x > hi_x ? (lo_x + hi_x) * 0.5f : std::clamp(p.x, lo_x, hi_x);
  // Crossed limits are handled apart because std::clamp needs the lower one first.
  p.y = lo_y > hi_y ? (lo_y + hi_y) * 0.5f : std::clamp(p.y, lo_y, hi_y);
  if (p != camTran->position()) camTran->set_position(p);
}

// While the voice plays the audio button pulses and a caption says so.
void NavigationMap::ShowVoice(bool playing) {
  if (voiceHint && voiceHint->active_self() != playing) voiceHint->set_active(playing);
  if (!btn_audioCon) return;
  // Swings the scale between 0.92 and 1.08 about once a second, and sets it back to 1 when the
  // voice is silent.
  float s = playing ? 1.0f + 0.08f * std::sin(static_cast<float>(scene().time()) * 6.0f) : 1.0f;
  btn_audioCon->object().set_local_scale(Vec3(s, s, 1));
}

void NavigationMap::CamReset() {
  if (!camTran || !mainCam) return;
  // Set before the tweens start: it stops wheel zoom, KeepInsideMap and the storing of the view
  // until the camera arrives.
  resetting_ = true;
  tween_position(*camTran, camPos, 0.5f).on_complete([this] {
    resetting_ = false;
    if (camTran) view_pos_ = camTran->position();
    view_fov_ = mainCam ? mainCam->fov : kMaxFov;
  });
  // Takes the same half second as the move, whose completion ends the reset for both.
  tween_fov(*mainCam, widest_fov(), 0.5f);
}

void NavigationMap::AudioToggle() {
  if (!sound_source) return;
  Image* icon = image_of(btn_audioCon);
  if (sound_source->is_playing()) {
    if (icon) icon->sprite = _playIcon;
    sound_source->stop();
    // An old timer left waiting would resume during a later playback and clear the id of the newer
    // one. An id of 0 means none is pending.
    if (audio_end_) stop(audio_end_);
    audio_end_ = 0;
  } else {
    if (icon) icon->sprite = _stopIcon;
    // the main clip, so that is-playing tells while it sounds
    sound_source->loop = false;
    sound_source->play();
    audio_end_ = start(AudioEnd());
  }
}

// Puts the play icon back when the clip ends by itself; a clip of 12 seconds is checked after
// 12.5. If the source is still playing then, the icon is left alone.
Routine NavigationMap::AudioEnd() {
  co_await wait_seconds(sound_source ? sound_source->clip_length() + 0.5f : 0.5f);
  if (sound_source && !sound_source->is_playing()) {
    if (Image* icon = image_of(btn_audioCon)) icon->sprite = _playIcon;
  }
  audio_end_ = 0;
}

}  // namespace qz
