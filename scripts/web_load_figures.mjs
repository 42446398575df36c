#!/usr/bin/env node
// The loading figures of the browser face, as a phone (844 x 390 CSS px at 3x, touch) in
// headless chromium, each against a static page with the identity card's texts in the same font,
// served and loaded in the same run:
//   - bytes over the wire before the first frame (as web/serve.mjs sends them: brotli, else gzip),
//   - first frame and first progress drawn on a phone connection (150 ms, 1.6 Mbit/s down,
//     750 kbit/s up) with the CPU slowed 4x, fresh profile,
//   - first frame of a second visit with no network (service worker), CPU slowed 4x: the first
//     visit's tab closed and the terminal opened in a new one, as a user comes back to it; and,
//     beside it, a reload in that tab (which also waits for the page before it to go: its WebGL
//     context and wasm memory),
//   - first frame with no throttling, fresh profile;
//   - when the wasm's second part (web/tools/split_wasm.py) is in, after the first frame.
// Each figure is the median of --runs fresh browsers (5 unless told), with min and max; ratios
// are medians over the static page's median. Prints a Markdown table.
//   node scripts/web_load_figures.mjs [--root build-web] [--runs 5]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { startBrowser, startServer, waitFirstFrame } from '../tests/web/browser_kit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = { root: path.join(here, '..', 'build-web'), runs: 5 };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--root') args.root = process.argv[++i];
  else if (a === '--runs') args.runs = Number(process.argv[++i]);
  else { console.error(`web_load_figures: unknown argument ${a}`); process.exit(2); }
}
const fail = (why) => { console.error(`web_load_figures: ${why}`); process.exit(1); };
if (!fs.existsSync(path.join(args.root, 'index.html'))) fail(`no build in ${args.root} (./scripts/web.sh --build-only)`);
if (!Number.isInteger(args.runs) || args.runs < 1) fail('--runs takes a whole number from 1');
const font = path.join(args.root, 'fonts', 'interface.otf');
if (!fs.existsSync(font)) fail(`no ${font}`);

const PHONE_NET = { download: 1.6e6 / 8, upload: 0.75e6 / 8, latency: 150 };
const PHONE = { width: 844, height: 390, scale: 3 };

// The static page: the identity card's texts in the interface font, as the terminal shows them.
const staticDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-static-'));
fs.mkdirSync(path.join(staticDir, 'fonts'));
fs.copyFileSync(font, path.join(staticDir, 'fonts', 'interface.otf'));
const rows = [['姓名', '林远舟'], ['性别', '男'], ['年龄', '32'], ['职业', '领航员'], ['血型', 'A'],
              ['身高', '178 cm'], ['体重', '70 kg'], ['身份编号', 'QZ-2075-0413-8826'], ['积分', '1200'],
              ['积分日期', '2026/12/25'], ['工作证', '身份核验中']];
fs.writeFileSync(path.join(staticDir, 'index.html'), `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>穹舟个人数据终端</title>
<style>
  @font-face { font-family: qz; src: url(fonts/interface.otf); font-display: block; }
  body { margin: 0; background: #050b16; color: #e8f7ff; font: 16px qz; }
  h1 { font-weight: normal; font-size: 24px; margin: 18px 40px 4px; }
  .sub { color: #5fd8ff; font-size: 11px; margin: 0 40px 12px; }
  dl { display: grid; grid-template-columns: 7em 1fr; gap: 4px 12px; margin: 0 40px; }
  dt { color: #8fb8cc; } dd { margin: 0; }
</style></head><body>
<h1>身份信息</h1><div class="sub">IDENTITY CARD // 身份信息</div>
<dl>${rows.map(([k, v]) => `<dt>${k}</dt><dd>${v}</dd>`).join('')}</dl>
<script>
  document.fonts.load('16px qz', '身份信息').then(function() {
    requestAnimationFrame(function() { requestAnimationFrame(function() { window.qzPaintedAt = performance.now(); }); });
  });
</script>
</body></html>
`);
// served as the build's files are: listed, with gzip copies made beforehand
for (const rel of ['index.html', 'fonts/interface.otf']) {
  fs.mkdirSync(path.dirname(path.join(staticDir, 'gz', rel)), { recursive: true });
  fs.writeFileSync(path.join(staticDir, 'gz', rel + '.gz'), zlib.gzipSync(fs.readFileSync(path.join(staticDir, rel)), { level: 9 }));
}
fs.writeFileSync(path.join(staticDir, 'served.json'),
                 JSON.stringify({ files: ['index.html', 'fonts/interface.otf'], gzip: ['index.html', 'fonts/interface.otf'] }));

// Seen by the page from its first script on: when the splash first showed bytes received.
const WATCH = () => {
  window.qzProgressAt = null;
  const look = () => {
    const c = document.getElementById('qz-count');
    if (c && /^[1-9]\d* \//.test(c.textContent) && window.qzProgressAt === null) window.qzProgressAt = performance.now();
    if (window.qzProgressAt === null && typeof window.qzFirstFrameAt !== 'number') requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};

async function browser({ net = null, cpu = 1 } = {}) {
  const b = await startBrowser(fail, PHONE);
  await b.page.evaluateOnNewDocument(WATCH);
  if (net) await b.page.emulateNetworkConditions(net);
  if (cpu > 1) await b.page.emulateCPUThrottling(cpu);
  return b;
}

async function staticPaint(url, conditions) {
  const b = await browser(conditions);
  try {
    await b.page.goto(url, { waitUntil: 'domcontentloaded' });
    await b.page.waitForFunction(() => typeof window.qzPaintedAt === 'number', { timeout: 60000 });
    return await b.page.evaluate(() => window.qzPaintedAt);
  } finally {
    await b.close();
  }
}

// Bytes over the wire for the navigation and every response that ended before the first frame,
// in all and by file.
const BYTES_BEFORE = () => {
  const end = window.qzFirstFrameAt;
  const by = {};
  for (const e of performance.getEntriesByType('navigation')) by['index.html'] = e.transferSize;
  for (const e of performance.getEntriesByType('resource')) {
    if (e.responseEnd > end) continue;
    const name = e.name.replace(location.origin + '/', '');
    by[name] = (by[name] || 0) + e.transferSize;
  }
  return { n: Object.values(by).reduce((a, b) => a + b, 0), by };
};

async function terminal(url, conditions, secondVisit) {
  const b = await browser(conditions);
  try {
    await b.page.goto(url, { waitUntil: 'domcontentloaded' });
    const first = await waitFirstFrame(b.page, 120000);
    if (first === null) fail('no first frame');
    const bytes = await b.page.evaluate(BYTES_BEFORE);
    const out = { first, bytes: bytes.n, byFile: bytes.by,
                  // how the first picture was drawn: on the CPU (then handed to WebGL) or by WebGL
                  picture: await b.page.evaluate(() => window.qzFirstPicture || ''),
                  progress: await b.page.evaluate(() => window.qzProgressAt),
                  paint: await b.page.evaluate(() => {
                    const p = performance.getEntriesByName('first-contentful-paint')[0];
                    return p ? p.startTime : null;
                  }) };
    // the wasm's second part (web/tools/split_wasm.py) in, after the first frame
    out.rest = null;
    if (await b.page.evaluate(() => !!(window.qzLoader && 'secondPart' in window.qzLoader))) {
      out.rest = await b.page.waitForFunction(() => window.qzLoader.secondPart, { timeout: 120000 })
        .then(() => b.page.evaluate(() => performance.now())).catch(() => null);
    }
    if (secondVisit) {
      // the rest comes in at full speed, then the service worker has everything
      await b.page.emulateNetworkConditions(null);
      await b.page.waitForFunction(async () => {
        if (window.qzLoader && !window.qzLoader.done) return false;
        const reg = await navigator.serviceWorker.getRegistration();
        return !!(reg && reg.active && reg.active.state === 'activated');
      }, { timeout: 120000, polling: 250 });
      await b.page.close();
      await new Promise((r) => setTimeout(r, 500));
      const again = await b.browser.newPage();
      await again.evaluateOnNewDocument(WATCH);
      await again.setOfflineMode(true);
      await again.emulateCPUThrottling(4);
      await again.goto(url, { waitUntil: 'domcontentloaded' });
      out.second = await waitFirstFrame(again, 60000);
      if (out.second === null) fail('no first frame on the second visit, offline');
      out.secondPicture = await again.evaluate(() => window.qzFirstPicture || '');
      await new Promise((r) => setTimeout(r, 1500));
      await again.reload({ waitUntil: 'domcontentloaded' });
      out.reload = await waitFirstFrame(again, 60000);
      if (out.reload === null) fail('no first frame on a reload, offline');
    }
    return out;
  } finally {
    await b.close();
  }
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => { const s = sorted(xs); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const spread = (xs, f) => { const s = sorted(xs); return `${f(median(s))} (${f(s[0])}–${f(s[s.length - 1])})`; };
const sec = (ms) => (ms / 1000).toFixed(2) + ' s';
const kb = (b) => (b / 1024).toFixed(0) + ' KB';

const site = await startServer(args.root);
const still = await startServer(staticDir);
const fig = { staticPhone: [], staticCpu: [], staticFast: [], first: [], bytes: [], progress: [], paint: [], second: [], reload: [], fast: [],
              rest: [], byFile: {}, pictures: {} };
try {
  for (let run = 0; run < args.runs; ++run) {
    fig.staticPhone.push(await staticPaint(still.url, { net: PHONE_NET, cpu: 4 }));
    fig.staticCpu.push(await staticPaint(still.url, { cpu: 4 }));
    fig.staticFast.push(await staticPaint(still.url, {}));
    const slow = await terminal(site.url, { net: PHONE_NET, cpu: 4 }, true);
    fig.first.push(slow.first);
    fig.bytes.push(slow.bytes);
    // by file, 0 where a run had none of it before its first frame
    for (const name of Object.keys(slow.byFile)) fig.byFile[name] ||= Array(run).fill(0);
    for (const [name, xs] of Object.entries(fig.byFile)) xs.push(slow.byFile[name] || 0);
    if (slow.rest !== null) fig.rest.push(slow.rest);
    fig.second.push(slow.second);
    fig.reload.push(slow.reload);
    if (slow.progress !== null) fig.progress.push(slow.progress);
    if (slow.paint !== null) fig.paint.push(slow.paint);
    const fast = await terminal(site.url, {}, false);
    fig.fast.push(fast.first);
    for (const [k, v] of [['phone', slow.picture], ['second', slow.secondPicture], ['fast', fast.picture]]) {
      (fig.pictures[k] ||= {})[v || 'webgl'] = (fig.pictures[k][v || 'webgl'] || 0) + 1;
    }
    console.error(`run ${run + 1}/${args.runs}: first frame ${sec(slow.first)}, second visit ${sec(slow.second)}, ` +
                  `no throttling ${sec(fig.fast[run])}, ${kb(slow.bytes)} before it`);
  }
} finally {
  await site.stop();
  await still.stop();
  fs.rmSync(staticDir, { recursive: true, force: true });
}

const ratio = (xs, base) => (median(xs) / median(base)).toFixed(2) + ' ×';
console.log(`Measured ${new Date().toISOString().slice(0, 10)}, ${args.runs} fresh browsers each: median (min–max).`);
console.log('');
console.log('| figure (fresh profile, 844 × 390 × 3 phone) | terminal | static page | ratio |');
console.log('|---|---|---|---|');
console.log(`| bytes over the wire before the first frame (brotli where taken, else gzip) | ${spread(fig.bytes, kb)} | | |`);
console.log(`| of which (median by file) | ${Object.entries(fig.byFile).sort((a, b) => median(b[1]) - median(a[1]))
  .filter(([, xs]) => median(xs) > 0).map(([name, xs]) => `${name} ${kb(median(xs))}`).join(', ')} | | |`);
console.log(`| first frame, 150 ms / 1.6 Mbit/s and 4× CPU | ${spread(fig.first, sec)} | ${spread(fig.staticPhone, sec)} | ${ratio(fig.first, fig.staticPhone)} |`);
console.log(`| first paint (title and bar), same conditions | ${fig.paint.length ? spread(fig.paint, sec) : 'none'} | | |`);
console.log(`| first progress drawn (bytes received > 0), same conditions | ${fig.progress.length ? spread(fig.progress, sec) : 'none'} | | |`);
if (fig.rest.length) console.log(`| the wasm's second part in (after the first frame), same conditions | ${spread(fig.rest, sec)} | | |`);
console.log(`| first frame, second visit (a new tab), offline, 4× CPU | ${spread(fig.second, sec)} | ${spread(fig.staticCpu, sec)} (4× CPU, local) | ${ratio(fig.second, fig.staticCpu)} |`);
console.log(`| first frame, reload in that tab, offline, 4× CPU | ${spread(fig.reload, sec)} | | ${ratio(fig.reload, fig.staticCpu)} |`);
console.log(`| first frame, no throttling | ${spread(fig.fast, sec)} | ${spread(fig.staticFast, sec)} | ${ratio(fig.fast, fig.staticFast)} |`);
// software: the first picture drawn on the CPU and handed to WebGL (page_main.cpp's Handover)
const how = (k) => Object.entries(fig.pictures[k] || {}).map(([v, n]) => `${v} ${n}`).join(', ');
console.log('');
console.log(`First picture drawn by (loads): phone connection ${how('phone')}; second visit ${how('second')}; ` +
            `no throttling ${how('fast')}. Load average while measuring: ${os.loadavg().map((x) => x.toFixed(1)).join(', ')}.`);
