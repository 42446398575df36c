// The node runner's stand-ins for what a browser gives the page: localStorage kept in a file of
// the data folder (written whole and renamed into place, as a browser commits setItem), device
// facts from the machine, and HTTP answered synchronously so that script runs are exact.
// node has fetch, which this emscripten would use for the wasm file: hand it the bytes instead
Module.wasmBinary = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
// the runner sees the environment as the native faces do (settings, QZ_LOOPBACK_ONLY)
Module.preRun = Module.preRun || [];
Module.preRun.push(function() { if (typeof ENV === 'object') Object.assign(ENV, process.env); });
Module.qz = (function() {
  var fs = require('fs'), os = require('os'), path = require('path'), cp = require('child_process');
  var file = null, items = null, quota = -1;  // bytes of keys and values; -1: none (tests set one)
  // what opening the file found: null, or { kind: 'moved' | 'unusable', why, target }
  var problem = null, lastError = '';
  // an error as the C library words it ("No space left on device")
  var strerror = { ENOSPC: 'No space left on device', EISDIR: 'Is a directory', ENOENT: 'No such file or directory',
                   EACCES: 'Permission denied', EPERM: 'Operation not permitted', EROFS: 'Read-only file system',
                   ENOTDIR: 'Not a directory', EDQUOT: 'Disk quota exceeded', EIO: 'Input/output error',
                   EFBIG: 'File too large', ELOOP: 'Too many levels of symbolic links' };
  function reason(e) {
    if (e && strerror[e.code]) return strerror[e.code];
    var m = /^E[A-Z]+: ([^,]*)/.exec(String(e && e.message || e));
    var t = m ? m[1] : String(e && e.message || e);
    return t.charAt(0).toUpperCase() + t.slice(1);
  }
  function stamp() {
    var d = new Date(), p = function(n) { return (n < 10 ? '0' : '') + n; };
    return '' + d.getFullYear() + p(d.getMonth() + 1) + p(d.getDate()) + '-' + p(d.getHours()) + p(d.getMinutes()) + p(d.getSeconds());
  }
  // A file that does not read is moved aside, never written over; one that cannot be opened at
  // all (a folder in its place) leaves the storage off for this run.
  function load() {
    items = new Map();
    if (!file) return;
    var text;
    try {
      var st = fs.statSync(file);
      if (!st.isFile()) throw Object.assign(new Error('not a regular file'), { code: st.isDirectory() ? 'EISDIR' : 'EINVAL' });
      text = fs.readFileSync(file, 'utf8');
    } catch (e) {
      if (e.code === 'ENOENT') return;
      problem = { kind: 'unusable', why: reason(e) };
      return;
    }
    var data;
    try {
      data = JSON.parse(text);
      if (!data || typeof data !== 'object' || Array.isArray(data)) throw new Error('not an object');
    } catch (e) {
      var base = file + '.broken-' + stamp(), target = base;
      for (var n = 2; fs.existsSync(target); ++n) target = base + '-' + n;
      try { fs.renameSync(file, target); } catch (e2) {
        problem = { kind: 'unusable', why: 'not JSON; it could not be moved to ' + target + ': ' + reason(e2) };
        return;
      }
      problem = { kind: 'moved', why: 'not JSON', target: target };
      return;
    }
    for (var k in data) items.set(k, String(data[k]));
  }
  function persist() {
    if (!file) return;
    var obj = {};
    items.forEach(function(v, k) { obj[k] = v; });
    var tmp = file + '.tmp';
    try {
      var fd = fs.openSync(tmp, 'w');
      try { fs.writeSync(fd, JSON.stringify(obj)); fs.fsyncSync(fd); } finally { fs.closeSync(fd); }
      fs.renameSync(tmp, file);
    } catch (e) {
      try { fs.unlinkSync(tmp); } catch (e2) {}
      lastError = 'cannot write ' + file + ': ' + reason(e);
      throw e;
    }
  }
  function usable() {
    if (!items) load();
    if (problem && problem.kind === 'unusable') throw new Error('the storage file cannot be used');
  }
  var storage = {
    getItem: function(k) { usable(); return items.has(k) ? items.get(k) : null; },
    setItem: function(k, v) {
      usable();
      lastError = '';
      var old = items.get(k);
      items.set(k, String(v));
      if (quota >= 0) {
        var used = 0;
        items.forEach(function(val, key) { used += key.length + val.length; });
        if (used > quota) {
          if (old === undefined) items.delete(k); else items.set(k, old);
          var e = new Error('the quota has been exceeded'); e.name = 'QuotaExceededError';
          throw e;
        }
      }
      try { persist(); } catch (e) {
        if (old === undefined) items.delete(k); else items.set(k, old);
        throw e;
      }
    },
    removeItem: function(k) { usable(); if (items.delete(k)) persist(); },
  };
  var voices = 0;
  // A child node process fetches the URL; this one waits for it, as the native headless face waits.
  var child = [
    'const [url, timeout, max] = process.argv.slice(1);',
    'const mod = url.startsWith("https:") ? require("https") : require("http");',
    'const out = (o) => { process.stdout.write(JSON.stringify(o)); process.exit(0); };',
    'const req = mod.get(url, { timeout: +timeout }, (res) => {',
    '  const parts = []; let size = 0;',
    '  res.on("data", (d) => { size += d.length; if (size > +max) { req.destroy(); out({ error: "too-large" }); } parts.push(d); });',
    '  res.on("end", () => out({ status: res.statusCode, body: Buffer.concat(parts).toString("base64") }));',
    '  res.on("error", (e) => out({ error: String(e.message || e) }));',
    '});',
    'req.on("timeout", () => { req.destroy(); out({ error: "timeout" }); });',
    'req.on("error", (e) => out({ error: String(e.message || e) }));',
  ].join('\n');
  return {
    setQuota: function(bytes) { quota = bytes; },
    openStorage: function(dir) { file = path.join(dir, 'localStorage.json'); items = null; problem = null; load(); },
    storage: function() { return storage; },
    // "moved\tFILE\tWHY\tTARGET", "unusable\tFILE\tWHY" or "": what opening the storage found
    storageProblem: function() {
      return problem ? [problem.kind, file, problem.why].concat(problem.target ? [problem.target] : []).join('\t') : '';
    },
    storageError: function() { return lastError; },
    // a strict DOMParser: an error anywhere throws, as a browser's parser reports one
    domParser: function() {
      var X = require('@xmldom/xmldom').DOMParser;
      var fail = function(m) { throw new Error(m); };
      return function() {
        var p = new X({ errorHandler: { warning: function() {}, error: fail, fatalError: fail } });
        this.parseFromString = function(t, mime) { return p.parseFromString(t, mime); };
      };
    },
    battery: { level: -1, state: 0 },
    network: function() {
      var nets = os.networkInterfaces();
      for (var n in nets) for (var a of nets[n]) if (!a.internal) return 2;
      return 0;
    },
    model: function() {
      try { return fs.readFileSync('/sys/class/dmi/id/product_name', 'utf8').trim(); } catch (e) { return os.machine ? os.machine() : os.arch(); }
    },
    os: function() { return os.type() + ' ' + os.release(); },
    randomHex: function(n) { return require('crypto').randomBytes(n).toString('hex'); },
    keepAwake: function() {},
    quit: function() {},
    audio: { play: function() { return ++voices; }, stop: function() {}, volume: function() {}, loop: function() {} },
    clipboard: { text: '', write: function(t) { this.text = t; } },
    pickImage: function() {},
    placeInput: function() {},
    hideInput: function() {},
    httpSync: function(url, timeoutMs, maxBody) {
      var r = cp.spawnSync(process.execPath, ['-e', child, url, String(timeoutMs), String(maxBody)],
                           { encoding: 'utf8', timeout: timeoutMs + 5000, maxBuffer: maxBody * 2 + 65536 });
      if (r.error && r.error.code === 'ETIMEDOUT') return JSON.stringify({ error: 'timeout' });
      return r.stdout || JSON.stringify({ error: 'network client unavailable' });
    },
  };
})();
