#!/usr/bin/env node
// The first picture, as a phone (844 x 390 CSS px at 3x, touch) in headless chromium:
//   - with the wasm in at once (a fast connection) it is drawn on the CPU into a 2D canvas over
//     the WebGL one, which takes touches through; WebGL then takes over, the 2D canvas goes, and
//     WebGL's picture of the same scene is the first picture's (the page's clock held still);
//   - on a slow phone connection the page makes its WebGL context while the wasm downloads, and WebGL
//     draws the first picture itself, with no 2D canvas;
//   - where the browser then gives no WebGL, the software path's picture takes over in the page's
//     own canvas (one pixel per CSS pixel) and the first picture's canvas goes the same way;
//   - either way a tap on 菜单 after the first frame opens the side menu.
//   node tests/web/first_picture_test.mjs --root build-web [--shots DIR]
// Exits 77 (skipped) when the build or chromium is missing, unless QZ_REQUIRE_WEB=1.
import fs from 'node:fs';
import path from 'node:path';
import {
  browserTest, sleep, startBrowser, startServer, waitFirstFrame, pointOf, tap, until, closeAbout,
} from './browser_kit.mjs';

const { args, skip, check, finish } = browserTest('first_picture_test', { shots: null });
if (args.shots) fs.mkdirSync(args.shots, { recursive: true });
const PHONE = { width: 844, height: 390, scale: 3 };
// a slow phone connection: the wasm takes seconds, so WebGL is made early even when a loaded
// machine runs the page's script late (at 1.6 Mbit/s it then found the wasm nearly in, rightly
// drew on the CPU, and the case failed)
const SLOW_NET = { download: 0.4e6 / 8, upload: 0.2e6 / 8, latency: 300 };

// Before the page's scripts: the page's clock stands still (the scene shows the same state in
// every frame), and the first picture's pixels are kept as they were put into the 2D canvas.
function holdStill() {
  const t0 = performance.now();
  performance.now = () => t0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(im) {
    if (this.canvas.id === 'qz-first' && !window.qzFirstPixels) {
      window.qzFirstPixels = { w: im.width, h: im.height, data: new Uint8ClampedArray(im.data),
                               through: getComputedStyle(this.canvas).pointerEvents };
    }
    return put.apply(this, arguments);
  };
}

// How far a screenshot lies from the kept first picture: the mean difference per channel and
// the share of pixels more than 24 apart in a channel (the clock's seconds may have turned).
async function apart(page, png) {
  return page.evaluate(async (b64) => {
    const f = window.qzFirstPixels;
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    if (img.width !== f.w || img.height !== f.h) return { size: `${f.w}×${f.h} against ${img.width}×${img.height}` };
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    const g = x.getImageData(0, 0, c.width, c.height).data;
    let sum = 0, far = 0;
    for (let i = 0; i < g.length; i += 4) {
      let most = 0;
      for (let k = 0; k < 3; ++k) {
        const d = Math.abs(g[i + k] - f.data[i + k]);
        sum += d;
        most = Math.max(most, d);
      }
      if (most > 24) ++far;
    }
    return { mean: sum / (3 * g.length / 4), far: far / (g.length / 4) };
  }, png);
}

// Before the page's scripts: the browser gives no WebGL context (a phone whose WebGL is broken).
function noWebgl() {
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
    return /webgl/.test(kind) ? null : original.call(this, kind, ...rest);
  };
}

// The page's canvas as the screen shows it: its size, the share of lit pixels, and a coarse
// signature of the picture (to see it change).
async function canvasLook(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const x = document.createElement('canvas');
    x.width = 48;
    x.height = 24;
    const ctx = x.getContext('2d');
    ctx.drawImage(c, 0, 0, x.width, x.height);
    const d = ctx.getImageData(0, 0, x.width, x.height).data;
    let lit = 0;
    const grid = [];
    for (let i = 0; i < d.length; i += 4) {
      const v = d[i] + d[i + 1] + d[i + 2];
      if (v > 60) ++lit;
      grid.push(v);
    }
    return { w: c.width, h: c.height, lit: lit / (d.length / 4), grid };
  });
}

async function menuOpens(b) {
  await closeAbout(b);
  const p = await pointOf(b.page, 'UIcontroller.leftBtn');
  const how = p ? await tap(b, p.x, p.y) : 'none';
  return { how, ok: p !== null && await until(b.page, 'expect UIcontroller.leftUI position = 0.000,540.000,0.000', 5000) };
}

const server = await startServer(args.root);
try {
  // ---- the wasm in at once
  {
    const b = await startBrowser(skip, { ...PHONE, preload: holdStill });
    try {
      await b.page.goto(server.url, { waitUntil: 'domcontentloaded' });
      const first = await waitFirstFrame(b.page, 60000);
      const at = await b.page.evaluate(() => {
        return { picture: window.qzFirstPicture, kept: !!window.qzFirstPixels,
                 through: window.qzFirstPixels ? window.qzFirstPixels.through : '' };
      });
      check(first !== null && at.picture === 'software' && at.kept, `a fast start draws its first picture on the CPU (${at.picture})`);
      check(at.through === 'none', `touches pass through the first picture's canvas (pointer-events: ${at.through})`);
      const handed = await b.page.waitForFunction(() => window.qzRenderer === 'webgl2' && !document.getElementById('qz-first'),
                                                  { timeout: 30000 }).then(() => true, () => false);
      check(handed, `WebGL 2 takes over and the first picture's canvas goes (${await b.page.evaluate(() => window.qzRenderer)})`);
      if (handed && at.kept) {
        await sleep(500);
        const png = await b.page.screenshot({ encoding: 'base64' });
        if (args.shots) fs.writeFileSync(path.join(args.shots, 'webgl-after-first.png'), Buffer.from(png, 'base64'));
        const d = await apart(b.page, png);
        check(d.mean !== undefined && d.mean < 1 && d.far < 0.005,
              `WebGL's picture is the first picture (${d.size || `mean ${d.mean.toFixed(3)} per channel, ` +
               `${(d.far * 100).toFixed(3)}% of pixels more than 24 apart`})`);
      }
    } finally {
      await b.close();
    }
  }
  // ---- the same start, with a tap as soon as it can be given
  {
    const b = await startBrowser(skip, PHONE);
    try {
      await b.page.goto(server.url, { waitUntil: 'domcontentloaded' });
      check(await waitFirstFrame(b.page, 60000) !== null, 'a fast start reaches its first frame');
      const m = await menuOpens(b);
      check(m.ok, `a tap (${m.how}) on 菜单 just after the first frame opens the side menu`);
    } finally {
      await b.close();
    }
  }
  // ---- the wasm in at once, and then no WebGL: the software path takes over from the first picture
  {
    const b = await startBrowser(skip, { ...PHONE, preload: noWebgl });
    try {
      await b.page.goto(server.url, { waitUntil: 'domcontentloaded' });
      const first = await waitFirstFrame(b.page, 60000);
      const picture = await b.page.evaluate(() => window.qzFirstPicture);
      check(first !== null && picture === 'software', `without WebGL a fast start still draws its first picture on the CPU (${picture})`);
      const handed = await b.page.waitForFunction(() => window.qzRenderer === 'software' && !document.getElementById('qz-first'),
                                                  { timeout: 30000 }).then(() => true, () => false);
      const state = await b.page.evaluate(() => ({ renderer: window.qzRenderer, first: !!document.getElementById('qz-first') }));
      check(handed, `the software path's picture takes over and the first picture's canvas goes (${state.renderer}, ` +
                    `first picture's canvas ${state.first ? 'still there' : 'gone'})`);
      await sleep(2500);  // the first start's about panel fades in
      const before = await canvasLook(b.page);
      check(before.w === PHONE.width && before.h === PHONE.height && before.lit > 0.05,
            `the page's canvas holds the terminal at one pixel per CSS pixel (${before.w}×${before.h}, ` +
            `${(before.lit * 100).toFixed(1)}% lit)`);
      const m = await menuOpens(b);
      check(m.ok, `a tap (${m.how}) on 菜单 opens the side menu`);
      await sleep(1000);
      const after = await canvasLook(b.page);
      const changed = after.grid.filter((v, i) => Math.abs(v - before.grid[i]) > 30).length / after.grid.length;
      check(changed > 0.02, `the page's canvas shows what follows (${(changed * 100).toFixed(1)}% of it changed with the menu)`);
      if (args.shots) await b.page.screenshot({ path: path.join(args.shots, 'software-after-first.png') });
    } finally {
      await b.close();
    }
  }
  // ---- a slow phone connection: WebGL made while the wasm downloads
  {
    const b = await startBrowser(skip, PHONE);
    try {
      await b.page.emulateNetworkConditions(SLOW_NET);
      await b.page.goto(server.url, { waitUntil: 'domcontentloaded' });
      const first = await waitFirstFrame(b.page, 90000);
      const at = await b.page.evaluate(() => ({ picture: window.qzFirstPicture, renderer: window.qzRenderer,
                                                canvas: !!document.getElementById('qz-first') }));
      check(first !== null && at.picture === 'webgl' && at.renderer === 'webgl2' && !at.canvas,
            `on a slow phone connection WebGL draws the first picture (${at.picture}, ${at.renderer}, first frame at ` +
            `${first && first.toFixed(0)} ms)`);
      await b.page.emulateNetworkConditions(null);
      const m = await menuOpens(b);
      check(m.ok, `a tap (${m.how}) on 菜单 then opens the side menu`);
    } finally {
      await b.close();
    }
  }
} catch (e) {
  check(false, `the browser run: ${e && e.stack || e}`);
} finally {
  await server.stop();
}
finish();
