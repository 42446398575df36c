// What the browser tests and the figures script share: the page served on 127.0.0.1, and a real
// browser with every other host unreachable, in one of three engines:
//   chromium  Debian's chromium, headless, over CDP (puppeteer-core)
//   firefox   Debian's firefox-esr over WebDriver BiDi (puppeteer-core), on its own Xvfb display
//             (headless Firefox has no WebGL at all; { display: 'headless' } asks for that one)
//   webkit    Debian's WebKitWebDriver driving MiniBrowser, on its own Xvfb display, through plain
//             W3C WebDriver calls (WebKitPage below)
// startBrowser gives { engine, page, blocked, can, close }: `page` answers the same calls in all
// three (goto, reload, evaluate, waitForFunction, screenshot, touchscreen.tap, mouse.click,
// keyboard.type and .press, setOfflineMode). `can` holds, for what an engine may lack, true or the
// reason why not:
//   can.touch    touch input (WebKitWebDriver delivers a touch action as a mouse)
//   can.offline  switching the network off (WebDriver has no such command)
//   can.preload  a script before the page's own (evaluateOnNewDocument)
// Tests name the step an engine skipped and why; tap() says which input it used.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const engines = ['chromium', 'firefox', 'webkit'];

// What every browser test opens with. `flags` names its own arguments beside --root (the build,
// build-web by default), each with its default: { shot: 'web-shot.png' } takes --shot FILE; an
// `engine` flag must name one of the engines. Gives { args, skip, check, notRun, finish }:
//   skip(why)         exits 77 (skipped), or fails when QZ_REQUIRE_WEB=1 asks for the browser run
//   check(ok, what)   prints ok or FAILED, with the engine where the test has one; returns ok
//   notRun(what, why) names a step this engine cannot take, counted as neither
//   finish(done)      prints the counts (and `done` when nothing failed) and exits, 1 on a failure
// A root without `needs` (the page's index.html) is skipped: there is no browser build.
export function browserTest(name, flags = {}, { needs = 'index.html' } = {}) {
  const args = { root: path.join(here, '..', '..', 'build-web'), ...flags };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; ++i) {
    const key = argv[i].startsWith('--') ? argv[i].slice(2) : '';
    if (!(key in args)) { console.error(`${name}: unknown argument ${argv[i]}`); process.exit(2); }
    if (i + 1 >= argv.length) { console.error(`${name}: ${argv[i]} needs a value`); process.exit(2); }
    args[key] = argv[++i];
  }
  if ('engine' in args && !engines.includes(args.engine)) {
    console.error(`${name}: --engine is one of ${engines.join(', ')}`);
    process.exit(2);
  }
  const skip = (why) => {
    if (process.env.QZ_REQUIRE_WEB === '1') { console.error(why); process.exit(1); }
    console.log(`skipped: ${why}`);
    process.exit(77);
  };
  if (!fs.existsSync(path.join(args.root, needs))) skip(`no browser build in ${args.root} (./scripts/web.sh --build-only)`);
  const tag = 'engine' in args ? ` (${args.engine})` : '';
  const count = { passed: 0, failed: 0, notRun: 0 };
  const check = (ok, what) => {
    ++count[ok ? 'passed' : 'failed'];
    console.log(`${ok ? 'ok' : 'FAILED'}${tag}: ${what}`);
    return ok;
  };
  const notRun = (what, why) => { ++count.notRun; console.log(`not run${tag}: ${what}: ${why}`); };
  const finish = (done = '') => {
    const skipped = count.notRun ? `, ${count.notRun} not run (named above)` : '';
    console.log(`${tag ? `${args.engine}: ` : ''}${count.passed} passed, ${count.failed} failed${skipped}`);
    if (done && !count.failed) console.log(done);
    process.exit(count.failed ? 1 : 0);
  };
  return { args, skip, check, notRun, finish };
}

export async function startServer(root) {
  const child = spawn(process.execPath, [path.join(here, '..', '..', 'web', 'serve.mjs'), '--root', root,
                                         '--host', '127.0.0.1', '--port', '0', '--quiet'],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = /on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${text}`)));
    setTimeout(() => reject(new Error('the server did not start')), 10000);
  });
  let stopped = false;
  return {
    url,
    stop: () => new Promise((resolve) => {
      if (stopped || child.exitCode !== null) return resolve();
      stopped = true;
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
    }),
  };
}

function which(names, fallbacks = []) {
  for (const name of names) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim(); } catch {}
  }
  return fallbacks.find((f) => fs.existsSync(f)) || null;
}
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function findChromium() {
  if (process.env.QZ_CHROMIUM) return process.env.QZ_CHROMIUM;
  return which(['chromium', 'chromium-browser'], ['/usr/bin/chromium']);
}

// An X display of its own (Xvfb picks a free number and tells it), so parallel runs never meet.
async function startXvfb(skip, w, h) {
  const exe = which(['Xvfb']);
  if (!exe) skip('no Xvfb (scripts/setup.sh installs xvfb)');
  const child = spawn(exe, ['-displayfd', '3', '-screen', '0', `${w}x${h}x24`, '-nolisten', 'tcp'],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const display = await new Promise((resolve, reject) => {
    child.stdio[3].on('data', (d) => resolve(':' + String(d).trim()));
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err.slice(-400)}`)));
    setTimeout(() => reject(new Error('Xvfb did not start')), 15000);
  });
  return { display, stop: () => { if (child.exitCode === null) child.kill('SIGTERM'); } };
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Aborts every request whose host is not 127.0.0.1 (puppeteer's interception, over CDP or BiDi).
async function blockOthers(page) {
  const blocked = [];
  await page.setRequestInterception(true);
  page.on('request', (req) => {
    let host = '';
    try { host = new URL(req.url()).hostname; } catch {}
    if (req.url().startsWith('data:') || req.url().startsWith('blob:') || host === '127.0.0.1') return req.continue();
    blocked.push(req.url());
    req.abort('blockedbyclient');
  });
  return blocked;
}

async function puppeteerOr(skip) {
  try { return (await import('puppeteer-core')).default; } catch { skip('puppeteer-core is not installed (npm ci)'); }
}

function listen(page) {
  page.on('console', (m) => { if (process.env.QZ_WEB_VERBOSE) console.log(`page: ${m.text()}`); });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
}

// engine: 'chromium' (the default, or $QZ_ENGINE), 'firefox', 'webkit'. width × height CSS pixels
// at `scale` device pixels each. preload: a function run in every document before its scripts.
export async function startBrowser(skip, { engine = process.env.QZ_ENGINE || 'chromium', width = 1170, height = 540,
                                           scale = 2, display = 'xvfb', preload = null } = {}) {
  if (engine === 'firefox') return startFirefox(skip, { width, height, scale, display, preload });
  if (engine === 'webkit') return startWebKit(skip, { width, height, scale });
  if (engine !== 'chromium') throw new Error(`unknown engine ${engine} (${engines.join(', ')})`);
  const puppeteer = await puppeteerOr(skip);
  const exe = findChromium();
  if (!exe) skip('no chromium on PATH (scripts/setup.sh installs it)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-chromium-'));
  const args = [
    '--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--disable-domain-reliability',
    '--disable-features=MediaRouter,OptimizationHints,Translate', '--autoplay-policy=no-user-gesture-required',
    // nothing but this machine's loopback can be reached, whatever the page asks for
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ];
  // chromium refuses to start as root with its sandbox; users are not root, so it keeps it for them
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: exe, headless: true, args, userDataDir: profile,
                                           defaultViewport: { width, height, deviceScaleFactor: scale, isMobile: true,
                                                              hasTouch: true, isLandscape: true } });
  const page = await browser.newPage();
  listen(page);
  if (preload) await page.evaluateOnNewDocument(preload);
  const blocked = await blockOthers(page);
  return {
    engine: 'chromium', browser, page, blocked,
    can: { touch: true, offline: true, preload: true },
    close: async () => {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function startFirefox(skip, { width, height, scale, display, preload }) {
  const puppeteer = await puppeteerOr(skip);
  const exe = process.env.QZ_FIREFOX || which(['firefox-esr', 'firefox']);
  if (!exe) skip('no firefox-esr on PATH (scripts/setup.sh installs it)');
  const headless = display === 'headless';
  const x = headless ? null : await startXvfb(skip, Math.ceil(width * scale) + 200, Math.ceil(height * scale) + 300);
  const prefs = {
    // every host but 127.0.0.1 goes to a proxy on a closed port, loopback names included
    'network.proxy.type': 1,
    'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
    'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
    'network.proxy.no_proxies_on': '127.0.0.1', 'network.proxy.allow_hijacking_localhost': true,
    'network.dns.disablePrefetch': true, 'network.prefetch-next': false,
    'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
    'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
    'app.update.enabled': false, 'extensions.update.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.enabled': false,
    // sound starts without a touch, as chromium is told above; WebGL on Xvfb's software GL
    'media.autoplay.default': 0, 'webgl.force-enabled': true,
  };
  let browser;
  try {
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: exe, headless, extraPrefsFirefox: prefs,
                                       env: { ...process.env, ...(x ? { DISPLAY: x.display } : {}), MOZ_CRASHREPORTER_DISABLE: '1' },
                                       defaultViewport: null });
  } catch (e) {
    if (x) x.stop();
    throw e;
  }
  const page = (await browser.pages())[0] || await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale, isMobile: true, hasTouch: true, isLandscape: true });
  listen(page);
  if (preload) await page.evaluateOnNewDocument(preload);
  const blocked = await blockOthers(page);
  return {
    engine: 'firefox', browser, page, blocked,
    can: { touch: true, offline: true, preload: true },
    close: async () => {
      await browser.close().catch(() => {});
      if (x) x.stop();
    },
  };
}

// ---- WebKit: W3C WebDriver over HTTP, wrapped so that tests call it as they call puppeteer's page
class WebKitPage {
  constructor(base, session) {
    this.base = base;
    this.session = session;
    this.touchscreen = { tap: (x, y) => this.click(x, y) };
    this.mouse = { click: (x, y) => this.click(x, y) };
    this.keyboard = {
      type: (text) => this.keys([...text]),
      press: (key) => this.keys([KEYS[key] || key]),
    };
  }
  async call(method, at, body) {
    const r = await fetch(`${this.base}/session/${this.session}${at}`, {
      signal: AbortSignal.timeout(180000), method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const j = await r.json().catch(() => ({}));
    if (!r.ok) throw new Error(`WebDriver ${method} ${at}: ${j.value ? `${j.value.error}: ${j.value.message}` : r.status}`);
    return j.value;
  }
  on() {}
  async goto(url) { await this.call('POST', '/url', { url }); }
  async reload() { await this.call('POST', '/refresh', {}); }
  // fn runs in the page with JSON arguments; a promise it returns is waited for
  async evaluate(fn, ...args) {
    const script = `var done = arguments[arguments.length - 1];
      var f = (${fn.toString()});
      Promise.resolve().then(function() { return f.apply(null, ${JSON.stringify(args)}); })
        .then(function(v) { done({ v: v === undefined ? null : v }); },
              function(e) { done({ e: String(e && e.stack || e) }); });`;
    const r = await this.call('POST', '/execute/async', { script, args: [] });
    if (r && r.e) throw new Error(`in the page: ${r.e}`);
    return r ? r.v : null;
  }
  async waitForFunction(fn, { timeout = 30000 } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      let v = null;
      try { v = await this.evaluate(fn, ...args); } catch {}
      if (v) return v;
      if (Date.now() > end) throw new Error(`waitForFunction: timed out after ${timeout} ms`);
      await sleep(100);
    }
  }
  async screenshot({ path: file, encoding } = {}) {
    const b64 = await this.call('GET', '/screenshot');
    if (file) fs.writeFileSync(file, Buffer.from(b64, 'base64'));
    return encoding === 'base64' ? b64 : Buffer.from(b64, 'base64');
  }
  async click(x, y) {
    await this.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
                { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 40 }, { type: 'pointerUp', button: 0 }] }] });
  }
  async keys(values) {
    const actions = [];
    for (const v of values) actions.push({ type: 'keyDown', value: v }, { type: 'keyUp', value: v });
    await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }
  async setOfflineMode() { throw new Error('WebDriver has no command that takes the network away'); }
}
const KEYS = { Backspace: '\uE003', Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004' };

async function startWebKit(skip, { width, height, scale }) {
  const driverExe = process.env.QZ_WEBKIT_DRIVER || which(['WebKitWebDriver']);
  if (!driverExe) skip('no WebKitWebDriver on PATH (scripts/setup.sh installs webkit2gtk-driver)');
  const mini = process.env.QZ_MINIBROWSER || ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']
    .map((d) => path.join(d, 'webkit2gtk-4.1', 'MiniBrowser')).find((f) => fs.existsSync(f));
  if (!mini) skip('no MiniBrowser (libwebkit2gtk-4.1-0, which webkit2gtk-driver brings)');
  // the window full screen on a screen of exactly the page's size: no toolbar, nothing to resize
  const x = await startXvfb(skip, Math.round(width * scale), Math.round(height * scale));
  let driver = null, base = '';
  const stopAll = () => { if (driver && driver.exitCode === null) driver.kill('SIGTERM'); x.stop(); };
  try {
    let session = null, why = '';
    // a MiniBrowser that never answers now and then: the driver is started afresh
    for (let attempt = 0; attempt < 3 && !session; ++attempt) {
      if (driver && driver.exitCode === null) driver.kill('SIGTERM');
      base = '';
      const port = await freePort();
      // GDK_SCALE: device pixels per CSS pixel, as a phone's screen has
      driver = spawn(driverExe, [`--port=${port}`, '--host=local'], {
        env: { ...process.env, DISPLAY: x.display, GDK_SCALE: String(Math.round(scale)), GDK_BACKEND: 'x11' },
        stdio: ['ignore', 'ignore', process.env.QZ_WEB_VERBOSE ? 'inherit' : 'ignore'] });
      for (let i = 0; i < 50 && driver.exitCode === null; ++i) {
        const ok = await fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false);
        if (ok) { base = `http://127.0.0.1:${port}`; break; }
        await sleep(100);
      }
      if (!base) { why = 'WebKitWebDriver did not start'; continue; }
      try {
        const r = await fetch(`${base}/session`, {
          // a browser that never comes up is a failure, not a test that hangs until ctest ends it
          signal: AbortSignal.timeout(30000), method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ capabilities: { alwaysMatch: {
            'webkitgtk:browserOptions': { binary: mini, args: ['--automation', '--full-screen'] },
            // every host but 127.0.0.1 goes to a proxy on a closed port
            proxy: { proxyType: 'manual', httpProxy: '127.0.0.1:9', sslProxy: '127.0.0.1:9', noProxy: ['127.0.0.1'] },
            timeouts: { script: 120000, pageLoad: 60000 },
          } } }),
        });
        const j = await r.json();
        if (r.ok) session = j.value.sessionId;
        else why = `no session: ${JSON.stringify(j).slice(0, 400)}`;
      } catch (e) {
        why = `no session: ${e.message}`;
      }
      if (!session) console.log(`webkit: ${why}; trying again`);
    }
    if (!session) throw new Error(`WebKitWebDriver: ${why}`);
    const page = new WebKitPage(base, session);
    await page.goto('about:blank');
    await page.call('POST', '/window/rect', { x: 0, y: 0, width, height });
    const end = Date.now() + 10000;
    let inner = [];
    while (Date.now() < end) {
      inner = await page.evaluate(() => [innerWidth, innerHeight]);
      if (inner[0] === width && inner[1] === height) break;
      await sleep(100);
    }
    if (inner[0] !== width || inner[1] !== height)
      throw new Error(`WebKit: the page is ${inner.join('×')} CSS pixels, not ${width}×${height}`);
    return {
      engine: 'webkit', browser: null, page, blocked: [],
      can: {
        touch: 'WebKitWebDriver delivers a touch action as a mouse, and WebKitGTK has no touch events',
        offline: 'WebDriver has no command that takes the network away',
        preload: 'WebDriver runs no script before the page\'s own (the page takes ?renderer= instead)',
      },
      close: async () => {
        await page.call('DELETE', '').catch(() => {});
        stopAll();
      },
    };
  } catch (e) {
    stopAll();
    throw e;
  }
}

// A tap at a CSS point: a touch where the engine has one, else a mouse click. Says which.
export async function tap(b, x, y) {
  if (b.can.touch === true) { await b.page.touchscreen.tap(x, y); return 'touch'; }
  await b.page.mouse.click(x, y);
  return 'mouse click';
}

// A server on 127.0.0.2, which no browser here may reach: a request to it must fail, and it must
// see none. Gives { url, hits, stop }.
export async function startForbidden() {
  const { default: http } = await import('node:http');
  const hits = [];
  const srv = http.createServer((req, res) => { hits.push(req.url); res.writeHead(200, { 'Access-Control-Allow-Origin': '*' }); res.end('reached'); });
  await new Promise((resolve, reject) => { srv.once('error', reject); srv.listen(0, '127.0.0.2', resolve); });
  return { url: `http://127.0.0.2:${srv.address().port}/`, hits, stop: () => new Promise((r) => srv.close(r)) };
}

// Milliseconds from navigation to the first frame drawn, or null.
export async function waitFirstFrame(page, timeout = 30000) {
  try {
    await page.waitForFunction(() => typeof window.qzFirstFrameAt === 'number', { timeout });
    return await page.evaluate(() => window.qzFirstFrameAt);
  } catch {
    return null;
  }
}

// Script lines run against the live page: what they print, '' for a holding expect, 'error: …'.
export async function query(page, lines) {
  return page.evaluate((l) => window.qzQuery(l), lines);
}

// A target's centre in CSS pixels, or null.
export async function pointOf(page, target) {
  const s = await page.evaluate((t) => window.qzPoint(t), target);
  if (!s) return null;
  const [x, y] = s.split(',').map(Number);
  return { x, y };
}

// Share of pixels that differ from the background, and the number of distinct colours, of a
// screenshot (decoded by the page itself).
export async function pageStats(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    const bg = [d[0], d[1], d[2]];
    let lit = 0;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 16) {
      if (Math.abs(d[i] - bg[0]) + Math.abs(d[i + 1] - bg[1]) + Math.abs(d[i + 2] - bg[2]) > 24) ++lit;
      colours.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | d[i + 2] >> 3);
    }
    return { lit: lit / (d.length / 16), colours: colours.size };
  }, png);
}

// Polls a script line (an expect) against the live page until it holds; true when it did.
export async function until(page, line, timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if ((await query(page, line)) === '') return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

// A screenshot as a cols × rows grid of mean brightness (0..255), decoded by the page itself: two
// engines' or renderers' pictures of one state compare by it, whatever their pixel sizes.
export async function pageGrid(page, cols = 48, rows = 24) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (b64, cols, rows) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = cols; c.height = rows;
    const ctx = c.getContext('2d');
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    // halving steps, so that every pixel counts rather than a sample of them
    let src = img, w = img.width, h = img.height;
    while (w / 2 >= cols && h / 2 >= rows) {
      const half = document.createElement('canvas');
      half.width = Math.floor(w / 2); half.height = Math.floor(h / 2);
      half.getContext('2d').drawImage(src, 0, 0, w, h, 0, 0, half.width, half.height);
      src = half; w = half.width; h = half.height;
    }
    ctx.drawImage(src, 0, 0, w, h, 0, 0, cols, rows);
    const d = ctx.getImageData(0, 0, cols, rows).data, out = [];
    for (let i = 0; i < d.length; i += 4) out.push(Math.round(0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2]));
    return out;
  }, png, cols, rows);
}

// Mean absolute difference of two grids, 0..1.
export function gridDistance(a, b) {
  if (!a || !b || a.length !== b.length) return 1;
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
  return sum / a.length / 255;
}

// Closes the first start's about panel as a user does: waits for it, taps its close button, and
// taps again while it stays (a loaded machine draws slowly, and the panel fades in on the scene's
// clock). True when it is gone.
export async function closeAbout(b, timeout = 15000) {
  const { page } = b;
  if (!await until(page, 'expect UIcontroller.gameInfoAboutUI//btn_close active = true', timeout)) return false;
  for (let attempt = 0; attempt < 4; ++attempt) {
    const p = await pointOf(page, 'UIcontroller.gameInfoAboutUI//btn_close');
    if (p) await tap(b, p.x, p.y);
    if (await until(page, 'expect UIcontroller.gameInfoAboutUI active = false', 3000)) return true;
  }
  return false;
}
