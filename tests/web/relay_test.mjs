// The page server's relay without a browser: control pages, phone pages (WebSocket clients) and
// native props and show-control programs (OSC over UDP), all on 127.0.0.1.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { createPageServer } from '../../web/serve.mjs';
import { attachRelay, readSheet, controlToken } from '../../web/relay.mjs';
import * as osc from '../../web/osc.mjs';

const KEY = 'relay-test-key-42';
const SHEET = `prop = "stage"\nkey = "${KEY}"\n\n[cues.alarm]\nkey = "F1"\nlines = ["screen 5"]\n\n[cues."开场"]\nlines = ["screen 0"]\n`;

async function start() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-relay-'));
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>t</title>');
  fs.writeFileSync(path.join(dir, 'served.json'), JSON.stringify({ files: ['index.html'], gzip: [] }));
  fs.writeFileSync(path.join(dir, 'cues.toml'), SHEET);
  const page = createPageServer({ root: dir });
  const lines = [];
  const relay = attachRelay(page, { sheetPath: path.join(dir, 'cues.toml'), oscPort: 0, log: (l) => lines.push(l) });
  await new Promise((r) => page.server.listen(0, '127.0.0.1', r));
  const port = page.server.address().port;
  const oscPort = await relay.oscPort;
  return {
    port, oscPort, relay, lines, origin: `http://127.0.0.1:${port}`,
    async stop() { relay.close(); page.server.closeAllConnections(); await new Promise((r) => page.server.close(r)); fs.rmSync(dir, { recursive: true }); },
  };
}

// A WebSocket client that queues what it receives.
function client(s, { origin = s.origin } = {}) {
  const ws = new WebSocket(`ws://127.0.0.1:${s.port}/relay`, { origin });
  const inbox = [];
  const waiters = [];
  ws.on('message', (d) => { inbox.push(JSON.parse(d)); waiters.splice(0).forEach((w) => w()); });
  ws.closed = new Promise((r) => ws.on('close', (code) => r(code)));
  ws.opened = new Promise((r, j) => { ws.on('open', r); ws.on('error', j); });
  // the next message of that type (and, for requests, not the relay's own state polls)
  ws.next = async (type, timeout = 3000) => {
    const end = Date.now() + timeout;
    for (;;) {
      const i = inbox.findIndex((m) => m.type === type && !(type === 'request' && m.op === 'state'));
      if (i >= 0) return inbox.splice(i, 1)[0];
      if (Date.now() > end) throw new Error(`no ${type} message`);
      await new Promise((r) => { waiters.push(r); setTimeout(r, 50); });
    }
  };
  ws.json = (m) => ws.send(JSON.stringify(m));
  return ws;
}

// A UDP peer: a show-control program, or a native prop.
function peer() {
  const sock = dgram.createSocket('udp4');
  const inbox = [];
  sock.on('message', (b) => { try { inbox.push(...osc.decode(b)); } catch {} });
  const ready = new Promise((r) => sock.bind(0, '127.0.0.1', r));
  return {
    sock, inbox, ready,
    send: (port, address, args) => sock.send(osc.encode(address, args), port, '127.0.0.1'),
    raw: (port, buf) => new Promise((r) => sock.send(buf, port, '127.0.0.1', r)),
    async next(address, timeout = 3000) {
      const end = Date.now() + timeout;
      for (;;) {
        const i = inbox.findIndex((m) => m.address === address);
        if (i >= 0) return inbox.splice(i, 1)[0];
        if (Date.now() > end) throw new Error(`no ${address}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    },
    close: () => sock.close(),
  };
}

async function control(s, hello) {
  const c = client(s);
  await c.opened;
  c.json({ type: 'hello', role: 'control', ...hello });
  return c;
}

test('the sheet read by the relay: key, cue names, and the pages\' copy without the key', () => {
  const r = readSheet(SHEET);
  assert.equal(r.key, KEY);
  assert.deepEqual(r.cues, ['alarm', '开场']);
  assert.ok(!r.pageText.includes(KEY));
  assert.ok(r.pageText.includes('key = "F1"'), 'a cue\'s own key binding stays');
  assert.throws(() => readSheet('key = [1]\n'), /one-line TOML string/);
});

test('a control page needs the key once, then its token; a wrong one is refused', async () => {
  const s = await start();
  try {
    const wrong = await control(s, { key: 'relay-test-key-43' });
    assert.equal(await wrong.closed, 4401);
    const none = await control(s, { token: 'abc' });
    assert.equal(await none.closed, 4401);
    const right = await control(s, { key: KEY });
    const w = await right.next('welcome');
    assert.equal(w.token, controlToken(KEY));
    assert.ok(!JSON.stringify(w).includes(KEY));
    right.close();
    const again = await control(s, { token: w.token });
    await again.next('welcome');
    again.close();
    // nothing a control page sends before its hello is taken
    const rude = client(s);
    await rude.opened;
    rude.json({ type: 'fire', op: 'cue', name: 'alarm', targets: 'all' });
    assert.equal(await rude.closed, 4400);
  } finally { await s.stop(); }
});

test('a WebSocket from another origin is refused', async () => {
  const s = await start();
  try {
    for (const origin of ['http://evil.example', `http://127.0.0.1:${s.port + 1}`, null]) {
      const c = client(s, { origin });
      await assert.rejects(c.opened, /403|Unexpected server response/);
    }
  } finally { await s.stop(); }
});

test('a cue from the control page reaches every phone page and native prop, and the list shows it', async () => {
  const s = await start();
  const native = peer();
  await native.ready;
  try {
    const phone = client(s);
    await phone.opened;
    phone.json({ type: 'hello', role: 'prop', name: '手机-A', screen: 0 });
    const sheet = await phone.next('sheet');
    assert.ok(sheet.text.includes('[cues.alarm]'));
    assert.ok(!sheet.text.includes(KEY), 'a page is never sent the key');

    native.send(s.oscPort, '/qz/hello', [KEY, 'wall', 'window']);
    // the relay asks a new native prop for its state
    const ask = await native.next('/qz/state');
    assert.equal(ask.args[0], KEY);
    native.send(s.oscPort, '/qz/reply', [ask.args[1], '/qz/state', 'done', JSON.stringify({ screen: 0, takes: ['t1'] })]);

    const c = await control(s, { key: KEY });
    await c.next('welcome');
    let list;
    for (let i = 0; i < 20; ++i) {
      list = await c.next('props');
      if (list.props.length === 2 && list.props.some((p) => p.takes.includes('t1'))) break;
    }
    assert.deepEqual(list.props.map((p) => [p.name, p.face]).sort(), [['wall', 'window'], ['手机-A', 'page']]);
    assert.deepEqual(list.cues, ['alarm', '开场']);

    c.json({ type: 'fire', op: 'cue', name: 'alarm', targets: 'all', tag: 1 });
    const req = await phone.next('request');
    assert.deepEqual([req.op, req.name], ['cue', 'alarm']);
    // with when each of its steps happened, for the latency script
    const t = Date.now();
    phone.json({ type: 'reply', id: req.id, ok: true, message: 'alarm', screen: 5,
                 at: { got: t, applied: t + 1, drawn: t + 5, raster: 'soon', other: 7 } });
    const cue = await native.next('/qz/cue');
    assert.deepEqual(cue.args.slice(0, 2), [KEY, 'alarm']);
    native.send(s.oscPort, '/qz/reply', [cue.args[2], '/qz/cue', 'done', 'alarm']);
    const fired = await c.next('fired');
    assert.equal(fired.ok, true, fired.text);
    assert.equal(fired.text, '2 of 2 props done');
    const byName = Object.fromEntries(fired.results.map((r) => [r.prop, r]));
    const at = byName['手机-A'].at;
    assert.deepEqual(Object.keys(at).sort(), ['applied', 'back', 'drawn', 'fired', 'got', 'sent'], 'only the known steps, as numbers');
    assert.deepEqual([at.got, at.applied, at.drawn], [t, t + 1, t + 5]);
    assert.ok(at.fired <= at.sent && at.sent <= at.back, JSON.stringify(at));
    assert.equal(byName.wall.at, undefined, 'a native prop\'s answer has no steps');
    for (;;) {
      list = await c.next('props');
      const p = list.props.find((x) => x.name === '手机-A');
      if (p.lastCue === 'alarm') { assert.equal(p.screen, 5); assert.ok(p.lastMs >= 0); break; }
    }

    // on a chosen few: only the native prop
    const wall = list.props.find((p) => p.name === 'wall');
    c.json({ type: 'fire', op: 'take', name: 't1', targets: [wall.id], tag: 2 });
    const take = await native.next('/qz/take');
    assert.equal(take.args[1], 't1');
    native.send(s.oscPort, '/qz/reply', [take.args[2], '/qz/take', 'failed', 'no take named t1']);
    const f2 = await c.next('fired');
    assert.equal(f2.ok, false);
    assert.match(f2.text, /0 of 1 props done; wall: no take named t1/);
    await assert.rejects(phone.next('request', 300), /no request/);
    phone.close();
    c.close();
  } finally { native.close(); await s.stop(); }
});

test('OSC from a show-control program: keyed cues are relayed and answered; the rest is dropped and counted', async () => {
  const s = await start();
  const show = peer();
  await show.ready;
  try {
    const phone = client(s);
    await phone.opened;
    phone.json({ type: 'hello', role: 'prop', name: 'p1' });
    await phone.next('sheet');
    phone.on('message', (d) => {
      const m = JSON.parse(d);
      if (m.type === 'request') phone.json({ type: 'reply', id: m.id, ok: true, message: m.name });
    });

    const good = osc.encode('/qz/cue', [KEY, 'alarm', 7]);
    const cut = good.subarray(0, good.length - 4);
    show.raw(s.oscPort, cut);
    show.send(s.oscPort, '/qz/cue', ['relay-test-key-4', 'alarm', 8]);
    show.send(s.oscPort, '/qz/cue', ['alarm']);
    show.send(s.oscPort, '/qz/quit', [KEY]);
    show.send(s.oscPort, '/qz/hello', ['nope', 'fake', 'window']);
    show.raw(s.oscPort, good);
    const r = await show.next('/qz/reply');
    assert.deepEqual(r.args, [7, '/qz/cue', 'done', '1 of 1 props done']);
    assert.equal(show.inbox.length, 0, 'nothing else was answered');
    assert.deepEqual({ ...s.relay.dropped }, { key: 3, malformed: 1, unknown: 1, origin: 0, busy: 0 });
    assert.equal(s.relay.props.size, 1, 'a hello without the key joins nothing');

    show.send(s.oscPort, '/qz/state', [KEY, 9]);
    const st = await show.next('/qz/reply');
    assert.equal(st.args[0], 9);
    assert.deepEqual(JSON.parse(st.args[3]).props.map((p) => p.name), ['p1']);
    phone.close();
  } finally { show.close(); await s.stop(); }
});

test('a flood of 10 000 OSC messages in a second reaches no prop, and a cue after it still does', async () => {
  const s = await start();
  const show = peer();
  await show.ready;
  try {
    const phone = client(s);
    await phone.opened;
    phone.json({ type: 'hello', role: 'prop', name: 'p1' });
    await phone.next('sheet');
    let requests = 0;
    phone.on('message', (d) => {
      const m = JSON.parse(d);
      if (m.type === 'request' && m.op !== 'state') { ++requests; phone.json({ type: 'reply', id: m.id, ok: true, message: '' }); }
    });
    const bad = osc.encode('/qz/cue', ['guess-guess', 'alarm']);
    let sent;
    for (let i = 0; i < 10000; ++i) sent = show.raw(s.oscPort, bad);
    await sent;
    // what the kernel let through has been looked at
    for (let last = -1; last !== s.relay.dropped.key || last === 0;) {
      last = s.relay.dropped.key;
      await new Promise((r) => setTimeout(r, 100));
    }
    show.send(s.oscPort, '/qz/cue', [KEY, 'alarm', 1]);
    const r = await show.next('/qz/reply', 5000);
    assert.equal(r.args[2], 'done');
    assert.equal(requests, 1);
    assert.ok(s.relay.dropped.key > 0);
    phone.close();
  } finally { show.close(); await s.stop(); }
});
