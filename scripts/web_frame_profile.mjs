#!/usr/bin/env node
// Where the page's main thread spends a screen's frames: chromium's sampling profiler (CDP) over a
// few seconds of one screen, as a phone with the CPU slowed, self time by function. wasm functions
// are named only in a build linked with --profiling-funcs (plain builds show wasm-function[N]).
//   node scripts/web_frame_profile.mjs [--root build-web] [--screen 10] [--about open|closed]
//                                      [--throttle 4] [--seconds 3] [--top 30] [--inclusive NAME]
// Then the time inside the page's animation frame (the function named --inclusive, `frame()` by
// default, and what it calls), by function with what each calls, as a share of the busy samples.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startServer, waitFirstFrame, query, closeAbout, until, sleep } from '../tests/web/browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = { root: path.join(here, '..', 'build-web'), screen: 10, about: 'open', throttle: 4, seconds: 3, top: 30,
               inclusive: 'frame()' };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, ''), v = process.argv[i + 1];
  if (!(key in args) || v === undefined) { console.error(`web_frame_profile: bad argument ${process.argv[i]}`); process.exit(2); }
  args[key] = typeof args[key] === 'number' ? Number(v) : v;
}
const fail = (why) => { console.error(`web_frame_profile: ${why}`); process.exit(1); };
if (!fs.existsSync(path.join(args.root, 'index.html'))) fail(`no build in ${args.root}`);

const server = await startServer(args.root);
const b = await startBrowser(fail, { width: 844, height: 390, scale: 3 });
try {
  const { page } = b;
  const cdp = await page.createCDPSession();
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  if (await waitFirstFrame(page) === null) fail('no first frame');
  await page.waitForFunction(() => window.qzLoader && window.qzLoader.done, { timeout: 120000 });
  if (!await until(page, 'expect UIcontroller.gameInfoAboutUI active = true', 15000)) fail('no about panel');
  await sleep(4000);
  if (args.about === 'closed' && !await closeAbout(b)) fail('the about panel did not close');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: args.throttle });
  await query(page, `screen ${args.screen}`);
  await sleep(4000);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  await sleep(args.seconds * 1000);
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const counts = new Map();
  for (const s of profile.samples) counts.set(s, (counts.get(s) || 0) + 1);
  let total = 0;
  for (const [id, c] of counts) {
    const n = byId.get(id);
    const name = n.callFrame.functionName || `(${n.callFrame.url.split('/').pop() || 'program'})`;
    self.set(name, (self.get(name) || 0) + c);
    total += c;
  }
  const rows = [...self].sort((x, y) => y[1] - x[1]).slice(0, args.top);
  console.log(`screen ${args.screen}, about ${args.about}, ${args.throttle} × throttled, ${total} samples`);
  for (const [name, c] of rows) console.log(`${(100 * c / total).toFixed(1).padStart(5)} %  ${name.slice(0, 110)}`);
  // inclusive: each sample counts once for every distinct function on its stack under the frame
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const nameOf = (n) => n.callFrame.functionName || `(${n.callFrame.url.split('/').pop() || 'program'})`;
  const incl = new Map();
  let busy = 0, inFrame = 0;
  for (const [id, c] of counts) {
    const leaf = nameOf(byId.get(id));
    if (leaf !== '(idle)' && leaf !== '(program)' && leaf !== '(garbage collector)') busy += c;
    const stack = [];
    for (let at = id; at !== undefined; at = parent.get(at)) stack.push(nameOf(byId.get(at)));
    const top = stack.findIndex((n) => n.includes(args.inclusive));
    if (top < 0) continue;
    inFrame += c;
    for (const n of new Set(stack.slice(0, top + 1))) incl.set(n, (incl.get(n) || 0) + c);
  }
  console.log(`\ninside ${args.inclusive}: ${inFrame} samples, ${(100 * inFrame / Math.max(busy, 1)).toFixed(1)} % of the ${busy} busy ones (not idle, program or GC); inclusive`);
  for (const [name, c] of [...incl].sort((x, y) => y[1] - x[1]).slice(0, args.top)) {
    console.log(`${(100 * c / Math.max(inFrame, 1)).toFixed(1).padStart(5)} %  ${name.slice(0, 110)}`);
  }
} finally {
  await b.close();
  await server.stop();
}
