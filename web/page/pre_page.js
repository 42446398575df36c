// The page's side of the browser face (see engine/platform/web/page_bridge.hpp): storage, device
// facts, Web Audio, the file input, the hidden input for the phone's keyboard, page life.
Module.canvas = document.getElementById('canvas');
Module.qz = (function() {
  var qz = {};
  var SETTINGS_ITEM = 'qiongzhou/page-settings';

  // ---- storage, XML
  qz.storage = function() { return window.localStorage; };
  qz.domParser = function() { return window.DOMParser; };

  // ---- settings of the page: the weather service's host and key, kept in this browser. The key
  // is typed into the page's settings (page_settings.js, #settings); the host may also come once
  // as ?weather-host=..., taken off the address bar. A key in the address is never taken.
  function pageSettings() {
    var s = {};
    try { s = JSON.parse(localStorage.getItem(SETTINGS_ITEM) || '{}') || {}; } catch (e) { s = {}; }
    var q = new URLSearchParams(location.search), changed = false;
    ['weather-host', 'weather-key'].forEach(function(name) {
      if (!q.has(name)) return;
      var v = q.get(name).trim();
      if (name === 'weather-key') console.warn('qiongzhou: a weather key in the address is not taken; type it into the page settings (#settings)');
      else if (v) s[name] = v; else delete s[name];
      q.delete(name);
      changed = true;
    });
    if (changed) {
      try { localStorage.setItem(SETTINGS_ITEM, JSON.stringify(s)); } catch (e) {}
      var rest = q.toString();
      history.replaceState(null, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    }
    if (s['weather-host'] && !/^https?:\/\/[^\s\/?#]+(:\d+)?\/?$/i.test(s['weather-host'])) {
      console.warn('qiongzhou: weather-host must be http(s)://host[:port]; ignored');
      delete s['weather-host'];
    }
    return s;
  }
  function writeConfig() {
    var s = pageSettings(), lines = [];
    if (s['weather-host'] || s['weather-key']) {
      lines.push('[weather]');
      // a JSON string is a TOML basic string
      if (s['weather-host']) lines.push('host = ' + JSON.stringify(s['weather-host']));
      if (s['weather-key']) lines.push('key = ' + JSON.stringify(s['weather-key']));
    }
    FS.mkdirTree('/data');
    FS.writeFile('/data/config.toml', lines.join('\n') + '\n');
  }

  // ---- device facts
  qz.battery = { level: -1, state: 0 };
  if (navigator.getBattery) {
    navigator.getBattery().then(function(b) {
      function update() {
        qz.battery.level = typeof b.level === 'number' ? b.level : -1;
        qz.battery.state = b.charging ? (b.level >= 1 ? 3 : 2) : 1;
      }
      update();
      ['levelchange', 'chargingchange'].forEach(function(n) { b.addEventListener(n, update); });
    }).catch(function() {});
  }
  qz.network = function() {
    if (!navigator.onLine) return 0;
    var c = navigator.connection;
    return c && c.type === 'cellular' ? 1 : 2;
  };
  var ua = navigator.userAgent || '';
  qz.model = function() {
    var m = /Android [\d.]+; ([^;)]+)/.exec(ua);
    if (m) return m[1].replace(/ Build\/.*$/, '').trim();
    m = /(iPhone|iPad|iPod)/.exec(ua);
    if (m) return m[1];
    var p = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || '';
    return p || 'Browser';
  };
  qz.os = function() {
    var m = /Android ([\d.]+)/.exec(ua);
    if (m) return 'Android ' + m[1];
    m = /OS (\d+)_(\d+)(?:_(\d+))? like Mac OS X/.exec(ua);
    if (m) return 'iOS ' + m[1] + '.' + m[2] + (m[3] ? '.' + m[3] : '');
    m = /Windows NT ([\d.]+)/.exec(ua);
    if (m) return 'Windows NT ' + m[1];
    m = /Mac OS X ([\d_]+)/.exec(ua);
    if (m) return 'macOS ' + m[1].replace(/_/g, '.');
    if (/CrOS/.test(ua)) return 'ChromeOS';
    if (/Linux/.test(ua)) return 'Linux';
    return navigator.platform || 'unknown';
  };
  qz.randomHex = function(n) {
    var b = new Uint8Array(n);
    crypto.getRandomValues(b);
    return Array.prototype.map.call(b, function(x) { return (x + 256).toString(16).slice(1); }).join('');
  };
  var wantAwake = false, wakeLock = null;
  function lockWake() {
    if (!wantAwake || wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    navigator.wakeLock.request('screen').then(function(l) {
      wakeLock = l;
      l.addEventListener('release', function() { wakeLock = null; });
    }).catch(function() {});
  }
  qz.keepAwake = function(on) {
    wantAwake = on;
    if (on) lockWake();
    else if (wakeLock) { wakeLock.release().catch(function() {}); wakeLock = null; }
  };

  // ---- clipboard: what the page last copied or saw pasted
  qz.clipboard = {
    text: '',
    write: function(t) {
      this.text = t;
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(t).catch(function() {});
    },
  };
  ['copy', 'cut', 'paste'].forEach(function(n) {
    document.addEventListener(n, function(e) {
      var d = e.clipboardData, t = n === 'paste' && d ? d.getData('text/plain') : String(document.getSelection() || '');
      if (n !== 'paste' && document.activeElement && document.activeElement.classList.contains('qz-hidden-input')) {
        var el = document.activeElement;
        t = el.value.slice(el.selectionStart, el.selectionEnd);
      }
      if (t) qz.clipboard.text = t;
    }, true);
  });

  // ---- the weather service's requests (engine/platform/web/fetch_http.cpp). fetch, not XHR: XHR
  // follows every redirect on its own, and the native client takes a redirect as a failure, so
  // the page refuses them too. Each answer waits, as JSON, for the engine's next poll.
  qz.http = (function() {
    var next = 0, live = {};
    function base64(parts, size) {
      var bytes = new Uint8Array(size), at = 0, s = '';
      parts.forEach(function(p) { bytes.set(p, at); at += p.length; });
      for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    }
    // the body, read no further than the limit
    function read(r, maxBody, ctl) {
      if (Number(r.headers.get('Content-Length') || 0) > maxBody) { ctl.abort(); return { error: 'too-large' }; }
      if (!r.body) return r.arrayBuffer().then(function(b) {
        return b.byteLength > maxBody ? { error: 'too-large' } : { status: r.status, body: base64([new Uint8Array(b)], b.byteLength) };
      });
      var reader = r.body.getReader(), parts = [], size = 0;
      function pump() {
        return reader.read().then(function(c) {
          if (c.done) return { status: r.status, body: base64(parts, size) };
          size += c.value.length;
          if (size > maxBody) { ctl.abort(); return { error: 'too-large' }; }
          parts.push(c.value);
          return pump();
        });
      }
      return pump();
    }
    return {
      start: function(url, timeoutMs, maxBody) {
        var id = ++next, ctl = new AbortController(), t = { answer: null, ctl: ctl, timedOut: false };
        live[id] = t;
        var timer = setTimeout(function() { t.timedOut = true; ctl.abort(); }, timeoutMs);
        fetch(url, { redirect: 'manual', signal: ctl.signal, credentials: 'omit', cache: 'no-store' })
          .then(function(r) {
            // a redirect answers opaquely: neither its status nor its target is shown to the page
            if (r.type === 'opaqueredirect' || (r.status >= 300 && r.status < 400)) return { redirect: true, status: r.status };
            return read(r, maxBody, ctl);
          })
          .catch(function() { return { error: t.timedOut ? 'timeout' : 'network' }; })
          .then(function(a) { clearTimeout(timer); t.answer = JSON.stringify(a); });
        return id;
      },
      poll: function(id) {
        var t = live[id];
        if (!t || t.answer === null) return null;
        delete live[id];
        return t.answer;
      },
      cancel: function(id) {
        var t = live[id];
        if (!t) return;
        delete live[id];
        t.ctl.abort();
      },
    };
  })();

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

  // ---- the gallery: a file input; the picture is copied into /picked (kept in IndexedDB)
  var file = document.getElementById('qz-file'), picking = false;
  function answer(path) {
    if (!picking) return;
    picking = false;
    Module.ccall('qz_picked', null, ['string'], [path]);
  }
  file.addEventListener('change', function() {
    var f = file.files && file.files[0];
    file.value = '';
    if (!f) return answer('');
    // pre_phone.js shrinks photos in the browser first
    if (qz.storePicked) return qz.storePicked(f).then(answer).catch(function() { answer(''); });
    f.arrayBuffer().then(function(data) {
      var name = f.name.replace(/[^A-Za-z0-9._-]/g, '_').slice(-60) || 'picture';
      var path = '/picked/' + Date.now() + '-' + name;
      FS.writeFile(path, new Uint8Array(data));
      FS.syncfs(false, function(err) { if (err) console.warn('qiongzhou: picture not kept: ' + err); });
      answer(path);
    }).catch(function() { answer(''); });
  });
  file.addEventListener('cancel', function() { answer(''); });
  qz.pickImage = function() {
    picking = true;
    file.click();
    // browsers without a cancel event: back in the page with nothing chosen is a cancel
    window.addEventListener('focus', function back() {
      window.removeEventListener('focus', back);
      setTimeout(function() { if (picking && !(file.files && file.files.length)) answer(''); }, 1500);
    });
  };

  // ---- the hidden input over the focused field, so the phone's keyboard and input method work
  var single = document.getElementById('qz-input'), multi = document.getElementById('qz-textarea');
  var input = null, placing = false;
  // caret positions in code points, as the field counts them
  function cp(s, utf16) { return Array.from(s.slice(0, utf16)).length; }
  var composing = false;
  function send(el) {
    if (el !== input || composing) return;
    Module.ccall('qz_input_text', null, ['string', 'number', 'number'],
                 [el.value, cp(el.value, el.selectionStart), cp(el.value, el.selectionEnd)]);
  }
  [single, multi].forEach(function(el) {
    el.addEventListener('input', function(e) { if (!e.isComposing) send(el); });
    el.addEventListener('compositionstart', function() { composing = true; });
    el.addEventListener('compositionupdate', function(e) {
      if (el === input) Module.ccall('qz_input_compose', null, ['string'], [e.data || '']);
    });
    el.addEventListener('compositionend', function() {
      composing = false;
      if (el !== input) return;
      Module.ccall('qz_input_compose', null, ['string'], ['']);
      send(el);
    });
    // arrows, Home/End and selections move the field's caret too
    ['keyup', 'select', 'mouseup'].forEach(function(n) { el.addEventListener(n, function() { send(el); }); });
    el.addEventListener('blur', function() {
      if (placing || el !== input) return;
      input = null;
      el.style.display = 'none';
      Module.ccall('qz_input_done', null, [], []);
    });
  });
  qz.placeInput = function(x, y, w, h, text, multiline) {
    var el = multiline ? multi : single, other = multiline ? single : multi;
    placing = true;
    if (other === input) { other.blur(); other.style.display = 'none'; }
    input = el;
    el.style.display = 'block';
    el.style.left = x + 'px';
    el.style.top = y + 'px';
    el.style.width = Math.max(w, 1) + 'px';
    el.style.height = Math.max(h, 1) + 'px';
    if (el.value !== text) el.value = text;
    if (document.activeElement !== el) el.focus({ preventScroll: true });
    placing = false;
  };
  qz.hideInput = function() {
    var el = input;
    input = null;
    if (!el) return;
    placing = true;
    el.blur();
    el.style.display = 'none';
    placing = false;
  };
  // Phones show their keyboard only for a focus inside the touch itself: a touch that lands on a
  // field focuses the hidden input at once; the next frame places it exactly.
  Module.canvas.addEventListener('touchend', function(e) {
    var t = e.changedTouches[0], r = Module.canvas.getBoundingClientRect();
    if (!t || !Module.calledRun) return;
    var x = t.clientX - r.left, y = t.clientY - r.top;
    if (Module.ccall('qz_input_at', 'number', ['number', 'number'], [x, y])) {
      var el = input || single;
      if (!input) { el.style.display = 'block'; el.style.left = x + 'px'; el.style.top = y + 'px'; input = el; }
      el.focus({ preventScroll: true });
    }
  }, { passive: true });

  // ---- page life: the first touch goes full screen, locks landscape, starts sound
  var firstGesture = true;
  function gesture() {
    startAudio();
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
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'visible') lockWake();
  });

  // ---- first frame: the rest of the page's files follow it (web/page/loader.js)
  qz.firstFrame = function() {
    window.qzFirstFrameAt = performance.now();
    document.body.classList.add('running');
    if (Module.qzLoader) Module.qzLoader.afterFirstFrame();
  };

  // for the browser test and the figures script: script lines against the live page
  window.qzQuery = function(lines) { return Module.ccall('qz_query', 'string', ['string'], [lines]); };
  window.qzPoint = function(target) { return Module.ccall('qz_target_point', 'string', ['string'], [target]); };
  window.qzFigure = function(which) { return Module.ccall('qz_figure', 'number', ['number'], [which]); };

  // before main: the page's settings file, and the picked pictures back from IndexedDB
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    writeConfig();
    FS.mkdirTree('/picked');
    FS.mount(IDBFS, {}, '/picked');
    addRunDependency('qz-picked');
    FS.syncfs(true, function(err) {
      if (err) console.warn('qiongzhou: earlier pictures not found: ' + err);
      removeRunDependency('qz-picked');
    });
  });
  return qz;
})();
