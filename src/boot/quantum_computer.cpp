/*
 * Joins the boot ceremony and the main view into one screen component. The constructor binds the
 * scene's field names to members of both halves and links them with two callbacks; the lifecycle
 * methods then choose between them by boot.started. Each frame updates the clock, then the boot,
 * then the main view, and keys are offered to the upload panels before the passcode pad.
 */
#include "boot/quantum_computer.hpp"

#include "boot/boot_intro.hpp"
#include "engine/core/scene.hpp"
#include "engine/text/datetime.hpp"

namespace qz {

QuantumComputer::QuantumComputer() {
  // These strings are the scene's own keys, so renaming a member is harmless but changing a string
  // breaks its binding.
  field("text_time", text_clock);
  field("_img730k", boot.reveal_picture);
  field("btn_pas", boot.pad_keys);
  field("img_pas", boot.pad_lamps);
  field("btn_sencleStart", boot.btn_cancel_start);
  field("text_startTimer", boot.text_countdown);
  field("text_startInfo", boot.text_info);
  field("handui", boot.hold_area);
  field("shouquanUI", boot.pad_panel);
  field("codeUI", boot.code_panel);
  field("startAniUI", boot.start_panel);
  field("_730kMain", main_view.panel);
  field("ICON", boot.icon);
  field("loadingImg", boot.loading_picture);
  field("touch", boot.hold_marker);
  field("codeValue", boot.code_scroll);
  field("holdProgress", boot.hold_progress);
  field("text_batType", main_view.text_power);
  field("text_batValue", main_view.text_battery);
  field("text_netType", main_view.text_network);
  field("text_sysInfo1", main_view.text_model);
  field("text_sysInfo2", main_view.text_device_id);
  field("text_sysInfo3", main_view.text_system);
  field("text_missionName", main_view.text_mission_name);
  field("text_missionValue", main_view.text_mission_description);
  field("img_mission", main_view.img_mission);
  field("slider_sun", main_view.slider_brightness);
  field("planeValue", main_view.planet_views);
  field("missionBtn", main_view.mission_accept);
  field("life1", main_view.upload_handshake);
  field("life2", main_view.upload_prompt);
  field("life3", main_view.upload_progress);
  field("slider_digitalLifeValue", main_view.slider_upload);
  field("text_digitalLifeValue", main_view.text_upload);
  field("btn_digitalLifeOk", main_view.btn_upload_done);
  scalar("isStart", boot.started);
  scalar("touchTime", boot.held_seconds);
  scalar("startTimer", boot.window_left);
  scalar("touchSpeed", boot.marker_speed);
  scalar("codeValueNum", boot.code_left);
  scalar("isOpen", boot.opened);
  scalar("codeIsEnd", boot.code_done);
  scalar("passCount", boot.pad_presses);
  scalar("digitalLifeing", main_view.uploading);
  // The boot reaches the main view only through these callbacks: one starts the status refresh
  // without delay, the other shows the panel.
  boot.on_started = [this] { main_view.start_refresh(0.0f); };
  boot.on_reveal = [this] { main_view.show_panel(true); };
}

GameInfo& QuantumComputer::info() {
  // Built on first use and never replaced, because the main view keeps a pointer to this object.
  if (!gameInfo) gameInfo.emplace(store_of(scene()));
  return *gameInfo;
}

void QuantumComputer::find_parts() {
  boot.find(object());
  main_view.find(object());
}

void QuantumComputer::on_create() {
  // Must come before a refresh runs, as the network line is skipped while no profile is set.
  main_view.use_profile(info());
  find_parts();
  boot.intro = object().get<BootIntro>();
  // When the scene already marks the boot as started, the intro is switched off and the main view
  // opens directly.
  if (boot.started) {
    if (boot.intro) boot.intro->set_enabled(false);
    main_view.start_refresh(0.0f);
    main_view.show_panel(true);
    boot.hide_parts();
  } else {
    if (boot.intro) boot.intro->set_enabled(true);
    set_enabled(false);  // the intro switches the boot on when it has played
    main_view.show_panel(false);
    boot.show_intro_parts();
  }
  main_view.create();
}

void QuantumComputer::on_show() {
  if (boot.started) {
    // Besides renewing the pointers, this ends an upload that was interrupted when the screen was
    // left.
    find_parts();
    // a screen left during the reveal comes back revealed
    main_view.show_panel(true);
    boot.hide_parts();
    if (boot.reveal_picture) boot.reveal_picture->object().set_active(false);
    // hiding ended the refresh; the lines must not go stale
    if (!main_view.refreshing()) main_view.start_refresh(0.0f);
    return;
  }
  // A boot that had not finished starts over each time the screen is shown.
  find_parts();
  boot.reset();
}

void QuantumComputer::on_first_frame() { boot.wire_controls(); }

void QuantumComputer::on_frame(float dt) {
  // written in place: the clock's text keeps its room from frame to frame
  if (text_clock) format_datetime_default_into(text_clock->text, scene().now(), scene().services().culture);
  boot.step(dt);
  main_view.step();
}

bool QuantumComputer::on_key(const KeyEvent& k) {
  // Esc is consumed only if an upload panel was open; otherwise, and with Ctrl held, the key goes
  // on to the pad.
  if (k.key == Key::Escape && !k.ctrl && main_view.cancel_upload_by_key()) return true;
  return boot.pad_key(k);
}

}  // namespace qz
