// The phone's side of the page, after pre_page.js: the canvas follows the visual viewport so the
// keyboard never hides the field being edited, and picked photos are decoded and shrunk by the
// browser before any of their pixels reach the engine.
(function(qz) {
  // ---- the keyboard and the field: while a field is edited, the canvas (with the hidden input
  // over the field) moves up just enough that the field shows above the keyboard
  var MARGIN = 8;  // CSS px kept between the field and the keyboard
  var editing = null;  // the field's rect in CSS px of the unmoved canvas, while one is edited
  var shift = 0;
  function moved() {
    return [Module.canvas, document.getElementById('qz-first'), document.getElementById('qz-input'),
            document.getElementById('qz-textarea')];
  }
  function apply(dy) {
    if (dy === shift) return;
    shift = dy;
    moved().forEach(function(el) { if (el) el.style.transform = dy ? 'translateY(' + (-dy) + 'px)' : ''; });
  }
  // How far up the canvas must go so that the rect lies in the visible band; the field's bottom
  // (where a caret at the end sits) wins over its top when the band is lower than the field.
  qz.keyboardShift = function(rect, top, height) {
    if (!rect) return 0;
    var bottom = top + height;
    var need = Math.max(0, rect.y + rect.h + MARGIN - bottom);
    // a field that fits the band is never pushed past its top (a band scrolled down moves it down)
    if (rect.h + 2 * MARGIN <= height && rect.y - need < top + MARGIN) need = rect.y - top - MARGIN;
    return Math.round(need);
  };
  function follow() {
    var vv = window.visualViewport;
    if (!editing || !vv) return apply(0);
    apply(qz.keyboardShift(editing, vv.offsetTop, vv.height));
  }
  qz.keyboardFollow = follow;
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', follow);
    window.visualViewport.addEventListener('scroll', follow);
  }
  var place = qz.placeInput, hide = qz.hideInput;
  qz.placeInput = function(x, y, w, h, text, multiline) {
    place.apply(qz, arguments);
    editing = { x: x, y: y, w: w, h: h };
    follow();
  };
  qz.hideInput = function() {
    hide.apply(qz, arguments);
    editing = null;
    follow();
  };
  // the keyboard closed by itself (back button, a tap elsewhere): the canvas comes back
  ['qz-input', 'qz-textarea'].forEach(function(id) {
    var el = document.getElementById(id);
    if (el) el.addEventListener('blur', function() {
      setTimeout(function() {
        var a = document.activeElement;
        if (!a || !a.classList || !a.classList.contains('qz-hidden-input')) { editing = null; follow(); }
      }, 0);
    });
  });

  // ---- picked photos: the badge never shows more than PICTURE_MAX px a side, so the browser's
  // own decoder shrinks the photo to that, and only the small copy is kept and handed on
  var PICTURE_MAX = 1024;
  // The size from a PNG's or JPEG's header ({w: 0, h: 0}: unknown), read without decoding.
  function headerSize(bytes) {
    var b = bytes;
    if (b.length > 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47)
      return { w: (b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19]) >>> 0, h: (b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23]) >>> 0 };
    if (b.length > 4 && b[0] === 0xff && b[1] === 0xd8) {
      var i = 2;
      while (i + 9 < b.length) {
        if (b[i] !== 0xff) break;
        var m = b[i + 1];
        if (m === 0xff) { ++i; continue; }
        // start-of-frame markers (not DHT, JPG, DAC) carry the size
        if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc)
          return { w: b[i + 7] << 8 | b[i + 8], h: b[i + 5] << 8 | b[i + 6] };
        i += 2 + (b[i + 2] << 8 | b[i + 3]);
      }
    }
    return { w: 0, h: 0 };
  }
  // Where createImageBitmap takes no options: the browser's image element decodes, a canvas of
  // the shrunk size takes the picture.
  function viaImage(file) {
    return new Promise(function(ok, bad) {
      var url = URL.createObjectURL(file), img = new Image();
      img.onload = function() {
        URL.revokeObjectURL(url);
        var k = Math.min(1, PICTURE_MAX / Math.max(img.naturalWidth, img.naturalHeight, 1));
        var cv = document.createElement('canvas');
        cv.width = Math.max(1, Math.round(img.naturalWidth * k));
        cv.height = Math.max(1, Math.round(img.naturalHeight * k));
        cv.getContext('2d').drawImage(img, 0, 0, cv.width, cv.height);
        ok(cv);
      };
      img.onerror = function() { URL.revokeObjectURL(url); bad(new Error('not a picture')); };
      img.src = url;
    });
  }
  function bitmap(file, opts) {
    opts = Object.assign({ imageOrientation: 'from-image', premultiplyAlpha: 'none', resizeQuality: 'high' }, opts);
    return createImageBitmap(file, opts);
  }
  // The shrunk picture as JPEG bytes (PNG when it has see-through parts it may need).
  function encode(bm, png) {
    var type = png ? 'image/png' : 'image/jpeg';
    if (typeof OffscreenCanvas === 'function') {
      var oc = new OffscreenCanvas(bm.width, bm.height);
      var c = oc.getContext('2d');
      if (c) {
        c.drawImage(bm, 0, 0);
        return oc.convertToBlob({ type: type, quality: 0.9 });
      }
    }
    var cv = document.createElement('canvas');
    cv.width = bm.width;
    cv.height = bm.height;
    cv.getContext('2d').drawImage(bm, 0, 0);
    return new Promise(function(ok, bad) {
      cv.toBlob(function(b) { if (b) ok(b); else bad(new Error('no picture')); }, type, 0.9);
    });
  }
  // A promise of the bytes to keep: the shrunk picture, the file itself when it is already small
  // enough, or null when the browser cannot read it as a picture.
  qz.shrinkPicture = function(file) {
    return file.slice(0, 256 * 1024).arrayBuffer().then(function(head) {
      var size = headerSize(new Uint8Array(head)), side = Math.max(size.w, size.h);
      var png = /png$/i.test(file.type) || /\.png$/i.test(file.name);
      if (side > 0 && side <= PICTURE_MAX) return file.arrayBuffer().then(function(d) { return { bytes: new Uint8Array(d), ext: '' }; });
      // the longer side to the limit, the other keeping the aspect; a turn the file asks for
      // (its orientation tag) can swap them, then once more the other way
      var tall = size.h > size.w;
      var engine = Module.qzEngine;
      var options = engine && engine.bitmapOptions ? engine.bitmapOptions() : Promise.resolve(typeof createImageBitmap === 'function');
      return options.then(function(resizes) {
        if (!resizes) return viaImage(file);
        return bitmap(file, tall ? { resizeHeight: PICTURE_MAX } : { resizeWidth: PICTURE_MAX }).then(function(bm) {
          if (Math.max(bm.width, bm.height) <= PICTURE_MAX) return bm;
          bm.close();
          return bitmap(file, tall ? { resizeWidth: PICTURE_MAX } : { resizeHeight: PICTURE_MAX });
        });
      }).then(function(bm) {
        return encode(bm, png).then(function(blob) {
          if (bm.close) bm.close();
          return blob.arrayBuffer();
        }).then(function(d) { return { bytes: new Uint8Array(d), ext: png ? '.png' : '.jpg' }; });
      });
    }).catch(function() { return null; });
  };
  // Where a picked file goes: the kept folder (saved in IndexedDB) for a picture, a scratch
  // folder that is never saved for one the browser refused, so that the engine says so and the
  // page's storage keeps nothing of it.
  qz.storePicked = function(file) {
    var name = file.name.replace(/[^A-Za-z0-9._-]/g, '_').slice(-60) || 'picture';
    return qz.shrinkPicture(file).then(function(p) {
      if (!p) {
        return file.slice(0, 4 << 20).arrayBuffer().then(function(d) {
          FS.mkdirTree('/refused');
          var path = '/refused/' + Date.now() + '-' + name;
          FS.writeFile(path, new Uint8Array(d));
          return path;
        });
      }
      // a shrunk copy is named for what it now is
      if (p.ext) name = name.replace(/\.[A-Za-z0-9]{1,5}$/, '') + p.ext;
      var path = '/picked/' + Date.now() + '-' + name;
      FS.writeFile(path, p.bytes);
      FS.syncfs(false, function(err) { if (err) console.warn('qiongzhou: picture not kept: ' + err); });
      return path;
    });
  };

  // for the browser test: the engine's memory and what the page keeps of picked pictures
  window.qzWasmBytes = function() { return wasmMemory.buffer.byteLength; };
  window.qzPickedFiles = function() {
    return FS.readdir('/picked').filter(function(n) { return n !== '.' && n !== '..'; })
      .map(function(n) { return { name: n, size: FS.stat('/picked/' + n).size }; });
  };
})(Module.qz);
