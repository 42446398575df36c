#!/usr/bin/env node
// Time from a cue sent to the changed frame drawn on every prop, through the page server's relay:
// 1 window, 20 phone pages in headless chromium, and 5 native windows at once, on this machine.
// Each prop answers once the frame that shows the cue is drawn; a sample is the time from the
// relay sending the cue to that answer.
//   node scripts/on_set_latency.mjs [--bin build/qiongzhou] [--root build-web] [--cues N]
//                                   [--pages 20] [--natives 5] [--scale 3] [--browsers N]
//                                   [--window 0] [--steps] [--finish] [--watch] [--trace FILE.json]
//                                   [--flags "CHROMIUM FLAGS"] [--cpu SECONDS]
// --window 0 leaves out the one-window run; --steps prints where the pages' time goes (relay
// fan-out, the socket, the cue applied, the frame drawn, the answer back, and the cues sent on each
// of the two screens); --finish has each page answer only once its canvas's pixels are in (a WebGL
// finish), not once its draw calls are issued;
// --watch keeps the DevTools connection to every browser while measuring (as before: it slows the
// relay), --trace records a DevTools trace of the first page during the cues; --cpu N, before the
// cues, has the pages stand still on each of the two screens for N seconds and prints the
// processor time the browsers took meanwhile (from /proc), a page and by process kind.
// The pages are spread over N chromium processes (default one per page: each phone its own
// renderer and GPU process, as on a set).
// Needs a native build, a browser build (./scripts/web.sh --build-only), chromium and xvfb-run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { createPageServer } from '../web/serve.mjs';
import { attachRelay } from '../web/relay.mjs';
import { cpuSecondsOf, launchChromium, processKind, processTree } from './browser_procs.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..');
const argv = process.argv.slice(2);
const opt = (name, def) => { const i = argv.indexOf(name); return i >= 0 ? argv[i + 1] : def; };
const bin = path.resolve(opt('--bin', path.join(repo, 'build', 'qiongzhou')));
const root = path.resolve(opt('--root', path.join(repo, 'build-web')));
const rounds = Number(opt('--cues', 40));
const pageCount = Number(opt('--pages', 20));
const nativeCount = Number(opt('--natives', 5));
const scale = Number(opt('--scale', 3));
const browserCount = Math.max(1, Math.min(pageCount, Number(opt('--browsers', pageCount))));
const windowRun = Number(opt('--window', 1)) > 0;
const showSteps = argv.includes('--steps');
const finish = argv.includes('--finish');
const watch = argv.includes('--watch');
const trace = opt('--trace', '') && path.resolve(opt('--trace'));
const extraFlags = opt('--flags', '').split(' ').filter(Boolean);
const cpuSeconds = Number(opt('--cpu', 0));
for (const [what, p] of [['native build', bin], ['browser build', path.join(root, 'served.json')]])
  if (!fs.existsSync(p)) { console.error(`on_set_latency: no ${what} (${p})`); process.exit(1); }

const KEY = crypto.randomUUID();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-latency-'));
const sheet = path.join(work, 'cues.toml');
fs.writeFileSync(sheet, `key = "${KEY}"\n\n[cues.timer]\nlines = ["screen 5"]\n\n[cues.vitals]\nlines = ["screen 6"]\n`);

const page = createPageServer({ root });
const relay = attachRelay(page, { sheetPath: sheet, oscPort: 0, log: () => {} });
await new Promise((r) => page.server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${page.server.address().port}/`;
const oscPort = await relay.oscPort;
const children = [];

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
  return { n: s.length, median: at(0.5), p95: at(0.95), worst: s[s.length - 1] };
}

async function until(fn, what, ms = 60000) {
  const end = Date.now() + ms;
  while (Date.now() < end) { if (fn()) return; await new Promise((r) => setTimeout(r, 100)); }
  throw new Error(`timed out: ${what}`);
}

function fire(name, targets, op = 'cue') {
  return new Promise((resolve) => relay.fire(op, name, targets, resolve));
}

// `rounds` cues, one after the other with a pause between, on the given props
// where a page's time goes, each step from the one before (ms, stamps of two processes' clocks)
const STAGES = [['sent', 'fired', 'relay fan-out'], ['got', 'sent', 'socket to the page'],
                ['applied', 'got', 'cue applied'], ['drawn', 'applied', 'frame drawn'],
                ['raster', 'drawn', 'pixels in (--finish)'], ['back', 'drawn', 'answer back']];
async function measure(label, ids, op = 'cue') {
  const samples = [];
  const byCue = { timer: [], vitals: [] };  // cue 'timer' is sent to pages on device status
  const steps = Object.fromEntries(STAGES.map(([k]) => [k, []]));
  let failures = 0;
  let undrawn = 0;  // applied, but no frame drawn within 2 s
  const loadBefore = os.loadavg()[0];
  await cues(label, ids, op, samples, steps, (f, u) => { failures += f; undrawn += u; }, byCue);
  report(label, samples, steps, failures, undrawn, loadBefore);
  if (showSteps && op === 'cue') {
    // the pages' screen when the cue came: device status draws every frame, the timer once a second
    const f = (x) => x.toFixed(1);
    for (const [cue, what] of [['timer', 'sent on device status'], ['vitals', 'sent on the timer']]) {
      if (!byCue[cue].length) continue;
      const t = stats(byCue[cue]);
      console.log(`    ${what.padEnd(30)} ${String(t.n).padStart(5)}  ${f(t.median).padStart(7)}  ${f(t.p95).padStart(7)}  ${f(t.worst).padStart(7)}`);
    }
  }
}

async function cues(label, ids, op, samples, steps, count, byCue = null) {
  for (let i = 0; i < rounds; ++i) {
    const name = i % 2 ? 'vitals' : 'timer';
    const req = await fire(name, ids, op);
    for (const r of req.results) {
      if (r.at && r.at.got !== undefined) {
        for (const [k, from] of STAGES) {
          const start = k === 'back' && r.at.raster !== undefined ? r.at.raster : r.at[from];
          if (r.at[k] !== undefined && start !== undefined) steps[k].push(r.at[k] - start);
        }
      }
      if (r.ok && r.drawn !== false) {
        samples.push(r.ms);
        if (byCue) byCue[name].push(r.ms);
      }
      else count(r.ok ? 0 : 1, r.ok ? 1 : 0);
    }
    count(req.waiting.size, 0);
    await new Promise((r) => setTimeout(r, 150));
  }
}

function report(label, samples, steps, failures, undrawn, loadBefore) {
  const load = os.loadavg()[0];
  if (!samples.length) { console.log(`${label.padEnd(34)} no answers`); return null; }
  const s = stats(samples);
  const f = (x) => x.toFixed(1);
  console.log(`${label.padEnd(34)} ${String(s.n).padStart(5)}  ${f(s.median).padStart(7)}  ${f(s.p95).padStart(7)}  ${f(s.worst).padStart(7)}` +
              `  load ${loadBefore.toFixed(0)}→${load.toFixed(0)}` + (failures ? `  (${failures} not answered)` : '') + (undrawn ? `  (${undrawn} drew no frame within 2 s)` : ''));
  if (showSteps) {
    for (const [k, , what] of STAGES) {
      if (!steps[k].length) continue;
      const t = stats(steps[k]);
      console.log(`    ${what.padEnd(30)} ${String(t.n).padStart(5)}  ${f(t.median).padStart(7)}  ${f(t.p95).padStart(7)}  ${f(t.worst).padStart(7)}`);
    }
  }
  return s;
}

// native windows under one virtual display, each its own data folder
async function startNatives(n, tag) {
  const xvfb = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x720x24', 'sh', '-c',
    Array.from({ length: n }, (_, i) => {
      const data = path.join(work, `${tag}-${i}`);
      return `"${bin}" --size 1280x720 --data "${data}" --config /dev/null --seed ${i + 1} --cues "${sheet}" --osc 0 ` +
             `--osc-relay 127.0.0.1:${oscPort} 2>"${data}.err" &`;
    }).join(' ') + ' wait'], { stdio: 'ignore', detached: true, env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } });
  children.push(xvfb);
  await until(() => [...relay.props.values()].filter((p) => p.via === 'osc').length >= n, `${n} native props joining`);
  await new Promise((r) => setTimeout(r, 2000));  // past their first frames
  return { ids: [...relay.props.values()].filter((p) => p.via === 'osc').map((p) => p.id),
           stop: () => { try { process.kill(-xvfb.pid, 'SIGTERM'); } catch {} } };
}

// Cores the browsers took over `seconds` with nothing sent, a page, by process kind.
async function idleCpu(label, roots, pages, seconds) {
  const pids = roots.flatMap(processTree);
  const before = new Map(pids.map((p) => [p, cpuSecondsOf(p)]));
  const load = os.loadavg()[0];
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const dt = (performance.now() - t0) / 1000;
  const by = {};
  for (const p of pids) { const k = processKind(p); by[k] = (by[k] || 0) + (cpuSecondsOf(p) - before.get(p)) / dt / pages; }
  const total = Object.values(by).reduce((a, b) => a + b, 0);
  const parts = Object.entries(by).filter(([, v]) => v >= 0.005).sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v.toFixed(2)}`);
  console.log(`${label.padEnd(34)} ${total.toFixed(2)} cores a page (${parts.join(', ')}); load ${load.toFixed(0)}→${os.loadavg()[0].toFixed(0)}`);
}


console.log(`cues: ${rounds} per run; times in ms from the relay sending a cue to each prop's frame drawn` +
            (finish ? ' (pages: its pixels in)' : '') + `; load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
console.log(`${'props'.padEnd(34)} ${'n'.padStart(5)}  ${'median'.padStart(7)}  ${'p95'.padStart(7)}  ${'worst'.padStart(7)}`);
const browsers = [];
try {
  if (windowRun) {
    const one = await startNatives(1, 'one');
    await measure('1 window', one.ids);
    one.stop();
    await until(() => ![...relay.props.values()].some((p) => p.via === 'osc'), 'the window leaving', 15000);
  }
  if (nativeCount > 0) {
    const alone = await startNatives(nativeCount, 'alone');
    await measure(`${nativeCount} native windows`, alone.ids);
    alone.stop();
    await until(() => ![...relay.props.values()].some((p) => p.via === 'osc'), 'the windows leaving', 15000);
  }

  for (let b = 0; b < browserCount; ++b) browsers.push(await launchChromium(work, extraFlags));
  // each phone page in a context of its own, so that all of them are visible and draw
  const pages = [];
  for (let i = 0; i < pageCount; ++i) {
    const p = await (await browsers[i % browserCount].createBrowserContext()).newPage();
    if (finish) await p.evaluateOnNewDocument(() => { window.qzAnswerAfterRaster = true; });
    await p.setViewport({ width: 844, height: 390, deviceScaleFactor: scale, isMobile: true, hasTouch: true, isLandscape: true });
    await p.goto(`${url}?prop=phone-${String(i + 1).padStart(2, '0')}`);
    pages.push(p);
  }
  await until(() => [...relay.props.values()].filter((p) => p.via === 'page').length >= pageCount, `${pageCount} pages joining`, 180000);
  await new Promise((r) => setTimeout(r, 3000));
  const pageIds = [...relay.props.values()].filter((p) => p.via === 'page').map((p) => p.id);
  // a phone on set has no debugger attached: the pages run on without this process watching
  // them over the DevTools protocol (whose events for every socket message would reach this
  // process, the relay's, and slow it); --watch keeps it attached
  // (--trace keeps the first one, to record a DevTools trace of its page)
  const roots = browsers.map((b) => b.process()?.pid).filter(Boolean);
  for (const [i, b] of browsers.entries()) {
    if (watch || (trace && i === 0)) continue;
    b.qzEndpoint = b.wsEndpoint();
    await b.disconnect();
  }
  if (cpuSeconds > 0) {
    for (const [cue, what] of [['timer', 'the timer'], ['vitals', 'device status']]) {
      await fire(cue, pageIds);
      await new Promise((r) => setTimeout(r, 1500));  // past the screen's opening
      await idleCpu(`  idle on ${what}, ${cpuSeconds} s`, roots, pageCount, cpuSeconds);
    }
  }
  if (trace) await pages[0].tracing.start({ path: trace, screenshots: false,
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame',
                 'toplevel', 'blink', 'cc', 'gpu', 'viz', 'v8.execute', 'disabled-by-default-v8.gc', 'net', 'netlog'] });
  await measure(`${pageCount} pages, ${scale}x, ${browserCount} browsers`, pageIds);
  if (trace) { await pages[0].tracing.stop(); console.log(`  (the first page's trace: ${trace})`); }
  // the same way there and back without a frame to wait for: what the relay and the link cost
  await measure(`  (a state request, no frame)`, pageIds, 'state');

  if (nativeCount > 0) {
    const five = await startNatives(nativeCount, 'five');
    await measure(`${pageCount} pages and ${nativeCount} windows together`, 'all');
    five.stop();
  }
} finally {
  for (const b of browsers) {
    if (b.connected) await b.close().catch(() => {});
    else if (b.qzEndpoint) await puppeteer.connect({ browserWSEndpoint: b.qzEndpoint }).then((c) => c.close()).catch(() => {});
  }
  for (const c of children) { try { process.kill(-c.pid, 'SIGTERM'); } catch {} }
  relay.close();
  page.server.closeAllConnections();
  page.server.close();
  setTimeout(() => fs.rmSync(work, { recursive: true, force: true, maxRetries: 5 }), 500);
}
