// Sound over Web Audio; a page may start it only inside a touch, a click or a key.
(function(qz) {
  // ---- sound
  var ctx = null, buffers = {}, voices = {}, nextVoice = 0;
  function startAudio() {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    if (!ctx) ctx = new AC();
    if (ctx.state === 'suspended') ctx.resume().catch(function() {});
  }
  function buffer(url) {
    if (!buffers[url]) {
      buffers[url] = fetch(url).then(function(r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.arrayBuffer();
      }).then(function(data) {
        return new Promise(function(ok, bad) { ctx.decodeAudioData(data, ok, bad); });
      });
      buffers[url].catch(function(e) { console.warn('qiongzhou: sound ' + url + ': ' + e); delete buffers[url]; });
    }
    return buffers[url];
  }
  qz.audioContext = function() { return ctx; };
  qz.audio = {
    play: function(url, volume, loop) {
      var id = ++nextVoice;
      if (!ctx || ctx.state !== 'running') return id;  // before the first touch: skipped
      var v = voices[id] = { gain: ctx.createGain(), src: null, loop: loop, stopped: false };
      v.gain.gain.value = volume;
      v.gain.connect(ctx.destination);
      buffer(url).then(function(b) {
        if (v.stopped) return;
        var s = ctx.createBufferSource();
        s.buffer = b;
        s.loop = v.loop;
        s.connect(v.gain);
        s.onended = function() { if (voices[id] === v) delete voices[id]; };
        v.src = s;
        s.start();
      }).catch(function() { delete voices[id]; });
      return id;
    },
    stop: function(id) {
      var v = voices[id];
      if (!v) return;
      v.stopped = true;
      if (v.src) try { v.src.stop(); } catch (e) {}
      v.gain.disconnect();
      delete voices[id];
    },
    volume: function(id, volume) { var v = voices[id]; if (v) v.gain.gain.value = volume; },
    loop: function(id, loop) { var v = voices[id]; if (v) { v.loop = loop; if (v.src) v.src.loop = loop; } },
  };
  ['pointerdown', 'touchend', 'keydown'].forEach(function(n) { window.addEventListener(n, startAudio, true); });
})(Module.qz);
