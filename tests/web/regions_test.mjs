#!/usr/bin/env node
// The page draws a changed frame only where it changed, over the picture its WebGL buffer keeps:
// at moments all along a walk through every screen (the about panel fading in, then closed; the
// side menu sliding; the planet turning; a typed field; device status, whose changes lie in a few
// boxes apart, each drawn by itself), the buffer as the regions left it is held
// against the same frame drawn whole, pixel for pixel, with WebGL 2 and with WebGL 1. A region
// cut too small, or drawn at the wrong place, leaves stale pixels and fails here.
//   node tests/web/regions_test.mjs --root build-web [--engine chromium|firefox|webkit] [--shot FILE]
// Exits 77 (skipped) when the build or the browser is missing, unless QZ_REQUIRE_WEB=1.
import fs from 'node:fs';
import path from 'node:path';
import { browserTest, sleep, startBrowser, startServer, waitFirstFrame, query, pointOf, tap, closeAbout, until }
  from './browser_kit.mjs';

const { args, skip, check, notRun, finish } = browserTest('regions_test', {
  engine: process.env.QZ_ENGINE || 'chromium', shot: null,
});
const E = args.engine;

// In the page, within one task (no frame can come between): the buffer as the frames left it,
// then the same list drawn whole, compared. Gives the region frames drawn so far, the pixels that
// differ and where they are (device pixels, y up).
function compareWithWhole() {
  const gl = Module.canvas.getContext(Module.qzEngine.renderer === 'webgl1' ? 'webgl' : 'webgl2');
  if (!gl) return { error: 'no WebGL context' };
  const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
  const kept = new Uint8Array(w * h * 4), whole = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, kept);
  const regions = Module._qz_redraw_whole_now();
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, whole);
  let differ = 0, x0 = w, y0 = h, x1 = -1, y1 = -1, lit = 0;
  for (let i = 0; i < kept.length; i += 4) {
    if (whole[i] + whole[i + 1] + whole[i + 2] > 30) ++lit;
    if (kept[i] === whole[i] && kept[i + 1] === whole[i + 1] && kept[i + 2] === whole[i + 2]) continue;
    ++differ;
    const p = i / 4, x = p % w, y = Math.floor(p / w);
    x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
  }
  // what the first differing pixel holds either way, for the message
  const first = differ ? (y0 * w + x0) * 4 : -1;
  const at = first < 0 ? null : [Array.from(kept.slice(first, first + 4)), Array.from(whole.slice(first, first + 4))];
  const sizes = `buffer ${w} × ${h}, canvas ${Module.canvas.width} × ${Module.canvas.height}, ` +
                `shown ${Module.canvas.clientWidth} × ${Module.canvas.clientHeight} CSS px at ${devicePixelRatio}`;
  return { sizes, regions, differ, box: differ ? [x0, y0, x1 - x0 + 1, y1 - y0 + 1] : null, at, w, h, lit: lit / (w * h) };
}

const server = await startServer(args.root);
const b = await startBrowser(skip, { engine: E, width: 844, height: 390, scale: 3 });
const { page, close } = b;
let shotTaken = false;
try {
  // WebGL 2, WebGL 1, and (where the test can slow the network) WebGL 2 with the context made
  // while the wasm was still on its way (page_early.js), which the engine then gets back
  const runs = ['webgl2', 'webgl1', ...(E === 'chromium' ? ['webgl2, the context made early'] : [])];
  for (const run of runs) {
    const renderer = run.slice(0, 6);
    const early = run !== renderer;
    if (early) {
      // past the kept copy, over a slow link: the wasm comes in well after the page's scripts
      await page.setBypassServiceWorker(true);
      await page.setCacheEnabled(false);
      await page.emulateNetworkConditions({ download: 400 * 1024, upload: 400 * 1024, latency: 150 });
      await page.evaluateOnNewDocument(() => {
        const original = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
          if (window.qzContextEarly === undefined && kind === 'webgl2')
            window.qzContextEarly = !(window.Module && Module.qzArrived && Module.qzArrived['qiongzhou.wasm']);
          return original.call(this, kind, ...rest);
        };
      });
    }
    // a fresh store each time: the about panel of a first start comes up again
    await page.goto(server.url + (renderer === 'webgl1' ? '?renderer=webgl1' : ''), { waitUntil: 'load' });
    const first = await waitFirstFrame(page, 90000);
    if (early) await page.emulateNetworkConditions(null);
    if (first === null) { check(false, `${run}: first frame drawn`); continue; }
    if (early && !check(await page.evaluate(() => window.qzContextEarly === true),
                        `${run}: the context was asked for before the wasm was in`)) continue;
    const got = await page.evaluate(() => Module.qzEngine.renderer);
    if (got !== renderer) { notRun(`${renderer}: regions`, `the page drew with ${got}`); continue; }
    let before = 0, drawnAsRegions = 0, moments = 0;
    const at = async (what) => {
      const r = await page.evaluate(compareWithWhole);
      if (r.error) return check(false, `${run}, ${what}: ${r.error}`);
      ++moments;
      drawnAsRegions += r.regions - before;
      before = r.regions;
      return check(r.differ === 0 && r.lit > 0.02,
                   `${run}, ${what}: the kept picture is the whole frame's` +
                   (r.differ ? ` (${r.differ} pixels differ in ${r.box.join(' ')} of ${r.w} × ${r.h}; ` +
                               `the first is ${r.at[0].join(',')} kept, ${r.at[1].join(',')} whole; ${r.sizes})` : '') +
                   (r.lit > 0.02 ? '' : ` (the picture is dark: ${(r.lit * 100).toFixed(1)}% lit)`));
    };
    // the about panel fades in over the home screen a little after the start
    await sleep(1200);
    await at('the about panel fading in');
    await until(page, 'expect UIcontroller.gameInfoAboutUI//btn_close active = true', 15000);
    await sleep(1500);
    await at('the about panel shown');
    for (const s of [6, 10]) {
      await query(page, `screen ${s}`);
      await sleep(700);
      await at(`screen ${s} under the about panel`);
    }
    await query(page, 'screen 0');
    await sleep(300);
    check(await closeAbout(b), `${renderer}: the about panel closes`);
    await sleep(80);
    await at('the about panel fading out');
    await sleep(800);
    // every screen (730K last: only the home screen opens from it), animations running
    for (const s of [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9]) {
      await query(page, `screen ${s}`);
      await sleep(60);
      await at(`screen ${s}, just opened`);
      await sleep(900);
      await at(`screen ${s}`);
      if (s === 9) await query(page, 'screen 0');
    }
    // the side menu sliding out, and a field being typed into
    await query(page, 'screen 0');
    await sleep(500);
    const menu = await pointOf(page, 'UIcontroller.leftBtn');
    if (menu) {
      await tap(b, menu.x, menu.y);
      await sleep(120);
      await at('the side menu sliding out');
      await sleep(900);
      await at('the side menu out');
    } else {
      check(false, `${renderer}: the 菜单 button is on screen`);
    }
    await query(page, 'screen 1');
    await sleep(500);
    const typed = await query(page, 'type Setting.input_name "程远舟"');
    check(typed === '', `${renderer}: a name typed into the settings form${typed ? ` (${typed})` : ''}`);
    await sleep(400);
    await at('a field typed into');
    if (!shotTaken && args.shot) {
      fs.mkdirSync(path.dirname(path.resolve(args.shot)), { recursive: true });
      await page.screenshot({ path: args.shot });
      shotTaken = true;
    }
    // an exact check that never drew a region would hold whatever the regions do
    check(drawnAsRegions >= moments, `${run}: ${drawnAsRegions} frames were drawn as regions over ${moments} moments`);
    // nor one whose regions were never drawn as boxes apart (device status changes in four)
    const apart = await page.evaluate(() => Module._qz_regions_apart());
    check(apart > 0, `${run}: ${apart} frames were drawn as a few boxes apart`);
  }
} finally {
  await close();
  await server.stop();
}
finish('regions_test: every region drawn over the kept picture gives the whole frame');
