// The last of the page's files before main: what can start while the wasm still downloads.
//  - The picked pictures' IndexedDB (page_gallery.js reads it back before main): opening it,
//    on a fresh profile creating it, took a few hundred milliseconds of a slow phone after the
//    wasm was in; it is opened now, and the read before main finds it open. (The file system
//    itself waits for the wasm: its writes need the wasm's memory.)
//  - The WebGL context: making it costs the browser tens of milliseconds (its GPU side more),
//    so while the wasm is still on its way it is asked for now, with the attributes
//    page_main.cpp's open_renderer asks for; the engine's own request then gets this same
//    context back. With the wasm in already, or nearly (a fast connection, the page's script
//    only late on a busy machine), there is nothing to hide it behind: the first picture is
//    drawn on the CPU and WebGL is made after it (page_main.cpp's Handover).
(function() {
  Module.preInit = [function() {
    try {
      IDBFS.getDB('/picked', function() {});
    } catch (err) {
      // page_gallery.js's read says why
    }
  }];

  var e = Module.qzEngine;
  var wasmIn = Module.qzArrived && Module.qzArrived['qiongzhou.wasm'];
  // what is left of the wasm at the rate it came so far (no byte yet: all of it, far off)
  var coming = Module.qzComing && Module.qzComing['qiongzhou.wasm'];
  var left = Infinity;
  if (coming && coming.got > 0) {
    var spent = performance.now() - coming.since;
    left = (coming.need - coming.got) * spent / coming.got;
  }
  if (e && !e.refused('webgl2') && !wasmIn && left > 150) {
    try {
      e.early = !!Module.canvas.getContext('webgl2', {
        alpha: false, depth: false, stencil: false, antialias: false, premultipliedAlpha: false,
        preserveDrawingBuffer: true, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
      });
    } catch (err) {
      // the engine asks again and falls back as it would have
    }
  }
})();
