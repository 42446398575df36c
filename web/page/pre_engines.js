// What the browser engines do differently for this page, and the drawing without WebGL 2 (see
// page_main.cpp's open_renderer). Runs after pre_page.js.
Module.qzEngine = (function() {
  var e = {};
  var canvas = Module.canvas;
  var root = document.documentElement;

  // ---- which renderer: the page asks for WebGL 2, then WebGL 1, then draws on the CPU. A phone
  // whose WebGL is broken can be sent down with ?renderer=webgl1 or ?renderer=software.
  var wanted = new URLSearchParams(location.search).get('renderer');
  e.renderer = '';
  e.refused = function(kind) {
    if (wanted === 'software') return true;
    return wanted === 'webgl1' && kind === 'webgl2';
  };
  var ctx2d = null;
  e.open2d = function() {
    try { ctx2d = canvas.getContext('2d', { alpha: false }); } catch (err) { ctx2d = null; }
    return !!ctx2d;
  };
  // the software rasteriser's RGBA rows, top to bottom
  e.present = function(ptr, w, h) {
    if (!ctx2d) return;
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    ctx2d.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
  };
  Object.defineProperty(window, 'qzRenderer', { get: function() { return e.renderer; } });

  // ---- the first picture (page_main.cpp's Handover): drawn on the CPU into a 2D canvas over the
  // WebGL one while the browser makes the WebGL context, taken away once WebGL has drawn. Only on
  // a first visit with the wasm in at once: where page_early.js made the context while the wasm
  // downloaded, WebGL is ready; on a visit from the kept copy the browser's GPU side has usually
  // drawn this page before, and making the context costs less than millions of pixels on the CPU
  // (headless chromium at 4x CPU: the second visit was 0.3 s slower with the first picture).
  var firstCanvas = null, firstCtx = null;
  e.early = false;
  e.firstPicture = function() {
    if (e.early || (navigator.serviceWorker && navigator.serviceWorker.controller)) return false;
    firstCanvas = document.createElement('canvas');
    firstCanvas.id = 'qz-first';
    firstCanvas.setAttribute('aria-hidden', 'true');
    // read by no one, so the browser may keep it in memory instead of on the GPU
    try { firstCtx = firstCanvas.getContext('2d', { alpha: false, willReadFrequently: true }); } catch (err) { firstCtx = null; }
    if (!firstCtx) { firstCanvas = null; return false; }
    firstCanvas.style.height = canvas.style.height;
    canvas.parentNode.insertBefore(firstCanvas, canvas.nextSibling);
    window.qzFirstPicture = 'software';
    return true;
  };
  e.presentFirst = function(ptr, w, h) {
    if (!firstCtx) return;
    if (firstCanvas.width !== w || firstCanvas.height !== h) { firstCanvas.width = w; firstCanvas.height = h; }
    firstCtx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
  };
  e.dropFirst = function() {
    if (firstCanvas) firstCanvas.remove();
    firstCanvas = firstCtx = null;
  };
  window.qzFirstPicture = 'webgl';

  // ---- the visual viewport. 100vh is the tallest viewport in WebKit on phones (the bars hidden):
  // the canvas would run under the address bar. dvh is the one shown.
  if (window.CSS && CSS.supports && CSS.supports('height', '100dvh')) canvas.style.height = '100dvh';
  // WebKit on phones scrolls the page to the focused input even when asked not to, and leaves it
  // scrolled when the keyboard closes: the canvas (fixed) would sit off its touches.
  function unscroll() {
    if (window.scrollX || window.scrollY) window.scrollTo(0, 0);
  }
  document.addEventListener('focusout', function() { setTimeout(unscroll, 0); }, true);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', function() {
    if (!document.activeElement || !document.activeElement.classList.contains('qz-hidden-input')) unscroll();
  });

  // ---- pinch and double-tap zoom: WebKit on phones ignores user-scalable=no, and its own gesture
  // events come before touch-action is looked at
  ['gesturestart', 'gesturechange', 'gestureend'].forEach(function(n) {
    document.addEventListener(n, function(ev) { ev.preventDefault(); }, { passive: false });
  });
  // ---- full screen: WebKit on tablets has it prefixed; phones with WebKit have none (the page
  // runs without bars only from the home screen) and no orientation lock either (page_life.js
  // tries the standard ones)
  e.fullscreen = !!(root.requestFullscreen || root.webkitRequestFullscreen);
  e.orientationLock = !!(screen.orientation && screen.orientation.lock);
  var first = true;
  function gesture() {
    if (!first) return;
    first = false;
    if (!root.requestFullscreen && root.webkitRequestFullscreen) {
      try { root.webkitRequestFullscreen(); } catch (err) {}
    }
    keepStorage();
  }

  // ---- storage: WebKit clears what a site stored after seven days without a visit unless it is
  // on the home screen, and every engine may evict a site's storage under pressure. The first
  // touch asks for it to be kept (Firefox asks the user; the others decide by themselves).
  e.storage = { persisted: null, quota: null, usage: null };
  function keepStorage() {
    var s = navigator.storage;
    if (!s || !s.persist) return;
    (s.persisted ? s.persisted() : Promise.resolve(false)).then(function(yes) {
      return yes || s.persist();
    }).then(function(yes) { e.storage.persisted = !!yes; }).catch(function() { e.storage.persisted = false; });
  }
  if (navigator.storage && navigator.storage.estimate) {
    navigator.storage.estimate().then(function(est) {
      e.storage.quota = est.quota;
      e.storage.usage = est.usage;
    }).catch(function() {});
  }

  // ---- sound: WebKit starts a context only inside a touch's end (not its start, not a pointer
  // event) and keeps it silent until something is played in that same turn; it also leaves a
  // context "interrupted" after a call or the app switcher, which a later touch resumes
  var unlocked = false;
  function unlockAudio() {
    var ctx = Module.qz.audioContext && Module.qz.audioContext();
    if (!ctx) return;
    if (ctx.state !== 'running' && ctx.resume) ctx.resume().catch(function() {});
    if (unlocked) return;
    unlocked = true;
    try {
      var src = ctx.createBufferSource();
      src.buffer = ctx.createBuffer(1, 1, 22050);
      src.connect(ctx.destination);
      src.start(0);
    } catch (err) {}
  }
  ['touchend', 'pointerup', 'keydown', 'click'].forEach(function(n) {
    window.addEventListener(n, function() { gesture(); unlockAudio(); }, true);
  });
  document.addEventListener('visibilitychange', function() {
    var ctx = Module.qz.audioContext && Module.qz.audioContext();
    if (document.visibilityState === 'visible' && ctx && ctx.state === 'interrupted') ctx.resume().catch(function() {});
  });

  // ---- pictures: createImageBitmap takes options (resizeWidth, imageOrientation) in Chromium
  // and Firefox; WebKit before 17 throws on an options object, and none before 15 decodes a Blob
  // with it. Whoever decodes a photo asks this first (a promise of true or false).
  var bitmapOptions = null;
  e.bitmapOptions = function() {
    if (bitmapOptions) return bitmapOptions;
    if (!window.createImageBitmap) return (bitmapOptions = Promise.resolve(false));
    var c = document.createElement('canvas');
    c.width = c.height = 2;
    bitmapOptions = createImageBitmap(c, { resizeWidth: 1, resizeHeight: 1, imageOrientation: 'from-image' })
      .then(function(b) { var ok = b.width === 1; if (b.close) b.close(); return ok; })
      .catch(function() { return false; });
    return bitmapOptions;
  };
  e.facts = {};
  e.bitmapOptions().then(function(ok) { e.facts.bitmapOptions = ok; });

  // ---- pointers: a mouse in WebKit and Firefox on the desktop sends no touch events, a pen or a
  // finger in them may; the engine takes touches and mouse events both, so only what the
  // browser has is noted for the tests
  e.touchEvents = 'ontouchstart' in window;
  e.pointerEvents = !!window.PointerEvent;

  // what this engine has, for the tests and the about panel's figures
  window.qzEngineFacts = function() {
    return {
      renderer: e.renderer, fullscreen: e.fullscreen, orientationLock: e.orientationLock,
      touchEvents: e.touchEvents, pointerEvents: e.pointerEvents, storage: e.storage,
      serviceWorker: !!navigator.serviceWorker, webkitAudio: !window.AudioContext && !!window.webkitAudioContext,
      bitmapOptions: e.facts.bitmapOptions,
    };
  };
  return e;
})();
