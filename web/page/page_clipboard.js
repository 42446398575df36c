// The clipboard as the engine sees it.
(function(qz) {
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
})(Module.qz);
