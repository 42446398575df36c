// The page's side of engine/platform/web/page_bridge.hpp: what the wasm asks of the browser.
// State lives in Module.qz, set up by pre_page.js (the page) or pre_node.js (the node runner).
mergeInto(LibraryManager.library, {
  $qzString__deps: ['malloc'],
  $qzString: function(s) {
    if (s === null || s === undefined) return 0;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },

  qz_js_storage_open: function(dir) {
    if (Module.qz.openStorage) Module.qz.openStorage(UTF8ToString(dir));
  },
  qz_js_storage_available: function() {
    try { return Module.qz.storage() ? 1 : 0; } catch (e) { return 0; }
  },
  qz_js_storage_get__deps: ['$qzString'],
  qz_js_storage_get: function(key) {
    try { return qzString(Module.qz.storage().getItem(UTF8ToString(key))); } catch (e) { return 0; }
  },
  qz_js_storage_set: function(key, value) {
    try {
      Module.qz.storage().setItem(UTF8ToString(key), UTF8ToString(value));
      return 1;
    } catch (e) {
      // QuotaExceededError, or storage switched off by the user
      return 0;
    }
  },
  // why the node runner's storage file could not be opened or written ('' where nothing failed)
  qz_js_storage_problem__deps: ['$qzString'],
  qz_js_storage_problem: function() { return qzString(Module.qz.storageProblem ? Module.qz.storageProblem() : ''); },
  qz_js_storage_error__deps: ['$qzString'],
  qz_js_storage_error: function() { return qzString(Module.qz.storageError ? Module.qz.storageError() : ''); },
  // another tab's save: the storage event fires in every other tab of the page
  qz_js_storage_follow: function(key) {
    var item = UTF8ToString(key);
    if (typeof window === 'undefined' || Module.qzFollowing === item) return;
    Module.qzFollowing = item;
    window.addEventListener('storage', function(e) {
      if (e.storageArea !== window.localStorage || (e.key !== null && e.key !== Module.qzFollowing)) return;
      if (Module._qz_storage_changed) Module._qz_storage_changed();
    });
  },
  qz_js_storage_remove: function(key) {
    try { Module.qz.storage().removeItem(UTF8ToString(key)); } catch (e) {}
  },

  qz_js_battery_level: function() { return Module.qz.battery.level; },
  qz_js_battery_state: function() { return Module.qz.battery.state; },
  qz_js_network: function() { return Module.qz.network(); },
  qz_js_ua_model__deps: ['$qzString'],
  qz_js_ua_model: function() { return qzString(Module.qz.model()); },
  qz_js_ua_os__deps: ['$qzString'],
  qz_js_ua_os: function() { return qzString(Module.qz.os()); },
  qz_js_random_hex__deps: ['$qzString'],
  qz_js_random_hex: function(bytes) { return qzString(Module.qz.randomHex(bytes)); },
  qz_js_keep_awake: function(on) { Module.qz.keepAwake(!!on); },
  qz_js_quit: function() { Module.qz.quit(); },

  qz_js_audio_play: function(url, volume, loop) { return Module.qz.audio.play(UTF8ToString(url), volume, !!loop); },
  qz_js_audio_stop: function(voice) { Module.qz.audio.stop(voice); },
  qz_js_audio_volume: function(voice, volume) { Module.qz.audio.volume(voice, volume); },
  qz_js_audio_loop: function(voice, loop) { Module.qz.audio.loop(voice, !!loop); },

  qz_js_pick_image: function() { Module.qz.pickImage(); },
  qz_js_place_input: function(x, y, w, h, text, multiline) {
    Module.qz.placeInput(x, y, w, h, UTF8ToString(text), !!multiline);
  },
  qz_js_hide_input: function() { Module.qz.hideInput(); },

  qz_js_clipboard_get__deps: ['$qzString'],
  qz_js_clipboard_get: function() { return qzString(Module.qz.clipboard.text); },
  qz_js_clipboard_set: function(text) { Module.qz.clipboard.write(UTF8ToString(text)); },

  qz_js_http_start: function(url, timeoutMs, maxBody) {
    return Module.qz.http ? Module.qz.http.start(UTF8ToString(url), timeoutMs, maxBody) : 0;
  },
  qz_js_http_poll__deps: ['$qzString'],
  qz_js_http_poll: function(id) { return qzString(Module.qz.http.poll(id)); },
  qz_js_http_cancel: function(id) { Module.qz.http.cancel(id); },
  qz_js_http_sync_available: function() { return Module.qz.httpSync ? 1 : 0; },
  qz_js_http_sync__deps: ['$qzString'],
  qz_js_http_sync: function(url, timeoutMs, maxBody) {
    return qzString(Module.qz.httpSync(UTF8ToString(url), timeoutMs, maxBody));
  },
});

// ---- XML through a DOMParser (engine/platform/web/xml_dom.cpp)
mergeInto(LibraryManager.library, {
  $qzXml: {
    docs: {}, next: 0, errorNs: undefined,
    kept: function(n) {
      switch (n.nodeType) {
        case 1: case 4: case 7: case 8: return true;          // element, CDATA, PI, comment
        case 3: return !/^[ \t\r\n]*$/.test(n.nodeValue);     // text, unless whitespace alone
        default: return false;                                  // doctype and the rest
      }
    },
    children: function(n) {
      var out = [];
      for (var c = n.firstChild; c; c = c.nextSibling) if (qzXml.kept(c)) out.push(c);
      return out;
    },
    handle: function(d, n) {
      if (!n) return 0;
      var i = d.nodes.indexOf(n);
      if (i < 0) { d.nodes.push(n); i = d.nodes.length - 1; }
      return i + 1;
    },
    escape: function(s, attr) {
      s = s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
      return attr ? s.replace(/"/g, '&quot;') : s;
    },
    write: function(n) {
      switch (n.nodeType) {
        case 3: return qzXml.escape(n.nodeValue, false);
        case 4: return '<![CDATA[' + n.nodeValue + ']]>';
        case 8: return '<!--' + n.nodeValue + '-->';
        case 7: return '<?' + n.target + (n.data ? ' ' + n.data : '') + '?>';
        case 1:
          var s = '<' + n.nodeName;
          for (var i = 0; i < n.attributes.length; ++i) {
            var a = n.attributes[i];
            s += ' ' + a.name + '="' + qzXml.escape(a.value, true) + '"';
          }
          var kids = qzXml.children(n);
          if (!kids.length) return s + '/>';
          return s + '>' + kids.map(qzXml.write).join('') + '</' + n.nodeName + '>';
        default: return '';
      }
    },
  },
  qz_js_xml_parse__deps: ['$qzXml'],
  qz_js_xml_parse: function(ptr, size) {
    var text = UTF8ArrayToString(HEAPU8.subarray(ptr, ptr + size), 0, size);
    if (text.length === 0) return 0;
    var doc;
    try {
      var P = Module.qz.domParser();
      if (qzXml.errorNs === undefined) {
        try {
          var bad = new P().parseFromString('<', 'application/xml');
          var pe = bad.getElementsByTagName('parsererror')[0];
          qzXml.errorNs = pe ? pe.namespaceURI : null;
        } catch (e) { qzXml.errorNs = null; }
      }
      doc = new P().parseFromString(text, 'application/xml');
    } catch (e) {
      return 0;  // the node runner's parser throws on an error
    }
    if (!doc || !doc.documentElement) return 0;
    if (qzXml.errorNs !== null && doc.getElementsByTagNameNS(qzXml.errorNs, 'parsererror').length) return 0;
    var elements = 0;
    for (var c = doc.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 1) ++elements;
      else if (c.nodeType === 3 && !/^[ \t\r\n]*$/.test(c.nodeValue)) return 0;
      else if (c.nodeType === 4) return 0;
    }
    if (elements !== 1) return 0;
    var id = ++qzXml.next;
    qzXml.docs[id] = { nodes: [doc] };
    return id;
  },
  qz_js_xml_free__deps: ['$qzXml'],
  qz_js_xml_free: function(id) { delete qzXml.docs[id]; },
  qz_js_xml_child__deps: ['$qzXml'],
  qz_js_xml_child: function(id, parent, name) {
    var d = qzXml.docs[id], p = d && d.nodes[parent - 1];
    if (!p) return 0;
    name = UTF8ToString(name);
    for (var c = p.firstChild; c; c = c.nextSibling) if (c.nodeType === 1 && c.nodeName === name) return qzXml.handle(d, c);
    return 0;
  },
  qz_js_xml_child_at__deps: ['$qzXml'],
  qz_js_xml_child_at: function(id, parent, position) {
    var d = qzXml.docs[id], p = d && d.nodes[parent - 1];
    if (!p) return 0;
    return qzXml.handle(d, qzXml.children(p)[position]);
  },
  qz_js_xml_inner__deps: ['$qzXml', '$qzString'],
  qz_js_xml_inner: function(id, element) {
    var d = qzXml.docs[id], e = d && d.nodes[element - 1];
    if (!e || e.nodeType !== 1) return qzString('');
    return qzString(qzXml.children(e).map(qzXml.write).join(''));
  },
});
