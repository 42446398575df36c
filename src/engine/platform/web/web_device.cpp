/*
 * Answers device questions from the page, turning its raw numbers into the engine's enums and
 * ranges. Model, system text and identifier are cached after the first call, while battery and
 * network are asked afresh each time.
 */
#include "engine/platform/web/web_device.hpp"

#include <algorithm>
#include <cmath>

#include "engine/platform/sha256.hpp"
#include "engine/platform/web/page_bridge.hpp"

namespace qz {

float WebDevice::battery_level() {
  float v = page::battery_level();
  // NaN and negatives become -1, the mark for unknown; 1.2 is capped to 1.
  return std::isfinite(v) && v >= 0 ? std::min(v, 1.0f) : -1.0f;
}

BatteryStatus WebDevice::battery_status() {
  switch (page::battery_state()) {
    case 1: return BatteryStatus::Discharging;
    case 2: return BatteryStatus::Charging;
    case 3: return BatteryStatus::Full;
    default: return BatteryStatus::Unknown;
  }
}

Reachability WebDevice::network() {
  switch (page::network()) {
    case 1: return Reachability::Carrier;
    case 2: return Reachability::Lan;
    default: return Reachability::None;
  }
}

void WebDevice::set_brightness(float v) {
  if (std::isfinite(v)) brightness_ = std::clamp(v, 0.0f, 1.0f);
}

std::string WebDevice::model() {
  if (!model_) model_ = page::user_agent_model();
  return *model_;
}

std::string WebDevice::os() {
  if (!os_) os_ = page::user_agent_os();
  return *os_;
}

std::string WebDevice::unique_id() {
  if (id_) return *id_;
  std::optional<std::string> secret = page::storage_get(kIdItem);
  // Sixteen bytes make 32 hex digits, so a shorter stored value is replaced.
  if (!secret || secret->size() < 32) {
    secret = page::random_hex(16);
    // without storage the id still holds for this run
    page::storage_set(kIdItem, *secret);
  }
  // The id depends on both prefix and secret: changing either gives an existing install a new
  // identity.
  id_ = sha256_hex("qiongzhou:" + *secret);
  return *id_;
}

void WebDevice::keep_awake(bool on) {
  keep_awake_ = on;
  page::keep_awake(on);
}

void WebDevice::request_quit() {
  quit_ = true;
  page::quit();
}

}  // namespace qz
