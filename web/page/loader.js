// The page's loading, inlined into index.html at build time (web/tools/page_files.py gives it
// QZ_PLAN: the version, the sizes of what the first frame needs, what follows it).
//  - Before the first frame: the wasm (compiled while it downloads), the engine's script and
//    first.pack (the first screens' pictures and font, the sounds' silent stand-ins), with a bar
//    of bytes received of bytes needed.
//  - After it, in the background: the wasm's second part (what the first frame does not run),
//    the other screens' pictures (each shown once it is in), the
//    interface font, then GB 2312, then the real sounds, all kept for offline use; then the
//    service worker, which finds them kept and fetches only what is missing.
var Module = { noExitRuntime: true, qzArrived: {} };
(function() {
  'use strict';
  var plan = QZ_PLAN;
  var CACHE = 'qiongzhou-' + plan.version;
  var splash = document.getElementById('splash');
  var bar = document.querySelector('#qz-bar i');
  var count = document.getElementById('qz-count');
  var what = document.getElementById('qz-what');
  var need = 0, got = {}, failed = false;
  var rest = { module: null, instance: null };  // the wasm's second part, once it is in
  Object.keys(plan.first).forEach(function(k) { need += plan.first[k]; });
  // served by the service worker: everything is kept already
  var controlled = !!(navigator.serviceWorker && navigator.serviceWorker.controller);

  // the start's steps, for scripts/web_load_trace.mjs
  var mark = Module.qzMark = function(name) { if (performance.mark) performance.mark(name); };
  mark('qz-loader');
  function kb(n) { return Math.round(n / 1024); }
  function progress(name, n) {
    if (failed) return;
    got[name] = n;
    var sum = 0;
    for (var k in got) sum += Math.min(got[k], plan.first[k] || 0);
    var share = need ? Math.min(1, sum / need) : 1;
    bar.style.width = (share * 100).toFixed(1) + '%';
    count.textContent = kb(sum) + ' / ' + kb(need) + ' KB';
    splash.setAttribute('aria-valuenow', String(Math.round(share * 100)));
    what.textContent = share >= 1 ? '启动中' : '下载中';
  }
  function fail(e) {
    if (failed) return;
    failed = true;
    console.warn('qiongzhou: loading failed: ' + (e && e.message || e));
    what.textContent = navigator.onLine === false ? '网络已断开，终端未能载入' : '终端未能载入';
    document.getElementById('qz-bytes').classList.add('qz-failed');
    var retry = document.getElementById('qz-retry');
    retry.hidden = false;
    retry.onclick = function() { location.reload(); };
  }

  // kept for the next visit and offline (the service worker serves from this cache)
  function keep(url, response) {
    if (controlled || !window.caches) return;
    caches.open(CACHE).then(function(c) { return c.put(url, response); }).catch(function() {});
  }
  function ok(url) {
    return fetch(url).then(function(r) {
      if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
      keep(url, r.clone());
      return r;
    });
  }
  // The response as it came (the wasm keeps its URL, so the browser can keep its compiled code
  // for the next visit), its bytes counted on a copy as they arrive.
  // Module.qzComing[url]: when it was asked for, the bytes in so far and all its bytes, for
  // page_early.js to tell how long the rest takes.
  Module.qzComing = {};
  function counted(url) {
    var coming = Module.qzComing[url] = { since: performance.now(), got: 0, need: plan.first[url] || 0 };
    return ok(url).then(function(r) {
      // from the kept copy it is all there: no copy of its body to count (a copy costs the page
      // a few tens of milliseconds at a quarter of a phone's speed)
      if (controlled) {
        Module.qzArrived[url] = true;
        progress(url, coming.need);
        return r;
      }
      if (!r.body || !r.body.getReader) return r;
      var reader = r.clone().body.getReader(), n = 0;
      (function pump() {
        reader.read().then(function(c) {
          if (c.done) { Module.qzArrived[url] = true; return; }
          n += c.value.length;
          coming.got = n;
          progress(url, n);
          pump();
        }, function() {});
      })();
      return r;
    });
  }

  // ---- before the first frame: the three downloads start at once
  var wasm = counted('qiongzhou.wasm');
  // Compiled from the response as it arrives, from now on, not from when the engine's script has
  // run: from the kept copy that is the cached code read back while the script still loads. By
  // streaming from a Response with its URL, the browser keeps the compiled code for the next visit.
  // (A server that sends another type gets the slower way.)
  function compiled(response) {
    var type = response.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && /^application\/wasm\b/.test(type)) return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then(function(b) { return WebAssembly.compile(b); });
  }
  var wasmModule = wasm.then(compiled);
  wasmModule.catch(function() {});
  var pack = counted('first.pack').then(function(r) { return r.arrayBuffer(); });
  wasm.catch(fail);
  pack.catch(fail);
  var script = document.createElement('script');
  script.src = 'qiongzhou.js';
  script.onload = function() { mark('qz-script'); progress('qiongzhou.js', plan.first['qiongzhou.js']); };
  script.onerror = function() { fail(new Error('qiongzhou.js did not load')); };

  // From the kept copy the wasm's second part costs no network: it is read and compiled beside the
  // first and joins it right after the first frame, as on a first visit, instead of holding main
  // for it. A call into it before then compiles the bytes read on the spot (a synchronous request,
  // the fallback below, does not pass through the service worker). Compiled from its bytes, not by
  // streaming: reading back its kept code cost the page more than compiling the few functions
  // it runs.
  var restBytes = null;
  var restEarly = controlled && plan.deferred ? ok(plan.deferred).then(function(r) { return r.arrayBuffer(); })
    .then(function(b) { restBytes = b; return WebAssembly.compile(b); })
    .then(function(module) { if (!rest.module) rest.module = module; return module; }) : null;
  if (restEarly) restEarly.catch(function() {});

  // the compiled wasm made an instance once the engine's script gives its imports
  Module.instantiateWasm = function(imports, receive) {
    wasmModule.then(function(module) {
      return WebAssembly.instantiate(module, imports).then(function(instance) {
        mark('qz-wasm');
        receive(instance, module);
      });
    }).catch(fail);
    return {};
  };

  // "QZPK", the index's length, the index, the files
  function unpack(buf) {
    var FS = Module.FS, view = new DataView(buf);
    if (buf.byteLength < 8 || view.getUint32(0) !== 0x515a504b) throw new Error('first.pack is not a pack');
    var len = view.getUint32(4, true);
    var index = JSON.parse(new TextDecoder().decode(new Uint8Array(buf, 8, len)));
    var at = 8 + len;
    index.files.forEach(function(f) {
      if (at + f.size > buf.byteLength) throw new Error('first.pack is cut short');
      FS.mkdirTree(f.path.slice(0, f.path.lastIndexOf('/')));
      FS.writeFile(f.path, new Uint8Array(buf, at, f.size));
      at += f.size;
    });
  }
  Module.preRun = [function() {
    Module.addRunDependency('qz-first');
    pack.then(function(buf) {
      unpack(buf);
      Module.removeRunDependency('qz-first');
    }).catch(fail);
  }];

  // ---- the wasm's second part (web/tools/split_wasm.py): the functions the first frame does not
  // run. The first part calls them through its table, where placeholders stand until this part's
  // instance fills them in. It is fetched right after the first frame; a call that comes before
  // it is in (emscripten's placeholder calls Module.loadSplitModule) takes it at once: compiled
  // already, or read with a synchronous request, which holds the page only until it arrives.
  function restInstance(module, imports) {
    if (!rest.instance) {
      rest.module = module;
      rest.instance = new WebAssembly.Instance(module, imports);
    }
    return [rest.instance, rest.module];
  }
  Module.loadSplitModule = function(file, imports) {
    if (rest.instance) return [rest.instance, rest.module];
    loader.onTheSpot = performance.now();
    var module = rest.module;
    if (!module && restBytes) module = new WebAssembly.Module(new Uint8Array(restBytes));
    if (!module) {
      try {
        var xhr = new XMLHttpRequest();
        xhr.open('GET', file, false);
        // the bytes as they are, one char each (a synchronous request takes no arraybuffer)
        xhr.overrideMimeType('text/plain; charset=x-user-defined');
        xhr.send(null);
        if (xhr.status !== 200) throw new Error(file + ': HTTP ' + xhr.status);
        var text = xhr.responseText, bytes = new Uint8Array(text.length);
        for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
        module = new WebAssembly.Module(bytes);
      } catch (e) {
        if (Module.qz && Module.qz.fatal) Module.qz.fatal('终端的一部分未能载入，请在网络恢复后重新载入。');
        throw e;
      }
    }
    return restInstance(module, imports);
  };
  // (window.qzHoldSecondPart: a test holds the join, to call into the part before it)
  function held() { return window.qzHoldSecondPart ? sleep(50).then(held) : Promise.resolve(); }
  function secondPart() {
    if (!plan.deferred || rest.instance) return Promise.resolve().then(function() { loader.secondPart = true; });
    var compiling = restEarly ? held().then(function() { return restEarly; }).catch(function(e) {
      console.warn('qiongzhou: the second part of the wasm is not in the kept copy: ' + (e && e.message || e));
      return fetchPatiently(plan.deferred, 1000).then(function(b) { return WebAssembly.compile(b); });
    }) : fetchPatiently(plan.deferred, 1000).then(function(b) { return WebAssembly.compile(b); });
    return compiling.then(function(module) {
      if (!rest.instance) return WebAssembly.instantiate(module, { primary: Module.asm }).then(function(instance) {
        if (!rest.instance) { rest.module = module; rest.instance = instance; }
        mark('qz-joined');
      });
    }).catch(function(e) {
      // a later call loads it on the spot
      console.warn('qiongzhou: the second part of the wasm did not load in the background: ' + (e && e.message || e));
    }).then(function() { loader.secondPart = true; });
  }

  // ---- after the first frame
  var sleep = function(ms) { return new Promise(function(r) { setTimeout(r, ms); }); };
  // the network may come and go: a file is asked again, less often each time, until it comes
  function fetchPatiently(url, wait) {
    return ok(url).then(function(r) { return r.arrayBuffer(); }).catch(function(e) {
      console.warn('qiongzhou: ' + url + ' not in yet (' + (e && e.message || e) + '), asking again');
      return sleep(wait).then(function() { return fetchPatiently(url, Math.min(wait * 2, 30000)); });
    });
  }
  function pictures() {
    var queue = plan.pictures.slice(), running = [];
    function next() {
      var name = queue.shift();
      if (!name) return Promise.resolve();
      return fetchPatiently('pictures/' + name + '.png', 1000).then(function(buf) {
        Module.FS.writeFile('/assets/pictures/' + name + '.png', new Uint8Array(buf));
        Module.ccall('qz_picture_ready', null, ['string'], [name]);
        loader.pictures.push(name);
      }).then(next);
    }
    // a few at a time: the small ones are in at once, the large ones share the rest
    for (var i = 0; i < 3; ++i) running.push(next());
    return Promise.all(running);
  }
  function font(url) {
    return fetchPatiently(url, 1000).then(function(buf) {
      var path = '/assets/fonts/later-' + url.slice(url.lastIndexOf('/') + 1);
      Module.FS.writeFile(path, new Uint8Array(buf));
      Module.ccall('qz_font_ready', null, ['string'], [path]);
      loader.fonts.push(url);
    });
  }
  // the real sounds are played from the network by Web Audio; kept here so they play offline
  function sounds() {
    if (controlled || !window.caches) return Promise.resolve();
    return plan.sounds.reduce(function(p, url) {
      return p.then(function() {
        return caches.open(CACHE).then(function(c) { return c.match(url); }).then(function(hit) {
          return hit || fetchPatiently(url, 1000);
        });
      });
    }, Promise.resolve());
  }
  function installable() {
    var link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.appendChild(link);
  }
  function offline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch(function(e) { console.warn('qiongzhou: no offline copy: ' + e); });
  }
  var loader = Module.qzLoader = {
    // onTheSpot: when a call first took the wasm's second part before it was in (null: none did)
    pictures: [], fonts: [], done: false, secondPart: false, onTheSpot: null,
    afterFirstFrame: function() {
      installable();
      // a visit from the kept copy asks at once whether a new build is there
      if (controlled) offline();
      // the wasm's second part, then the other screens' texts (small), then their pictures
      // beside the large font
      var fonts = plan.fonts.slice(), first = fonts.shift();
      secondPart().then(function() {
        return font(first);
      }).then(function() {
        return Promise.all([pictures(), fonts.reduce(function(p, url) { return p.then(function() { return font(url); }); },
                                                    Promise.resolve())]);
      }).then(function() {
        window.qzFontReady = true;
        return sounds();
      }).then(function() {
        loader.done = true;
        if (!controlled) offline();
      });
    },
  };
  window.qzLoader = loader;

  // The engine's script (fetched since the head). On a first visit it runs as soon as it is in:
  // on a phone connection that is long after the splash's first paint, and on a fast one the
  // first paint can wait for the browser's compositor for a few hundred milliseconds (headless
  // chromium: its GPU process), which the engine's start then fills instead of following. From the
  // kept copy it runs after the splash's first paint, as measured faster there at 4x CPU; a page
  // opened hidden paints nothing and starts at once.
  var started = false;
  function start() {
    if (started) return;
    started = true;
    mark('qz-script-run');
    document.body.appendChild(script);
  }
  if (!controlled || document.visibilityState === 'hidden') start();
  else requestAnimationFrame(function() { setTimeout(start, 0); });
  setTimeout(start, 250);
})();
