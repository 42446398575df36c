#!/usr/bin/env node
// The page's cost a frame on every screen, as a phone sees it: headless chromium at 844 × 390 CSS
// px, 3 device pixels each, touch, the CPU slowed 4 × (CDP Emulation.setCPUThrottlingRate), the
// about panel of a first start open on every screen and then closed. Each frame's milliseconds on
// the main thread come from the page itself: the wasm part (the scene's step and the draw list)
// and the WebGL calls of a drawn frame; the frame is both. Medians and 95th percentiles, taken once
// what follows the first frame has downloaded (the loading figures are scripts/web_load_figures.mjs).
//   node scripts/web_frame_figures.mjs [--root build-web] [--throttle 4] [--seconds 3] [--runs 1]
//                                      [--screens 0,1,...] [--shots DIR]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startServer, waitFirstFrame, query, closeAbout, until, sleep } from '../tests/web/browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// 730K last: only the home screen may be opened from it
const args = { root: path.join(here, '..', 'build-web'), throttle: 4, seconds: 3, runs: 1,
               screens: [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9], shots: null };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i], v = process.argv[i + 1];
  if (v === undefined) { console.error(`web_frame_figures: ${a} needs a value`); process.exit(2); }
  ++i;
  if (a === '--root') args.root = v;
  else if (a === '--throttle') args.throttle = Number(v);
  else if (a === '--seconds') args.seconds = Number(v);
  else if (a === '--runs') args.runs = Number(v);
  else if (a === '--screens') args.screens = v.split(',').map(Number);
  else if (a === '--shots') args.shots = v;
  else { console.error(`web_frame_figures: unknown argument ${a}`); process.exit(2); }
}
const fail = (why) => { console.error(`web_frame_figures: ${why}`); process.exit(1); };
if (!fs.existsSync(path.join(args.root, 'index.html'))) fail(`no build in ${args.root} (./scripts/web.sh --build-only)`);
if (args.shots) fs.mkdirSync(args.shots, { recursive: true });

const pct = (xs, p) => {
  if (!xs.length) return 0;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * (s.length - 1) + 0.5))];
};

// Counts the page's WebGL calls (window.qzGlCalls), every method of both contexts.
function countGlCalls() {
  window.qzGlCalls = 0;
  for (const C of [window.WebGL2RenderingContext, window.WebGLRenderingContext]) {
    if (!C) continue;
    for (const name of Object.getOwnPropertyNames(C.prototype)) {
      const d = Object.getOwnPropertyDescriptor(C.prototype, name);
      if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
      const f = d.value;
      C.prototype[name] = function(...a) { ++window.qzGlCalls; return f.apply(this, a); };
    }
  }
}

// frames[key] = [{ wasm, gl }] over every run; cpu[key] = main-thread CPU ms of each animation
// frame from the trace (thread time: what other processes on the machine take is not in it; the
// throttle's pauses are not either, so it is about a quarter of the throttled wall time); calls[key]
// = WebGL calls per drawn frame
const frames = new Map();
const ids = new Map();
const cpu = new Map(), calls = new Map();
const server = await startServer(args.root);
try {
  for (let run = 0; run < args.runs; ++run) {
    const b = await startBrowser(fail, { width: 844, height: 390, scale: 3, preload: countGlCalls });
    const { page } = b;
    try {
      const cdp = await page.createCDPSession();
      await page.goto(server.url, { waitUntil: 'domcontentloaded' });
      if (await waitFirstFrame(page) === null) fail('no first frame');
      // the steady page: what follows the first frame (fonts, pictures, sounds, the offline copy)
      // is in, and the about panel, which opens 2 s after the start, has faded in
      await page.waitForFunction(() => window.qzLoader && window.qzLoader.done, { timeout: 120000 });
      if (!await until(page, 'expect UIcontroller.gameInfoAboutUI active = true', 15000)) fail('the about panel did not open');
      await sleep(4000);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: args.throttle });
      const measure = async (s, about) => {
        await query(page, `screen ${s}`);
        await sleep(1500);  // its opening settles
        const key = `${s}/${about}`;
        await page.evaluate((k) => { window.qzFigure(4); window.qzGlCalls = 0; console.timeStamp(`qz-from ${k}`); }, key);
        await sleep(args.seconds * 1000);
        const glCalls = await page.evaluate((k) => { console.timeStamp(`qz-to ${k}`); return window.qzGlCalls; }, key);
        const text = await page.evaluate(() => Module.ccall('qz_frame_costs', 'string', [], []));
        const id = (await query(page, 'get UIcontroller.currentUIid')).trim();
        const open = (await query(page, 'get UIcontroller.gameInfoAboutUI active')).trim();
        if (!frames.has(key)) frames.set(key, []);
        // a build before the -1 for frames that drew nothing wrote 0 for them
        const marked = /,-1/.test(text);
        for (const line of text.split('\n')) {
          if (!line) continue;
          const [wasm, gl, step, build, same] = line.split(',').map(Number);
          frames.get(key).push({ wasm, gl: Math.max(gl, 0), drawn: marked ? gl >= 0 : gl > 0, step, build, same });
        }
        ids.set(key, { id, open });
        const drawnNow = frames.get(key).slice(-text.split('\n').filter(Boolean).length).filter((f) => f.drawn).length;
        if (!calls.has(key)) calls.set(key, []);
        if (drawnNow) calls.get(key).push(glCalls / drawnNow);
        if (args.shots && run === 0) await page.screenshot({ path: path.join(args.shots, `screen${s}-${about}.png`) });
      };
      await page.tracing.start({ categories: ['devtools.timeline'] });
      for (const s of args.screens) await measure(s, 'open');
      if (args.screens.includes(9)) await query(page, 'screen 0');
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      if (!await closeAbout(b)) fail('the about panel did not close');
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: args.throttle });
      for (const s of args.screens) await measure(s, 'closed');
      readTrace(JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8')));
    } finally {
      await b.close();
    }
  }
} finally {
  await server.stop();
}

// The animation frames of the page's main thread between each window's two time stamps.
function readTrace(trace) {
  const events = trace.traceEvents || trace;
  const marks = events.filter((e) => e.name === 'TimeStamp' && /^qz-(from|to) /.test(e.args?.data?.message || ''));
  const main = marks.length ? marks[0].tid : null;
  const frames_ = events.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X' && e.tid === main && e.tdur !== undefined);
  const open = new Map();
  for (const m of marks.sort((a, b) => a.ts - b.ts)) {
    const [what, key] = m.args.data.message.slice(3).split(' ');
    if (what === 'from') { open.set(key, m.ts); continue; }
    const from = open.get(key);
    if (from === undefined) continue;
    if (!cpu.has(key)) cpu.set(key, []);
    for (const f of frames_) if (f.ts >= from && f.ts <= m.ts) cpu.get(key).push(f.tdur / 1000);
  }
}

const f2 = (x) => x.toFixed(2).padStart(5);
console.log(`page per frame, ${args.throttle} × CPU throttling, 844 × 390 at 3×, ${args.seconds} s a screen, ${args.runs} run(s); ms on the main thread`);
console.log('screen (shown) about   frames drawn | frame med  p95 | wasm med  p95 | webgl med  p95 (drawn frames) | CPU med  p95 | GL calls/drawn');
let busiest = null;
const cpuAll = [];
for (const [key, fs_] of frames) {
  const [s, about] = key.split('/');
  const total = fs_.map((f) => f.wasm + f.gl), wasm = fs_.map((f) => f.wasm);
  const gl = fs_.filter((f) => f.drawn).map((f) => f.gl);
  const row = { key, med: pct(total, 0.5), p95: pct(total, 0.95) };
  const c = cpu.get(key) || [];
  const { id, open } = ids.get(key);
  const note = (open === 'true') === (about === 'open') ? '' : ` (about panel active = ${open})`;
  console.log(`  ${s.padStart(2)} (${id.padStart(2)}) ${about.padEnd(6)} ${String(fs_.length).padStart(6)} ${String(gl.length).padStart(5)} |` +
              `   ${f2(row.med)} ${f2(row.p95)} |  ${f2(pct(wasm, 0.5))} ${f2(pct(wasm, 0.95))} |   ${f2(pct(gl, 0.5))} ${f2(pct(gl, 0.95))}` +
              `                |  ${f2(pct(c, 0.5))} ${f2(pct(c, 0.95))} | ${String(Math.round(pct(calls.get(key) || [], 0.5))).padStart(5)}${note}`);
  if (c.length) { cpuAll.push({ key, med: pct(c, 0.5), p95: pct(c, 0.95) }); }
  if (!busiest || row.med > busiest.med) busiest = row;
}
// the wasm's parts, means (the page's clock counts in steps of 0.1 ms where the page is not
// cross-origin isolated: a median of each part would read 0)
console.log('of the wasm, means a frame: step (the scene) | build (the draw list) | same (compared, not drawn) | rest (cues, input, the page)');
const mean = (xs) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0);
for (const [key, fs_] of frames) {
  if (!fs_.length || fs_[0].step === undefined) continue;
  const [s, about] = key.split('/');
  const m = (f) => mean(fs_.map(f));
  const rest = m((f) => f.wasm - f.step - f.build - f.same);
  console.log(`  ${s.padStart(2)} ${about.padEnd(6)} step ${f2(m((f) => f.step))} | build ${f2(m((f) => f.build))} | same ${f2(m((f) => f.same))} | rest ${f2(rest)} | wasm ${f2(m((f) => f.wasm))}`);
}
if (busiest) console.log(`busiest screen by median frame: ${busiest.key}, median ${busiest.med.toFixed(2)} ms, p95 ${busiest.p95.toFixed(2)} ms`);
const byCpu = cpuAll.reduce((a, b) => (!a || b.med > a.med ? b : a), null);
if (byCpu) console.log(`busiest screen by main-thread CPU: ${byCpu.key}, median ${byCpu.med.toFixed(2)} ms, p95 ${byCpu.p95.toFixed(2)} ms (thread time; × ${args.throttle} for the throttled phone)`);
