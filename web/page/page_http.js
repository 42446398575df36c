// The engine's web requests over fetch.
(function(qz) {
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
})(Module.qz);
