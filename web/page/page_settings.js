// The page's own settings: the weather service's address and key, typed into a small form of
// the page (opened by #settings at the end of the address) and kept in this browser's storage.
// The key never travels in an address, so it stays out of the history, the session files and
// the HTTP cache; the form's field for it shows dots and is never filled back in.
(function() {
  var ITEM = 'qiongzhou/page-settings';
  var HOST_FORM = /^https?:\/\/[^\s\/?#]+(:\d+)?\/?$/i;

  function read() {
    try { return JSON.parse(localStorage.getItem(ITEM) || '{}') || {}; } catch (e) { return {}; }
  }

  function el(tag, props, style) {
    var e = document.createElement(tag);
    for (var k in props || {}) e[k] = props[k];
    for (var s in style || {}) e.style[s] = style[s];
    return e;
  }

  var panel = null;
  function close() {
    if (panel) panel.remove();
    panel = null;
    if (location.hash === '#settings') history.replaceState(null, '', location.pathname + location.search);
  }

  function open() {
    if (panel) return;
    var s = read();
    panel = el('form', { id: 'qz-settings', autocomplete: 'off' }, {
      position: 'fixed', inset: '0', zIndex: '4', display: 'flex', flexDirection: 'column', alignItems: 'center',
      justifyContent: 'center', gap: '.8em', background: 'rgba(5, 11, 22, .96)', color: '#cfefff', font: '16px sans-serif',
    });
    var field = { font: 'inherit', width: '22em', maxWidth: '90vw', padding: '.4em', color: '#cfefff',
                  background: '#0b1a2e', border: '1px solid #5fd8ff' };
    var title = el('p', { textContent: '页面设置' }, { margin: '0', letterSpacing: '.2em', color: '#5fd8ff' });
    var hostLabel = el('label', { textContent: '天气服务地址', htmlFor: 'qz-settings-host' });
    var host = el('input', { id: 'qz-settings-host', type: 'url', value: s['weather-host'] || '', spellcheck: false,
                             placeholder: 'https://host[:port]', autocomplete: 'off' }, field);
    var keyLabel = el('label', { textContent: '天气服务密钥', htmlFor: 'qz-settings-key' });
    var key = el('input', { id: 'qz-settings-key', type: 'password', value: '', spellcheck: false, autocomplete: 'new-password',
                            placeholder: s['weather-key'] ? '已保存（留空则不变）' : '未设置' }, field);
    var clear = el('label', {}, {});
    var clearBox = el('input', { id: 'qz-settings-clear', type: 'checkbox' });
    clear.append(clearBox, ' 清除已保存的密钥');
    var note = el('p', { textContent: '' }, { margin: '0', minHeight: '1.2em', color: '#ff8a8a' });
    var buttons = el('div', {}, { display: 'flex', gap: '1em' });
    var button = { font: 'inherit', color: '#050b16', background: '#5fd8ff', border: '0', padding: '.5em 1.5em' };
    var save = el('button', { id: 'qz-settings-save', type: 'submit', textContent: '保存' }, button);
    var cancel = el('button', { id: 'qz-settings-cancel', type: 'button', textContent: '取消' }, button);
    buttons.append(save, cancel);
    panel.append(title, hostLabel, host, keyLabel, key, clear, note, buttons);
    cancel.addEventListener('click', close);
    panel.addEventListener('submit', function(e) {
      e.preventDefault();
      var next = read(), h = host.value.trim(), k = key.value.trim();
      if (h && !HOST_FORM.test(h)) { note.textContent = '地址应为 http(s)://主机[:端口]'; return; }
      if (h) next['weather-host'] = h; else delete next['weather-host'];
      if (clearBox.checked) delete next['weather-key'];
      else if (k) next['weather-key'] = k;
      try { localStorage.setItem(ITEM, JSON.stringify(next)); } catch (err) {
        note.textContent = '无法保存：浏览器存储已满或被禁用';
        return;
      }
      key.value = '';
      close();
      // the terminal reads its settings at the start
      location.reload();
    });
    document.body.append(panel);
    host.focus();
  }

  // the terminal's keys (digits open screens) stay out of the form's fields: these run before the
  // runtime's own listeners, which come later
  ['keydown', 'keyup', 'keypress'].forEach(function(n) {
    window.addEventListener(n, function(e) { if (panel && panel.contains(e.target)) e.stopImmediatePropagation(); }, true);
  });
  function follow() { if (location.hash === '#settings') open(); }
  window.addEventListener('hashchange', follow);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', follow); else follow();
})();
