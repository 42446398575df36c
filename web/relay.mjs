// The page server's relay: cues from a show-control program (OSC over UDP) or from the control
// page (/control, over a WebSocket) go to every prop that joined — phone pages over the
// WebSocket /relay, native props over OSC (`/qz/hello`) — and their answers come back.
//
// Security: the cue sheet's shared key gates everything that fires. OSC messages carry it as
// their first argument; the control page presents it once and keeps a token made from it (an
// HMAC, so the browser never stores the key itself). Phone pages only take cues: they join
// without the key and are sent the sheet with its key taken out. A WebSocket from another origin
// is refused, as is anything malformed; what is dropped is counted and logged once a second.
import dgram from 'node:dgram';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import * as osc from './osc.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const CONTROL_FILES = {
  '/control': ['index.html', 'text/html; charset=utf-8'],
  '/control/control.js': ['control.js', 'text/javascript; charset=utf-8'],
  '/control/control.css': ['control.css', 'text/css; charset=utf-8'],
};
const MAX_PROPS = 256;
const MAX_SHEET = 1 << 20;
const PROP_GONE_MS = 6000;    // a native prop that sent no hello for this long has left
const ANSWER_WAIT_MS = 10000; // a request answers its sender once every prop did, or after this
const NAME_RE = /^[^\0-\x1f"\\/]{1,64}$/u;
const OPS = { '/qz/cue': 'cue', '/qz/take': 'take', '/qz/take/save': 'take-save', '/qz/state': 'state' };
const ADDRESS_OF = Object.fromEntries(Object.entries(OPS).map(([a, o]) => [o, a]));

// One TOML string value at the start of `rest` (basic or literal); null when it is not one.
function tomlString(rest) {
  let m = /^'([^'\n]*)'/.exec(rest);
  if (m) return m[1];
  m = /^"((?:[^"\\\n]|\\.)*)"/.exec(rest);
  if (!m) return null;
  try { return JSON.parse(`"${m[1].replace(/\\U([0-9A-Fa-f]{8})/g, (_, h) => String.fromCodePoint(parseInt(h, 16)))}"`); } catch { return null; }
}

// The top-level `key` of a cue sheet, the sheet without it (for the pages), and its cue names.
export function readSheet(text) {
  const lines = text.split('\n');
  let key = null;
  let top = true;
  const kept = [];
  const cues = [];
  for (const line of lines) {
    const header = /^\s*\[\s*([^\]]*?)\s*\]\s*(#.*)?$/.exec(line);
    if (header) {
      top = false;
      const m = /^cues\.(?:"([^"]+)"|'([^']+)'|([A-Za-z0-9_-]+))$/.exec(header[1]);
      if (m) cues.push(m[1] || m[2] || m[3]);
    }
    const k = top && /^\s*key\s*=\s*(.*)$/.exec(line);
    if (k) {
      key = tomlString(k[1].trim());
      if (key === null) throw new Error('the sheet\'s key is not a one-line TOML string');
      continue;
    }
    kept.push(line);
  }
  return { key: key || '', pageText: kept.join('\n'), cues };
}

export function sameKey(presented, key) {
  if (typeof presented !== 'string' || !key) return false;
  const a = crypto.createHash('sha256').update(presented).digest();
  const b = crypto.createHash('sha256').update(key).digest();
  return crypto.timingSafeEqual(a, b);
}

export function controlToken(key) {
  return crypto.createHmac('sha256', key).update('qz control page').digest('hex');
}

const epochNow = () => performance.timeOrigin + performance.now();

export function attachRelay(page, { sheetPath, host = '127.0.0.1', oscPort = 0, log = console.log }) {
  const st = fs.statSync(sheetPath);
  if (!st.isFile() || st.size > MAX_SHEET) throw new Error(`${sheetPath} is not a cue sheet file (a regular file of at most 1 MiB)`);
  const sheet = readSheet(fs.readFileSync(sheetPath, 'utf8'));
  if (sheet.key.length < 8) throw new Error(`${sheetPath} sets no shared key (key = "…", 8 characters or more); the relay needs one`);
  const key = sheet.key;
  const token = controlToken(key);

  const props = new Map();     // id -> prop
  const controls = new Set();  // authenticated control sockets
  const pending = new Map();   // request id -> { op, name, started, waiting, results, done }
  const dropped = { key: 0, malformed: 0, unknown: 0, origin: 0, busy: 0 };
  let logged = { ...dropped };
  let nextId = 1;
  let nextProp = 1;

  function propView(p) {
    return { id: p.id, name: p.name, face: p.face, via: p.via, screen: p.screen, lastCue: p.lastCue,
             lastOk: p.lastOk, lastMs: p.lastMs, lastMessage: p.lastMessage, takes: p.takes || [] };
  }
  let tellTimer = null;
  function tellControls() {
    if (tellTimer) return;
    tellTimer = setTimeout(() => {
      tellTimer = null;
      const msg = JSON.stringify({ type: 'props', props: [...props.values()].map(propView), cues: sheet.cues });
      for (const c of controls) if (c.readyState === 1) c.send(msg);
    }, 30);
  }

  // --- requests out to the props, answers back ---------------------------------------------
  function fire(op, name, targets, done, internal = false) {
    if (closed) return 0;
    const id = nextId = nextId >= 2147483647 ? 1 : nextId + 1;
    const chosen = targets === 'all' ? [...props.values()] : targets.map((t) => props.get(t)).filter(Boolean);
    const req = { op, name, started: performance.now(), waiting: new Set(chosen.map((p) => p.id)), results: [], done, internal,
                  sentAt: new Map() };
    pending.set(id, req);
    const text = JSON.stringify({ type: 'request', id, op, name });
    for (const p of chosen) {
      if (p.via === 'page') {
        if (p.ws.readyState === 1) {
          p.ws.send(text);
          req.sentAt.set(p.id, epochNow());
        } else answer(id, p, false, 'not connected');
      } else {
        const args = op === 'state' ? [key, id] : [key, name, id];
        sendTo(osc.encode(ADDRESS_OF[op], args), p.port, p.address);
      }
    }
    req.timer = setTimeout(() => settle(id), ANSWER_WAIT_MS);
    if (!req.waiting.size) settle(id);
    return id;
  }

  function answer(id, prop, ok, message, extra = {}) {
    const req = pending.get(id);
    if (!req || !req.waiting.has(prop.id)) return;
    req.waiting.delete(prop.id);
    const ms = performance.now() - req.started;
    // a page that drew no frame in time (in the background, or too slow) says so
    const result = { prop: prop.name, ok, message, ms, ...(extra.drawn === false ? { drawn: false } : {}) };
    // when each step happened (ms since the epoch): the relay's, and what a page says of its own
    if (req.sentAt.has(prop.id)) {
      const at = { fired: performance.timeOrigin + req.started, sent: req.sentAt.get(prop.id), back: epochNow() };
      if (extra.at && typeof extra.at === 'object')
        for (const k of ['got', 'applied', 'drawn', 'raster']) if (Number.isFinite(extra.at[k])) at[k] = extra.at[k];
      result.at = at;
    }
    req.results.push(result);
    if (req.op === 'state') {
      if (ok) {
        try {
          const s = JSON.parse(message);
          if (Number.isInteger(s.screen)) prop.screen = s.screen;
          if (Array.isArray(s.takes)) prop.takes = s.takes.filter((t) => typeof t === 'string').slice(0, 200);
        } catch {}
      }
    } else {
      prop.lastCue = `${req.op === 'cue' ? '' : req.op + ' '}${req.name}`;
      prop.lastOk = ok;
      prop.lastMs = Math.round(ms * 10) / 10;
      prop.lastMessage = String(message).slice(0, 200);
      if (Number.isInteger(extra.screen)) prop.screen = extra.screen;
      // the takes as they are now (a page's answer carries its screen; a cue that saves a take
      // shows in the next state poll)
      if (!req.internal && (req.op !== 'cue' || prop.via !== 'page')) setTimeout(() => fire('state', '', [prop.id], null, true), 0);
    }
    tellControls();
    if (!req.waiting.size) settle(id);
  }

  function settle(id) {
    const req = pending.get(id);
    if (!req) return;
    pending.delete(id);
    clearTimeout(req.timer);
    if (req.done) req.done(req);
  }

  function summary(req) {
    const failed = req.results.filter((r) => !r.ok);
    const total = req.results.length + req.waiting.size;
    const ok = failed.length === 0 && req.waiting.size === 0 && total > 0;
    let text = total === 0 ? 'no prop is connected' : `${req.results.length - failed.length} of ${total} props done`;
    if (req.waiting.size) text += `, ${req.waiting.size} did not answer`;
    for (const f of failed.slice(0, 5)) text += `; ${f.prop}: ${f.message}`;
    return { ok, text };
  }

  // --- OSC: show-control programs and native props -----------------------------------------
  const udp = dgram.createSocket({ type: host.includes(':') ? 'udp6' : 'udp4', recvBufferSize: 1 << 20 });
  let closed = false;
  const sendTo = (buf, port, address) => { if (!closed) udp.send(buf, port, address); };
  udp.on('error', (e) => log(`relay: OSC socket: ${e.message}`));
  const oscReady = new Promise((resolve, reject) => {
    udp.once('error', reject);
    udp.bind(oscPort, host, () => { udp.off('error', reject); resolve(udp.address().port); });
  });

  function nativeProp(rinfo) {
    for (const p of props.values()) if (p.via === 'osc' && p.address === rinfo.address && p.port === rinfo.port) return p;
    return null;
  }

  udp.on('message', (buf, rinfo) => {
    let msgs;
    try { msgs = osc.decode(buf); } catch { ++dropped.malformed; return; }
    for (const m of msgs) {
      const a = m.args;
      if (!sameKey(a[0], key)) {
        // a native prop's answer carries no key: it is known by the address it was sent to
        const from = m.address === '/qz/reply' && nativeProp(rinfo);
        if (from && a.length === 4 && Number.isInteger(a[0]) && typeof a[2] === 'string' && typeof a[3] === 'string') {
          answer(a[0], from, a[2] === 'done', a[3]);
          from.seen = Date.now();
        } else ++dropped.key;
        continue;
      }
      if (m.address === '/qz/hello') {
        if (a.length !== 3 || typeof a[1] !== 'string' || typeof a[2] !== 'string' || !NAME_RE.test(a[1])) { ++dropped.unknown; continue; }
        let p = nativeProp(rinfo);
        if (!p) {
          if (props.size >= MAX_PROPS) { ++dropped.busy; continue; }
          p = { id: nextProp++, via: 'osc', address: rinfo.address, port: rinfo.port, screen: null, lastCue: '', lastMs: null, lastOk: null };
          props.set(p.id, p);
          log(`relay: ${a[1]} (${a[2]}) joined from ${rinfo.address}:${rinfo.port}`);
          setTimeout(() => fire('state', '', [p.id], null, true), 0);
        }
        p.name = a[1];
        p.face = a[2].slice(0, 16);
        p.seen = Date.now();
        tellControls();
        continue;
      }
      const op = OPS[m.address];
      const wantName = op !== 'state';
      const n = wantName ? 2 : 1;
      const shaped = op && (a.length === n || (a.length === n + 1 && Number.isInteger(a[n]))) &&
                     (!wantName || (typeof a[1] === 'string' && NAME_RE.test(a[1])));
      if (!shaped) { ++dropped.unknown; continue; }
      const sender = a.length === n + 1 ? a[n] : 0;
      const reply = (ok, text) => sendTo(osc.encode('/qz/reply', [sender, m.address, ok ? 'done' : 'failed', text]), rinfo.port, rinfo.address);
      if (op === 'state') { reply(true, JSON.stringify({ props: [...props.values()].map(propView), cues: sheet.cues })); continue; }
      if (pending.size >= 1024) { ++dropped.busy; reply(false, 'busy: too many requests at once, try again'); continue; }
      fire(op, a[1], 'all', (req) => { const s = summary(req); reply(s.ok, s.text); });
    }
  });

  // --- WebSocket: phone pages and control pages --------------------------------------------
  const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024, perMessageDeflate: false });
  page.server.on('upgrade', (req, socket, head) => {
    let url;
    try { url = new URL(req.url, 'http://relay'); } catch { return socket.destroy(); }
    if (url.pathname !== '/relay') return socket.destroy();
    // only a page this server served: its origin is this host
    const origin = req.headers.origin;
    if (!origin || !req.headers.host || (origin !== `http://${req.headers.host}` && origin !== `https://${req.headers.host}`)) {
      ++dropped.origin;
      socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => welcome(ws));
  });

  function welcome(ws) {
    let role = null;
    let prop = null;
    let budget = 200;  // messages a second a socket may send
    const refill = setInterval(() => { budget = 200; }, 1000);
    const hello = setTimeout(() => ws.close(4400, 'no hello'), 5000);
    ws.on('error', () => {});
    ws.on('close', () => {
      clearInterval(refill);
      clearTimeout(hello);
      controls.delete(ws);
      if (prop) {
        props.delete(prop.id);
        for (const [id, req] of pending) if (req.waiting.has(prop.id)) answer(id, prop, false, 'left');
        tellControls();
      }
    });
    ws.on('message', (data, binary) => {
      if (--budget < 0) { ++dropped.busy; return; }
      let m;
      try { m = binary ? null : JSON.parse(data.toString('utf8')); } catch { m = null; }
      if (!m || typeof m !== 'object') { ++dropped.malformed; return; }
      if (!role) {
        if (m.type !== 'hello') { ++dropped.malformed; return ws.close(4400, 'hello first'); }
        clearTimeout(hello);
        if (m.role === 'control') {
          const byKey = sameKey(m.key, key);
          if (!byKey && !sameKey(m.token, token)) {
            ++dropped.key;
            return ws.close(4401, 'wrong key');
          }
          role = 'control';
          controls.add(ws);
          ws.send(JSON.stringify({ type: 'welcome', token }));
          tellControls();
          return;
        }
        if (m.role === 'prop') {
          if (props.size >= MAX_PROPS) { ++dropped.busy; return ws.close(4429, 'too many props'); }
          role = 'prop';
          const name = typeof m.name === 'string' && NAME_RE.test(m.name) ? m.name : `page ${nextProp}`;
          prop = { id: nextProp++, via: 'page', ws, name, face: 'page', screen: Number.isInteger(m.screen) ? m.screen : null,
                   lastCue: '', lastMs: null, lastOk: null };
          props.set(prop.id, prop);
          ws.send(JSON.stringify({ type: 'sheet', text: sheet.pageText }));
          tellControls();
          return;
        }
        ++dropped.malformed;
        return ws.close(4400, 'unknown role');
      }
      if (role === 'prop') {
        if (m.type === 'reply' && Number.isInteger(m.id)) answer(m.id, prop, m.ok === true, String(m.message ?? ''), m);
        else if (m.type === 'status') {
          if (Number.isInteger(m.screen)) prop.screen = m.screen;
          tellControls();
        } else ++dropped.malformed;
        return;
      }
      // a control page
      if (m.type === 'fire' && ['cue', 'take', 'take-save'].includes(m.op) && typeof m.name === 'string' && NAME_RE.test(m.name) &&
          (m.targets === 'all' || (Array.isArray(m.targets) && m.targets.length <= MAX_PROPS && m.targets.every(Number.isInteger)))) {
        if (pending.size >= 1024) { ++dropped.busy; return ws.send(JSON.stringify({ type: 'fired', ok: false, text: 'busy' })); }
        const tag = m.tag;
        fire(m.op, m.name, m.targets, (req) => {
          const s = summary(req);
          if (ws.readyState === 1) ws.send(JSON.stringify({ type: 'fired', tag, op: m.op, name: m.name, ...s, results: req.results }));
        });
      } else ++dropped.unknown;
    });
  }

  // --- housekeeping: natives that left, state now and then, what was dropped ---------------
  const tick = setInterval(() => {
    const now = Date.now();
    for (const p of props.values()) {
      if (p.via === 'osc' && now - p.seen > PROP_GONE_MS) {
        props.delete(p.id);
        log(`relay: ${p.name} (${p.face}) left`);
        tellControls();
      }
    }
    if (props.size) fire('state', '', 'all', null, true);
    const n = Object.keys(dropped).reduce((s, k) => s + dropped[k] - logged[k], 0);
    if (n) {
      log(`relay: dropped ${n} messages: ${dropped.key - logged.key} without the right key, ${dropped.malformed - logged.malformed} malformed, ` +
          `${dropped.unknown - logged.unknown} of an unknown kind, ${dropped.origin - logged.origin} from another origin, ` +
          `${dropped.busy - logged.busy} while busy`);
      logged = { ...dropped };
    }
  }, 2000);

  // a page asks this before it opens the WebSocket: a server without a relay answers 404
  page.routes.set('/relay', (req, res) => {
    res.writeHead(200, page.headers(req, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store', 'Content-Length': 6 }));
    res.end(req.method === 'HEAD' ? undefined : 'relay\n');
  });
  for (const [route, [file, type]] of Object.entries(CONTROL_FILES)) {
    page.routes.set(route, (req, res) => {
      fs.readFile(path.join(here, 'control', file), (err, body) => {
        if (err) { res.writeHead(500, page.headers(req, { 'Content-Type': 'text/plain; charset=utf-8' })); return res.end('control page missing\n'); }
        res.writeHead(200, page.headers(req, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-cache' }));
        res.end(req.method === 'HEAD' ? undefined : body);
      });
    });
  }

  return {
    oscPort: oscReady,
    props,
    dropped,
    // for the latency script: a request to these props (ids, or 'all'); done(req) gets each
    // prop's answer and its time in ms from the relay sending it
    fire: (op, name, targets, done) => fire(op, name, targets, done),
    close() {
      closed = true;
      clearInterval(tick);
      clearTimeout(tellTimer);
      for (const req of pending.values()) clearTimeout(req.timer);
      for (const c of wss.clients) c.terminate();
      wss.close();
      udp.close();
    },
  };
}
