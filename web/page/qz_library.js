// The page's side of engine/platform/web/page_bridge.hpp: what the wasm asks of the browser.
// State lives in Module.qz, set up by pre_page.js (the page) or pre_node.js (the node runner).
mergeInto(LibraryManager.library, {
  $qzString__deps: ['malloc'],
  $qzString: function(s) {
    if (s === null || s === undefined) return 0;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },

  qz_js_storage_open: function(dir) {
    if (Module.qz.openStorage) Module.qz.openStorage(UTF8ToString(dir));
  },
  qz_js_storage_available: function() {
    try { return Module.qz.storage() ? 1 : 0; } catch (e) { return 0; }
  },
  qz_js_storage_get__deps: ['$qzString'],
  qz_js_storage_get: function(key) {
    try { return qzString(Module.qz.storage().getItem(UTF8ToString(key))); } catch (e) { return 0; }
  },
  qz_js_storage_set: function(key, value) {
    try {
      Module.qz.storage().setItem(UTF8ToString(key), UTF8ToString(value));
      return 1;
    } catch (e) {
      // QuotaExceededError, or storage switched off by the user
      return 0;
    }
  },
  qz_js_storage_remove: function(key) {
    try { Module.qz.storage().removeItem(UTF8ToString(key)); } catch (e) {}
  },

  qz_js_battery_level: function() { return Module.qz.battery.level; },
  qz_js_battery_state: function() { return Module.qz.battery.state; },
  qz_js_network: function() { return Module.qz.network(); },
  qz_js_ua_model__deps: ['$qzString'],
  qz_js_ua_model: function() { return qzString(Module.qz.model()); },
  qz_js_ua_os__deps: ['$qzString'],
  qz_js_ua_os: function() { return qzString(Module.qz.os()); },
  qz_js_random_hex__deps: ['$qzString'],
  qz_js_random_hex: function(bytes) { return qzString(Module.qz.randomHex(bytes)); },
  qz_js_keep_awake: function(on) { Module.qz.keepAwake(!!on); },
  qz_js_quit: function() { Module.qz.quit(); },

  qz_js_audio_play: function(url, volume, loop) { return Module.qz.audio.play(UTF8ToString(url), volume, !!loop); },
  qz_js_audio_stop: function(voice) { Module.qz.audio.stop(voice); },
  qz_js_audio_volume: function(voice, volume) { Module.qz.audio.volume(voice, volume); },
  qz_js_audio_loop: function(voice, loop) { Module.qz.audio.loop(voice, !!loop); },

  qz_js_pick_image: function() { Module.qz.pickImage(); },
  qz_js_place_input: function(x, y, w, h, text, multiline) {
    Module.qz.placeInput(x, y, w, h, UTF8ToString(text), !!multiline);
  },
  qz_js_hide_input: function() { Module.qz.hideInput(); },

  qz_js_http_sync_available: function() { return Module.qz.httpSync ? 1 : 0; },
  qz_js_http_sync__deps: ['$qzString'],
  qz_js_http_sync: function(url, timeoutMs, maxBody) {
    return qzString(Module.qz.httpSync(UTF8ToString(url), timeoutMs, maxBody));
  },
});
