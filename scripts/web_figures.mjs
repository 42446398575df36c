#!/usr/bin/env node
// Measures the browser face in headless chromium (swiftshader WebGL) and prints the figures the
// README quotes: bytes over the wire for the first frame (gzip, as web/serve.mjs sends them),
// time from navigation to the first frame, wasm milliseconds per frame on every screen, and
// the page's memory.
//   node scripts/web_figures.mjs [--root build-web] [--runs 5] [--shot FILE]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser, startServer, waitFirstFrame, query } from '../tests/web/browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = { root: path.join(here, '..', 'build-web'), runs: 5, shot: null };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--root') args.root = process.argv[++i];
  else if (a === '--runs') args.runs = Number(process.argv[++i]);
  else if (a === '--shot') args.shot = process.argv[++i];
  else { console.error(`web_figures: unknown argument ${a}`); process.exit(2); }
}
const fail = (why) => { console.error(`web_figures: ${why}`); process.exit(1); };
if (!fs.existsSync(path.join(args.root, 'index.html'))) fail(`no build in ${args.root} (./scripts/web.sh --build-only)`);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await startServer(args.root);
const loads = [], wires = [];
let perScreen = [], memory = null, afterFirst = null;
try {
  for (let run = 0; run < args.runs; ++run) {
    // a new browser each time: nothing cached, no service worker yet
    const { page, close } = await startBrowser(fail);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    let bytes = 0, firstBytes = null;
    const byUrl = new Map();
    cdp.on('Network.responseReceived', (e) => byUrl.set(e.requestId, e.response.url));
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
      if (firstBytes === null) byUrl.set(e.requestId + ':size', e.encodedDataLength);
    });
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    const first = await waitFirstFrame(page);
    if (first === null) fail('no first frame');
    // what the first frame needed: the page, the script, the wasm and the first pack (the
    // large font, the sounds and the icons come after it)
    firstBytes = 0;
    for (const [k, v] of byUrl)
      if (k.endsWith(':size') && /(\/|index\.html|first\.pack|qiongzhou\.(js|wasm|data))$/.test(byUrl.get(k.slice(0, -5)) || '')) firstBytes += v;
    loads.push(first);
    wires.push(firstBytes);
    if (run === args.runs - 1) {
      const files = [];
      for (const [k, v] of byUrl) if (k.endsWith(':size')) files.push([byUrl.get(k.slice(0, -5)), v]);
      afterFirst = files.sort((a, b) => b[1] - a[1]);
      // wasm time per frame, screen by screen (each shown for two seconds, then averaged)
      await sleep(3000);
      await query(page, 'key esc');  // the about panel of a first start
      // 730K last: only the home screen may be opened from it
      for (const s of [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9]) {
        await query(page, `screen ${s}`);
        await sleep(1500);
        await page.evaluate(() => window.qzFigure(4));
        await sleep(2000);
        const f = await page.evaluate(() => ({ step: window.qzFigure(0), draw: window.qzFigure(1),
                                               frames: window.qzFigure(2), draws: window.qzFigure(3) }));
        f.screen = s;
        if (s === 0 && args.shot) await page.screenshot({ path: args.shot });
        f.id = (await query(page, 'get UIcontroller.currentUIid')).trim();
        perScreen.push(f);
      }
      const metrics = await cdp.send('Performance.enable').then(() => cdp.send('Performance.getMetrics'));
      const m = Object.fromEntries(metrics.metrics.map((x) => [x.name, x.value]));
      const heap = await page.evaluate(() => Module.HEAP8 ? Module.HEAP8.buffer.byteLength : 0);
      memory = { js: m.JSHeapUsedSize, wasm: heap };
    }
    await close();
  }
} finally {
  await server.stop();
}
const mb = (b) => (b / 1048576).toFixed(2) + ' MB';
console.log(`first frame over the wire (gzip): ${mb(median(wires))}`);
for (const [url, size] of afterFirst || []) console.log(`  ${(size / 1024).toFixed(0).padStart(6)} KB  ${url.replace(server.url, '')}`);
console.log(`first frame after navigation: median ${median(loads).toFixed(0)} ms of ${loads.length} cold loads (${loads.map((x) => x.toFixed(0)).join(', ')})`);
console.log('wasm per frame (scene step + draw list, ms; WebGL calls per drawn frame, ms):');
for (const f of perScreen)
  console.log(`  screen ${String(f.screen).padStart(2)} (shown ${f.id.padStart(2)}): ${f.step.toFixed(2)} ms/frame over ${f.frames} frames; draw ${f.draw.toFixed(2)} ms over ${f.draws} drawn`);
const busiest = perScreen.reduce((a, b) => (b.step > a.step ? b : a), perScreen[0]);
console.log(`busiest screen: ${busiest.screen}, ${busiest.step.toFixed(2)} ms/frame`);
console.log(`page memory: JS heap ${mb(memory.js)}, wasm memory ${mb(memory.wasm)}`);
