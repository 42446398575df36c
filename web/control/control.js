// The control page: lists every prop the relay knows and fires cues and takes on all of them or
// on the ones ticked. Asks for the shared key once; the relay answers a token made from it,
// which this browser keeps instead of the key.
'use strict';
(() => {
  const TOKEN = 'qz.control.token';
  const $ = (id) => document.getElementById(id);
  let ws = null;
  let key = null;       // typed in, held only until the relay answers
  let backoff = 500;
  let props = [];
  let cues = [];
  const chosen = new Set();
  let tag = 0;

  function show(id, on) { $(id).hidden = !on; }
  function setLink(on, text) { $('link').className = on ? 'on' : 'off'; $('link').textContent = text; }

  function connect() {
    const token = localStorage.getItem(TOKEN);
    if (!token && !key) { show('login', true); show('desk', false); setLink(false, '需要密钥'); return; }
    ws = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/relay`);
    ws.onopen = () => ws.send(JSON.stringify(key ? { type: 'hello', role: 'control', key } : { type: 'hello', role: 'control', token }));
    ws.onmessage = (e) => {
      let m;
      try { m = JSON.parse(e.data); } catch { return; }
      if (m.type === 'welcome') {
        localStorage.setItem(TOKEN, m.token);
        key = null;
        $('key').value = '';
        backoff = 500;
        show('login', false); show('desk', true); show('forget', true);
        setLink(true, '已连接');
      } else if (m.type === 'props') {
        props = m.props; cues = m.cues || [];
        render();
      } else if (m.type === 'fired') {
        const r = $('result');
        r.className = m.ok ? '' : 'error';
        r.textContent = `${m.op === 'cue' ? '提示' : m.op === 'take' ? '恢复' : '保存'} ${m.name}：${m.text}`;
      }
    };
    ws.onclose = (e) => {
      ws = null;
      if (e.code === 4401) {
        // the key changed or was mistyped: ask again
        localStorage.removeItem(TOKEN);
        key = null;
        $('login-error').textContent = '密钥不对 (wrong key)';
        show('login', true); show('desk', false); setLink(false, '需要密钥');
        return;
      }
      setLink(false, '重新连接中…');
      setTimeout(connect, backoff);
      backoff = Math.min(backoff * 2, 5000);
    };
  }

  const rows = new Map();  // prop id -> its row, kept while the prop stays
  const dash = (v, f) => (v === null || v === undefined || v === '' ? '—' : f ? f(v) : String(v));

  function row(p) {
    let tr = rows.get(p.id);
    if (!tr) {
      tr = document.createElement('tr');
      const td = document.createElement('td');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.onchange = () => { if (box.checked) chosen.add(p.id); else chosen.delete(p.id); };
      td.appendChild(box);
      tr.appendChild(td);
      for (let i = 0; i < 6; ++i) tr.appendChild(document.createElement('td'));
      rows.set(p.id, tr);
    }
    tr.dataset.prop = p.name;
    tr.cells[0].firstChild.checked = chosen.has(p.id);
    tr.cells[0].firstChild.setAttribute('aria-label', p.name);
    const face = p.face === 'page' ? '手机页面' : p.face === 'window' ? '窗口' : p.face;
    const result = p.lastOk === null || p.lastOk === undefined ? '' : p.lastOk ? '完成' : p.lastMessage || '失败';
    const texts = [p.name, face, dash(p.screen), dash(p.lastCue), dash(p.lastMs, (v) => `${v} ms`), result];
    texts.forEach((t, i) => { if (tr.cells[i + 1].textContent !== t) tr.cells[i + 1].textContent = t; });
    tr.cells[6].className = p.lastOk === null || p.lastOk === undefined ? '' : p.lastOk ? 'ok' : 'bad';
    return tr;
  }

  // a button row rebuilt only when its names change, so none moves under the operator's finger
  function buttons(el, names, data, op) {
    const key = JSON.stringify(names);
    if (el.dataset.names === key) return;
    el.dataset.names = key;
    el.replaceChildren(...names.map((n) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = n;
      b.dataset[data] = n;
      b.onclick = () => fire(op, n);
      return b;
    }));
  }

  function render() {
    const body = $('props').tBodies[0];
    for (const id of [...chosen]) if (!props.some((p) => p.id === id)) chosen.delete(id);
    for (const id of [...rows.keys()]) if (!props.some((p) => p.id === id)) { rows.get(id).remove(); rows.delete(id); }
    props.forEach((p, i) => {
      const tr = row(p);
      if (body.children[i] !== tr) body.insertBefore(tr, body.children[i] || null);
    });
    $('count').textContent = `(${props.length})`;
    show('none', props.length === 0);
    buttons($('cues'), cues, 'cue', 'cue');
    const takes = new Set();
    for (const p of props) for (const t of p.takes || []) takes.add(t);
    buttons($('takes'), [...takes].sort(), 'take', 'take');
  }

  function fire(op, name) {
    if (!ws || ws.readyState !== 1) { $('result').textContent = '未连接'; return; }
    const toChosen = document.querySelector('input[name=to]:checked').value === 'chosen';
    if (toChosen && !chosen.size) { $('result').textContent = '没有勾选道具'; return; }
    $('result').className = '';
    $('result').textContent = '…';
    ws.send(JSON.stringify({ type: 'fire', op, name, targets: toChosen ? [...chosen] : 'all', tag: ++tag }));
  }

  $('login').onsubmit = (e) => {
    e.preventDefault();
    key = $('key').value;
    $('login-error').textContent = '';
    if (ws) ws.close(); else connect();
  };
  $('forget').onclick = () => {
    localStorage.removeItem(TOKEN);
    if (ws) { ws.onclose = null; ws.close(); ws = null; }
    show('forget', false);
    connect();
  };
  $('all').onchange = () => {
    for (const p of props) if ($('all').checked) chosen.add(p.id); else chosen.delete(p.id);
    render();
  };
  $('take-form').onsubmit = (e) => { e.preventDefault(); fire('take-save', $('take-name').value.trim()); };
  $('take-restore').onclick = () => { if ($('take-name').value.trim()) fire('take', $('take-name').value.trim()); };
  connect();
})();
