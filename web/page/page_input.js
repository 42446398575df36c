// The text-input sink of the page: a hidden input over the focused field.
(function(qz) {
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
})(Module.qz);
