// The page's side of the browser face (see engine/platform/web/page_bridge.hpp), the first of the
// page's files: Module.qz, on which the files after it hang their parts (web/CMakeLists.txt lists
// them in order): page_config.js, page_device.js, page_clipboard.js, page_http.js, page_sound.js,
// page_gallery.js, page_input.js, page_life.js.
Module.canvas = document.getElementById('canvas');
Module.qz = (function() {
  var qz = {};

  // ---- storage, XML
  qz.storage = function() { return window.localStorage; };
  qz.domParser = function() { return window.DOMParser; };
  return qz;
})();
