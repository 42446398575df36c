// The page as a prop on set: when the server it was loaded from runs a relay, the page joins it
// over a WebSocket to that same server (never another), takes the cues and takes it sends, draws
// the frame that shows them at once and then answers, with when each step happened. It reconnects by itself, and none of this
// shows on screen. A server without a relay answers /relay with 404: the page then looks again
// now and then, quietly.
(function() {
  'use strict';
  if (typeof window === 'undefined' || typeof WebSocket === 'undefined') return;
  var NAME = 'qz.prop.name';
  var backoff = 500;
  var socket = null;

  function propName() {
    var asked = new URLSearchParams(location.search).get('prop');
    var ok = function(s) { return typeof s === 'string' && /^[^\0-\x1f"\\/]{1,64}$/.test(s); };
    try {
      if (ok(asked)) { localStorage.setItem(NAME, asked); return asked; }
      var kept = localStorage.getItem(NAME);
      if (ok(kept)) return kept;
      var made = '手机-' + Math.random().toString(16).slice(2, 6);
      localStorage.setItem(NAME, made);
      return made;
    } catch (e) {
      return ok(asked) ? asked : 'phone';
    }
  }

  function onSet(request) {
    try {
      return JSON.parse(Module.ccall('qz_on_set', 'string', ['string'], [JSON.stringify(request)]));
    } catch (e) {
      return { ok: false, message: 'the page cannot take cues (' + e + ')' };
    }
  }

  function screenNow() {
    try {
      var s = JSON.parse(onSet({ op: 'state' }).message);
      return typeof s.screen === 'number' ? s.screen : null;
    } catch (e) {
      return null;
    }
  }

  // the page as a prop keeps its animation frames while it is joined (page_main.cpp)
  function linked(on) {
    try { Module._qz_prop_linked(on ? 1 : 0); } catch (e) {}
  }

  function later() {
    socket = null;
    setTimeout(start, backoff);
    backoff = Math.min(backoff * 2, 10000);
  }

  function start() {
    // only this page's own server, and only when it relays
    fetch('/relay', { cache: 'no-store', credentials: 'omit' }).then(function(r) {
      if (!r.ok) { backoff = Math.max(backoff, 10000); return later(); }
      connect();
    }, later);
  }

  function connect() {
    var ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/relay');
    socket = ws;
    ws.onopen = function() {
      backoff = 500;
      linked(true);
      ws.send(JSON.stringify({ type: 'hello', role: 'prop', name: propName(), screen: screenNow() }));
    };
    ws.onerror = function() {};
    ws.onclose = function() {
      linked(false);
      later();
    };
    ws.onmessage = function(e) {
      var m;
      try { m = JSON.parse(e.data); } catch (err) { return; }
      if (!m || typeof m !== 'object') return;
      if (m.type === 'sheet' && typeof m.text === 'string') {
        var r = onSet({ op: 'sheet', text: m.text, origin: location.host + '/relay' });
        if (!r.ok) console.warn('qiongzhou: the relay\'s cue sheet: ' + r.message);
        return;
      }
      if (m.type !== 'request' || typeof m.id !== 'number' || ['cue', 'take', 'take-save', 'state'].indexOf(m.op) < 0) return;
      // when each step happened (ms since the epoch), for scripts/on_set_latency.mjs
      var at = { got: now() };
      var answer = onSet(m.op === 'state' ? { op: 'state' } : { op: m.op, name: String(m.name) });
      at.applied = now();
      var sent = false;
      var reply = function(drawn) {
        if (sent || ws.readyState !== 1) return;
        sent = true;
        at.drawn = now();
        if (drawn && window.qzAnswerAfterRaster) {
          // stricter: once the canvas's pixels are in, not only its draw calls issued
          finishCanvas();
          at.raster = now();
        }
        ws.send(JSON.stringify({ type: 'reply', id: m.id, ok: !!answer.ok, message: String(answer.message || ''),
                                 ms: at.drawn - at.got, screen: m.op === 'state' ? undefined : screenNow(),
                                 drawn: drawn !== false, at: at }));
      };
      if (m.op === 'state') return reply();
      // the frame that shows it, drawn now rather than at the next animation frame; a frame
      // that could not draw yet (shaders still compiling), or the same picture, waits for the
      // page's own frames (and a page in the background draws none: it answers after a while)
      if (frameNow()) return reply(true);
      requestAnimationFrame(function() { reply(true); });
      setTimeout(function() { reply(false); }, 2000);
    };
  }

  function now() { return performance.timeOrigin + performance.now(); }

  function frameNow() {
    try { return Module._qz_frame_now() === 1; } catch (e) { return false; }
  }

  // reading a pixel back waits for every draw before it (a browser may take finish() as a flush)
  var gl = null;
  var pixel = new Uint8Array(4);
  function finishCanvas() {
    try {
      if (!gl) gl = Module.canvas.getContext(Module.qzEngine.renderer === 'webgl1' ? 'webgl' : 'webgl2');
      if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    } catch (e) {}
  }

  var wait = setInterval(function() {
    if (window.qzFirstFrameAt === undefined) return;
    clearInterval(wait);
    start();
  }, 200);
})();
