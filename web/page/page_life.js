// Page life: the overlays, full screen and landscape on the first touch, the first frame, and the
// hooks of the browser test and the figures script.
(function(qz) {
  // ---- overlays
  function overlay(text, button) {
    var o = document.getElementById('qz-overlay');
    o.querySelector('p').textContent = text;
    var b = o.querySelector('button');
    b.hidden = !button;
    if (button) { b.textContent = button; b.onclick = function() { location.reload(); }; }
    o.hidden = false;
  }
  qz.quit = function() { overlay('终端已关闭。', '重新打开'); };
  qz.fatal = function(text) { overlay(text, '重新载入'); };

  // ---- page life: the first touch goes full screen and locks landscape (page_sound.js starts
  // the sound on every touch, before this)
  var firstGesture = true;
  function gesture() {
    if (!firstGesture) return;
    firstGesture = false;
    var el = document.documentElement;
    var fs = el.requestFullscreen ? el.requestFullscreen({ navigationUI: 'hide' }) : null;
    var lock = function() {
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function() {});
    };
    if (fs && fs.then) fs.then(lock).catch(function() {}); else lock();
  }
  ['pointerdown', 'touchend', 'keydown'].forEach(function(n) { window.addEventListener(n, gesture, true); });

  // ---- first frame: the rest of the page's files follow it (web/page/loader.js)
  // (early: drawn before the browser's first animation frame, which is when it is shown)
  qz.firstFrame = function(early) {
    var shown = function() {
      window.qzFirstFrameAt = performance.now();
      if (Module.qzMark) Module.qzMark('qz-first-frame');
    };
    if (early) requestAnimationFrame(shown); else shown();
    document.body.classList.add('running');
    if (Module.qzLoader) Module.qzLoader.afterFirstFrame();
  };

  // for the browser test and the figures script: script lines against the live page
  window.qzQuery = function(lines) { return Module.ccall('qz_query', 'string', ['string'], [lines]); };
  window.qzPoint = function(target) { return Module.ccall('qz_target_point', 'string', ['string'], [target]); };
  window.qzFigure = function(which) { return Module.ccall('qz_figure', 'number', ['number'], [which]); };
})(Module.qz);
