#!/usr/bin/env node
// Where one load's time goes, as a phone in headless chromium (844 x 390 at 3x, touch, fresh
// profile), on the phone connection (150 ms, 1.6 Mbit/s) with the CPU slowed 4x unless --fast:
// every request's start, first byte and end, the page's own marks (web/page/loader.js and the
// engine's start: qz-*), and the main thread's busy time between them from a DevTools trace
// (script, wasm compile, GC, style and paint). Prints a timeline in milliseconds from navigation.
// --second traces the second visit instead: a first visit at full speed until the service worker
// keeps everything, then that tab closed and the page opened in a new one, offline with the CPU
// slowed 4x (--reload: reloaded in the first visit's tab, so the old page's going is timed too).
// --profile adds the main thread's JS and wasm functions by their own time before the first frame
// (a sampling profile beside the trace; it slows the page a little).
//   node scripts/web_load_trace.mjs [--root build-web] [--fast | --second | --reload] [--profile] [--trace out.json]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startServer, waitFirstFrame } from '../tests/web/browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = { root: path.join(here, '..', 'build-web'), fast: false, second: false, reload: false, trace: null, profile: false };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--root') args.root = process.argv[++i];
  else if (a === '--fast') args.fast = true;
  else if (a === '--second') args.second = true;
  else if (a === '--reload') args.second = args.reload = true;
  else if (a === '--trace') args.trace = process.argv[++i];
  else if (a === '--profile') args.profile = true;
  else { console.error(`web_load_trace: unknown argument ${a}`); process.exit(2); }
}
const fail = (why) => { throw new Error(`web_load_trace: ${why}`); };
if (!fs.existsSync(path.join(args.root, 'index.html'))) fail(`no build in ${args.root} (./scripts/web.sh --build-only)`);

const site = await startServer(args.root);
const b = await startBrowser(fail, { width: 844, height: 390, scale: 3 });
let events = [];
let page = b.page;
try {
  if (args.second) {
    // the first visit, until the service worker has everything
    await b.page.goto(site.url, { waitUntil: 'domcontentloaded' });
    if (await waitFirstFrame(b.page, 120000) === null) fail('no first frame on the first visit');
    await b.page.waitForFunction(async () => {
      if (window.qzLoader && !window.qzLoader.done) return false;
      const reg = await navigator.serviceWorker.getRegistration();
      return !!(reg && reg.active && reg.active.state === 'activated');
    }, { timeout: 120000, polling: 250 });
    if (!args.reload) {
      await b.page.close();
      await new Promise((r) => setTimeout(r, 500));
      page = await b.browser.newPage();
    }
    await new Promise((r) => setTimeout(r, 500));
    await page.setOfflineMode(true);
    await page.emulateCPUThrottling(4);
  } else if (!args.fast) {
    await b.page.emulateNetworkConditions({ download: 1.6e6 / 8, upload: 0.75e6 / 8, latency: 150 });
    await b.page.emulateCPUThrottling(4);
  }
  const cdp = await page.target().createCDPSession();
  const done = new Promise((resolve) => cdp.on('Tracing.tracingComplete', resolve));
  cdp.on('Tracing.dataCollected', (e) => { events = events.concat(e.value); });
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['devtools.timeline', 'v8', 'v8.wasm', 'blink.user_timing', 'loading',
                                        'disabled-by-default-devtools.timeline', 'gpu'] },
  });
  if (args.profile) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  await page.goto(site.url, { waitUntil: 'domcontentloaded' });
  const first = await waitFirstFrame(page, 120000);
  if (first === null) fail('no first frame');
  const profile = args.profile ? (await cdp.send('Profiler.stop')).profile : null;
  await new Promise((r) => setTimeout(r, 300));
  const timeline = await page.evaluate(() => {
    const out = [];
    const nav = performance.getEntriesByType('navigation')[0];
    out.push([nav.requestStart, nav.responseStart, nav.responseEnd, 'index.html', nav.transferSize]);
    for (const e of performance.getEntriesByType('resource')) {
      out.push([e.startTime, e.responseStart, e.responseEnd, e.name.replace(location.origin + '/', ''), e.transferSize]);
    }
    const marks = performance.getEntriesByType('mark').map((m) => [m.startTime, m.name]);
    const paint = performance.getEntriesByType('paint').map((m) => [m.startTime, m.name]);
    return { out, marks: marks.concat(paint), first: window.qzFirstFrameAt };
  });
  await cdp.send('Tracing.end');
  await done;

  // the main thread's busy time by kind, in slices between the page's marks
  const nav = events.find((e) => e.name === 'navigationStart' || e.name === 'NavigationStartToFirstPaint') ||
              events.find((e) => e.name === 'TracingStartedInBrowser');
  const renderer = events.find((e) => e.name === 'TracingStartedInBrowser')?.args?.data?.frames?.[0]?.processId;
  const navStart = events.filter((e) => e.name === 'navigationStart' && (!renderer || e.pid === renderer))
    .map((e) => e.ts).sort((x, y) => x - y).pop() ?? nav?.ts ?? 0;
  const main = events.filter((e) => e.ph === 'X' && e.dur && (!renderer || e.pid === renderer) &&
                                    (e.args?.data?.frame !== undefined || /^(RunTask|ThreadControllerImpl::RunTask)$/.test(e.name)));
  void main;
  const kinds = { 'v8.compile': /^(v8\.compile|V8\.ScriptCompiler|v8\.parseOnBackground|V8.CompileCode)/,
                  'wasm': /wasm/i, 'script': /^(EvaluateScript|v8\.callFunction|FunctionCall|TimerFire|FireAnimationFrame|v8\.run)/,
                  'gc': /(GC|MinorGC|MajorGC)/, 'layout+paint': /^(Layout|UpdateLayoutTree|Paint|CompositeLayers|PrePaint|Layerize)/ };
  const byKind = {};
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur || (renderer && e.pid !== renderer)) continue;
    if ((e.ts - navStart) / 1000 > timeline.first) continue;
    for (const [k, re] of Object.entries(kinds)) {
      if (re.test(e.name)) { (byKind[k] ||= {}); byKind[k][e.name] = (byKind[k][e.name] || 0) + e.dur / 1000; break; }
    }
  }
  const ms = (x) => (x < 0 ? '' : x.toFixed(0).padStart(6));
  const how = args.reload ? 'reload from the kept copy, offline, 4x CPU' : args.second ? 'second visit (a new tab), offline, 4x CPU' : args.fast ? 'no throttling' : '150 ms / 1.6 Mbit/s, 4x CPU';
  console.log(`${how}: first frame at ${timeline.first.toFixed(0)} ms`);
  console.log('\nrequests (start, first byte, end, bytes over the wire):');
  for (const [s, r, e, name, n] of timeline.out.sort((x, y) => x[0] - y[0])) {
    console.log(`${ms(s)} ${ms(r)} ${ms(e)}  ${String(n).padStart(8)}  ${name}`);
  }
  console.log('\nmarks:');
  for (const [t, name] of timeline.marks.sort((x, y) => x[0] - y[0])) console.log(`${ms(t)}  ${name}`);
  console.log('\nrenderer busy before the first frame, by kind (ms; nested events counted in each):');
  for (const [k, names] of Object.entries(byKind)) {
    const top = Object.entries(names).sort((x, y) => y[1] - x[1]).slice(0, 6);
    console.log(`  ${k}: ${top.map(([n, d]) => `${n} ${d.toFixed(0)}`).join(', ')}`);
  }
  if (profile) {
    // self time by function, samples up to the first frame only (timeDeltas are in microseconds,
    // from the profile's start, which is the navigation's start give or take a few ms)
    const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = {};
    let t = 0;
    const origin = await page.evaluate(() => performance.timeOrigin);
    const startMs = profile.startTime / 1000 - (origin - 0);
    void startMs;
    let total = 0;
    for (let i = 0; i < profile.samples.length; ++i) {
      t += profile.timeDeltas[i];
      const n = nodes.get(profile.samples[i]);
      const f = n.callFrame;
      if (f.functionName === '(idle)' || f.functionName === '(program)') continue;
      const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/^.*\//, '')}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
      self[key] = (self[key] || 0) + profile.timeDeltas[i] / 1000;
      total += profile.timeDeltas[i] / 1000;
    }
    console.log(`\nmain thread's own time by function (sampled, ${total.toFixed(0)} ms in all up to the first frame):`);
    for (const [k, v] of Object.entries(self).sort((x, y) => y[1] - x[1]).slice(0, 30)) console.log(`${v.toFixed(1).padStart(7)}  ${k}`);
  }
  if (args.trace) fs.writeFileSync(args.trace, JSON.stringify({ traceEvents: events }));
} finally {
  await b.close();
  await site.stop();
}
