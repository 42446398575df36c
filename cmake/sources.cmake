# Which source goes into which face: the one list both builds read (CMakeLists.txt for the
# window and headless faces, web/CMakeLists.txt for the page and the node runner).
# A new .cpp under src/ goes into exactly one list here; configuring stops on a file in none.
# Paths are from the repository's root; include this file with QZ_ROOT set to it.

# the engine, in every face
set(QZ_ENGINE_SOURCES
  src/engine/core/audio_source.cpp
  src/engine/core/input.cpp
  src/engine/core/log.cpp
  src/engine/core/object.cpp
  src/engine/core/random.cpp
  src/engine/core/scene.cpp
  src/engine/core/scene_input.cpp
  src/engine/core/tween.cpp
  src/engine/frame/draw_inputs.cpp
  src/engine/frame/field_draw.cpp
  src/engine/frame/frame_builder.cpp
  src/engine/frame/text_input.cpp
  src/engine/platform/audio.cpp
  src/engine/platform/device.cpp
  src/engine/platform/gallery.cpp
  src/engine/platform/http.cpp
  src/engine/platform/image.cpp
  src/engine/platform/sha256.cpp
  src/engine/render/draw_list.cpp
  src/engine/render/font.cpp
  src/engine/render/hud.cpp
  src/engine/render/presenter.cpp
  src/engine/render/text_layout.cpp
  src/engine/render/texture.cpp
  src/engine/space/camera.cpp
  src/engine/space/collider.cpp
  src/engine/space/line.cpp
  src/engine/space/mesh.cpp
  src/engine/space/world_draw.cpp
  src/engine/store/cached_store.cpp
  src/engine/store/memory_store.cpp
  src/engine/text/datetime.cpp
  src/engine/text/format.cpp
  src/engine/text/utf8.cpp
  src/engine/ui/assets.cpp
  src/engine/ui/caret_text.cpp
  src/engine/ui/input_field.cpp
  src/engine/ui/widgets.cpp)

# the engine's native-only parts, linked into the engine library (SQLite, pugixml)
set(QZ_ENGINE_NATIVE_SOURCES
  src/engine/platform/native/xml_pugi.cpp
  src/engine/store/sqlite_store.cpp)

# the engine's SDL parts: the renderer backend and the clipboard, and the window's pictures
# decoded ahead (the window module; the tests and benchmarks link them whole)
set(QZ_SDL_SOURCES
  src/app/decode_ahead.cpp
  src/engine/platform/sdl/sdl_clipboard.cpp
  src/engine/render/sdl/renderer_choice.cpp
  src/engine/render/sdl/sdl_backend.cpp
  src/engine/render/sdl/world_raster.cpp)

# sound over SDL2_mixer (its own module)
set(QZ_MIXER_SOURCES
  src/engine/platform/sdl/mixer_audio.cpp)

# the web client over curl (its own module)
set(QZ_CURL_SOURCES
  src/engine/platform/curl/curl_http.cpp)

# the engine's browser parts: WebGL, the software backend, localStorage, fetch, the DOM
set(QZ_ENGINE_WEB_SOURCES
  src/engine/platform/web/fetch_http.cpp
  src/engine/platform/web/file_picker.cpp
  src/engine/platform/web/page_bridge.cpp
  src/engine/platform/web/stb_impl.cpp
  src/engine/platform/web/web_audio.cpp
  src/engine/platform/web/web_clipboard.cpp
  src/engine/platform/web/web_device.cpp
  src/engine/platform/web/xml_dom.cpp
  src/engine/render/web/soft_raster.cpp
  src/engine/render/webgl/webgl_backend.cpp
  src/engine/store/web/local_storage_store.cpp)

# the screens, in every face
set(QZ_SCREENS_SOURCES
  src/boot/boot_ceremony.cpp
  src/boot/boot_intro.cpp
  src/boot/boot_view.cpp
  src/boot/computer_main_view.cpp
  src/boot/mission_button.cpp
  src/boot/quantum_computer.cpp
  src/boot/start_animation.cpp
  src/boot/touch_hold.cpp
  src/devices/archive_view.cpp
  src/devices/countdown_timer.cpp
  src/devices/device_kit.cpp
  src/devices/devices_view_misc.cpp
  src/devices/engine_control.cpp
  src/devices/engine_control_view.cpp
  src/devices/map_labels.cpp
  src/devices/navigation_map.cpp
  src/devices/navigation_map_view.cpp
  src/devices/planet_view.cpp
  src/devices/props.cpp
  src/devices/tilt_stick.cpp
  src/devices/vital_signs.cpp
  src/messenger/chat.cpp
  src/messenger/chat_view.cpp
  src/messenger/contact_row.cpp
  src/profile/badge_screen.cpp
  src/profile/badge_view.cpp
  src/profile/home_screen.cpp
  src/profile/home_view.cpp
  src/profile/lottery_view.cpp
  src/profile/profile_rows.cpp
  src/profile/residence_lottery.cpp
  src/profile/settings_form.cpp
  src/profile/settings_view.cpp
  src/shell/button_action.cpp
  src/shell/click_sound.cpp
  src/shell/department_tint.cpp
  src/shell/game_info.cpp
  src/shell/hud_kit.cpp
  src/shell/menu_reach.cpp
  src/shell/panel_dim.cpp
  src/shell/screen_router.cpp
  src/shell/shell_view.cpp
  src/shell/slide_scroll_view.cpp
  src/weather/forecast_panel.cpp
  src/weather/replies.cpp
  src/weather/weather_client.cpp
  src/weather/weather_view.cpp)

# scene assembly, settings, the script runner and the headless face, in every face
set(QZ_APP_SOURCES
  src/app/cli.cpp
  src/app/cue_sheet.cpp
  src/app/dump.cpp
  src/app/frame_loop.cpp
  src/app/headless.cpp
  src/app/host.cpp
  src/app/ink_check.cpp
  src/app/on_set.cpp
  src/app/overlap_check.cpp
  src/app/prepared_typing.cpp
  src/app/runner.cpp
  src/app/scene_picture.cpp
  src/app/screens.cpp
  src/app/script_file.cpp
  src/app/settings.cpp
  src/app/takes.cpp
  src/app/targets.cpp
  src/app/terminal_scene.cpp)

# the app's native-only parts: screenshots to files, the in-app picker, opening the modules,
# the native services, remote cues and the desktop chooser as seen from the app
set(QZ_APP_NATIVE_SOURCES
  src/app/in_app_picker.cpp
  src/app/native/modules.cpp
  src/app/native/native_platform.cpp
  src/app/native/osc_link.cpp
  src/app/native/osc_remote.cpp
  src/app/native/portal_picker.cpp
  src/app/shot.cpp)

# the window face (its own module, with QZ_SDL_SOURCES)
set(QZ_WINDOW_SOURCES
  src/app/native/full_screen.cpp
  src/app/window.cpp)

# remote cues over liblo (its own module)
set(QZ_OSC_SOURCES
  src/app/native/osc/osc_liblo.cpp)

# the desktop's file chooser over D-Bus (its own module)
set(QZ_PORTAL_SOURCES
  src/app/native/portal/portal_chooser.cpp)

# the native program's entry
set(QZ_NATIVE_MAIN_SOURCES
  src/app/main.cpp)

# the app's browser parts, in the page and the node runner
set(QZ_APP_WEB_SOURCES
  src/app/web/key_map.cpp
  src/app/web/web_platform.cpp
  src/app/web/web_shot.cpp)

# the page's entry and the node runner's
set(QZ_PAGE_MAIN_SOURCES
  src/app/web/page_main.cpp)
set(QZ_NODE_MAIN_SOURCES
  src/app/web/node_main.cpp)

# ---- no list below this line ----
set(QZ_SOURCE_LISTS ENGINE ENGINE_NATIVE SDL MIXER CURL ENGINE_WEB SCREENS APP APP_NATIVE WINDOW
  OSC PORTAL NATIVE_MAIN APP_WEB PAGE_MAIN NODE_MAIN)
if(NOT QZ_ROOT)
  message(FATAL_ERROR "cmake/sources.cmake: set QZ_ROOT to the repository's root first")
endif()
# every source under src/ in exactly one list
file(GLOB_RECURSE qz_found CONFIGURE_DEPENDS RELATIVE ${QZ_ROOT} ${QZ_ROOT}/src/*.cpp)
set(qz_listed)
foreach(list ${QZ_SOURCE_LISTS})
  foreach(src ${QZ_${list}_SOURCES})
    if(src IN_LIST qz_listed)
      message(FATAL_ERROR "cmake/sources.cmake: ${src} is in two lists")
    endif()
    if(NOT EXISTS ${QZ_ROOT}/${src})
      message(FATAL_ERROR "cmake/sources.cmake: ${src} is listed but does not exist")
    endif()
    list(APPEND qz_listed ${src})
  endforeach()
  list(TRANSFORM QZ_${list}_SOURCES PREPEND ${QZ_ROOT}/)
endforeach()
foreach(src ${qz_found})
  if(NOT src IN_LIST qz_listed)
    message(FATAL_ERROR "cmake/sources.cmake: ${src} is in no list; add it to the face it belongs to")
  endif()
endforeach()
