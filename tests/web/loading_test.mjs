#!/usr/bin/env node
// How the page loads, as a phone (844 x 390 CSS px at 3x, touch) in headless chromium, through a
// stand-in of the network on 127.0.0.1 that can hold a file back or refuse it:
//   - on a slow connection the title and a bar of bytes received of bytes needed show before
//     the first frame, and nothing but the first frame's files is asked for before it,
//   - the first download crosses the wire brotli-compressed where the browser takes it,
//   - a picture held back until after the first frame is drawn on its screen once it arrives,
//   - a file of the first download refused: a clear message and a way to retry, no frame,
//   - a second visit with no network reaches the first frame, with every picture and font,
//   - no installability errors, and what iOS reads instead of the manifest,
//   - held upright, a full-screen hint to turn the phone; turned, the terminal again.
//   node tests/web/loading_test.mjs --root build-web [--shots DIR]
// Exits 77 (skipped) when the build or chromium is missing, unless QZ_REQUIRE_WEB=1.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  browserTest, sleep, startBrowser, startServer, waitFirstFrame, query, pageStats, closeAbout
} from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('loading_test', { shots: null });
if (args.shots) fs.mkdirSync(args.shots, { recursive: true });
const shot = (page, name) => (args.shots ? page.screenshot({ path: path.join(args.shots, name) }) : null);
const PHONE = { width: 844, height: 390, scale: 3 };
const HELD = '/pictures/archive_0.png';

// The network between the page and the build: passes everything on, except a path held until
// released or a path refused.
async function startNetwork(upstream) {
  const up = new URL(upstream);
  const net = { held: new Set(), refused: new Set(), waiting: [], asked: [] };
  const pass = (req, res) => {
    const fwd = http.request({ host: up.hostname, port: up.port, path: req.url, method: req.method, headers: req.headers }, (r) => {
      res.writeHead(r.statusCode, r.headers);
      r.pipe(res);
    });
    fwd.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(fwd);
  };
  const server = http.createServer((req, res) => {
    const at = new URL(req.url, 'http://x').pathname;
    net.asked.push(at);
    if (net.refused.has(at)) { res.writeHead(404); return res.end(); }
    if (net.held.has(at)) return net.waiting.push(() => pass(req, res));
    pass(req, res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  net.url = `http://127.0.0.1:${server.address().port}/`;
  net.release = () => { net.held.clear(); net.waiting.splice(0).forEach((go) => go()); };
  net.stop = () => new Promise((r) => { net.release(); server.closeAllConnections?.(); server.close(() => r()); });
  return net;
}

// From the page's first script on: what the splash showed at each animation frame before the
// first frame.
const WATCH = () => {
  window.qzSplashSeen = [];
  const look = () => {
    const s = document.getElementById('splash');
    if (s) {
      const bar = document.querySelector('#qz-bar i');
      const h1 = s.querySelector('h1');
      window.qzSplashSeen.push({
        t: performance.now(), shown: getComputedStyle(s).display !== 'none',
        title: h1 ? h1.textContent : '', count: (document.getElementById('qz-count') || {}).textContent || '',
        bar: bar ? bar.getBoundingClientRect().width / bar.parentElement.getBoundingClientRect().width : 0,
      });
    }
    if (typeof window.qzFirstFrameAt !== 'number') requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};

// Share of pixels that clearly differ between two screenshots (decoded by the page itself).
async function differ(page, a, b) {
  return page.evaluate(async (x, y) => {
    const load = async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, c.width, c.height).data;
    };
    const [p, q] = [await load(x), await load(y)];
    let n = 0, all = 0;
    for (let i = 0; i < p.length; i += 16, ++all)
      if (Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]) > 48) ++n;
    return n / all;
  }, a, b);
}
const grab = async (page, name) => {
  const png = await page.screenshot({ encoding: 'base64' });
  if (args.shots) fs.writeFileSync(path.join(args.shots, name), Buffer.from(png, 'base64'));
  return png;
};

const server = await startServer(args.root);
const net = await startNetwork(server.url);
try {
  // ---- the first download's encodings: brotli where taken, gzip where only it is, as it is built
  for (const rel of ['qiongzhou.wasm', 'qiongzhou.js', 'first.pack', 'index.html']) {
    const want = fs.readFileSync(path.join(args.root, rel));
    for (const [accept, coding, unpack] of [['br, gzip', 'br', zlib.brotliDecompressSync], ['gzip', 'gzip', zlib.gunzipSync]]) {
      const got = await new Promise((resolve, reject) => {
        http.get(server.url + rel, { headers: { 'Accept-Encoding': accept } }, (r) => {
          const parts = [];
          r.on('data', (d) => parts.push(d));
          r.on('end', () => resolve({ coding: r.headers['content-encoding'], body: Buffer.concat(parts) }));
        }).on('error', reject);
      });
      check(got.coding === coding && unpack(got.body).equals(want),
            `${rel} asked with "${accept}" comes as ${got.coding}, ${(got.body.length / 1024).toFixed(0)} KB for ${(want.length / 1024).toFixed(0)} KB`);
    }
  }

  // ---- a refused file of the first download: a clear message, a way to retry, no frame
  {
    net.refused.add('/first.pack');
    const { page, close } = await startBrowser(skip, PHONE);
    try {
      await page.goto(net.url, { waitUntil: 'load' });
      await page.waitForFunction(() => !document.getElementById('qz-retry').hidden, { timeout: 15000 }).catch(() => {});
      const s = await page.evaluate(() => ({
        what: document.getElementById('qz-what').textContent, retry: !document.getElementById('qz-retry').hidden,
        splash: getComputedStyle(document.getElementById('splash')).display, frame: typeof window.qzFirstFrameAt,
      }));
      check(s.what === '终端未能载入' && s.retry && s.splash !== 'none' && s.frame === 'undefined',
            `a refused first.pack is told on the splash with a retry button, and no frame is drawn (${JSON.stringify(s)})`);
      await shot(page, 'load-refused.png');
      net.refused.clear();
      await page.click('#qz-retry');
      check((await waitFirstFrame(page, 30000)) !== null, 'the retry button loads the page again, to its first frame');
    } finally {
      await close();
    }
  }

  const b = await startBrowser(skip, PHONE);
  const { page, close } = b;
  try {
    // ---- first visit on a slow connection, one picture held back
    net.held.add(HELD);
    await page.evaluateOnNewDocument(WATCH);
    await page.emulateNetworkConditions({ download: 1.6e6 / 8, upload: 0.75e6 / 8, latency: 150 });
    net.asked.length = 0;
    await page.goto(net.url, { waitUntil: 'domcontentloaded' });
    const first = await waitFirstFrame(page, 90000);
    check(first !== null, `first frame on a 1.6 Mbit/s, 150 ms connection (${first && first.toFixed(0)} ms)`);
    const seen = await page.evaluate(() => window.qzSplashSeen);
    const plan = await page.evaluate(() => window.QZ_PLAN);
    const needKb = Math.round(Object.values(plan.first).reduce((a, b) => a + b, 0) / 1024);
    const before = seen.filter((s) => s.t < first && s.shown);
    check(before.length > 0 && before[0].title === '穹舟个人数据终端',
          `before the first frame the splash shows the terminal's title (${before.length} frames, first at ${before[0] && before[0].t.toFixed(0)} ms)`);
    const moving = before.filter((s) => {
      const m = /^(\d+) \/ (\d+) KB$/.exec(s.count);
      return m && Number(m[1]) > 0 && Number(m[1]) < Number(m[2]) && Number(m[2]) === needKb && s.bar > 0 && s.bar < 1;
    });
    check(moving.length >= 2 && moving[0].count !== moving[moving.length - 1].count,
          `and a bar of bytes received of the ${needKb} KB needed, growing (${moving.length} frames: ` +
          `${moving[0] && moving[0].count} … ${moving.length && moving[moving.length - 1].count})`);
    const early = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((e) => e.startTime < window.qzFirstFrameAt && /\/(pictures|fonts|sounds)\/|\.deferred\.wasm$/.test(e.name))
      .map((e) => e.name));
    // the wasm's second part asked for before the first frame: the first part's list of functions
    // (web/tools/first_frame.funcs) missed one the first frame runs
    check(early.length === 0, `no picture, font, sound or the wasm's second part is asked for before the first frame (${early.join(', ') || 'none'})`);
    check(await page.evaluate(() => getComputedStyle(document.getElementById('splash')).display === 'none'),
          'the splash is gone with the first frame');

    // ---- the held picture: its screen first shows without it, then with it once it is in
    await page.emulateNetworkConditions(null);
    // the about notice of a first start, closed as a user does
    check(await closeAbout(b), 'the about notice of a first start closes');
    await query(page, 'screen 11');
    await page.waitForFunction((n) => window.qzLoader.pictures.length >= n, { timeout: 30000 }, plan.pictures.length - 1).catch(() => {});
    const others = await page.evaluate(() => window.qzLoader.pictures.slice());
    check(others.length === plan.pictures.length - 1 && !others.includes('archive_0'),
          `the other ${plan.pictures.length - 1} pictures come in while one is held (${others.length})`);
    check(await page.evaluate(() => window.qzLoader.fonts.includes('fonts/interface.otf')),
          'and the interface font, so the screen\'s texts are whole');
    // the screen settled (its fade-in over): two pictures alike, half a second apart
    let without = await grab(page, 'load-picture-held.png'), settled = false;
    for (let i = 0; i < 20 && !settled; ++i) {
      await sleep(500);
      const again = await grab(page, 'load-picture-held.png');
      settled = (await differ(page, without, again)) < 0.01;
      without = again;
    }
    check(settled, 'the archive screen settles while its picture is held');
    net.release();
    await page.waitForFunction(() => window.qzLoader.pictures.includes('archive_0'), { timeout: 15000 }).catch(() => {});
    await sleep(500);
    const withIt = await grab(page, 'load-picture-arrived.png');
    const appeared = await differ(page, without, withIt);
    // the picture takes about a fifth of the screen; the scan line and the clock far less
    check(appeared > 0.08, `the archive's picture shows once it arrives (${(appeared * 100).toFixed(1)}% of the screen changed)`);

    // ---- everything kept, then installable
    await page.waitForFunction(async () => {
      if (!window.qzLoader.done || !window.qzFontReady) return false;
      const reg = await navigator.serviceWorker.getRegistration();
      return !!(reg && reg.active && reg.active.state === 'activated');
    }, { timeout: 60000, polling: 250 }).catch(() => {});
    check(await page.evaluate(() => window.qzLoader.done && window.qzFontReady === true),
          'after the first frame the interface font, GB 2312 and the sounds come in too');
    const cdp = await page.createCDPSession();
    const inst = await cdp.send('Page.getInstallabilityErrors');
    check(inst.installabilityErrors.length === 0,
          `chromium reports no installability errors (${JSON.stringify(inst.installabilityErrors)})`);
    const ios = await page.evaluate(async () => {
      const meta = (n) => (document.querySelector(`meta[name="${n}"]`) || {}).content || null;
      const icon = document.querySelector('link[rel="apple-touch-icon"]');
      let size = null;
      if (icon) {
        const img = new Image();
        img.src = icon.href;
        await img.decode().catch(() => {});
        size = `${img.naturalWidth}x${img.naturalHeight}`;
      }
      return { capable: meta('apple-mobile-web-app-capable'), bar: meta('apple-mobile-web-app-status-bar-style'),
               title: meta('apple-mobile-web-app-title'), size };
    });
    check(ios.capable === 'yes' && ios.bar === 'black-translucent' && ios.title === '穹舟终端' && ios.size === '180x180',
          `iOS gets its metas and a 180 × 180 touch icon (${JSON.stringify(ios)})`);

    // ---- second visit, no network at all
    await net.stop();
    await server.stop();
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'domcontentloaded' });
    const again = await waitFirstFrame(page, 30000);
    check(again !== null, `offline, a second visit reaches its first frame (${again && again.toFixed(0)} ms)`);
    // the second part joins after the first frame from the kept copy too: the first part's list
    // covers that visit's first frame
    const spot = await page.evaluate(() => window.qzLoader.onTheSpot);
    check(spot === null || spot > again, `nothing before it called into the wasm's second part (${spot === null ? 'none' : spot.toFixed(0) + ' ms'})`);
    await page.waitForFunction((n) => window.qzLoader && window.qzLoader.pictures.length === n && window.qzFontReady,
                               { timeout: 15000 }, plan.pictures.length).catch(() => {});
    check(await page.evaluate((n) => window.qzLoader.pictures.length === n && window.qzFontReady === true, plan.pictures.length),
          'with every picture and font from the kept copy');
    // the about notice opens 2 s after every start (game time follows the clock from the first
    // frame): closed as on the first visit, so the screen compares alike
    await closeAbout(b, 8000);
    await query(page, 'screen 11');
    await sleep(1500);
    const offlinePic = await grab(page, 'load-offline-archive.png');
    const same = await differ(page, withIt, offlinePic), unlike = await differ(page, without, offlinePic);
    check(same < 0.04 && unlike > 0.08,
          `the archive's picture shows offline (${(same * 100).toFixed(1)}% off the online screen, ${(unlike * 100).toFixed(1)}% off the one without it)`);

    // ---- offline, a screen shown before the wasm's second part joined (held here): its builder,
    // in that part, is compiled on the spot from the bytes the page read from the kept copy
    await page.evaluateOnNewDocument(() => { window.qzHoldSecondPart = true; });
    await page.reload({ waitUntil: 'domcontentloaded' });
    check((await waitFirstFrame(page, 30000)) !== null, 'offline, with the second part held, the first frame comes');
    await closeAbout(b, 8000);
    await query(page, 'screen 11');
    await sleep(1500);
    // (the pictures and the large font wait for the join, so the screen is told by its title)
    const onTheSpot = await page.evaluate(() => ({ spot: window.qzLoader.onTheSpot, joined: window.qzLoader.secondPart,
                                                   fatal: !document.getElementById('qz-overlay').hidden }));
    onTheSpot.screen = (await query(page, 'get UIcontroller.currentUIid')).trim();
    onTheSpot.title = await query(page, 'expect-text 档案');
    await grab(page, 'load-offline-held.png');
    check(onTheSpot.spot !== null && !onTheSpot.joined && !onTheSpot.fatal && onTheSpot.screen === '11' && onTheSpot.title === '',
          `and the archive shown then takes that part on the spot, offline (${JSON.stringify(onTheSpot)})`);
    await page.evaluate(() => { window.qzHoldSecondPart = false; });
    check(await page.waitForFunction(() => window.qzLoader.secondPart, { timeout: 10000 }).then(() => true, () => false),
          'let go, the loader takes the part already joined as its own');

    // ---- held upright, then turned
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: false });
    await sleep(300);
    const upright = await page.evaluate(() => {
      const r = document.getElementById('rotate');
      const box = r.getBoundingClientRect();
      const p = r.querySelector('p');
      return { shown: getComputedStyle(r).display !== 'none', w: box.width, h: box.height, vw: innerWidth, vh: innerHeight,
               text: p ? p.textContent : '', size: p ? parseFloat(getComputedStyle(p).fontSize) : 0,
               small: parseFloat(getComputedStyle(r.querySelector('small')).fontSize),
               drawing: !!r.querySelector('svg .qz-turn rect'), top: document.elementFromPoint(195, 422) === r || r.contains(document.elementFromPoint(195, 422)) };
    });
    await shot(page, 'load-portrait.png');
    check(upright.shown && upright.w === upright.vw && upright.h === upright.vh && upright.top,
          `upright, a hint covers the whole screen (${upright.w} × ${upright.h} of ${upright.vw} × ${upright.vh})`);
    check(upright.text === '请横置手机' && upright.size >= 18 && upright.small >= 18 && upright.drawing,
          `it reads 请横置手机 at ${upright.size} px (the line under it at ${upright.small} px) with a drawing of the turn`);
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true });
    // the next frames take the new size (a loaded machine draws them late)
    await page.waitForFunction(() => document.getElementById('canvas').width === 844 * 3, { timeout: 10000 }).catch(() => {});
    await sleep(500);
    const turned = await page.evaluate(() => ({
      hint: getComputedStyle(document.getElementById('rotate')).display,
      canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height],
    }));
    const back = await pageStats(page);
    await shot(page, 'load-landscape.png');
    check(turned.hint === 'none' && turned.canvas[0] === 844 * 3 && turned.canvas[1] === 390 * 3 && back.lit > 0.05,
          `turned, the terminal again at once (hint ${turned.hint}, canvas ${turned.canvas.join(' × ')}, ${(back.lit * 100).toFixed(1)}% lit)`);
  } finally {
    await close();
  }
} catch (e) {
  check(false, `the browser run: ${e && e.stack || e}`);
} finally {
  await net.stop().catch(() => {});
  await server.stop();
}
finish();
